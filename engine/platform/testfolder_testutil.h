// A temporary program folder for file-layer tests: a test's temporary folder
// made the current folder, with the user, common and desktop roots inside it,
// and every global of the file layer restored when it goes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/platform/files/filemap.h"
#include "engine/platform/settings.h"
#include "oslayer/win32/tempfolder_testutil.h"

class TTestFolder : public win32::testing::TempFolder {
 public:
  TTestFolder() : TempFolder("qxfiles") {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) != nullptr) mOldCwd = cwd;
    if (chdir(Root().c_str()) != 0) ADD_FAILURE() << "chdir failed";
    MakeFolder("assets");
    MakeFolder("user");
    MakeFolder("common");
    MakeFolder("desktop");
    SetFileFolderRoots(Path("user").c_str(), Path("common").c_str(), Path("desktop").c_str());
  }
  ~TTestFolder() {
    ClearFileMap();
    ClearExclusionList();
    SetFirstPeek(false);
    ClearSettings();
    SetFileFolderRoots("", "", "");
    if (!mOldCwd.empty() && chdir(mOldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
  }

 private:
  std::string mOldCwd;
};
