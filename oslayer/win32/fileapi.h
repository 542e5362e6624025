// Files and folders by name, in the shape of the Windows file functions: a
// name's attributes, folders, full and final paths, and the copy, link and
// replace that safe saving needs. "\" counts as "/" in every name. Failures
// answer as Windows does (FALSE, 0 or INVALID_*), with the reason behind
// GetLastError.
#pragma once

#include <cstdio>

#include "oslayer/win32/sync.h"
#include "oslayer/win32/types.h"

namespace win32 {

inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
// Neither file nor folder: devices, pipes and sockets.
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};

// Makes one folder (its parent must exist). FALSE with ERROR_ALREADY_EXISTS
// when the name is taken already.
BOOL CreateDirectoryA(const char* path, const void* securityAttributes);

// The absolute form of `name` against the current folder, "." and ".."
// worked out, with "/" as the separator; a final separator stays. Answers
// the length written, or the size needed (with the terminator) when
// `bufferLength` is too small, or 0 on failure. `filePart` (may be null) gets
// the last component, or null when the path ends in a separator.
DWORD GetFullPathNameA(const char* name, DWORD bufferLength, char* buffer, char** filePart);

// Whether a name is a file, a folder or missing: FILE_ATTRIBUTE_DIRECTORY,
// FILE_ATTRIBUTE_DEVICE, FILE_ATTRIBUTE_READONLY (the owner may not write),
// else FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when it cannot be
// found. Links are followed.
DWORD GetFileAttributesA(const char* path);

// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing `newName` is
// replaced in one step, so whoever opens it sees the old file or the new,
// never a missing or half-written one (how player data is saved).
BOOL MoveFileExA(const char* existingName, const char* newName, DWORD flags);

// Copies a file's bytes; with `failIfExists` an existing `newName` is left
// alone and the call fails. Keeps a damaged save beside its replacement.
BOOL CopyFileA(const char* existingName, const char* newName, BOOL failIfExists);

// A second name for an existing file, without copying it; fails where the
// file system has no links (the caller then copies).
BOOL CreateHardLinkA(const char* newName, const char* existingName, const void* securityAttributes);

// Opens an existing file (or, with FILE_FLAG_BACKUP_SEMANTICS, a folder) to
// ask about it: `access` 0 or GENERIC_READ, `disposition` OPEN_EXISTING; the
// sharing mode is not enforced. INVALID_HANDLE_VALUE on failure. CloseHandle
// closes it.
HANDLE CreateFileA(const char* name, DWORD access, DWORD shareMode, const void* securityAttributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile);

// What the file system says of an open file. The volume serial number and
// the file index together tell one file (or folder) from every other, so a
// folder reached again through a link is known for the same.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// The path of an open file with every link resolved (plain, without the
// "\\?\" prefix Windows adds). Answers as GetFullPathNameA does; `flags` is
// ignored. Plug-ins are judged by where their file really lies.
DWORD GetFinalPathNameByHandleA(HANDLE file, char* buffer, DWORD bufferLength, DWORD flags);

// Not a Windows call: fopen for regular files only. A FIFO or a device in
// place of a file would stop the program in fopen until someone else opened
// its other end, so the name is opened without waiting, refused unless the
// opened file is a regular one, and only then handed out as a stream (with
// blocking reads and writes again). Modes as fopen's ("r", "wb", "a+", "wbx").
// Null with errno set on failure (EINVAL for a file that is not regular).
FILE* OpenRegularFile(const char* path, const char* mode);

// Not a Windows call: whether anyone but the running user may change a file
// or folder (what an access list granting others write would do on Windows);
// game-state plug-ins and the test harness must not come from such places.
// TRUE when it is owned by another user than the running one or root, when
// others may write it, or when its group may write it and that group is not
// the user's own private group (the group of the user's name, the user's
// primary group, with no other member: Debian's default, with umask 002).
// TRUE as well when the name cannot be examined.
BOOL IsWritableByOthersA(const char* path);

}  // namespace win32
