/*
 * Tests the current-folder calls inside a fixture that records the starting folder in SetUp and
 * goes back to it in TearDown, so a test may switch folders freely. Each test works in its own
 * temporary folder.
 */
#include "oslayer/win32/currentfolder.h"

#include <gtest/gtest.h>

#include <string>

#include "oslayer/win32/sync.h"
#include "oslayer/win32/tempfolder_testutil.h"

namespace {

using namespace win32;

// Puts the process's current folder back, whatever the test did.
class CurrentFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_GT(GetCurrentDirectoryA(sizeof buffer, buffer), 0u);
    mStart = buffer;
  }
  void TearDown() override { SetCurrentDirectoryA(mStart.c_str()); }
  std::string Current() {
    char buffer[4096];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    // The call answers the written length without the terminator, so that length sizes the string
    // exactly.
    return std::string(buffer, length);
  }
  std::string mStart;
  // Declared after mStart; TearDown runs before members are destroyed, so the process has left
  // mFolder before it goes.
  win32::testing::TempFolder mFolder{"qx-currentfolder"};
};

TEST_F(CurrentFolderTest, SwitchesFolderAndReportsIt) {
  mFolder.MakeFolder("a b");
  ASSERT_TRUE(SetCurrentDirectoryA(mFolder.Path("a b").c_str()));
  std::string now = Current();
  EXPECT_EQ(now.substr(now.size() - 4), "/a b");
  EXPECT_FALSE(SetCurrentDirectoryA(mFolder.Path("missing").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Current(), now);  // a failed switch stays put
}

TEST_F(CurrentFolderTest, AnswersTheSizeNeededWhenTheBufferIsShort) {
  ASSERT_TRUE(SetCurrentDirectoryA(mFolder.Root().c_str()));
  std::string now = Current();
  char small[4] = "xyz";
  // A four-byte buffer is too short for any absolute folder path, so the size needed comes back
  // instead.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), now.size() + 1);
  EXPECT_STREQ(small, "xyz");  // nothing written
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), now.size() + 1);
}

TEST_F(CurrentFolderTest, ShortNamesAreTheNamesOfExistingPaths) {
  std::string file = mFolder.Write("dir/file.txt", "x");
  char buffer[4096];
  std::string windowsStyle = mFolder.Root() + "\\dir\\file.txt";
  // Backslashes are turned into slashes, so the answer is the same path that Write returned, with
  // its length.
  EXPECT_EQ(GetShortPathNameA(windowsStyle.c_str(), buffer, sizeof buffer), file.size());
  EXPECT_EQ(std::string(buffer), file);
  EXPECT_EQ(GetShortPathNameA(file.c_str(), buffer, 3), file.size() + 1);
  EXPECT_EQ(GetShortPathNameA(mFolder.Path("none").c_str(), buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
