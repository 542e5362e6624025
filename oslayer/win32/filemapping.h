// Read-only memory mapping of whole files, in the shape of the Windows
// file-mapping functions. A mapping is made over a file handle whose object
// can give its system descriptor (a MappableFile); views stay valid after the
// handles are closed, until they are unmapped.
#pragma once

#include <cstddef>

#include "oslayer/win32/fileapi.h"
#include "oslayer/win32/handles.h"
#include "oslayer/win32/types.h"

namespace win32 {

using SIZE_T = size_t;

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD SEC_COMMIT = 0x8000000;
inline constexpr DWORD FILE_MAP_READ = 0x0004;

// A handle object backed by an open system file.
class MappableFile : public HandleObject {
 public:
  virtual int Descriptor() const = 0;
};

// Opens an existing file for reading, for mapping: what CreateFileA with
// GENERIC_READ, FILE_SHARE_READ and OPEN_EXISTING gives. "\" counts as "/".
// INVALID_HANDLE_VALUE on failure. Close it with CloseMappingHandle.
HANDLE OpenMappableFileA(const char* path);

// A read-only mapping of the whole file (PAGE_READONLY, sizes 0); null on
// failure, including an empty file, as on Windows.
HANDLE CreateFileMappingA(HANDLE file, const void* attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, const char* name);
// A view of the whole mapping (offsets 0, bytes 0 = all); null on failure.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(const void* view);
// The length of a live view in bytes, 0 for anything else.
SIZE_T GetViewSize(const void* view);
// Closes a handle made here (file or mapping); FALSE when it is not one.
BOOL CloseMappingHandle(HANDLE handle);

}  // namespace win32
