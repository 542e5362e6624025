// Folder helpers of the engine main: absolute paths and the per-user,
// all-users and desktop folders. Results use "/" between folders.
#pragma once

#include "engine/platform/str.h"

// The absolute form of a path ("\" counts as "/", "." and ".." folded);
// empty on failure.
TStr GetFullPath(const char* path);

// The shell's application-data folder (all users' with `common`) +
// publisher + "/" + game folder + "/", with both folders
// created. 0 on success, the needed length when the buffer is too small, -1
// on failure. The publisher is the setting "publisher", "Stelmark" when unset.
int GetAppDataFolder(bool common, const char* gameFolder, char* buffer, int bufferLength);
// The desktop folder without a closing separator; results as above.
int GetDesktopFolder(char* buffer, int bufferLength);

// The core of GetAppDataFolder over a given shell folder.
int MakeAppDataFolder(const char* shellFolder, const char* gameFolder, char* buffer, int bufferLength);
