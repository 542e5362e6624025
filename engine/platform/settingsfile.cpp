/*
 * Parses the XML file and feeds each child of its "settings" element to SetConfig, so every entry
 * runs the usual side effects.
 */
#include "engine/platform/settingsfile.h"

#include "engine/platform/settings.h"
#include "engine/platform/xmlnode.h"

bool LoadSettingsFile(const char* name) {
  TXmlNode document;
  document.ParseFile(name);
  TXmlNode* settings = document.FindChild("settings");
  if (settings == nullptr) return false;
  settings->BeginChildren();
  TStr key;
  TXmlNode* child = nullptr;
  while (settings->NextChild(&key, &child)) SetConfig(key, child->GetText());
  return true;
}
