/*
 * Decides which disk files a game-state plug-in or test harness may be loaded from, then loads
 * plug-in libraries and forwards the bus's calls to the handler each one creates. A path is made
 * absolute with links resolved. It must then lie below the program folder and outside the user,
 * common and desktop roots, and neither the file nor any folder between it and the program folder
 * may be writable by others. LoadGameStatePlugins first collects names from the file map, then
 * gives each to a new TDllGameState whose Load resolves the path, loads the library, looks up
 * CreateHandler and DestroyHandler and creates the handler. Each plug-in that loads joins the bus
 * chain, which then owns it.
 */
#include "engine/platform/gamestate/dllgamestate.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/files/filemap.h"
#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "oslayer/win32/fileapi.h"
#include "oslayer/win32/module.h"

namespace {

// The absolute path with every link resolved, and whether it names a plain
// file; empty when it does not exist.
std::string RealPath(const std::string& path, bool* isFile = nullptr) {
  // An empty path gives an empty result without touching the file system.
  if (path.empty()) return std::string();
  // Access 0 opens the file only to read its metadata, and backup semantics lets a folder be
  // opened too, so the same call serves both library files and the program folder.
  win32::HANDLE handle = win32::CreateFileA(path.c_str(), 0, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, nullptr,
                                            win32::OPEN_EXISTING, win32::FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == win32::INVALID_HANDLE_VALUE) return std::string();
  std::vector<char> real(4096);
  // A result of 0 means failure, and a result at or above the buffer size means the path did not
  // fit; both end as empty below.
  win32::DWORD length = win32::GetFinalPathNameByHandleA(handle, real.data(), static_cast<win32::DWORD>(real.size()), 0);
  win32::BY_HANDLE_FILE_INFORMATION information;
  const bool known = win32::GetFileInformationByHandle(handle, &information);
  // The handle is closed before the results are checked, so every path releases it.
  win32::CloseHandle(handle);
  if (length == 0 || length >= real.size() || !known) return std::string();
  if (isFile != nullptr) {
    *isFile = (information.dwFileAttributes & (win32::FILE_ATTRIBUTE_DIRECTORY | win32::FILE_ATTRIBUTE_DEVICE)) == 0;
  }
  return std::string(real.data(), length);
}

// True only for a strict descendant: "/a/b" is below "/a", but "/ab" and "/a" itself are not,
// because the next character must be '/'. An empty folder contains nothing, and "/" contains
// everything.
bool IsBelow(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string ProgramFolder() {
  TPlatform* platform = TPlatform::GetInstance();
  // A program folder recorded in the facade wins over the OS layer's. Either way it is resolved,
  // so it compares like for like with resolved plug-in paths.
  if (platform != nullptr && platform->GetRecord()->programFolder[0] != 0) {
    return RealPath(platform->GetRecord()->programFolder);
  }
  return RealPath(win32::GetProgramFolder());
}

bool WritableByOthers(const std::string& path) { return win32::IsWritableByOthersA(path.c_str()); }

// Why a library file (its real path) below the program folder may have been
// changed by someone other than the running user or root; null when it may not.
const char* UntrustedReason(const std::string& path, const std::string& program) {
  if (WritableByOthers(path)) return "someone else may change it";
  // Every folder from the file's own up to the program folder: whoever may
  // write one of them may swap the folders below it for their own.
  std::string folder = path.substr(0, path.rfind('/'));
  for (;;) {
    if (WritableByOthers(folder.empty() ? "/" : folder)) return "someone else may change its folder";
    // Stops once the program folder or a shorter one has been checked, so folders above the
    // program folder are not examined.
    if (folder.size() <= program.size()) break;
    folder = folder.substr(0, folder.rfind('/'));
  }
  return nullptr;
}

// Logs the refusal and returns empty, so callers can return its result directly.
TStr Refuse(const TStr& name, const char* reason) {
  LogPrintf("Game-state plug-in %s refused: %s", name.CStr(), reason);
  return TStr();
}

// Find returning 0 means the text starts with the prefix; a match later in the text does not
// count.
bool HasPrefix(const TStr& text, const char* prefix) { return text.Find(prefix) == 0; }

}  // namespace

TStr ResolvePluginPath(TStr name) {
  // The prefixes are checked before resolving, so a user-folder name is refused whatever disk path
  // it resolves to.
  TStr key = NormalizeVirtualName(name);
  // The user's folders can be written by anything the user runs.
  for (const char* prefix : {"user:", "common:", "desktop:"}) {
    if (HasPrefix(key, prefix)) return Refuse(name, "it lies in a user folder");
  }
  TStr resolved = ResolvePath(name, true);
  if (resolved.IsEmpty()) return TStr();
  // A resolved name starting with '@' or '&' is not a disk file.
  if (resolved.CharAt(0) == '@' || resolved.CharAt(0) == '&') return Refuse(name, "it is no disk file");
  bool isFile = false;
  std::string path = RealPath(resolved.CStr(), &isFile);
  // A missing file, a folder or a device gives empty without a log line.
  if (path.empty() || !isFile) return TStr();
  std::string program = ProgramFolder();
  if (!IsBelow(path, program)) return Refuse(name, "it lies outside the program's folders");
  // Each root is resolved too, so a root reached through a link still matches. An empty root
  // resolves to empty, which IsBelow never contains.
  for (const TStr& root : {GetUserFolderRoot(), GetCommonFolderRoot(), GetDesktopFolderRoot()}) {
    std::string real = root.IsEmpty() ? std::string() : RealPath(root.CStr());
    if (IsBelow(path, real)) return Refuse(name, "it lies in a user folder");
  }
  if (const char* reason = UntrustedReason(path, program)) return Refuse(name, reason);
  // The real path is returned, so the library loaded is the exact file that was checked.
  return TStr(path.c_str());
}

TStr ResolveHarnessPath(const std::string& programFolder, const char* fileName) {
  const std::string program = RealPath(programFolder);
  bool isFile = false;
  // With no resolvable program folder, no file is looked up at all.
  const std::string path = program.empty() ? std::string() : RealPath(program + "/" + fileName, &isFile);
  if (path.empty()) return TStr();  // no harness: the usual case
  // Checked in order: plain file, inside the program folder, then the write checks.
  const char* reason = !isFile                    ? "it is no plain file"
                       : !IsBelow(path, program)  ? "it lies outside the program's folder"
                                                  : UntrustedReason(path, program);
  if (reason == nullptr) return TStr(path.c_str());
  // This comes before the log file exists; whoever installed a harness
  // reads the terminal.
  LogPrintf("Test harness %s refused: %s", path.c_str(), reason);
  std::fprintf(stderr, "Test harness %s refused: %s\n", path.c_str(), reason);
  return TStr();
}

// The record exists from construction on, so the destructor can always read it.
TDllGameState::TDllGameState() : mRecord(new TGameStatePluginRecord) {}

TDllGameState::~TDllGameState() {
  // The handler goes back before FreeLibrary, because DestroyHandler's code lives in the module.
  if (mRecord->handler != nullptr && mRecord->destroyHandler != nullptr) mRecord->destroyHandler(mRecord->handler);
  if (mRecord->module != nullptr) win32::FreeLibrary(mRecord->module);
  delete mRecord;
}

bool TDllGameState::Load(TStr name) {
  TStr path = ResolvePluginPath(name);
  if (path.IsEmpty()) return false;
  // The module is stored at once, so any later failure leaves it to the destructor to free.
  mRecord->module = win32::LoadLibraryA(path.CStr());
  if (mRecord->module == nullptr) return false;
  mPath = path;
  mRecord->createHandler =
      reinterpret_cast<TCreateHandlerFunction>(win32::GetProcAddress(mRecord->module, "CreateHandler"));
  mRecord->destroyHandler =
      reinterpret_cast<TDestroyHandlerFunction>(win32::GetProcAddress(mRecord->module, "DestroyHandler"));
  // Both exports are required. Checking them before CreateHandler ensures a handler is made only
  // when it can also be given back.
  if (mRecord->createHandler == nullptr || mRecord->destroyHandler == nullptr) return false;
  mRecord->handler = mRecord->createHandler();
  if (mRecord->handler == nullptr) return false;
  // A handler without a table could not be called; it goes back at once.
  if (mRecord->handler->table == nullptr) {
    mRecord->destroyHandler(mRecord->handler);
    // Cleared so the destructor does not destroy the handler a second time.
    mRecord->handler = nullptr;
    return false;
  }
  return true;
}

bool TDllGameState::SetState(const char* key, const char* value) {
  TGameStatePluginHandler* h = mRecord->handler;
  // A non-null handler always has a table here, because Load rejects one without.
  if (h == nullptr || h->table->SetState == nullptr) return false;
  return h->table->SetState(h, key, value) != 0;
}

const char* TDllGameState::GetState(const char* key, const char* value) {
  TGameStatePluginHandler* h = mRecord->handler;
  // Without an entry the given value comes back unchanged, which the bus treats as no change.
  if (h == nullptr || h->table->GetState == nullptr) return value;
  return h->table->GetState(h, key, value);
}

bool TDllGameState::QueryRestartMode() {
  TGameStatePluginHandler* h = mRecord->handler;
  return h != nullptr && h->table->QueryRestartMode != nullptr && h->table->QueryRestartMode(h) != 0;
}

bool TDllGameState::QueryJumpToMenu() {
  TGameStatePluginHandler* h = mRecord->handler;
  return h != nullptr && h->table->QueryJumpToMenu != nullptr && h->table->QueryJumpToMenu(h) != 0;
}

bool TDllGameState::QueryMuteGame() {
  TGameStatePluginHandler* h = mRecord->handler;
  return h != nullptr && h->table->QueryMuteGame != nullptr && h->table->QueryMuteGame(h) != 0;
}

bool TDllGameState::QueryPaused() {
  TGameStatePluginHandler* h = mRecord->handler;
  return h != nullptr && h->table->QueryPaused != nullptr && h->table->QueryPaused(h) != 0;
}

int LoadGameStatePlugins() {
  // Names first: loading must not walk a map that resolving might change.
  std::vector<TStr> names;
  TStr cursor;
  while (EnumNextFile("", &cursor, false)) {
    // A name matches when the text appears anywhere in it, not only at its end.
    if (cursor.Find(".qxmod") >= 0) names.push_back(cursor);
  }
  int joined = 0;
  for (const TStr& name : names) {
    auto* plugin = new TDllGameState;
    // On failure, deleting the object frees whatever Load had already loaded.
    if (!plugin->Load(name)) {
      delete plugin;
      continue;
    }
    // Creates the bus when a facade exists. AddHandler works either way, because the chain exists
    // without the bus.
    TGameState::GetInstance();
    TGameState::AddHandler(plugin);
    ++joined;
  }
  return joined;
}
