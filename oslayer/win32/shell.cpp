/*
 * Answers the special-folder and link-opening shell calls using XDG folders and the backend.
 * SHGetSpecialFolderPathA looks first in a mutex-guarded override table, which the knobs functions
 * fill and clear. Only when there is no entry does it derive the folder from $XDG_DATA_HOME, $HOME
 * or the user database. It then checks the length, creates the folder chain when asked and copies
 * the path out. ShellExecuteA accepts only the "open" verb and passes a link that satisfies
 * IsOpenableLink to the backend's OpenUrl.
 */
#include "oslayer/win32/shell.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/win32/knobs.h"

namespace win32 {

namespace {

struct Overrides {
  std::mutex lock;
  std::map<int, std::optional<std::string>> folders;  // nullopt: fails
};

Overrides& GetOverrides() {
  static Overrides* overrides = new Overrides;
  return *overrides;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool MakeFolders(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // For "/a/b": the search from 1 finds 2 and makes "/a", then the next search finds nothing and
    // makes "/a/b"; an existing folder's EEXIST is not an error.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat info;
  // A file in the way also gives EEXIST, so this final stat confirms that the whole path is a
  // folder.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// $HOME, or without it the home the user database names.
std::optional<std::string> Home() {
  const char* home = std::getenv("HOME");
  // An empty or relative $HOME is ignored in favour of the user database entry for the effective
  // user.
  if (home != nullptr && home[0] == '/') return std::string(home);
  std::vector<char> buffer(16384);
  struct passwd account;
  struct passwd* entry = nullptr;
  if (getpwuid_r(geteuid(), &account, buffer.data(), buffer.size(), &entry) != 0 || entry == nullptr) {
    return std::nullopt;
  }
  if (account.pw_dir == nullptr || account.pw_dir[0] != '/') return std::nullopt;
  return std::string(account.pw_dir);
}

// $XDG_DATA_HOME when it is absolute (the XDG rules call a relative one
// invalid) and a folder, or nothing yet that it could be made as; a file in
// its way makes it unusable, and it is ignored.
std::optional<std::string> DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    struct stat info;
    // An existing path must be a folder; a missing one is accepted only when stat failed with
    // ENOENT, so any other stat error rejects it.
    if (stat(xdg, &info) == 0 ? S_ISDIR(info.st_mode) : errno == ENOENT) return std::string(xdg);
  }
  auto home = Home();
  if (!home) return std::nullopt;
  return *home + "/.local/share";
}

std::optional<std::string> FolderFor(int csidl) {
  switch (csidl) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: return DataHome();
    case CSIDL_COMMON_APPDATA: {
      auto data = DataHome();
      if (!data) return std::nullopt;
      return *data + "/all-users";
    }
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: {
      auto home = Home();
      if (!home) return std::nullopt;
      return *home + "/Desktop";
    }
    case CSIDL_PERSONAL: return Home();
    // Any other folder id has no mapping and fails.
    default: return std::nullopt;
  }
}

}  // namespace

bool IsOpenableLink(const std::string& text) {
  if (!StartsWithNoCase(text, "http://") && !StartsWithNoCase(text, "https://") && !StartsWithNoCase(text, "mailto:")) {
    return false;
  }
  // Control characters have no place in a link and could confuse the opener.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char* parameters, const char*, int) {
  // A null verb counts as "open"; any other verb is refused before the text is examined.
  if (verb != nullptr && std::strcmp(verb, "open") != 0) return HandleFromValue<HINSTANCE>(SE_ERR_NOASSOC);
  std::string link = file ? file : "";
  if (!IsOpenableLink(link) && parameters != nullptr) link = parameters;
  if (!IsOpenableLink(link)) return HandleFromValue<HINSTANCE>(SE_ERR_ACCESSDENIED);
  if (!backend::GetBackend().OpenUrl(link)) return HandleFromValue<HINSTANCE>(SE_ERR_FNF);
  // Any value above 32 reports success.
  return HandleFromValue<HINSTANCE>(42);
}

BOOL SHGetSpecialFolderPathA(HWND, char* path, int csidl, BOOL create) {
  if (path == nullptr) return FALSE;
  // The create flag is honoured and then stripped, so CSIDL_APPDATA | CSIDL_FLAG_CREATE looks up
  // CSIDL_APPDATA.
  if (csidl & CSIDL_FLAG_CREATE) create = TRUE;
  csidl &= ~CSIDL_FLAG_CREATE;
  std::optional<std::string> folder;
  bool overridden = false;
  {
    Overrides& overrides = GetOverrides();
    std::lock_guard<std::mutex> guard(overrides.lock);
    auto it = overrides.folders.find(csidl);
    if (it != overrides.folders.end()) {
      overridden = true;
      folder = it->second;
    }
  }
  // The override lock is already released, so environment, user database and filesystem work run
  // outside it.
  if (!overridden) folder = FolderFor(csidl);
  // The folder plus its NUL must fit the MAX_PATH-byte buffer the caller supplies.
  if (!folder || folder->size() + 1 > MAX_PATH) return FALSE;
  if (create && !MakeFolders(*folder)) return FALSE;
  std::memcpy(path, folder->c_str(), folder->size() + 1);
  return TRUE;
}

namespace knobs {

// Takes precedence over the derived folder until ResetSpecialFolders; a later call for the same id
// replaces it.
void SetSpecialFolder(int csidl, const std::string& path) {
  Overrides& overrides = GetOverrides();
  std::lock_guard<std::mutex> guard(overrides.lock);
  overrides.folders[csidl] = path;
}

// Makes SHGetSpecialFolderPathA answer FALSE for this id, even when a folder could be derived.
void FailSpecialFolder(int csidl) {
  Overrides& overrides = GetOverrides();
  std::lock_guard<std::mutex> guard(overrides.lock);
  overrides.folders[csidl] = std::nullopt;
}

void ResetSpecialFolders() {
  Overrides& overrides = GetOverrides();
  std::lock_guard<std::mutex> guard(overrides.lock);
  overrides.folders.clear();
}

}  // namespace knobs
}  // namespace win32
