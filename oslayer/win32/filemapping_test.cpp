/*
 * Checks that a view stays readable after both its file handle and its mapping handle are closed,
 * until it is unmapped. Also checks that missing names, folders, empty files and null handles are
 * refused at the first step that can see them.
 */
#include "oslayer/win32/filemapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oslayer/win32/tempfolder_testutil.h"

namespace win32 {
namespace {

class FileMappingTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) { return mFolder.Write(name, bytes); }
  testing::TempFolder mFolder{"qxmap"};
};

TEST_F(FileMappingTest, ViewOutlivesHandlesUntilUnmapped) {
  // The length is given explicitly because the seven bytes include zero bytes.
  std::string path = Write("data.bin", std::string("QXPK\0\1\2", 7));
  HANDLE file = OpenMappableFileA(path.c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY | SEC_COMMIT, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  // Both handles are closed before the view is read, so the reads below depend only on the view
  // itself.
  EXPECT_TRUE(CloseMappingHandle(mapping));
  EXPECT_TRUE(CloseMappingHandle(file));
  EXPECT_EQ(GetViewSize(view), 7u);
  EXPECT_EQ(std::memcmp(view, "QXPK\0\1\2", 7), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The view is already unmapped, so it is no longer a live view and both calls fail.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetViewSize(view), 0u);
}

TEST_F(FileMappingTest, RefusesMissingEmptyAndFolders) {
  EXPECT_EQ(OpenMappableFileA(mFolder.Path("missing").c_str()), INVALID_HANDLE_VALUE);
  // Root() is a folder: it opens but is not a regular file.
  EXPECT_EQ(OpenMappableFileA(mFolder.Root().c_str()), INVALID_HANDLE_VALUE);
  // An empty file opens; only making a mapping of it fails.
  HANDLE file = OpenMappableFileA(Write("empty", "").c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  CloseMappingHandle(file);
  EXPECT_EQ(CreateFileMappingA(nullptr, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
}

}  // namespace
}  // namespace win32
