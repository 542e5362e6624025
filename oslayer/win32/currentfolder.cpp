/*
 * Windows current-folder, short-name and system-folder calls built on getcwd, chdir and stat.
 * Backslashes in paths are turned into slashes. Every answer goes through one helper that either
 * copies the text or reports the size needed. Failures map errno to a Windows error through
 * SetLastError.
 */
#include "oslayer/win32/currentfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "oslayer/win32/sync.h"

namespace win32 {
namespace {

constexpr DWORD kPathNotFound = 3;
constexpr DWORD kAccessDenied = 5;

std::string Slashes(const char* path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Copies `text` as the Windows calls answer: its length, or the size needed.
DWORD Answer(const std::string& text, char* buffer, DWORD bufferLength) {
  // The text fits only when bufferLength exceeds its length: for "/tmp" (4 characters), a length
  // of 4 answers 5 and writes nothing.
  if (buffer == nullptr || bufferLength <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

void SetErrorFromErrno() {
  if (errno == ENOENT) {
    SetLastError(ERROR_FILE_NOT_FOUND);
  } else if (errno == ENOTDIR) {
    SetLastError(kPathNotFound);
  } else {
    SetLastError(kAccessDenied);
  }
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
  std::string path(4096, '\0');
  if (getcwd(path.data(), path.size()) == nullptr) {
    SetErrorFromErrno();
    return 0;
  }
  // getcwd leaves the rest of the 4096 bytes as zeros; cutting at the terminator makes size() the
  // path's length.
  path.resize(std::strlen(path.c_str()));
  return Answer(path, buffer, bufferLength);
}

BOOL SetCurrentDirectoryA(const char* path) {
  if (path == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (chdir(Slashes(path).c_str()) != 0) {
    SetErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD GetShortPathNameA(const char* longPath, char* shortPath, DWORD bufferLength) {
  if (longPath == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::string path = Slashes(longPath);
  struct stat info;
  // stat only confirms that the path exists; the answer is the slash-converted path itself.
  if (stat(path.c_str(), &info) != 0) {
    SetErrorFromErrno();
    return 0;
  }
  return Answer(path, shortPath, bufferLength);
}

UINT GetSystemDirectoryA(char* buffer, UINT size) { return Answer("/usr/lib", buffer, size); }

}  // namespace win32
