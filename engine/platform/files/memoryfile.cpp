#include "engine/platform/files/memoryfile.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "engine/platform/files/filemap.h"

int ReadBlock(const unsigned char* data, int size, int* position, void* buffer, int length, bool text) {
  if (data == nullptr || length <= 0) return 0;
  int left = size - *position;
  if (length > left) length = left;
  auto* out = static_cast<unsigned char*>(buffer);
  if (!text) {
    std::memcpy(out, data + *position, static_cast<size_t>(length));
    *position += length;
    return length;
  }
  int delivered = 0;
  while (delivered < length && *position < size) {
    unsigned char c = data[(*position)++];
    if (c != '\r') out[delivered++] = c;
  }
  return delivered;
}

int SeekBlock(int position, int size, int offset, int origin) {
  long long next = position;
  if (origin == kSeekCurrent) next = static_cast<long long>(position) + offset;
  else if (origin == kSeekStart) next = offset;
  else if (origin == kSeekEnd) next = static_cast<long long>(size) + offset;
  if (next < 0) next = 0;
  if (next > size) next = size;
  return static_cast<int>(next);
}

bool TMemoryFile::Open(TStr resolvedName, int mode) {
  Close();
  mMode = mode;
  if (mode >= kFileWriteBinary) return false;
  const char* text = resolvedName.CStr();
  if (text[0] != '&') return false;
  const char* comma = std::strchr(text, ',');
  uintptr_t address = std::strtoull(text + 1, nullptr, 10);
  if (address == 0 || comma == nullptr) return false;
  unsigned long long size = std::strtoull(comma + 1, nullptr, 10);
  if (size > 0x7fffffffull) return false;
  mData = reinterpret_cast<const unsigned char*>(address);
  mSize = static_cast<int>(size);
  mPosition = 0;
  return true;
}

void TMemoryFile::Close() {
  mData = nullptr;
  mSize = 0;
  mPosition = 0;
}

void TMemoryFile::UngetChar() { Seek(-1, kSeekCurrent); }

void TMemoryFile::Seek(int offset, int origin) { mPosition = SeekBlock(mPosition, mSize, offset, origin); }

int TMemoryFile::Read(void* buffer, int length) {
  return ReadBlock(mData, mSize, &mPosition, buffer, length, mMode == kFileReadText);
}

int TMemoryFile::Write(const void*, int) { return 0; }

void SetMemoryFileEntry(TStringMap& map, TStr name, const void* data, unsigned size) {
  if (data == nullptr) {
    map.erase(name);
    return;
  }
  TStr key = NormalizeVirtualName(name);
  map[key] = TStr::Format("&%" PRIuPTR ",%u", reinterpret_cast<uintptr_t>(data), size);
}
