// File handles over virtual names. A TFile owns one backend (disk file, memory
// block or pack entry) chosen by the resolved name; the plain File* functions
// serve code written against a stream interface (script loader, decoders).
#pragma once

#include <string>

#include "engine/platform/str.h"

// Open modes, one int for every backend.
inline constexpr int kFileReadBinary = 0;
inline constexpr int kFileReadText = 1;
inline constexpr int kFileWriteBinary = 2;
inline constexpr int kFileWriteText = 3;
inline constexpr int kFileAppendBinary = 4;
inline constexpr int kFileAppendText = 5;

// Seek origins.
inline constexpr int kSeekCurrent = 0;
inline constexpr int kSeekStart = 1;
inline constexpr int kSeekEnd = 2;

// The backend interface.
class TFileData {
 public:
  virtual ~TFileData() = default;
  virtual bool Open(TStr resolvedName, int mode) = 0;
  virtual void Close() = 0;
  // Steps back over the last byte read.
  virtual void UngetChar() = 0;
  virtual void Seek(int offset, int origin) = 0;
  virtual int Size() = 0;
  virtual int Tell() = 0;
  virtual int Read(void* buffer, int length) = 0;
  virtual int Write(const void* buffer, int length) = 0;
  virtual bool Eof() = 0;
};

class TFile {
 public:
  TFile() = default;
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Read modes ask for an existing, allowed file; write and append modes
  // create missing folders under the user and common roots first.
  bool Open(TStr name, int mode);
  void Close();
  bool IsOpen() const { return mData != nullptr; }

  int Read(void* buffer, int length);
  int Write(const void* buffer, int length);
  void Seek(int offset, int origin);
  int Size();
  int Tell();
  bool Eof();
  void UngetChar();

 private:
  TFileData* mData = nullptr;
};

TFile* FileOpen(const char* name, int mode);
void FileClose(TFile* file);
void FileSeek(TFile* file, int offset, int origin);
int FileTell(TFile* file);
int FileRead(TFile* file, void* buffer, int length);
int FileWrite(TFile* file, const void* buffer, int length);
bool FileEof(TFile* file);
void FileUngetChar(TFile* file);
// -1 at the end; otherwise the next byte (0..255).
int FileGetChar(TFile* file);
// True when the handle has no backend (where a stream error test would stand).
bool FileError(TFile* file);

// Reads a whole file into `out`; false when it does not open, is larger than
// `maxBytes` or cannot be read whole.
bool ReadWholeFile(TStr name, std::string* out, int maxBytes);
