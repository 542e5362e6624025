#include "oslayer/win32/findfile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oslayer/win32/filestatus.h"
#include "oslayer/win32/handles.h"

namespace win32 {
namespace {

// One running search: the matching entries, read and sorted at the start.
class FindSearch : public HandleObject {
 public:
  std::string folder;
  std::vector<std::string> names;
  size_t next = 0;
};

// Windows wildcards: '*' any run, '?' any one character, everything else
// itself without regard to case ('[' included, which shell patterns would
// take for a class).
bool MatchesPattern(const std::string& pattern, const std::string& name) {
  if (pattern == "*" || pattern == "*.*") return true;
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                         std::tolower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Fills the record of one entry from its status; false when it has gone.
bool FillRecord(const FindSearch& search, const std::string& name, WIN32_FIND_DATAA* data) {
  std::memset(data, 0, sizeof(*data));
  std::string path = search.folder.empty() ? name : search.folder + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;
  DWORD attributes = filestatus::AttributesOf(st);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
    attributes = (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_HIDDEN;
  }
  data->dwFileAttributes = attributes;
  data->ftCreationTime = filestatus::ToFileTime(st.st_ctim);
  data->ftLastAccessTime = filestatus::ToFileTime(st.st_atim);
  data->ftLastWriteTime = filestatus::ToFileTime(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  std::strncpy(data->cFileName, name.c_str(), MAX_PATH - 1);
  return true;
}

// Hands out the next entry that still exists; false when none is left.
bool NextRecord(FindSearch& search, WIN32_FIND_DATAA* data) {
  while (search.next < search.names.size()) {
    const std::string& name = search.names[search.next++];
    if (FillRecord(search, name, data)) return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (pattern == nullptr || data == nullptr) return INVALID_HANDLE_VALUE;
  std::string path = filestatus::NativePath(pattern);
  size_t slash = path.rfind('/');
  auto search = std::make_shared<FindSearch>();
  std::string namePattern = path;
  if (slash != std::string::npos) {
    search->folder = path.substr(0, slash == 0 ? 1 : slash);
    namePattern = path.substr(slash + 1);
  }
  if (namePattern.empty()) return INVALID_HANDLE_VALUE;
  DIR* dir = opendir(search->folder.empty() ? "." : search->folder.c_str());
  if (dir == nullptr) return INVALID_HANDLE_VALUE;
  while (struct dirent* entry = readdir(dir)) {
    std::string name(entry->d_name);
    // Names that do not fit the record's buffer cannot be handed out whole.
    if (name.size() < MAX_PATH && MatchesPattern(namePattern, name)) search->names.push_back(name);
  }
  closedir(dir);
  std::sort(search->names.begin(), search->names.end());
  if (!NextRecord(*search, data)) return INVALID_HANDLE_VALUE;
  return HandleFromValue<HANDLE>(handles::Add(search));
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) {
  auto object = handles::GetAs<FindSearch>(search);
  if (!object || data == nullptr) return FALSE;
  return NextRecord(*object, data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE search) {
  if (!handles::GetAs<FindSearch>(search)) return FALSE;
  return handles::Remove(HandleValue(search)) ? TRUE : FALSE;
}

}  // namespace win32
