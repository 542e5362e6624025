// Lists one folder's entries (sorted, "." and ".." left out) over the find
// functions.
#pragma once

#include "engine/platform/str.h"
#include "oslayer/win32/findfile.h"

class TFolderIterator {
 public:
  TFolderIterator() = default;
  ~TFolderIterator() { Close(); }
  TFolderIterator(const TFolderIterator&) = delete;
  TFolderIterator& operator=(const TFolderIterator&) = delete;

  // Starts a search on the folder's entries; null just ends any search.
  void Open(const char* folder);
  // The next entry; with a null `isFolder` only files are returned.
  bool Next(TStr* name, bool* isFolder);
  void Close();

 private:
  win32::WIN32_FIND_DATAA mData{};
  win32::HANDLE mSearch = win32::INVALID_HANDLE_VALUE;
};
