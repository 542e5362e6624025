// A temporary program folder for file-layer tests: made with mkdtemp, made
// the current folder, and removed again with every global of the file layer
// restored.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/platform/filemap.h"
#include "engine/platform/settings.h"

class TTestFolder {
 public:
  TTestFolder() {
    char pattern[] = "/tmp/qxfilesXXXXXX";
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    mRoot = pattern;
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) != nullptr) mOldCwd = cwd;
    if (chdir(mRoot.c_str()) != 0) ADD_FAILURE() << "chdir failed";
    MakeFolder("assets");
    MakeFolder("user");
    MakeFolder("common");
    MakeFolder("desktop");
    SetFileFolderRoots((mRoot + "/user").c_str(), (mRoot + "/common").c_str(), (mRoot + "/desktop").c_str());
  }
  ~TTestFolder() {
    ClearFileMap();
    ClearExclusionList();
    SetFirstPeek(false);
    ClearSettings();
    SetFileFolderRoots("", "", "");
    if (!mOldCwd.empty() && chdir(mOldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
    std::system(("chmod -R u+rwx '" + mRoot + "' && rm -rf '" + mRoot + "'").c_str());
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::string& Root() const { return mRoot; }
  std::string Path(const std::string& relative) const { return mRoot + "/" + relative; }

  // Makes the folder and its parents, relative to the program folder.
  void MakeFolder(const std::string& relative) const {
    std::string path = mRoot;
    size_t start = 0;
    while (start <= relative.size()) {
      size_t end = relative.find('/', start);
      if (end == std::string::npos) end = relative.size();
      path += "/" + relative.substr(start, end - start);
      mkdir(path.c_str(), 0755);
      start = end + 1;
    }
  }
  // Writes bytes to a file relative to the program folder, making folders.
  void Write(const std::string& relative, const std::string& bytes) const {
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos) MakeFolder(relative.substr(0, slash));
    FILE* file = std::fopen(Path(relative).c_str(), "wb");
    ASSERT_NE(file, nullptr) << relative;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  bool Exists(const std::string& relative) const {
    struct stat st;
    return stat(Path(relative).c_str(), &st) == 0;
  }

 private:
  std::string mRoot;
  std::string mOldCwd;
};
