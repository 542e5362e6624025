/*
 * Exercises TFile on disk through a temporary test folder. It covers reading, seeking and stepping
 * back on a mapped asset, the joining of CR LF in text mode, writes that make their own folder,
 * and appends. It also covers the limit of whole reads, files larger than an int can hold, and the
 * refusal of anything but a regular file. Closed and null files are checked for neutral answers
 * and errors.
 */
#include "engine/platform/files/diskfiledata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <string>

#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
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
  // The first step back pushed 'a' back and forgot it, so the second had nothing to push and the
  // position stays 0.
  EXPECT_EQ(FileTell(file), 0);
  char buffer[8];
  // From position 0 all three bytes come back, although eight were asked for.
  EXPECT_EQ(FileRead(file, buffer, 8), 3);
  EXPECT_TRUE(FileEof(file));
  // FileGetChar asks Eof first, so at the end it returns -1 without trying a read.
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
    // The disk backend clamps any size past INT_MAX to INT_MAX, so both lengths give the same
    // answer.
    EXPECT_EQ(file.Size(), INT_MAX) << length;
    file.Seek(0, kSeekEnd);
    EXPECT_EQ(file.Tell(), INT_MAX) << length;
    file.Close();
    std::string bytes;
    // INT_MAX is over the 1 MB limit, so the whole read fails and leaves its output empty.
    EXPECT_FALSE(ReadWholeFile("user:huge.bin", &bytes, 1 << 20)) << length;
    EXPECT_TRUE(bytes.empty());
  }
}

// A FIFO, a device or a folder in place of a file is refused at once. Each
// open runs on its own thread: one that waits fails the test and is then let
// go by opening the FIFO's other end, so a fault never hangs the run.
TEST(DiskFileTest, OnlyRegularFilesOpenAndAFifoNeverWaits) {
  TTestFolder folder;
  const std::string fifo = folder.Path("user/prefs.dat");
  // A named pipe takes the place of a player's file; a plain open of it for reading waits for a
  // writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The symbolic link puts the null device behind an ordinary-looking file name.
  ASSERT_EQ(symlink("/dev/null", folder.Path("user/device.dat").c_str()), 0);
  folder.MakeFolder("user/folder.dat");
  folder.Write("user/plain.dat", "abc");
  struct {
    const char* name;
    int mode;
    bool opens;
  } const kCases[] = {
      {"user:prefs.dat", kFileReadBinary, false},  {"user:prefs.dat", kFileReadText, false},
      {"user:prefs.dat", kFileWriteBinary, false}, {"user:prefs.dat", kFileAppendText, false},
      {"user:device.dat", kFileReadBinary, false}, {"user:device.dat", kFileWriteBinary, false},
      {"user:folder.dat", kFileReadBinary, false}, {"user:plain.dat", kFileReadBinary, true},
      {"user:plain.dat", kFileAppendBinary, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.name << " mode " << c.mode);
    // The lambda takes the case by reference; that is sound because the future is always finished
    // before the loop moves on.
    auto opened = std::async(std::launch::async, [&c] {
      TFile file;
      return file.Open(c.name, c.mode);
    });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits for the other end of the FIFO";
      // O_NONBLOCK keeps this open of the FIFO from waiting itself.
      const int other = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      // The thread must end before get, and before the case it refers to goes out of scope.
      opened.wait();
      if (other >= 0) close(other);
    }
    EXPECT_EQ(opened.get(), c.opens);
  }
  struct stat status;
  ASSERT_EQ(stat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));  // refused, not replaced
  std::string back;
  // The plain file was opened for append in the cases but never written, so it still holds its
  // three bytes.
  ASSERT_TRUE(ReadWholeFile("user:plain.dat", &back, 100));
  EXPECT_EQ(back, "abc");
}

}  // namespace
