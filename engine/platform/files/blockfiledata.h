// What the memory and pack-entry backends of TFile share: a read-only block
// of bytes in memory, read from a position. Each backend finds its block in
// Open and answers Eof by its own rule.
#pragma once

#include "engine/platform/files/file.h"

class TBlockFileData : public TFileData {
 public:
  void Close() override;
  void UngetChar() override { Seek(-1, kSeekCurrent); }
  // Clamped to the block.
  void Seek(int offset, int origin) override;
  int Size() override { return mSize; }
  int Tell() override { return mPosition; }
  // In text mode every carriage return is dropped.
  int Read(void* buffer, int length) override;
  // Blocks are read-only: nothing is written.
  int Write(const void*, int) override { return 0; }

 protected:
  int mMode = 0;
  const unsigned char* mData = nullptr;
  int mSize = 0;
  int mPosition = 0;
};
