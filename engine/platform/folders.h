// Folder helpers of the engine main: absolute paths and the per-user,
// all-users and desktop folders. Results use "/" between folders.
#pragma once

#include "engine/platform/str.h"

// The absolute form of a path ("\" counts as "/", "." and ".." folded);
// empty on failure.
TStr GetFullPath(const char* path);

// shell folder + publisher + "/" + game folder + "/", with both folders
// created. 0 on success, the needed length when the buffer is too small, -1
// on failure. The publisher is the setting "publisher", "Stelmark" when unset.
int GetAppDataFolder(bool common, const char* gameFolder, char* buffer, int bufferLength);
// The desktop folder without a closing separator; results as above.
int GetDesktopFolder(char* buffer, int bufferLength);

// The shell's special folders, by the Windows folder ids.
inline constexpr int kFolderDesktop = 0x0000;
inline constexpr int kFolderAppData = 0x001a;
inline constexpr int kFolderCommonAppData = 0x0023;

// Where the helpers ask for a special folder (created when missing); true
// with the path in `path` (at least 260 bytes). The default follows the
// platform mapping: $XDG_DATA_HOME (or ~/.local/share), its "all-users"
// folder, and ~/Desktop. Tests install their own; null restores the default.
using TSpecialFolderQuery = bool (*)(int folderId, char* path);
void SetSpecialFolderQuery(TSpecialFolderQuery query);

// The core of GetAppDataFolder over a given shell folder.
int MakeAppDataFolder(const char* shellFolder, const char* gameFolder, char* buffer, int bufferLength);
