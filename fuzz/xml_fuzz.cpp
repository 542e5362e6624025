// The XML reader on plain and packed text, from memory and through a file
// (which reads byte by byte and steps back), then the tree walked and written.
#include <cstdint>
#include <string>

#include "engine/platform/xmlnode.h"
#include "fuzz/fuzzutil.h"

namespace {

void Walk(TXmlNode* node, int depth) {
  node->GetText();
  node->BeginAttributes();
  TStr name, value;
  while (node->NextAttribute(&name, &value)) node->GetAttribute(name.CStr());
  node->BeginChildren();
  TXmlNode* child;
  while (node->NextChild(&name, &child)) {
    node->FindChild(name.CStr());
    Walk(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  TXmlNode fromMemory;
  fromMemory.ParseBuffer(data, size);
  Walk(&fromMemory, 0);
  TStr written = fromMemory.ToString();

  fuzz::MapInput("fuzz/input.xml", data, size);
  TXmlNode fromFile;
  fromFile.ParseFile("fuzz/input.xml");
  Walk(&fromFile, 0);

  std::string text(reinterpret_cast<const char*>(data), size);
  TStr escaped;
  XmlEscape(&escaped, text.c_str());
  TStr unescaped(text.c_str());
  int length = unescaped.Length();
  bool began = false;
  XmlUnescape(&unescaped, &length, &began);
  return 0;
}
