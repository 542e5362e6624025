// Pack files: the index read from memory and from a mapped file, then every
// entry it lists opened and read in both modes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/files/filemaphandler.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  ClearFileMap();
  fuzz::MapInput("fuzz/input.qxp", data, size);
  {
    TFile file;
    char magic[4];
    // The index is read only after the first four bytes are read in full; a shorter input skips
    // the check.
    if (file.Open("fuzz/input.qxp", kFileReadBinary) && file.Read(magic, 4) == 4) {
      std::vector<TPackEntry> entries;
      int bad = -1;
      if (ReadPackIndex(file, &entries, &bad)) {
        for (const TPackEntry& entry : entries) {
          // The offset is widened to 64 bits before the size is added, so an entry past the
          // input's end is caught instead of wrapping round to a small sum.
          if (static_cast<uint64_t>(entry.offset) + entry.size > size) std::abort();
        }
      }
    }
  }

  ClearFileMap();
  fuzz::WriteFile("assets/fuzz.qxp", data, size);
  if (!LoadPackFile(GetFileMap(), "::assets/fuzz.qxp")) return 0;
  for (const auto& [key, value] : GetFileMap()) {
    for (int mode : {kFileReadBinary, kFileReadText}) {
      TFile entry;
      if (!entry.Open(key, mode)) continue;
      char buffer[97];
      int total = 0;
      // Reads go on until Read returns 0 or less; together they must not exceed the input's size,
      // in either mode.
      for (int got; (got = entry.Read(buffer, sizeof(buffer))) > 0;) total += got;
      if (static_cast<size_t>(total) > size) std::abort();
      // The rewind, the push-back, the negative seek and the short read have no checked result:
      // they only have to run.
      entry.Seek(0, 0);
      FileGetChar(&entry);
      entry.UngetChar();
      entry.Seek(-3, 2);
      entry.Read(buffer, 5);
    }
  }
  return 0;
}
