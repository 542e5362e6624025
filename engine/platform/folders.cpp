/*
 * Builds absolute paths and the application-data and desktop folders through the win32 layer.
 * MakeAppDataFolder joins a shell folder, the publisher and the game folder, creating the two
 * lower levels. GetAppDataFolder and GetDesktopFolder first ask the shell for the folder. The
 * three folder functions return 0 when the path was copied, the needed length when the buffer is
 * too small, and -1 on bad arguments or a failed shell lookup.
 */
#include "engine/platform/folders.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/settings.h"
#include "oslayer/win32/fileapi.h"
#include "oslayer/win32/shell.h"

namespace {

constexpr int kPathBuffer = 260;

}  // namespace

TStr GetFullPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return TStr();
  // Linux paths run longer than the 260 characters of a Windows buffer.
  std::vector<char> full(4096);
  win32::DWORD length = win32::GetFullPathNameA(path, static_cast<win32::DWORD>(full.size()), full.data(), nullptr);
  // A length at or above the buffer size means the path did not fit, and the result is then empty.
  return length > 0 && length < full.size() ? TStr(full.data()) : TStr();
}

int MakeAppDataFolder(const char* shellFolder, const char* gameFolder, char* buffer, int bufferLength) {
  if (shellFolder == nullptr || gameFolder == nullptr || buffer == nullptr) return -1;
  std::string shell(shellFolder);
  // Adds the separator unless the shell folder already ends with one.
  if (shell.empty() || shell.back() != '/') shell += "/";
  const TStringMap& settings = GetSettings();
  auto publisherSetting = settings.find("publisher");
  // The publisher setting is read on every call, so a later SetConfig changes the path.
  std::string publisher = publisherSetting != settings.end() ? publisherSetting->second.CStr() : "Stelmark";
  publisher += "/";
  // `needed` counts every character, including the closing "/", but not the terminator. For
  // example, "/s/" + "Stelmark/" + "Merlafund/" needs 22, so the buffer must hold 23. The check
  // returns before any folder is created.
  size_t needed = shell.size() + publisher.size() + std::strlen(gameFolder) + 1;
  if (bufferLength < 0 || needed + 1 > static_cast<size_t>(bufferLength)) return static_cast<int>(needed);
  std::string folder = shell + publisher;
  win32::CreateDirectoryA(folder.c_str(), nullptr);  // an existing folder is no error
  folder += std::string(gameFolder) + "/";
  // The game folder is made after its publisher folder, since CreateDirectoryA makes only the last
  // level.
  win32::CreateDirectoryA(folder.c_str(), nullptr);
  std::strcpy(buffer, folder.c_str());
  return 0;
}

int GetAppDataFolder(bool common, const char* gameFolder, char* buffer, int bufferLength) {
  char shell[kPathBuffer];
  if (gameFolder == nullptr || buffer == nullptr) return -1;
  if (!win32::SHGetSpecialFolderPathA(nullptr, shell, common ? win32::CSIDL_COMMON_APPDATA : win32::CSIDL_APPDATA,
                                      win32::TRUE))
    return -1;
  return MakeAppDataFolder(shell, gameFolder, buffer, bufferLength);
}

int GetDesktopFolder(char* buffer, int bufferLength) {
  char shell[kPathBuffer];
  if (buffer == nullptr || !win32::SHGetSpecialFolderPathA(nullptr, shell, win32::CSIDL_DESKTOP, win32::TRUE))
    return -1;
  TStr full = GetFullPath(shell);
  if (full.IsEmpty()) return -1;
  // The count includes the terminator. For "/home/Desktop" the function returns 14 when the buffer
  // is smaller than that.
  if (full.Length() + 1 > bufferLength) return full.Length() + 1;
  std::strcpy(buffer, full.CStr());
  return 0;
}
