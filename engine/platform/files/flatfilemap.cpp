/*
 * Opens one pack entry by a resolved name "@pack:offset,size" and reads it straight from that
 * pack's mapped view. Open parses the three numbers, looks the pack up in GetPackList, and checks
 * the span against the mapping's size. It then keeps a shared reference to the mapping and hands
 * position and size to TBlockFileData, which does the actual reads and seeks. mAtEnd adds an end
 * flag on top of that cursor: Read sets it when asked for more than is left, Seek clears it, and
 * Close sets it.
 */
#include "engine/platform/files/flatfilemap.h"

#include <cstdlib>
#include <cstring>

#include "engine/platform/files/filemaphandler.h"
#include "engine/platform/log.h"

// Close comes first, so reusing the object for another entry drops the previous mapping and
// cursor.
bool TFlatFileMap::Open(TStr resolvedName, int mode) {
  Close();
  mMode = mode;
  // Pack entries are read-only: a write would do nothing and report success.
  if (mode >= kFileWriteBinary) return false;
  const char* text = resolvedName.CStr();
  // strtol stops at the ':'. For example, "@2:100,50" gives pack 2, offset 100 and size 50.
  if (text[0] != '@') return false;
  long index = std::strtol(text + 1, nullptr, 10);
  std::vector<TFileMapHandler>& packs = GetPackList();
  if (index < 0 || static_cast<size_t>(index) >= packs.size()) return false;
  const TFileMapHandler& pack = packs[static_cast<size_t>(index)];
  // A pack can be in the list with no data, as when its index was read but mapping the file
  // failed, or the file was gone on reload. Its entries then fail here, with a log line.
  if (pack.GetData() == nullptr) {
    LogPrintf("error reading %s from flat file", text);
    return false;
  }
  const char* colon = std::strchr(text, ':');
  const char* comma = std::strchr(text, ',');
  if (colon == nullptr || comma == nullptr) return false;
  long long offset = std::strtoll(colon + 1, nullptr, 10);
  // For a 1000-byte view, "@0:990,20" gives 990 + 20 = 1010 > 1000 and is refused. Capping both
  // numbers at 0x7fffffff keeps the size within the int mSize and keeps the sum from overflowing.
  long long size = std::strtoll(comma + 1, nullptr, 10);
  // Never read past the mapped view, whatever the name claims.
  if (offset < 0 || size < 0 || offset > 0x7fffffffLL || size > 0x7fffffffLL ||
      static_cast<unsigned long long>(offset + size) > pack.GetSize()) {
    LogPrintf("error reading %s from flat file", text);
    return false;
  }
  // mPack shares ownership of the mapping, so mData keeps pointing at valid bytes until Close or
  // the next Open.
  mPack = pack.GetMapping();
  mData = mPack->GetView() + offset;
  mSize = static_cast<int>(size);
  mPosition = 0;
  mAtEnd = false;
  return true;
}

// A closed entry reports end of file.
void TFlatFileMap::Close() {
  TBlockFileData::Close();
  mPack.reset();
  mAtEnd = true;
}

void TFlatFileMap::Seek(int offset, int origin) {
  TBlockFileData::Seek(offset, origin);
  mAtEnd = false;
}

// The sum is taken in long long so that a large length cannot overflow. For a 4-byte entry at
// position 0, reading 4 leaves the flag clear, while reading 10 sets it and still returns 4.
int TFlatFileMap::Read(void* buffer, int length) {
  if (mData == nullptr || length <= 0) return 0;
  if (static_cast<long long>(mPosition) + length > mSize) mAtEnd = true;
  return TBlockFileData::Read(buffer, length);
}
