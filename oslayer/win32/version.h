// Version information: the program's version block (from the build: the
// project version and product name) and the Windows version the program is
// told it runs on (Windows 7 SP1 unless the headless machine says otherwise).
#pragma once

#include "oslayer/win32/types.h"

namespace win32 {

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Only the program's own file has a version block; other files answer 0.
DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle);
BOOL GetFileVersionInfoA(const char* path, DWORD handle, DWORD length, void* data);
// "\" gives the VS_FIXEDFILEINFO; "\StringFileInfo\040904b0\<Name>" the text
// values ProductName, InternalName, FileVersion, ProductVersion and
// FileDescription; "\VarFileInfo\Translation" the language and code page.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length);

// Low byte major, next byte minor, high word the build number.
DWORD GetVersion();
BOOL GetVersionExA(OSVERSIONINFOA* info);

}  // namespace win32
