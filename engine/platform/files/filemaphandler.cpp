/*
 * Maps pack files and enters their indexes in the file map. LoadPackFiles picks a folder's packs
 * by name and loads them in sorted order through LoadPackFile, which checks the magic, validates
 * the index with ReadPackIndex, writes one "@index:offset,size" key per named entry and keeps a
 * TFileMapHandler in GetPackList. Handlers share one TFileMapData, so replacing a pack leaves open
 * entries their old view.
 */
#include "engine/platform/files/filemaphandler.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/byteorder.h"
#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/files/folderiterator.h"
#include "engine/platform/folders.h"
#include "engine/platform/log.h"
#include "oslayer/win32/filemapping.h"

// Closes first so a reopened object releases its earlier handles; a failure after the file opens
// goes through Close, leaving every field null and mSize 0.
bool TFileMapData::Open(TStr path) {
  Close();
  if (path.Find("::") == 0) path = path.SubStr(2);
  TStr full = GetFullPath(path.CStr());
  if (full.IsEmpty()) return false;
  mFile = win32::OpenMappableFileA(full.CStr());
  if (mFile == win32::INVALID_HANDLE_VALUE) {
    mFile = nullptr;
    return false;
  }
  mMapping = win32::CreateFileMappingA(mFile, nullptr, win32::PAGE_READONLY | win32::SEC_COMMIT, 0, 0, nullptr);
  if (mMapping != nullptr) {
    mView = static_cast<const unsigned char*>(win32::MapViewOfFile(mMapping, win32::FILE_MAP_READ, 0, 0, 0));
  }
  if (mView == nullptr) {
    Close();
    return false;
  }
  mSize = win32::GetViewSize(mView);
  return true;
}

void TFileMapData::Close() {
  if (mView != nullptr) win32::UnmapViewOfFile(mView);
  if (mMapping != nullptr) win32::CloseMappingHandle(mMapping);
  if (mFile != nullptr) win32::CloseMappingHandle(mFile);
  mView = nullptr;
  mMapping = nullptr;
  mFile = nullptr;
  mSize = 0;
}

TFileMapHandler::TFileMapHandler() : mData(new TFileMapData) {}

bool TFileMapHandler::Open(TStr name) {
  mName = name;
  return mData->Open(name);
}

// Replaces the shared object instead of closing it, so copies keep their mapping until they let it
// go.
void TFileMapHandler::Close() { mData.reset(new TFileMapData); }

std::vector<TFileMapHandler>& GetPackList() {
  static std::vector<TFileMapHandler> packs;
  return packs;
}

void LoadPackFiles(TStr folder, TStringMap& map) {
  TFolderIterator iterator;
  iterator.Open(folder.CStr());
  std::vector<TStr> names;
  TStr name;
  while (iterator.Next(&name, nullptr)) {
    if (name.Find(".qxp") >= 0) names.push_back(name);
  }
  // Sorted so which pack wins a shared key does not depend on the iterator's order.
  std::sort(names.begin(), names.end());
  // A pack's path is the folder it lies in, whatever folder that is.
  for (const TStr& pack : names) LoadPackFile(map, TStr("::") + folder + "/" + pack);
}

namespace {

bool ReadLe32From(TFile& file, uint32_t* value) {
  uint8_t b[4];
  if (file.Read(b, 4) != 4) return false;
  *value = ReadLe32(b);
  return true;
}

}  // namespace

bool ReadPackIndex(TFile& file, std::vector<TPackEntry>* entries, int* badEntry) {
  int64_t fileSize = file.Size();
  uint32_t rawCount = 0;
  *badEntry = -1;
  if (!ReadLe32From(file, &rawCount)) return false;
  int32_t count = static_cast<int32_t>(rawCount);
  // A zero or negative count (raw values at or above 2^31) is an empty index and is accepted.
  if (count <= 0) return true;
  // Each entry takes at least 9 bytes; e.g. a 26-byte pack holds at most (26 - 8) / 9 = 2 entries,
  // so a count of 3 fails with badEntry still -1.
  if (count > (fileSize - kPackHeaderSize) / kPackMinEntrySize) return false;
  for (int i = 0; i < count; ++i) {
    *badEntry = i;
    unsigned char length = 0;
    char name[256];
    TPackEntry entry;
    if (file.Read(&length, 1) != 1 || file.Read(name, length) != length) return false;
    if (!ReadLe32From(file, &entry.offset) || !ReadLe32From(file, &entry.size)) return false;
    // Widened to 64 bits so offset + size cannot wrap; an entry ending exactly at the file's end
    // passes.
    if (entry.offset >= 0x80000000u || entry.size >= 0x80000000u ||
        static_cast<int64_t>(entry.offset) + entry.size > fileSize)
      return false;
    entry.name = TStr(name, length);
    entries->push_back(entry);
  }
  return true;
}

bool LoadPackFile(TStringMap& map, TStr packPath) {
  std::vector<TFileMapHandler>& packs = GetPackList();
  size_t index = packs.size();
  // A pack loaded again under the same path keeps its slot, so its keys keep naming the same
  // index.
  for (size_t i = 0; i < packs.size(); ++i) {
    if (packs[i].GetName() == packPath) {
      packs[i].Close();
      index = i;
      break;
    }
  }
  TFile file;
  if (!file.Open(packPath, kFileReadBinary)) return false;
  char magic[4];
  if (file.Read(magic, 4) != 4 || std::string(magic, 4) != "QXPK") return false;
  std::vector<TPackEntry> entries;
  int badEntry = -1;
  if (!ReadPackIndex(file, &entries, &badEntry)) {
    if (badEntry < 0) LogPrintf("ERROR: damaged pack index in %s (more entries than the file can hold)", packPath.CStr());
    else LogPrintf("ERROR: damaged pack index in %s (entry %d runs past the file)", packPath.CStr(), badEntry);
    return false;
  }
  for (const TPackEntry& entry : entries) {
    if (entry.name.IsEmpty()) continue;
    map[NormalizeVirtualName(entry.name)] =
        TStr::Format("@%d:%ld,%ld", static_cast<int>(index), static_cast<long>(entry.offset),
                     static_cast<long>(entry.size));
  }
  TFileMapHandler handler;
  if (!handler.Open(packPath)) LogPrintf("Failed to open flat file %s", packPath.CStr());
  // A new pack is appended, so its index equals the size taken before its keys were formatted.
  if (index == packs.size()) packs.push_back(handler);
  else packs[index] = handler;
  return true;
}
