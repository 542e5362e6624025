// The memory backend of TFile: reads a block of the program's own memory that
// was entered in the file map under a name ("&address,size").
#pragma once

#include <map>

#include "engine/platform/files/file.h"
#include "engine/platform/stringmap.h"

class TMemoryFile : public TFileData {
 public:
  TMemoryFile() = default;

  // Read modes only; the name is "&address,size" in decimal.
  bool Open(TStr resolvedName, int mode) override;
  void Close() override;
  void UngetChar() override;
  void Seek(int offset, int origin) override;
  int Size() override { return mSize; }
  int Tell() override { return mPosition; }
  // In text mode every carriage return is dropped.
  int Read(void* buffer, int length) override;
  int Write(const void* buffer, int length) override;
  bool Eof() override { return mPosition == mSize; }

 private:
  const unsigned char* mData = nullptr;
  int mPosition = 0;
  int mSize = 0;
  int mMode = 0;
};

// With data: map[lower-cased name] = the block's memory name; with null data,
// erases the entry under the name as given.
void SetMemoryFileEntry(TStringMap& map, TStr name, const void* data, unsigned size);

// Shared by the memory and pack backends: copies up to `length` bytes from
// data[*position..size), dropping carriage returns in text mode, and returns
// the count delivered.
int ReadBlock(const unsigned char* data, int size, int* position, void* buffer, int length, bool text);
// Moves a position by the seek rules of both backends, clamped to 0..size.
int SeekBlock(int position, int size, int offset, int origin);
