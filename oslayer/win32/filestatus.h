// Names and a file's status in Windows terms: separators, attributes and
// file times.
// Internal to oslayer/win32 (the run time's, find and file functions).
#pragma once

#include <sys/stat.h>

#include <string>

#include "oslayer/win32/fileapi.h"

namespace win32::filestatus {

// A name as the system takes it: "\\" counts as "/".
std::string NativePath(const char* name);

// Seconds since 1970 as 100-ns ticks since 1601, the Windows file time.
FILETIME ToFileTime(const struct timespec& time);

// The attributes GetFileAttributesA answers for this status.
DWORD AttributesOf(const struct stat& status);

}  // namespace win32::filestatus
