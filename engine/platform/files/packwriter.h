// Writes pack files ("QXPK"): the content tool and the tests build packs
// with it. Entries are stored in the order added, after the index.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/platform/str.h"

class TPackWriter {
 public:
  // False for an empty name, a name longer than 255 bytes, or a pack that
  // would pass 2 GB.
  bool Add(TStr name, const void* data, size_t size);
  // Adds a disk file's bytes under `name`; false when it cannot be read.
  bool AddFile(TStr name, const char* path);
  int Count() const { return static_cast<int>(mEntries.size()); }

  // The whole pack.
  std::string Build() const;
  // Writes the pack to a disk path (through a temporary file renamed over
  // the old one); false on failure.
  bool WriteTo(const char* path) const;

 private:
  struct Entry {
    std::string name;
    std::string data;
  };
  size_t IndexSize() const;

  std::vector<Entry> mEntries;
  size_t mDataSize = 0;
};
