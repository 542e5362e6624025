#include "engine/platform/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/tempfolder_testutil.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { LogInit(nullptr); }
  std::string ReadLog() const {
    std::ifstream in(GetLogPath().CStr(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  win32::testing::TempFolder mFolder{"qxlog"};
};

TEST_F(LogTest, InitMakesFolderAndDeletesOldLog) {
  std::string folder = mFolder.Path("user");
  {
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    std::ofstream old(folder + "/logfile.txt");
    old << "old run\n";
  }
  LogInit(folder.c_str());
  EXPECT_EQ(std::string(GetLogPath().CStr()), folder + "/logfile.txt");
  EXPECT_NE(access(GetLogPath().CStr(), F_OK), 0);  // deleted at start

  std::string fresh = mFolder.Path("fresh");
  LogInit(fresh.c_str());
  LogPrintf("hello %d", 5);
  std::string text = ReadLog();
  // "Www Mmm dd hh:mm:ss yyyy: hello 5\n"
  ASSERT_EQ(text.size(), 24u + 2u + 7u + 1u);
  EXPECT_EQ(text.substr(24), ": hello 5\n");
}

TEST_F(LogTest, AFifoInTheLogsPlaceIsNeitherWaitedForNorWritten) {
  LogInit(mFolder.Root().c_str());
  LogPrintf("before");
  ASSERT_EQ(remove(GetLogPath().CStr()), 0);
  ASSERT_EQ(mkfifo(GetLogPath().CStr(), 0600), 0);
  // More than a pipe holds: a write into the FIFO would never return.
  auto logged = std::async(std::launch::async, [] { LogPrintf("%s", std::string(100000, 'x').c_str()); });
  if (logged.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "logging waits for the other end of the FIFO";
    const int other = open(GetLogPath().CStr(), O_RDWR | O_NONBLOCK);
    logged.wait();
    if (other >= 0) close(other);
  }
  struct stat status;
  ASSERT_EQ(stat(GetLogPath().CStr(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(LogTest, VirtualRunsStampTheirLinesFromTheFixedCalendar) {
  win32::clock::UseVirtual(40000);
  LogInit(mFolder.Root().c_str());
  LogPrintf("first");
  win32::Sleep(61 * 1000);
  LogPrintf("a minute on");
  win32::clock::UseReal();
  EXPECT_EQ(ReadLog(), "Thu Jan  1 00:00:00 2026: first\nThu Jan  1 00:01:01 2026: a minute on\n");
}

TEST_F(LogTest, MessageWithNewlinesIsWrittenUnchangedUnderOneStamp) {
  LogInit(mFolder.Root().c_str());
  LogPrintf("one\ntwo");
  std::string text = ReadLog();
  EXPECT_EQ(text.substr(24), ": one\ntwo\n");
}

TEST_F(LogTest, WrapsToTheMiddleAndKeepsTheStart) {
  LogInit(mFolder.Root().c_str());
  LogPrintf("start-up line");
  std::string filler(200, 'x');
  // Fill until the write position has passed the limit (with lines that
  // differ, as repeats are not written).
  std::string before;
  int filled = 0;
  do {
    LogPrintf("%s %06d", filler.c_str(), filled++);
    before = ReadLog();
  } while (static_cast<long>(before.size()) <= kLogWrapLimit);
  LogPrintf("after the wrap");
  std::string after = ReadLog();

  EXPECT_EQ(after.substr(0, kLogWrapOffset), before.substr(0, kLogWrapOffset));
  EXPECT_NE(after.find("start-up line"), std::string::npos);
  const std::string banner = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
  EXPECT_EQ(after.substr(kLogWrapOffset, banner.size()), banner);
  size_t line = kLogWrapOffset + banner.size();
  EXPECT_EQ(after.substr(line + 24, 16), ": after the wrap");
  // Never truncated: the old tail stays behind the new lines.
  EXPECT_EQ(after.size(), before.size());

  // The next line follows the wrapped one, not the old end.
  LogPrintf("next");
  std::string next = ReadLog();
  EXPECT_EQ(next.substr(line + 24 + 17 + 24, 7), ": next\n");
}

// A message met again and again (a damaged file read every frame) is
// written once; how often it came again is written when another message
// comes, or when the log closes. Captures see every message.
TEST_F(LogTest, RepeatedLinesAreWrittenOnceWithTheirCount) {
  struct Case {
    const char* what;
    std::vector<std::string> messages;
    std::vector<std::string> written;  // the file's lines, without stamps
  } cases[] = {
      {"no repeat", {"a", "b", "a"}, {"a", "b", "a"}},
      {"a run, then another line", {"a", "a", "a", "b"},
       {"a", "(the line above was repeated 2 more times)", "b"}},
      {"a run up to the close", {"a", "b", "b"}, {"a", "b", "(the line above was repeated 1 more time)"}},
      {"two runs", {"x", "x", "y", "y", "y", "x"},
       {"x", "(the line above was repeated 1 more time)", "y", "(the line above was repeated 2 more times)", "x"}},
  };
  for (const Case& c : cases) {
    std::string folder = mFolder.Path(std::to_string(&c - cases));
    LogInit(folder.c_str());
    TLogCapture capture;
    for (const std::string& message : c.messages) LogPrintf("%s", message.c_str());
    EXPECT_EQ(capture.Lines(), c.messages) << c.what;
    LogInit(nullptr);
    std::ifstream in(folder + "/logfile.txt", std::ios::binary);
    std::vector<std::string> written;
    for (std::string line; std::getline(in, line);) written.push_back(line.size() > 26 ? line.substr(26) : line);
    EXPECT_EQ(written, c.written) << c.what;
  }
}

TEST_F(LogTest, LoggingOffWritesNothing) {
  LogInit(mFolder.Root().c_str());  // on first, so that turning it off must take effect
  LogInit(nullptr);
  EXPECT_TRUE(GetLogPath().IsEmpty());
  TLogCapture capture;
  LogPrintf("lost %s", "line");
  // Captures still see the message even though no file is written.
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0], "lost line");
  EXPECT_TRUE(std::filesystem::is_empty(mFolder.Root()));
}

TEST_F(LogTest, UnwritableFolderIsSkippedSilently) {
  std::string file = mFolder.Path("plainfile");
  std::ofstream(file) << "x";
  LogInit(file.c_str());  // a file, not a folder: the log cannot open
  TLogCapture capture;
  LogPrintf("still reported");
  EXPECT_TRUE(capture.Contains("still reported"));
}

TEST_F(LogTest, LinesFromSeveralThreadsStayWhole) {
  // The sound and cursor threads may report failures while the main thread logs.
  LogInit(mFolder.Root().c_str());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) LogPrintf("thread %d line %03d %s", t, i, std::string(40, 'a' + t).c_str());
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(ReadLog());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_EQ(line.size(), 24u + 2u + 18u + 40u) << line;
    int t = line[24 + 2 + 7] - '0';
    EXPECT_EQ(line.substr(24 + 2 + 18), std::string(40, static_cast<char>('a' + t))) << line;
  }
  EXPECT_EQ(count, 400);
}

TEST_F(LogTest, FailureReportsCarryFileAndLine) {
  TLogCapture capture;
  gFailure->Report("bad token", 12, "particles.lua");
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0], "particles.lua(12): bad token");
  EXPECT_EQ(GetMemoryUsed(), 0);
  EXPECT_EQ(GetMaxMemoryUsed(), 0);
}

}  // namespace
