/*
 * Collects named entries in memory and lays them out as a "QXPK" pack. The layout is the magic, a
 * little-endian 32-bit count, then for each entry a length byte, the name, a 32-bit offset and a
 * 32-bit size, followed by all the data in the order added. Add checks each name and the projected
 * total size, so Build's 32-bit offsets stay in range. WriteTo writes the built pack beside the
 * target and renames it over the old one.
 */
#include "engine/platform/files/packwriter.h"

#include <cstdio>
#include <cstring>

#include "engine/platform/byteorder.h"
#include "engine/platform/files/filemaphandler.h"
#include "oslayer/win32/fileapi.h"

namespace {

constexpr size_t kMaxPackSize = 0x7fffffff;

}  // namespace

// The bytes before the first entry's data: the header plus, for each entry, the fixed fields and
// its name.
size_t TPackWriter::IndexSize() const {
  size_t size = kPackHeaderSize;
  for (const Entry& e : mEntries) size += kPackMinEntrySize + e.name.size();
  return size;
}

bool TPackWriter::Add(TStr name, const void* data, size_t size) {
  size_t nameLength = static_cast<size_t>(name.Length());
  // The name length must fit the single length byte. Null data is allowed only for an empty entry.
  if (nameLength == 0 || nameLength > 255 || (data == nullptr && size > 0)) return false;
  // The check counts this entry's index bytes and data as well, so the finished pack stays within
  // kMaxPackSize.
  if (IndexSize() + kPackMinEntrySize + nameLength + mDataSize + size > kMaxPackSize) return false;
  std::string path(name.CStr());
  // Backslashes become slashes, and letter case is kept as given.
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  mEntries.push_back({path, std::string(static_cast<const char*>(data), size)});
  mDataSize += size;
  return true;
}

bool TPackWriter::AddFile(TStr name, const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::string bytes;
  char buffer[65536];
  size_t got;
  // Reading stops once the bytes pass kMaxPackSize, and Add then refuses them rather than reading
  // a huge file whole.
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.append(buffer, got);
    if (bytes.size() > kMaxPackSize) break;
  }
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok && Add(name, bytes.data(), bytes.size());
}

std::string TPackWriter::Build() const {
  std::string out("QXPK");
  AppendLe32(&out, static_cast<uint32_t>(mEntries.size()));
  // Data starts right after the index. A single entry "a.txt" of 3 bytes has an index of 4 + 4 + 1
  // + 5 + 4 + 4 = 22, so its data sits at offset 22.
  uint32_t offset = static_cast<uint32_t>(IndexSize());
  for (const Entry& e : mEntries) {
    out.push_back(static_cast<char>(e.name.size()));
    out += e.name;
    AppendLe32(&out, offset);
    AppendLe32(&out, static_cast<uint32_t>(e.data.size()));
    offset += static_cast<uint32_t>(e.data.size());
  }
  for (const Entry& e : mEntries) out += e.data;
  return out;
}

bool TPackWriter::WriteTo(const char* path) const {
  // Written beside and renamed over the old pack: a running program keeps
  // the old one mapped, and rewriting it in place would change (or cut)
  // the bytes under its feet.
  std::string pack = Build();
  std::string temporary = std::string(path) + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(pack.data(), 1, pack.size(), file) == pack.size();
  // fclose is checked too, since buffered write errors can show up only there.
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = win32::MoveFileExA(temporary.c_str(), path, win32::MOVEFILE_REPLACE_EXISTING);
  // On failure the temporary file is removed and the old pack is left as it was.
  if (!ok) std::remove(temporary.c_str());
  return ok;
}
