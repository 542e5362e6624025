// Character sources of the XML reader: a virtual file or a block of memory,
// read byte by byte with one step back.
#pragma once

#include "engine/platform/files/file.h"
#include "engine/platform/str.h"

class TGetChar {
 public:
  virtual ~TGetChar() = default;
  // Steps back one byte; returns `c`, or -1 when it cannot.
  virtual int UngetChar(int c) = 0;
  // The next byte, or -1 at the end.
  virtual int GetChar() = 0;
  // Back to the first byte.
  virtual void Rewind() = 0;

  // Reads one UTF-8 character whole into `buffer` (at least 4 bytes): returns
  // its first byte (-1 at the end) and stores its byte count in *length.
  int GetUtf8Char(char* buffer, int* length);
  // Steps back over a character's bytes, last byte first.
  void UngetChars(const char* bytes, int count);
};

// Reads a virtual file, opened in the binary read mode.
class TGetCharFile : public TGetChar {
 public:
  explicit TGetCharFile(TStr name);
  ~TGetCharFile() override;
  int UngetChar(int c) override;
  int GetChar() override;
  void Rewind() override;
  // Closes the file and opens the name again.
  virtual void Reopen();

  bool IsOpen() const { return mFile != nullptr; }
  TFile* GetFile() const { return mFile; }

 private:
  TFile* mFile = nullptr;
  TStr mName;
};

// Reads a block of memory it does not own.
class TGetCharString : public TGetChar {
 public:
  TGetCharString(const char* bytes, int length) : mBytes(bytes), mLength(length < 0 ? 0 : length) {}
  int UngetChar(int c) override;
  int GetChar() override;
  void Rewind() override { mPosition = 0; }

 private:
  const char* mBytes;
  int mPosition = 0;
  int mLength;
};
