/*
 * Windows file calls built on POSIX. Path conversion, file times and attribute mapping are shared
 * through filestatus. On top of them sit folder creation, full-path resolution, moves, copies,
 * hard links and a read-only CreateFileA. Its handles carry an open descriptor and a resolved path
 * for the two by-handle queries. Errors map errno to a Windows code through ErrorOf and
 * SetLastError, and the path calls answer through CopyOut in the length-or-size-needed form.
 * OpenRegularFile opens streams only on regular files, and IsWritableByOthersA judges a path by
 * its owner and mode bits.
 */
#include "oslayer/win32/fileapi.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oslayer/win32/filestatus.h"
#include "oslayer/win32/handles.h"

namespace win32 {

namespace filestatus {

std::string NativePath(const char* name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

FILETIME ToFileTime(const struct timespec& time) {
  const uint64_t kEpochDelta = 11644473600ull;
  // FILETIME counts 100-nanosecond ticks from 1601, so seconds are shifted by the 1601-to-1970 gap
  // and scaled by 10^7; time 0 becomes 116444736000000000.
  uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + kEpochDelta) * 10000000ull +
                   static_cast<uint64_t>(time.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& status) {
  DWORD attributes = 0;
  // Anything that is neither a folder nor a regular file, such as a pipe or device node, is
  // reported as a device.
  if (S_ISDIR(status.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if (!S_ISREG(status.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
  if ((status.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace filestatus

namespace {

using filestatus::NativePath;

// The Windows error for the system's last one.
DWORD ErrorOf(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    // Every errno not listed, such as EACCES or EROFS, becomes access denied.
    default: return ERROR_ACCESS_DENIED;
  }
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailWithErrno() { return Fail(ErrorOf(errno)); }

// Copies `text` and its terminator into the buffer when it fits; answers
// as the path calls do.
DWORD CopyOut(const std::string& text, char* buffer, DWORD bufferLength) {
  // For "/a" the text needs 3 bytes: a length of 2 answers 3 and writes nothing, while a length of
  // 3 writes it and answers 2.
  if (buffer == nullptr || text.size() + 1 > bufferLength) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// An open file or folder, for the questions asked through its handle.
class QueryFile : public HandleObject {
 public:
  QueryFile(int fd, std::string finalPath) : mFd(fd), mFinalPath(std::move(finalPath)) {}
  // The object owns the descriptor and closes it when destroyed.
  ~QueryFile() override { close(mFd); }
  int Descriptor() const { return mFd; }
  const std::string& FinalPath() const { return mFinalPath; }

 private:
  int mFd;
  std::string mFinalPath;
};

// Whether a group is the user's own private group: named after the user,
// the user's primary group, and no one else listed in it.
bool IsPrivateGroupOf(gid_t group, uid_t user) {
  std::vector<char> buffer(16384);
  struct passwd account;
  struct passwd* userEntry = nullptr;
  if (getpwuid_r(user, &account, buffer.data(), buffer.size(), &userEntry) != 0 || userEntry == nullptr) return false;
  if (account.pw_gid != group) return false;
  // The name is copied because account points into buffer, which the group lookup below reuses.
  const std::string userName = account.pw_name;
  struct group entry;
  struct group* groupEntry = nullptr;
  if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &groupEntry) != 0 || groupEntry == nullptr) return false;
  if (userName != entry.gr_name) return false;
  // A group with any other listed member is shared; an empty member list passes.
  for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (userName != *member) return false;
  }
  return true;
}

}  // namespace

BOOL CreateDirectoryA(const char* path, const void*) {
  if (path == nullptr || path[0] == '\0') return Fail(ERROR_PATH_NOT_FOUND);
  if (mkdir(NativePath(path).c_str(), 0755) == 0) return TRUE;
  // A missing parent is a missing path, not a missing file.
  return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorOf(errno));
}

DWORD GetFullPathNameA(const char* name, DWORD bufferLength, char* buffer, char** filePart) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string in = NativePath(name);
  // Relative names are joined to the current folder first, so the walk below always starts from an
  // absolute path.
  if (in[0] != '/') {
    std::vector<char> cwd(4096);
    if (getcwd(cwd.data(), cwd.size()) == nullptr) {
      SetLastError(ErrorOf(errno));
      return 0;
    }
    in = std::string(cwd.data()) + "/" + in;
  }
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= in.size()) {
    size_t end = in.find('/', start);
    if (end == std::string::npos) end = in.size();
    std::string part = in.substr(start, end - start);
    if (part == "..") {
      // ".." at the root stays at the root, because pop_back is skipped on an empty list.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty()) out.push_back('/');
  // A trailing separator is kept: with current folder /home/u, "a\..\b\" becomes /home/u/b/.
  if (in.back() == '/' && out != "/") out += "/";
  DWORD written = CopyOut(out, buffer, bufferLength);
  // A name ending in a separator has no file part, so filePart gets null; otherwise it points just
  // past the last slash in the caller's buffer.
  if (filePart != nullptr && written < bufferLength) {
    *filePart = out.back() == '/' ? nullptr : buffer + out.rfind('/') + 1;
  }
  return written;
}

DWORD GetFileAttributesA(const char* path) {
  struct stat status;
  if (path == nullptr || stat(NativePath(path).c_str(), &status) != 0) {
    // A null path is reported as a bad name rather than through errno, which stat never set.
    SetLastError(path == nullptr ? ERROR_INVALID_NAME : ErrorOf(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return filestatus::AttributesOf(status);
}

BOOL MoveFileExA(const char* existingName, const char* newName, DWORD flags) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_NAME);
  const std::string from = NativePath(existingName);
  const std::string to = NativePath(newName);
  struct stat status;
  // lstat looks at the name itself, so even a dangling link at the target counts as existing; with
  // REPLACE_EXISTING, rename overwrites it.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && lstat(to.c_str(), &status) == 0) return Fail(ERROR_ALREADY_EXISTS);
  return std::rename(from.c_str(), to.c_str()) == 0 ? TRUE : FailWithErrno();
}

FILE* OpenRegularFile(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  const bool update = std::strchr(mode, '+') != nullptr;
  flags |= update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  // O_NONBLOCK stops open from waiting on a FIFO with no writer; it is cleared again once the
  // descriptor is known to be a regular file.
  const int fd = open(NativePath(path).c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat status;
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const int statusFlags = regular ? fcntl(fd, F_GETFL) : -1;
  if (!regular || statusFlags < 0 || fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
    close(fd);
    // Anything other than a regular file fails with EINVAL.
    errno = regular ? errno : EINVAL;
    return nullptr;
  }
  // The stream's mode without the creation letters, which fdopen has no use for.
  std::string streamMode;
  for (const char* c = mode; *c != '\0'; ++c) {
    if (*c != 'x') streamMode.push_back(*c);
  }
  // If fdopen fails, the descriptor is closed here, since no stream owns it yet.
  FILE* stream = fdopen(fd, streamMode.c_str());
  if (stream == nullptr) close(fd);
  return stream;
}

BOOL CopyFileA(const char* existingName, const char* newName, BOOL failIfExists) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_NAME);
  FILE* in = OpenRegularFile(existingName, "rb");
  if (in == nullptr) return FailWithErrno();
  // With failIfExists the output is opened with O_EXCL, so an existing target fails with EEXIST
  // and answers ERROR_ALREADY_EXISTS.
  FILE* out = OpenRegularFile(newName, failIfExists ? "wbx" : "wb");
  // errno is saved at once, before the reads, writes and closes can change it.
  const int openError = errno;
  bool ok = out != nullptr;
  char bytes[65536];
  while (ok) {
    size_t n = std::fread(bytes, 1, sizeof bytes, in);
    if (n == 0) break;
    ok = std::fwrite(bytes, 1, n, out) == n;
  }
  ok = ok && !std::ferror(in);
  // The output's close result counts, since buffered bytes are written at that point.
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  std::fclose(in);
  if (ok) return TRUE;
  // Open failures keep their mapped cause; read, write or close failures all answer access denied.
  return Fail(out == nullptr ? ErrorOf(openError) : ERROR_ACCESS_DENIED);
}

BOOL CreateHardLinkA(const char* newName, const char* existingName, const void*) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_NAME);
  // The arguments come in the Windows order, new name first, so they are swapped for link.
  return link(NativePath(existingName).c_str(), NativePath(newName).c_str()) == 0 ? TRUE : FailWithErrno();
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD, const void*, DWORD disposition, DWORD flags, HANDLE) {
  // Only opening an existing path, with no access or read access, is accepted; every other request
  // answers access denied.
  if (name == nullptr || disposition != OPEN_EXISTING || (access != 0 && access != GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = NativePath(name);
  // Asking about a name needs no right to read it.
  const int fd = open(path.c_str(), (access == 0 ? O_PATH : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ErrorOf(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat status;
  // realpath resolves links and dots, giving the path that GetFinalPathNameByHandleA later
  // reports.
  char* real = realpath(path.c_str(), nullptr);
  // Folders are refused unless FILE_FLAG_BACKUP_SEMANTICS is set.
  const bool folderRefused = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && !(flags & FILE_FLAG_BACKUP_SEMANTICS);
  if (real == nullptr || folderRefused) {
    SetLastError(folderRefused ? ERROR_ACCESS_DENIED : ErrorOf(errno));
    std::free(real);
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<QueryFile>(fd, real);
  std::free(real);
  return HandleFromValue<HANDLE>(handles::Add(file));
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  auto object = handles::GetAs<QueryFile>(file);
  if (!object || information == nullptr) return Fail(ERROR_INVALID_HANDLE);
  struct stat status;
  if (fstat(object->Descriptor(), &status) != 0) return FailWithErrno();
  const uint64_t device = static_cast<uint64_t>(status.st_dev);
  const uint64_t index = static_cast<uint64_t>(status.st_ino);
  // Folders report size 0; for files, the 64-bit size is split into high and low words below.
  const uint64_t size = S_ISDIR(status.st_mode) ? 0 : static_cast<uint64_t>(status.st_size);
  information->dwFileAttributes = filestatus::AttributesOf(status);
  information->ftCreationTime = filestatus::ToFileTime(status.st_ctim);
  information->ftLastAccessTime = filestatus::ToFileTime(status.st_atim);
  information->ftLastWriteTime = filestatus::ToFileTime(status.st_mtim);
  // The device number is 64 bits wide; both halves count.
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  return TRUE;
}

DWORD GetFinalPathNameByHandleA(HANDLE file, char* buffer, DWORD bufferLength, DWORD) {
  auto object = handles::GetAs<QueryFile>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return CopyOut(object->FinalPath(), buffer, bufferLength);
}

BOOL IsWritableByOthersA(const char* path) {
  struct stat status;
  // A path that cannot be checked counts as writable by others.
  if (path == nullptr || stat(NativePath(path).c_str(), &status) != 0) return TRUE;
  const uid_t user = geteuid();
  // A file owned by anyone other than the user or root can be written by that owner, so it counts
  // as writable by others.
  if (status.st_uid != user && status.st_uid != 0) return TRUE;
  if ((status.st_mode & S_IWOTH) != 0) return TRUE;
  if ((status.st_mode & S_IWGRP) == 0) return FALSE;
  // Group write is allowed only when the group is the user's private group.
  return IsPrivateGroupOf(status.st_gid, user) ? FALSE : TRUE;
}

}  // namespace win32
