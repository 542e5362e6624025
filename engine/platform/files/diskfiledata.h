// The disk backend of TFile: a C stream on a real path.
#pragma once

#include <cstdio>

#include "engine/platform/files/file.h"

class TDiskFileData : public TFileData {
 public:
  TDiskFileData() = default;
  ~TDiskFileData() override;

  bool Open(TStr resolvedName, int mode) override;
  void Close() override;
  void UngetChar() override;
  void Seek(int offset, int origin) override;
  int Size() override;
  int Tell() override;
  // In the text read mode a carriage return followed by a line feed arrives
  // as the line feed alone, as the Windows run-time library reads text.
  int Read(void* buffer, int length) override;
  int Write(const void* buffer, int length) override;
  bool Eof() override;

 private:
  int ReadText(unsigned char* buffer, int length);

  FILE* mStream = nullptr;
  int mLastByte = -1;  // -1: nothing to push back
  bool mText = false;
};
