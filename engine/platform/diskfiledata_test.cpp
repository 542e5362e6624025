/*
 * Exercises TFile on the disk backend through a temporary test folder. It covers reading, seeking
 * and stepping back on a mapped asset, and the joining of CR LF in text mode. It also covers
 * writes that make their own folder, appends, the size limit of whole reads, and files too large
 * for an int. Closed and null files are checked to give neutral answers and errors instead of
 * crashing.
 */
#include "engine/platform/diskfiledata.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include <string>

#include "engine/platform/file.h"
#include "engine/platform/filemap.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

TEST(DiskFileTest, ReadSeekAndStepBackFollowTheStreamAndClosedFilesReportErrors) {
  TTestFolder folder;
  folder.Write("assets/data.bin", "abc");
  BuildFileMap();
  // Written under assets/, the file is opened by its bare name once BuildFileMap has mapped it.
  TFile* file = FileOpen("data.bin", kFileReadBinary);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(FileError(file));
  EXPECT_EQ(file->Size(), 3);
  EXPECT_EQ(FileGetChar(file), 'a');
  FileUngetChar(file);
  FileUngetChar(file);  // a second step back in a row does nothing
  EXPECT_EQ(FileTell(file), 0);
  char buffer[8];
  // The step back left the position at 0, so all three bytes come back although eight were asked
  // for.
  EXPECT_EQ(FileRead(file, buffer, 8), 3);
  EXPECT_TRUE(FileEof(file));
  EXPECT_EQ(FileGetChar(file), -1);
  FileSeek(file, -1, kSeekEnd);
  EXPECT_EQ(FileGetChar(file), 'c');
  FileSeek(file, 1, kSeekStart);
  EXPECT_EQ(FileGetChar(file), 'b');
  EXPECT_EQ(FileWrite(file, "x", 1), 0);  // opened for reading
  FileClose(file);

  EXPECT_EQ(FileOpen("missing.bin", kFileReadBinary), nullptr);
  folder.MakeFolder("user/folder.bin");
  // A folder in place of the file does not open, even for reading.
  EXPECT_EQ(FileOpen("user:folder.bin", kFileReadBinary), nullptr);
  TFile closed;
  // A TFile that was never opened holds no backend, so Tell gives -1, Size 0 and Eof true.
  EXPECT_EQ(closed.Tell(), -1);
  EXPECT_EQ(closed.Size(), 0);
  EXPECT_TRUE(closed.Eof());
  EXPECT_EQ(closed.Read(buffer, 1), 0);
  EXPECT_TRUE(FileError(nullptr));
  EXPECT_TRUE(FileError(&closed));
}

TEST(DiskFileTest, TextModeJoinsCrlfAcrossReadBoundaries) {
  TTestFolder folder;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line\r\n";
  folder.Write("user/notes.txt", text);
  TFile file;
  ASSERT_TRUE(file.Open("user:notes.txt", kFileReadText));
  std::string out;
  char buffer[5];  // reads end between the CR and the LF
  int got;
  while ((got = file.Read(buffer, sizeof(buffer))) > 0) out.append(buffer, static_cast<size_t>(got));
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "line\n";
  EXPECT_EQ(out, expected);
}

TEST(DiskFileTest, WriteMakesItsFolderAppendAddsAtTheEndAndWholeReadsKeepTheirLimit) {
  TTestFolder folder;
  {
    TFile file;
    // Opening for writing under user: makes the missing log folder before the file.
    ASSERT_TRUE(file.Open("user:log/out.txt", kFileWriteText));
    EXPECT_EQ(file.Write("one\n", 4), 4);
  }
  {
    TFile file;
    ASSERT_TRUE(file.Open("user:log/out.txt", kFileAppendBinary));
    EXPECT_EQ(file.Write("two\n", 4), 4);
  }
  std::string back;
  ASSERT_TRUE(ReadWholeFile("user:log/out.txt", &back, 100));
  EXPECT_EQ(back, "one\ntwo\n");
  // A limit of 4 is below the 8 bytes now in the file, so the whole read refuses it.
  EXPECT_FALSE(ReadWholeFile("user:log/out.txt", &back, 4));
}

TEST(DiskFileTest, FilesPastTwoGigabytesNeverReportAWrappedSize) {
  TTestFolder folder;
  // Sparse files: 4 GB + 3 would wrap to 3, 2 GB + 1 to a negative size.
  for (long long length : {(1LL << 32) + 3, (1LL << 31) + 1}) {
    folder.Write("user/huge.bin", "");
    ASSERT_EQ(truncate(folder.Path("user/huge.bin").c_str(), static_cast<off_t>(length)), 0);
    TFile file;
    ASSERT_TRUE(file.Open("user:huge.bin", kFileReadBinary));
    // Both lengths pass INT_MAX, so the size and the position at the end read as INT_MAX.
    EXPECT_EQ(file.Size(), INT_MAX) << length;
    file.Seek(0, kSeekEnd);
    EXPECT_EQ(file.Tell(), INT_MAX) << length;
    file.Close();
    std::string bytes;
    // INT_MAX is over the 1 MB limit, so the read fails and leaves its output empty.
    EXPECT_FALSE(ReadWholeFile("user:huge.bin", &bytes, 1 << 20)) << length;
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace
