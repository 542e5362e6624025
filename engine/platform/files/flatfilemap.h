// The pack-entry backend of TFile: reads one entry straight from its pack's
// read-only mapping ("@pack:offset,size"). Read modes only. An open entry may
// be read from another thread (streamed sounds).
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/platform/files/file.h"

class TFileMapData;

class TFlatFileMap : public TFileData {
 public:
  TFlatFileMap() = default;

  bool Open(TStr resolvedName, int mode) override;
  void Close() override;
  void UngetChar() override;
  void Seek(int offset, int origin) override;
  int Size() override { return mSize; }
  int Tell() override { return mPosition; }
  // In text mode every carriage return is dropped. A read that asks for more
  // than is left sets the end flag.
  int Read(void* buffer, int length) override;
  int Write(const void* buffer, int length) override;
  bool Eof() override { return mAtEnd; }

 private:
  int mMode = 0;
  const unsigned char* mData = nullptr;
  int mSize = 0;
  int mPosition = 0;
  bool mAtEnd = false;
  // Keeps the pack mapped while the entry is open, even when the pack is
  // loaded again meanwhile.
  boost::shared_ptr<const TFileMapData> mPack;
};
