/*
 * Keeps the settings map, the legacy-line-wrap flag and the change hook as file-level state.
 * SetConfig stores the value, then reacts to the special keys, and calls the hook last, so the
 * hook sees the stored value and any cheat mode already derived from it.
 */
#include "engine/platform/settings.h"

#include "engine/platform/prefs/blowfish.h"

namespace {

TStringMap gSettings;
bool gLegacyLineWrap = false;
TSettingChangeHook* gChangeHook = nullptr;

}  // namespace

TStringMap& GetSettings() { return gSettings; }

void ClearSettings() { gSettings.clear(); }

bool IsLegacyLineWrap() { return gLegacyLineWrap; }

void SetLegacyLineWrap(bool on) { gLegacyLineWrap = on; }

void SetSettingChangeHook(TSettingChangeHook* hook) { gChangeHook = hook; }

TSettingChangeHook* GetSettingChangeHook() { return gChangeHook; }

void SetConfig(TStr key, TStr value) {
  gSettings[key] = value;
  if (key == "encryptionkey" || key == "cheatcode") UpdateCheatMode();
  // Any value turns the flag on; only SetLegacyLineWrap turns it off.
  if (key == "legacylinewrap") gLegacyLineWrap = true;
  if (gChangeHook) gChangeHook->OnSettingChanged(key, value);
}

TStr GetConfig(TStr key, TStr defaultValue) {
  auto it = gSettings.find(key);
  return it == gSettings.end() ? defaultValue : it->second;
}

bool IsEnabled(TStr key) { return GetConfig(key).ToInt() != 0; }

void UpdateCheatMode() {
  // operator[] inserts an empty entry for a missing key, so this call always leaves "cheatcode"
  // and "encryptionkey" in the map.
  TStr code = gSettings["cheatcode"];
  TStr key = gSettings["encryptionkey"];
  if (code.IsEmpty() || key.IsEmpty()) return;
  TBlowfish cipher(key);
  TStr plain = cipher.DecryptToString(code);
  // An undecipherable code yields nothing, which must not match a missing id.
  bool match = !plain.IsEmpty() && plain == GetConfig("computerid");
  gSettings["cheatmode"] = match ? "1" : "0";
}
