/*
 * Tests the find functions against a temporary folder: each test writes files into it, lists them
 * with FindFirstFileA and FindNextFileA, and compares names, order, sizes and attributes with what
 * the header promises. The List helper runs the usual loop: an invalid first handle means an empty
 * result; otherwise names are gathered until FindNextFileA fails, and then the handle is closed.
 */
#include "oslayer/win32/findfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "oslayer/win32/tempfolder_testutil.h"

namespace win32 {
namespace {

class FindFileTest : public ::testing::Test {
 protected:
  void Touch(const std::string& name, const std::string& text = "x") { mFolder.Write(name, text); }
  // Keeps names in the order the search yields them, so comparing with a vector also checks the
  // byte-order sort.
  std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      names.push_back(data.cFileName);
    } while (FindNextFileA(search, &data));
    EXPECT_TRUE(FindClose(search));
    return names;
  }
  testing::TempFolder mFolder{"qxfind"};
};

TEST_F(FindFileTest, ListsSortedWithDotsAndAttributes) {
  Touch("b.txt", "hello");
  Touch("a.txt");
  Touch("C.txt");
  ASSERT_EQ(mkdir(mFolder.Path("sub").c_str(), 0755), 0);
  // Byte order puts "." and ".." first and "C.txt" before "a.txt", because uppercase letters sort
  // below lowercase ones.
  EXPECT_EQ(List(mFolder.Root() + "/*"), (std::vector<std::string>{".", "..", "C.txt", "a.txt", "b.txt", "sub"}));

  WIN32_FIND_DATAA data;
  // A backslash separator and a name with no wildcard give a search of exactly one entry; 5 is the
  // byte length of "hello".
  HANDLE search = FindFirstFileA((mFolder.Root() + "\\b.txt").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "b.txt");
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(FindNextFileA(search, &data));
  FindClose(search);

  // A pattern that names the folder itself finds that folder's entry, and the entry carries the
  // directory attribute.
  search = FindFirstFileA(mFolder.Path("sub").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(search);
}

TEST_F(FindFileTest, PatternsMatchWithoutCase) {
  Touch("one.QXP");
  Touch("two.qxp");
  Touch("three.txt");
  EXPECT_EQ(List(mFolder.Root() + "/*.qxp"), (std::vector<std::string>{"one.QXP", "two.qxp"}));
  // Five names: the three files plus "." and "..", which "*.*" also matches.
  EXPECT_EQ(List(mFolder.Root() + "/*.*").size(), 5u);
}

TEST_F(FindFileTest, OnlyStarAndQuestionMarkAreWildcards) {
  // Brackets and a literal '*' sit among the names; with "." and ".." there are eight entries.
  for (const char* name : {"a[1].png", "a1.png", "b.png", "ab.png", "README", "a*b"}) Touch(name);
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"a[1].png", {"a[1].png"}},          // a bracket is itself, not a class
      {"A?.PNG", {"a1.png", "ab.png"}},
      {"?.png", {"b.png"}},
      {"a*", {"a*b", "a1.png", "a[1].png", "ab.png"}},
      {"*.png", {"a1.png", "a[1].png", "ab.png", "b.png"}},
      {"*b*", {"a*b", "ab.png", "b.png"}},
      {"readme", {"README"}},
      {"a*b", {"a*b"}},
      {"**e", {"README"}},
      {"?", {"."}},  // one character: the folder itself
  };
  // Each expected list is in byte order: for "a*" the results run '*' (0x2A) < '1' < '[' < 'b'.
  for (const Case& c : cases) EXPECT_EQ(List(mFolder.Root() + "/" + c.pattern), c.names) << c.pattern;
}

TEST_F(FindFileTest, FailsForMissingFolderAndStaleHandle) {
  WIN32_FIND_DATAA data;
  EXPECT_EQ(FindFirstFileA((mFolder.Root() + "/nothere/*").c_str(), &data), INVALID_HANDLE_VALUE);
  // A folder that exists but has no match also gives INVALID_HANDLE_VALUE, not an empty search.
  EXPECT_EQ(FindFirstFileA((mFolder.Root() + "/*.none").c_str(), &data), INVALID_HANDLE_VALUE);
  Touch("a");
  HANDLE search = FindFirstFileA((mFolder.Root() + "/a").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindClose(search));
  // A second close fails, and a closed handle can no longer be advanced.
  EXPECT_FALSE(FindClose(search));
  EXPECT_FALSE(FindNextFileA(search, &data));
}

}  // namespace
}  // namespace win32
