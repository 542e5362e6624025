// String files: loaded plain or packed, then every label formatted with
// arguments (texts may refer to other labels).
#include <cstdint>

#include "engine/platform/stringtable.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::MapInput("fuzz/strings.xml", data, size);
  TStringTable table;
  if (!table.Load("fuzz/strings.xml")) return 0;
  int count = 0;
  for (const auto& [label, text] : table.GetMap()) {
    table.GetString(label, "one", "%2%", "%label%", "%%", "five");
    if (++count == 64) break;
  }
  std::vector<std::pair<TStr, TStr>> flash;
  table.CollectFlashStrings(flash);
  return 0;
}
