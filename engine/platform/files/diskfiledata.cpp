#include "engine/platform/files/diskfiledata.h"

#include <climits>

#include "oslayer/win32/fileapi.h"

namespace {

const char* ModeString(int mode) {
  static const char* const kModes[] = {"rb", "r", "wb", "w", "ab", "a"};
  return mode >= 0 && mode <= 5 ? kModes[mode] : "r";
}

// Sizes and positions past 2 GB cannot be told in an int: they read as the
// largest int, never as a small wrapped number that readers would trust.
int ClampToInt(long value) {
  if (value < 0) return 0;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

TDiskFileData::~TDiskFileData() { Close(); }

bool TDiskFileData::Open(TStr resolvedName, int mode) {
  Close();
  if (resolvedName.IsEmpty()) return false;
  // Only regular files: a folder reads nothing, and a FIFO or a device in
  // place of a player's file would hang the game before its first frame.
  mStream = win32::OpenRegularFile(resolvedName.CStr(), ModeString(mode));
  mText = mode == kFileReadText || mode < 0 || mode > 5;
  mLastByte = -1;
  return mStream != nullptr;
}

void TDiskFileData::Close() {
  if (mStream != nullptr) std::fclose(mStream);
  mStream = nullptr;
  mLastByte = -1;
}

void TDiskFileData::UngetChar() {
  if (mStream == nullptr || mLastByte < 0) return;
  std::ungetc(mLastByte, mStream);
  mLastByte = -1;
}

void TDiskFileData::Seek(int offset, int origin) {
  if (mStream == nullptr) return;
  int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
  std::fseek(mStream, offset, whence);
}

int TDiskFileData::Size() {
  if (mStream == nullptr) return 0;
  long here = std::ftell(mStream);
  std::fseek(mStream, 0, SEEK_END);
  long size = std::ftell(mStream);
  std::fseek(mStream, here, SEEK_SET);
  return ClampToInt(size);
}

int TDiskFileData::Tell() { return mStream == nullptr ? 0 : ClampToInt(std::ftell(mStream)); }

int TDiskFileData::Read(void* buffer, int length) {
  if (mStream == nullptr || length <= 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  int got = mText ? ReadText(bytes, length)
                  : static_cast<int>(std::fread(bytes, 1, static_cast<size_t>(length), mStream));
  if (got > 0) mLastByte = bytes[got - 1];
  return got;
}

int TDiskFileData::ReadText(unsigned char* buffer, int length) {
  int count = 0;
  while (count < length) {
    int c = std::getc(mStream);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::getc(mStream);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, mStream);
      }
    }
    buffer[count++] = static_cast<unsigned char>(c);
  }
  return count;
}

int TDiskFileData::Write(const void* buffer, int length) {
  if (mStream == nullptr || length <= 0) return 0;
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(length), mStream));
}

bool TDiskFileData::Eof() { return mStream == nullptr || std::feof(mStream) != 0; }
