/*
 * Serves reads from a block of the program's memory named "&address,size" in decimal, with
 * TBlockFileData doing the reads. SetMemoryFileEntry writes such a name into a map under the
 * normalized virtual name, or erases an entry when given null data.
 */
#include "engine/platform/files/memoryfile.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "engine/platform/files/filemap.h"

bool TMemoryFile::Open(TStr resolvedName, int mode) {
  Close();
  mMode = mode;
  if (mode >= kFileWriteBinary) return false;
  const char* text = resolvedName.CStr();
  if (text[0] != '&') return false;
  const char* comma = std::strchr(text, ',');
  // The address is parsed first, and 0 is refused. A 4-byte block at address 140000 would be named
  // "&140000,4".
  uintptr_t address = std::strtoull(text + 1, nullptr, 10);
  if (address == 0 || comma == nullptr) return false;
  unsigned long long size = std::strtoull(comma + 1, nullptr, 10);
  // The size must fit the int mSize.
  if (size > 0x7fffffffull) return false;
  mData = reinterpret_cast<const unsigned char*>(address);
  mSize = static_cast<int>(size);
  mPosition = 0;
  return true;
}

void SetMemoryFileEntry(TStringMap& map, TStr name, const void* data, unsigned size) {
  if (data == nullptr) {
    map.erase(name);
    return;
  }
  TStr key = NormalizeVirtualName(name);
  map[key] = TStr::Format("&%" PRIuPTR ",%u", reinterpret_cast<uintptr_t>(data), size);
}
