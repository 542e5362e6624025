// Folder listing in the shape of the Windows find functions. A search lists
// one folder whose entries match a pattern; entries come back sorted by
// byte order of their names, so that "later wins" rules over a listing are
// the same on every machine.
#pragma once

#include "oslayer/win32/fileapi.h"
#include "oslayer/win32/types.h"

namespace win32 {

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};

// `pattern` is a folder path followed by a name pattern ("assets/*",
// "saves/*.dat"); "\" counts as "/". The pattern's wildcards ('*', '?')
// match case-insensitively, as on Windows; "*.*" matches every name.
// INVALID_HANDLE_VALUE when the folder cannot be listed or nothing matches.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

}  // namespace win32
