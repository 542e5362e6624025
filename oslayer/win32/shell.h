// Shell services: opening links and the special folders.
//
// ShellExecuteA opens only http, https and mailto links, by handing the URL
// as one argument to the desktop's opener (xdg-open under SDL); anything else
// (programs, files, other schemes) is refused, since the text may come from
// content or the command line. Special folders follow the XDG layout:
// application data is $XDG_DATA_HOME (~/.local/share when it is unset, relative
// or not a folder), the all-users data is its "all-users" subfolder, the
// desktop is ~/Desktop. Without $HOME, the home is the user database's.
#pragma once

#include <string>

#include "oslayer/win32/types.h"

namespace win32 {

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;

// ShellExecute's refusals (values at or below 32 are errors).
inline constexpr uintptr_t SE_ERR_FNF = 2;
inline constexpr uintptr_t SE_ERR_ACCESSDENIED = 5;
inline constexpr uintptr_t SE_ERR_NOASSOC = 31;

// Opens `file` when it is a link; when `file` is a program and `parameters`
// a link (the embedded "-host=" form), the link is opened by the desktop's
// opener instead of that program. Answers a value above 32 on success.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int showCommand);

// Fills `path` (MAX_PATH bytes) with the folder; creates it (and its parents)
// when `create` is set. FALSE for an unknown folder or a failure.
BOOL SHGetSpecialFolderPathA(HWND owner, char* path, int csidl, BOOL create);

// True for the links ShellExecuteA opens.
bool IsOpenableLink(const std::string& text);

}  // namespace win32
