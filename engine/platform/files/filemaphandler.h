// Pack files: every pack of the assets tree is memory-mapped read-only for the
// life of the program, and each entry of its index is entered in the file map
// as "@pack:offset,size". The index is checked against the pack's length
// before anything of it is trusted.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/platform/str.h"
#include "engine/platform/stringmap.h"
#include "oslayer/win32/types.h"

// One read-only mapping of a whole file.
class TFileMapData {
 public:
  TFileMapData() = default;
  ~TFileMapData() { Close(); }
  TFileMapData(const TFileMapData&) = delete;
  TFileMapData& operator=(const TFileMapData&) = delete;

  // A "::" path or a plain one.
  bool Open(TStr path);
  void Close();
  const unsigned char* GetView() const { return mView; }
  size_t GetSize() const { return mSize; }

 private:
  win32::HANDLE mFile = nullptr;
  win32::HANDLE mMapping = nullptr;
  const unsigned char* mView = nullptr;
  size_t mSize = 0;
};

// A loaded pack: copies (and open entries) share the mapping.
class TFileMapHandler {
 public:
  TFileMapHandler();
  virtual ~TFileMapHandler() = default;

  bool Open(TStr name);
  // Lets go of the mapping: it is unmapped once no open entry holds it.
  void Close();
  const unsigned char* GetData() const { return mData ? mData->GetView() : nullptr; }
  // The mapping itself, for entries that must keep it alive while open.
  boost::shared_ptr<const TFileMapData> GetMapping() const { return mData; }
  size_t GetSize() const { return mData ? mData->GetSize() : 0; }
  TStr GetName() const { return mName; }

 private:
  boost::shared_ptr<TFileMapData> mData;
  TStr mName;
};

// The packs in load order; a pack keeps its index for the life of the program.
std::vector<TFileMapHandler>& GetPackList();

// Loads the packs (names containing ".qxp") of one folder in byte order, so
// later packs replace entries of earlier ones.
void LoadPackFiles(TStr folder, TStringMap& map);
// Loads one pack ("::" path); false when it does not open, is not a pack or
// its index is damaged (then nothing of it is entered).
bool LoadPackFile(TStringMap& map, TStr packPath);

class TFile;

// One entry of a pack's index.
struct TPackEntry {
  TStr name;
  uint32_t offset;
  uint32_t size;
};

// Reads a pack's index from an open file placed after the magic, checking
// every entry against the file's length. False when anything runs past the
// file; *badEntry is then the entry at fault (-1: the count).
bool ReadPackIndex(TFile& file, std::vector<TPackEntry>* entries, int* badEntry);

// Pack layout, all integers little-endian: "QXPK", entry count (signed
// 32-bit), then per entry a name length byte, the name, data offset and data
// size (32-bit, below 2^31).
inline constexpr int kPackHeaderSize = 8;
inline constexpr int kPackMinEntrySize = 9;
