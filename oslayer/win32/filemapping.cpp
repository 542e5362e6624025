/*
 * Maps whole regular files read-only behind handles shaped like the Windows ones.
 * OpenMappableFileA puts an open file in the handle table. CreateFileMappingA takes that file's
 * size and its own duplicate descriptor. MapViewOfFile maps that descriptor and records the view's
 * address and length in a table guarded by a lock. UnmapViewOfFile needs that length, since munmap
 * requires it and the caller passes only the address. A mapping needs a MappableFile, and a view
 * needs a Mapping.
 */
#include "oslayer/win32/filemapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "oslayer/win32/filestatus.h"

namespace win32 {
namespace {

// Owns the descriptor and closes it when the handle table lets go of the object.
class OpenFile : public MappableFile {
 public:
  explicit OpenFile(int fd) : mFd(fd) {}
  ~OpenFile() override { close(mFd); }
  int Descriptor() const override { return mFd; }

 private:
  int mFd;
};

// A mapping keeps its own descriptor, so it outlives the file handle.
class Mapping : public HandleObject {
 public:
  Mapping(int fd, size_t size) : fd(fd), size(size) {}
  ~Mapping() override { close(fd); }
  int fd;
  // Fixed when the mapping is made; later growth of the file is not seen by its views.
  size_t size;
};

std::mutex gViewLock;
// View start address to mapped length, guarded by gViewLock.
std::map<const void*, size_t> gViews;

}  // namespace

HANDLE OpenMappableFileA(const char* path) {
  if (path == nullptr) return INVALID_HANDLE_VALUE;
  std::string native = filestatus::NativePath(path);
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat st;
  // Opening a folder read-only can succeed, so the status check is what refuses folders and other
  // non-regular files.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  return HandleFromValue<HANDLE>(handles::Add(std::make_shared<OpenFile>(fd)));
}

HANDLE CreateFileMappingA(HANDLE file, const void*, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          const char*) {
  auto object = handles::GetAs<MappableFile>(file);
  // The low byte carries the protection and the rest the section flags: PAGE_READONLY | SEC_COMMIT
  // is 0x8000002, and & 0xff leaves 0x02. Both maximum sizes must be 0, meaning the whole file.
  if (!object || (protect & 0xff) != PAGE_READONLY || maximumSizeHigh != 0 || maximumSizeLow != 0)
    return nullptr;
  struct stat st;
  // An empty file cannot be mapped, so it is refused here.
  if (fstat(object->Descriptor(), &st) != 0 || st.st_size <= 0) return nullptr;
  // A duplicate descriptor lets the mapping survive CloseMappingHandle on the file handle.
  int fd = dup(object->Descriptor());
  if (fd < 0) return nullptr;
  auto mapping = std::make_shared<Mapping>(fd, static_cast<size_t>(st.st_size));
  return HandleFromValue<HANDLE>(handles::Add(mapping));
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto object = handles::GetAs<Mapping>(mapping);
  if (!object || access != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0) return nullptr;
  // Only 0 (all) or exactly the file size recorded at mapping time is accepted.
  if (bytes != 0 && bytes != object->size) return nullptr;
  void* view = mmap(nullptr, object->size, PROT_READ, MAP_PRIVATE, object->fd, 0);
  if (view == MAP_FAILED) return nullptr;
  std::lock_guard<std::mutex> lock(gViewLock);
  gViews[view] = object->size;
  return view;
}

BOOL UnmapViewOfFile(const void* view) {
  size_t size = 0;
  {
    std::lock_guard<std::mutex> lock(gViewLock);
    auto it = gViews.find(view);
    if (it == gViews.end()) return FALSE;
    size = it->second;
    gViews.erase(it);
  }
  // Unmapped outside the lock, after the entry is gone, so a second unmap of the same address
  // answers FALSE.
  munmap(const_cast<void*>(view), size);
  return TRUE;
}

SIZE_T GetViewSize(const void* view) {
  std::lock_guard<std::mutex> lock(gViewLock);
  auto it = gViews.find(view);
  return it == gViews.end() ? 0 : it->second;
}

BOOL CloseMappingHandle(HANDLE handle) {
  // Handles of other kinds answer FALSE and stay in the table.
  if (!handles::GetAs<MappableFile>(handle) && !handles::GetAs<Mapping>(handle)) return FALSE;
  return handles::Remove(HandleValue(handle)) ? TRUE : FALSE;
}

}  // namespace win32
