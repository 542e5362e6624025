#include "engine/platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/settings.h"
#include "oslayer/win32/shell.h"

namespace {

constexpr int kPathBuffer = 260;

}  // namespace

TStr GetFullPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return TStr();
  std::string in(path);
  for (char& c : in) {
    if (c == '\\') c = '/';
  }
  if (in[0] != '/') {
    std::vector<char> cwd(4096);
    if (getcwd(cwd.data(), cwd.size()) == nullptr) return TStr();
    in = std::string(cwd.data()) + "/" + in;
  }
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= in.size()) {
    size_t end = in.find('/', start);
    if (end == std::string::npos) end = in.size();
    std::string part = in.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty()) out.push_back('/');
  if (in.back() == '/' && out != "/") out += "/";
  return out.size() < 4096 ? TStr(out.c_str()) : TStr();
}

int MakeAppDataFolder(const char* shellFolder, const char* gameFolder, char* buffer, int bufferLength) {
  if (shellFolder == nullptr || gameFolder == nullptr || buffer == nullptr) return -1;
  std::string shell(shellFolder);
  if (shell.empty() || shell.back() != '/') shell += "/";
  const TStringMap& settings = GetSettings();
  auto publisherSetting = settings.find("publisher");
  std::string publisher = publisherSetting != settings.end() ? publisherSetting->second.CStr() : "Stelmark";
  publisher += "/";
  size_t needed = shell.size() + publisher.size() + std::strlen(gameFolder) + 1;
  if (bufferLength < 0 || needed + 1 > static_cast<size_t>(bufferLength)) return static_cast<int>(needed);
  std::string folder = shell + publisher;
  mkdir(folder.c_str(), 0755);
  folder += std::string(gameFolder) + "/";
  mkdir(folder.c_str(), 0755);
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
  if (full.Length() + 1 > bufferLength) return full.Length() + 1;
  std::strcpy(buffer, full.CStr());
  return 0;
}
