/*
 * Runs one byte sequence through a memory source, a disk file and a pack entry, and expects the
 * same characters, step-backs, rewinds and end handling from each.
 */
#include "engine/platform/getchar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/files/filemap.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

// "a", e-acute (2 bytes), euro (3 bytes), a 4-byte character, then a lead
// byte of a 3-byte character cut off by the end.
const std::string kBytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82";

class CharSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder.Write("assets/chars.txt", kBytes);
    TPackWriter writer;
    ASSERT_TRUE(writer.Add("packed/chars.txt", kBytes.data(), kBytes.size()));
    mFolder.Write("assets/p.qxp", writer.Build());
    // Once this map is built, the sources open "chars.txt" and "packed/chars.txt" by the names
    // used below, without the "assets/" folder.
    BuildFileMap();
  }
  // The same bytes from memory, a disk file and a pack entry.
  std::vector<std::unique_ptr<TGetChar>> Sources() {
    std::vector<std::unique_ptr<TGetChar>> sources;
    sources.push_back(std::make_unique<TGetCharString>(kBytes.data(), static_cast<int>(kBytes.size())));
    sources.push_back(std::make_unique<TGetCharFile>("chars.txt"));
    sources.push_back(std::make_unique<TGetCharFile>("packed/chars.txt"));
    return sources;
  }
  TTestFolder mFolder;
};

TEST_F(CharSourceTest, Utf8CharactersComeWholeAndStepBackWhole) {
  const std::vector<std::string> expected = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82"};
  int index = 0;
  for (auto& source : Sources()) {
    SCOPED_TRACE(index++);
    EXPECT_EQ(source->UngetChar('x'), -1);  // nothing read yet
    std::vector<std::string> chars;
    char buffer[4];
    int length = 0;
    int first;
    // Reads until GetUtf8Char returns -1; the cut-off last character comes back as just its two
    // bytes.
    while ((first = source->GetUtf8Char(buffer, &length)) >= 0) {
      EXPECT_EQ(first, static_cast<unsigned char>(buffer[0]));
      chars.emplace_back(buffer, static_cast<size_t>(length));
      // The fourth character is the 4-byte one; it is read again after stepping back over all its
      // bytes.
      if (chars.size() == 4) {
        // Stepping back over the 4-byte character reads it again.
        source->UngetChars(buffer, length);
        ASSERT_EQ(source->GetUtf8Char(buffer, &length), 0xF0);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), chars.back());
      }
    }
    // The failing read at the end reset the length to 0.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(chars, expected);
    EXPECT_EQ(source->GetChar(), -1);
    source->Rewind();
    EXPECT_EQ(source->GetChar(), 'a');
    // After one byte has been read, one step back is possible, and it returns its argument.
    EXPECT_EQ(source->UngetChar('a'), 'a');
    EXPECT_EQ(source->GetChar(), 'a');
  }
}

TEST_F(CharSourceTest, FileSourcesReopenAndMissingFilesReadNothing) {
  TGetCharFile file("chars.txt");
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.GetChar(), 'a');
  file.Reopen();
  EXPECT_EQ(file.GetChar(), 'a');  // from the start again

  TGetCharFile missing("nothere.txt");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.GetChar(), -1);
  EXPECT_EQ(missing.UngetChar('a'), -1);
  missing.Rewind();
  char buffer[4];
  int length = 7;
  // The length starts at 7 to show that a read on a missing file still clears it.
  EXPECT_EQ(missing.GetUtf8Char(buffer, &length), -1);
  EXPECT_EQ(length, 0);

  // A null block reads nothing whatever its length, and a negative length is taken as 0.
  TGetCharString empty(nullptr, 5);
  EXPECT_EQ(empty.GetChar(), -1);
  TGetCharString negative("abc", -1);
  EXPECT_EQ(negative.GetChar(), -1);
}

}  // namespace
