/*
 * Byte readers over either a virtual file's position or a memory index; GetUtf8Char and UngetChars
 * build whole characters on top of either one through GetChar and UngetChar.
 */
#include "engine/platform/getchar.h"

int TGetChar::GetUtf8Char(char* buffer, int* length) {
  int first = GetChar();
  *length = 0;
  if (first < 0) return -1;
  buffer[(*length)++] = static_cast<char>(first);
  // Counts trailing bytes from the lead byte: 0xE2 (226) is at least 224, so two more follow; at
  // the end of input the character comes back short.
  int more = first >= 240 ? 3 : first >= 224 ? 2 : first >= 192 ? 1 : 0;
  for (int i = 0; i < more; ++i) {
    int c = GetChar();
    if (c < 0) break;
    buffer[(*length)++] = static_cast<char>(c);
  }
  return first;
}

void TGetChar::UngetChars(const char* bytes, int count) {
  for (int i = count - 1; i >= 0; --i) UngetChar(static_cast<unsigned char>(bytes[i]));
}

TGetCharFile::TGetCharFile(TStr name) : mName(name) { mFile = FileOpen(mName.CStr(), kFileReadBinary); }

TGetCharFile::~TGetCharFile() { FileClose(mFile); }

int TGetCharFile::UngetChar(int c) {
  if (mFile == nullptr || mFile->Tell() <= 0) return -1;
  mFile->Seek(-1, kSeekCurrent);
  return c;
}

int TGetCharFile::GetChar() { return mFile == nullptr ? -1 : FileGetChar(mFile); }

void TGetCharFile::Rewind() {
  if (mFile != nullptr) mFile->Seek(0, kSeekStart);
}

void TGetCharFile::Reopen() {
  FileClose(mFile);
  mFile = FileOpen(mName.CStr(), kFileReadBinary);
}

int TGetCharString::UngetChar(int c) {
  if (mPosition <= 0) return -1;
  --mPosition;
  return c;
}

int TGetCharString::GetChar() {
  if (mBytes == nullptr || mPosition >= mLength) return -1;
  // The unsigned cast keeps bytes above 0x7F positive, so -1 only ever means the end.
  return static_cast<unsigned char>(mBytes[mPosition++]);
}
