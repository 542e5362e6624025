// The file map: one process-wide table from virtual names (lower case, '/'
// between folders) to resolved names: a disk path (keeping its real case), a
// pack entry "@pack:offset,size" or a memory block "&address,size". It is
// filled at start-up by scanning the assets folder with its packs and the user
// and common folders, and caches every later user, common or desktop name.
#pragma once

#include <set>

#include "engine/platform/str.h"
#include "engine/platform/stringmap.h"

// The table itself.
TStringMap& GetFileMap();
// Lower case, with "\" turned into "/".
TStr NormalizeVirtualName(TStr name);

// The roots behind "user:", "common:" and "desktop:"; a root may be empty.
void SetFileFolderRoots(TStr user, TStr common, TStr desktop);
TStr GetUserFolderRoot();
TStr GetCommonFolderRoot();
TStr GetDesktopFolderRoot();

// The resolved name, or empty when the name does not resolve. Paths below the
// user, common and desktop roots are matched to the disk without regard to
// case, so that a name finds its file whatever case it was written in.
TStr ResolvePath(TStr name, bool mustExist);
bool FileExists(TStr name);

// Start-up: memory files registered before stay unless an asset replaces
// them; reads the exclusion list "final.txt" (or "firstpeek.txt" when first
// peek is on) from the current folder, scans "assets" and then, unless
// "activex" is "1", the user and common roots.
void BuildFileMap();
// Makes BuildFileMap read "firstpeek.txt" (as the setting "firstpeek" does).
void SetFirstPeek(bool on);
// Enters a folder tree; with an empty prefix the keys are relative to the
// assets folder and the folder's packs are loaded first.
void ScanAssetFolder(TStr folder, TStr prefix);
void ClearFileMap();
void RegisterMemoryFile(TStr name, const void* data, unsigned size);

// The exclusion set: lower-cased names hidden from the scans and from checked
// resolution. True when the list held "-*".
bool ParseExclusionList(const char* text, bool add);
bool IsFileAllowed(TStr name);
void ClearExclusionList();

// Steps through the map's keys below a virtual folder in key order; *cursor
// holds the previous key (empty to start) and receives the next one.
bool EnumNextFile(TStr folder, TStr* cursor, bool recursive);
