#include "engine/platform/files/folderiterator.h"

#include <string>

void TFolderIterator::Open(const char* folder) {
  Close();
  if (folder == nullptr) return;
  std::string pattern(folder);
  // The folder part is capped at 255 characters, so the pattern is at most 257.
  if (pattern.size() > 255) pattern.resize(255);
  if (!pattern.empty() && (pattern.back() == '/' || pattern.back() == '\\')) pattern += "*";
  else pattern += "/*";
  mSearch = win32::FindFirstFileA(pattern.c_str(), &mData);
}

bool TFolderIterator::Next(TStr* name, bool* isFolder) {
  while (mSearch != win32::INVALID_HANDLE_VALUE) {
    // The current entry is copied first because FindNextFileA overwrites mData. When there is no
    // next entry, the search is closed and this entry is still returned.
    std::string entry = mData.cFileName;
    bool folder = (mData.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!win32::FindNextFileA(mSearch, &mData)) Close();
    if (entry == "." || entry == "..") continue;
    if (folder && isFolder == nullptr) continue;
    if (isFolder) *isFolder = folder;
    if (name) *name = entry.c_str();
    return true;
  }
  return false;
}

void TFolderIterator::Close() {
  if (mSearch != win32::INVALID_HANDLE_VALUE) win32::FindClose(mSearch);
  mSearch = win32::INVALID_HANDLE_VALUE;
}
