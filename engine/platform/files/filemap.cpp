#include "engine/platform/files/filemap.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/files/filemaphandler.h"
#include "engine/platform/files/folderiterator.h"
#include "engine/platform/files/memoryfile.h"
#include "engine/platform/settings.h"
#include "engine/platform/systemcursor.h"
#include "oslayer/win32/crt.h"
#include "oslayer/win32/fileapi.h"

namespace {

struct FolderRoots {
  TStr user;
  TStr common;
  TStr desktop;
};

FolderRoots& Roots() {
  static FolderRoots roots;
  return roots;
}

std::set<TStr>& Exclusions() {
  static std::set<TStr> exclusions;
  return exclusions;
}

bool gFirstPeek = false;
constexpr long kMaxExclusionList = 100000;

// A root without its closing separator, so that root + "/" + rest is clean.
TStr TrimRoot(TStr root) {
  while (root.Length() > 1 && (root.CharAt(root.Length() - 1) == '/' || root.CharAt(root.Length() - 1) == '\\'))
    root = root.SubStr(0, root.Length() - 1);
  return root;
}

bool StartsWith(const TStr& text, const char* prefix) { return text.Find(prefix) == 0; }

// Finds each component of `rest` below `root` whatever its case; components
// that do not exist keep the case they were given.
TStr MatchCaseBelow(const TStr& root, const TStr& rest) {
  std::string path = root.CStr();
  std::string remaining = rest.CStr();
  size_t start = 0;
  bool found = true;
  while (start <= remaining.size()) {
    size_t end = remaining.find('/', start);
    if (end == std::string::npos) end = remaining.size();
    std::string part = remaining.substr(start, end - start);
    if (found && !part.empty()) {
      std::string exact = path + "/" + part;
      if (win32::GetFileAttributesA(exact.c_str()) == win32::INVALID_FILE_ATTRIBUTES) {
        found = false;
        TFolderIterator iterator;
        iterator.Open(path.c_str());
        TStr name;
        bool isFolder = false;
        TStr lower(part.c_str());
        lower.ToLower();
        while (iterator.Next(&name, &isFolder)) {
          TStr candidate = name;
          candidate.ToLower();
          if (candidate == lower) {
            part = name.CStr();
            found = true;
            break;
          }
        }
      }
    }
    path += "/" + part;
    start = end + 1;
  }
  return TStr(path.c_str());
}

}  // namespace

TStringMap& GetFileMap() {
  static TStringMap map;
  return map;
}

TStr NormalizeVirtualName(TStr name) {
  name.Replace("\\", "/", TStr::kReplaceAll);
  name.ToLower();
  return name;
}

void SetFileFolderRoots(TStr user, TStr common, TStr desktop) {
  Roots() = FolderRoots{TrimRoot(user), TrimRoot(common), TrimRoot(desktop)};
}

TStr GetUserFolderRoot() { return Roots().user; }
TStr GetCommonFolderRoot() { return Roots().common; }
TStr GetDesktopFolderRoot() { return Roots().desktop; }

TStr ResolvePath(TStr name, bool mustExist) {
  TStr given = name;
  given.Replace("\\", "/", TStr::kReplaceAll);
  TStr key = NormalizeVirtualName(name);
  TStringMap& map = GetFileMap();
  auto it = map.find(key);
  if (it != map.end() && !it->second.IsEmpty()) return it->second;
  if (StartsWith(key, "::")) {
    TStr path = given.SubStr(2);
    if (win32::_access(path.CStr(), 4) != 0) return TStr();
    // A disk file named like a pack entry or a memory block stays a disk file.
    if (path.CharAt(0) == '@' || path.CharAt(0) == '&') path = TStr("./") + path;
    return path;
  }
  if (mustExist && !IsFileAllowed(key)) return TStr();
  static const struct {
    const char* prefix;
    TStr FolderRoots::*root;
  } kPrefixes[] = {{"user:", &FolderRoots::user}, {"common:", &FolderRoots::common}, {"desktop:", &FolderRoots::desktop}};
  for (const auto& p : kPrefixes) {
    if (!StartsWith(key, p.prefix)) continue;
    // Without a root there is no folder: "/" + rest would name the system's root.
    if ((Roots().*(p.root)).IsEmpty()) return TStr();
    TStr rest = given.SubStr(static_cast<int>(std::char_traits<char>::length(p.prefix)));
    TStr path = MatchCaseBelow(Roots().*(p.root), rest);
    if (mustExist && win32::_access(path.CStr(), 6) != 0) return TStr();
    map[key] = path;
    return path;
  }
  // The existence test carries over, so that "assets/user:x" is not taken
  // for an existing file just because it was spelled through the assets.
  if (StartsWith(key, "assets") && key.CharAt(6) == '/') return ResolvePath(given.SubStr(7), mustExist);
  return TStr();
}

bool FileExists(TStr name) { return !ResolvePath(name, true).IsEmpty(); }

bool ParseExclusionList(const char* text, bool add) {
  bool cleared = false;
  std::string list(text ? text : "");
  size_t pos = 0;
  while (pos < list.size()) {
    size_t start = list.find_first_not_of(" \t\n\r", pos);
    if (start == std::string::npos) break;
    size_t end = list.find_first_of(" \t\n\r", start);
    if (end == std::string::npos) end = list.size();
    TStr token(list.substr(start, end - start).c_str());
    token.ToLower();
    if (token == TStr("-*")) {
      Exclusions().clear();
      cleared = true;
    } else if (add) {
      Exclusions().insert(token);
    } else {
      Exclusions().erase(token);
    }
    pos = end;
  }
  return cleared;
}

bool IsFileAllowed(TStr name) { return Exclusions().count(name) == 0; }

void ClearExclusionList() { Exclusions().clear(); }

void SetFirstPeek(bool on) { gFirstPeek = on; }

namespace {

// The exclusion list lies in the program's folder itself, never in a pack.
void ReadExclusionList(const char* fileName) {
  FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (size > 0 && size < kMaxExclusionList) {
    std::string text(static_cast<size_t>(size), '\0');
    if (std::fread(text.data(), 1, text.size(), file) == text.size()) ParseExclusionList(text.c_str(), true);
  }
  std::fclose(file);
}

}  // namespace

void BuildFileMap() {
  RegisterSystemCursorImage();  // first, so that an asset of its name replaces it
  ReadExclusionList(gFirstPeek || IsEnabled("firstpeek") ? "firstpeek.txt" : "final.txt");
  ScanAssetFolder("assets", "");
  if (GetConfig("activex") == TStr("1")) return;
  if (!Roots().user.IsEmpty()) ScanAssetFolder(Roots().user, "user:");
  if (!Roots().common.IsEmpty()) ScanAssetFolder(Roots().common, "common:");
}

namespace {

// The folders being scanned, outermost first, by volume and file index.
using FolderId = std::pair<win32::DWORD, uint64_t>;
using FolderChain = std::vector<FolderId>;

// Which folder a path names, whatever links lead to it; false when it
// cannot be opened.
bool IdentifyFolder(const TStr& folder, FolderId* id) {
  win32::HANDLE handle = win32::CreateFileA(folder.CStr(), 0, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE,
                                            nullptr, win32::OPEN_EXISTING, win32::FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == win32::INVALID_HANDLE_VALUE) return false;
  win32::BY_HANDLE_FILE_INFORMATION information;
  const bool known = win32::GetFileInformationByHandle(handle, &information);
  win32::CloseHandle(handle);
  if (!known) return false;
  *id = FolderId(information.dwVolumeSerialNumber,
                 static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow);
  return true;
}

// Enters the folder's files and, recursively, its sub-folders' files. A link
// back to a folder already being scanned is not followed: it would recurse
// without end.
void ScanFolderEntries(const TStr& folder, const TStr& prefix, FolderChain& chain) {
  FolderId id;
  if (!IdentifyFolder(folder, &id)) return;
  for (const FolderId& scanning : chain) {
    if (scanning == id) return;
  }
  chain.push_back(id);
  TStr relative;
  if (prefix.IsEmpty()) {
    relative = NormalizeVirtualName(folder);
    if (StartsWith(relative, "assets")) {
      relative = relative.SubStr(6);
      if (relative.CharAt(0) == '/') relative = relative.SubStr(1);
    }
    if (!relative.IsEmpty()) relative += "/";
  }
  TFolderIterator iterator;
  iterator.Open(folder.CStr());
  TStr name;
  bool isFolder = false;
  while (iterator.Next(&name, &isFolder)) {
    TStr lowerName = name;
    lowerName.ToLower();
    TStr key = prefix + relative + lowerName;
    if (!IsFileAllowed(key)) continue;
    TStr path = folder + "/" + name;
    if (!isFolder) {
      GetFileMap()[key] = path;
    } else if (!(lowerName == TStr(".svn"))) {
      ScanFolderEntries(path, prefix.IsEmpty() ? TStr() : prefix + lowerName + "/", chain);
    }
  }
  chain.pop_back();
}

}  // namespace

void ScanAssetFolder(TStr folder, TStr prefix) {
  TStr lowerPrefix = prefix;
  lowerPrefix.ToLower();
  if (lowerPrefix == TStr(".")) lowerPrefix = TStr();
  // Packs lie in the assets folder itself and load before any loose file,
  // so that a loose file always replaces a pack entry of its name. The
  // user's folders get none: anyone who can write the user's files could
  // replace the game's assets through them.
  if (lowerPrefix.IsEmpty()) LoadPackFiles(folder, GetFileMap());
  FolderChain chain;
  ScanFolderEntries(folder, lowerPrefix, chain);
}

void ClearFileMap() { GetFileMap().clear(); }

void RegisterMemoryFile(TStr name, const void* data, unsigned size) {
  SetMemoryFileEntry(GetFileMap(), name, data, size);
}

bool EnumNextFile(TStr folder, TStr* cursor, bool recursive) {
  TStr lower = NormalizeVirtualName(folder);
  const TStringMap& map = GetFileMap();
  auto it = map.lower_bound(cursor->IsEmpty() ? lower : *cursor);
  if (it != map.end() && it->first == *cursor) ++it;
  int length = lower.Length();
  if (!recursive) {
    while (it != map.end() && it->first.FindChar('/', 0, length + 1) >= 0) ++it;
  }
  if (it == map.end() || !(it->first.SubStr(0, length) == lower)) return false;
  *cursor = it->first;
  return true;
}
