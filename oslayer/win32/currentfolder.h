// The process's current folder, the system folder and short names, in the
// shape of the Windows calls. "\" counts as "/". The answers follow Windows:
// the length written without the terminator, or, when the buffer is too
// small, the size needed with it; 0 on failure (GetLastError says why).
#pragma once

#include "oslayer/win32/types.h"

namespace win32 {

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer);
BOOL SetCurrentDirectoryA(const char* path);
// Linux has no short names: the path itself, once it is known to exist.
DWORD GetShortPathNameA(const char* longPath, char* shortPath, DWORD bufferLength);
// The folder Windows keeps its own libraries in; here the system's library
// folder, which nothing reads from.
UINT GetSystemDirectoryA(char* buffer, UINT size);

}  // namespace win32
