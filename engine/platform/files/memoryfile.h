// The memory backend of TFile: reads a block of the program's own memory that
// was entered in the file map under a name ("&address,size").
#pragma once

#include <map>

#include "engine/platform/files/blockfiledata.h"
#include "engine/platform/stringmap.h"

class TMemoryFile : public TBlockFileData {
 public:
  TMemoryFile() = default;

  // Read modes only; the name is "&address,size" in decimal.
  bool Open(TStr resolvedName, int mode) override;
  bool Eof() override { return mPosition == mSize; }
};

// With data: map[lower-cased name] = the block's memory name; with null data,
// erases the entry under the name as given.
void SetMemoryFileEntry(TStringMap& map, TStr name, const void* data, unsigned size);
