// The pack-entry backend of TFile: reads one entry straight from its pack's
// read-only mapping ("@pack:offset,size"). Read modes only. An open entry may
// be read from another thread (streamed sounds).
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/platform/files/blockfiledata.h"

class TFileMapData;

class TFlatFileMap : public TBlockFileData {
 public:
  TFlatFileMap() = default;

  bool Open(TStr resolvedName, int mode) override;
  void Close() override;
  // A seek (and so stepping back a byte) clears the end flag.
  void Seek(int offset, int origin) override;
  // A read that asks for more than is left sets the end flag.
  int Read(void* buffer, int length) override;
  bool Eof() override { return mAtEnd; }

 private:
  bool mAtEnd = false;
  // Keeps the pack mapped while the entry is open, even when the pack is
  // loaded again meanwhile.
  boost::shared_ptr<const TFileMapData> mPack;
};
