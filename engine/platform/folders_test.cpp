/*
 * Checks the folder helpers against a headless backend whose special folders point into a
 * temporary folder. The cases cover the default and a set publisher, a buffer too small, null
 * arguments, a failing shell lookup, the desktop path, how full paths fold, and the folder
 * iterator.
 */
#include "engine/platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/files/folderiterator.h"
#include "engine/platform/settings.h"
#include "engine/platform/testfolder_testutil.h"
#include "oslayer/win32/shell.h"
#include "tests/harness/scenario.h"

namespace {

class FoldersTest : public ::testing::Test {
 protected:
  // Points the per-user, all-users and desktop folders under "<root>/shell", so results can be
  // compared with known paths.
  void SetUp() override {
    mShell = mFolder.Root() + "/shell";
    machine().SetSpecialFolder(win32::CSIDL_APPDATA, mShell + "/appdata");
    machine().SetSpecialFolder(win32::CSIDL_COMMON_APPDATA, mShell + "/allusers");
    machine().SetSpecialFolder(win32::CSIDL_DESKTOP, mShell + "/Desktop");
  }
  backend::HeadlessBackend& machine() { return mScenario.Backend(); }
  TTestFolder mFolder;
  harness::Scenario mScenario;  // the special folders are its machine's
  std::string mShell;
};

TEST_F(FoldersTest, AppDataFolderIsPublisherThenGameAndIsCreated) {
  char buffer[260];
  ASSERT_EQ(GetAppDataFolder(false, "Merlafund", buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::string(buffer), mShell + "/appdata/Stelmark/Merlafund/");
  EXPECT_TRUE(mFolder.Exists("shell/appdata/Stelmark/Merlafund"));

  // Setting the publisher moves the folder, and `common` switches to the all-users folder.
  SetConfig("publisher", "Other Games");
  ASSERT_EQ(GetAppDataFolder(true, "Merlafund", buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::string(buffer), mShell + "/allusers/Other Games/Merlafund/");

  // A buffer that is too small returns the needed length without the terminator.
  const int needed = static_cast<int>(mShell.size() + std::strlen("/allusers/Other Games/Merlafund/"));
  char small[8];
  EXPECT_EQ(GetAppDataFolder(true, "Merlafund", small, sizeof(small)), needed);
  EXPECT_EQ(GetAppDataFolder(true, nullptr, buffer, sizeof(buffer)), -1);
  EXPECT_EQ(GetAppDataFolder(true, "Merlafund", nullptr, 0), -1);
  // A failing shell lookup gives -1.
  machine().FailSpecialFolder(win32::CSIDL_APPDATA);
  EXPECT_EQ(GetAppDataFolder(false, "Merlafund", buffer, sizeof(buffer)), -1);
}

TEST_F(FoldersTest, DesktopFolderHasNoClosingSeparator) {
  char buffer[260];
  ASSERT_EQ(GetDesktopFolder(buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::string(buffer), mShell + "/Desktop");
  char small[4];
  // "/Desktop" is 8 characters, plus 1 for the terminator.
  EXPECT_EQ(GetDesktopFolder(small, sizeof(small)), static_cast<int>(mShell.size() + 9));
  EXPECT_EQ(GetDesktopFolder(nullptr, 10), -1);
  machine().FailSpecialFolder(win32::CSIDL_DESKTOP);
  EXPECT_EQ(GetDesktopFolder(buffer, sizeof(buffer)), -1);
}

TEST_F(FoldersTest, FullPathsFoldDotsAndSeparators) {
  const std::string root = mFolder.Root();
  // Relative paths are expected to resolve under the test folder's root.
  EXPECT_EQ(std::string(GetFullPath("assets/./images/../a.png").CStr()), root + "/assets/a.png");
  EXPECT_EQ(std::string(GetFullPath("assets\\b.png").CStr()), root + "/assets/b.png");
  // ".." at the root stays at the root, and the closing "/" is kept.
  EXPECT_EQ(std::string(GetFullPath("/x/../../y/").CStr()), "/y/");
  EXPECT_TRUE(GetFullPath("").IsEmpty());
  EXPECT_TRUE(GetFullPath(nullptr).IsEmpty());
}

TEST_F(FoldersTest, FolderIteratorSkipsDotsAndOptionallyFolders) {
  mFolder.Write("assets/b.txt", "");
  mFolder.Write("assets/a.txt", "");
  mFolder.MakeFolder("assets/sub");
  TFolderIterator iterator;
  std::vector<std::string> all, files;
  TStr name;
  bool isFolder = false;
  // With `isFolder` given, folders are listed as well and are marked here with "/". The expected
  // lists are in name order.
  iterator.Open("assets/");
  while (iterator.Next(&name, &isFolder)) all.push_back(std::string(name.CStr()) + (isFolder ? "/" : ""));
  iterator.Open("assets");
  while (iterator.Next(&name, nullptr)) files.push_back(name.CStr());
  EXPECT_EQ(all, (std::vector<std::string>{"a.txt", "b.txt", "sub/"}));
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt"}));
  // Once the entries run out, Next keeps returning false.
  EXPECT_FALSE(iterator.Next(&name, nullptr));
  // A missing folder and a null folder both list nothing.
  iterator.Open("missing");
  EXPECT_FALSE(iterator.Next(&name, &isFolder));
  iterator.Open(nullptr);
  EXPECT_FALSE(iterator.Next(&name, &isFolder));
}

}  // namespace
