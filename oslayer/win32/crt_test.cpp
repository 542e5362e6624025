#include "oslayer/win32/crt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <thread>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/tempfolder_testutil.h"

namespace win32 {
namespace {

TEST(CrtRandTest, MatchesTheWindowsRuntimeSequence) {
  // The well-known first outputs of that generator from its start state 1.
  srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expected) EXPECT_EQ(rand(), e);
  srand(12345);
  int a = rand();
  srand(12345);
  EXPECT_EQ(rand(), a);
}

TEST(CrtRandTest, StaysInRangeAndStartsAtOnePerThread) {
  srand(987654321u);
  for (int i = 0; i < 100000; ++i) {
    int v = rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, CRT_RAND_MAX);
  }
  int first = -1;
  std::thread([&] { first = rand(); }).join();
  EXPECT_EQ(first, 41);  // a new thread has not been seeded
}

TEST(CrtRandTest, StartUpMixingWrapsIn32Bits) {
  // rand() * 8 * rand() + (rand() >> 3), as the engine seeds its generator:
  // from seed 5060 the draws are 16562, 32543 and 7033, whose product
  // 4311818207 no longer fits in 32 bits and wraps to 16850911.
  srand(5060);
  const int draws[] = {16562, 32543, 7033};
  for (int d : draws) EXPECT_EQ(rand(), d);
  srand(5060);
  uint32_t a = static_cast<uint32_t>(rand());
  uint32_t b = static_cast<uint32_t>(rand());
  uint32_t c = static_cast<uint32_t>(rand());
  EXPECT_EQ(a * 8u * b + (c >> 3), 16850911u);
}

TEST(CrtFileTest, AccessAnswersByModeAndMkdirMakesOneFolder) {
  testing::TempFolder folder("qxcrt");
  const std::string& root = folder.Root();
  for (int mode : {0, 2, 4, 6}) EXPECT_EQ(_access(root.c_str(), mode), 0) << mode;
  EXPECT_EQ(_access((root + "/missing").c_str(), 0), -1);
  EXPECT_EQ(_access(root.c_str(), 1), -1);  // no such mode on Windows
  EXPECT_EQ(_mkdir((root + "\\made").c_str()), 0);
  EXPECT_EQ(_access((root + "/made").c_str(), 6), 0);
  EXPECT_EQ(_mkdir((root + "/made").c_str()), -1);
  EXPECT_EQ(_mkdir((root + "/no/parent").c_str()), -1);
  FILE* file = std::fopen((root + "/made/save").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("bytes", file);
  EXPECT_EQ(std::fflush(file), 0);
  EXPECT_EQ(_commit(_fileno(file)), 0);
  std::fclose(file);
  EXPECT_EQ(_fileno(nullptr), -1);
  EXPECT_EQ(_commit(-1), -1);
}

TEST(CrtTimeTest, CtimeSWritesCtimesTextInLocalTime) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  char text[26];
  const time_t moment = 741484148;  // late on a Wednesday of June 1993
  EXPECT_EQ(ctime_s(text, sizeof text, &moment), 0);
  EXPECT_STREQ(text, "Wed Jun 30 23:49:08 1993\n");
  char small[25];
  EXPECT_NE(ctime_s(small, sizeof small, &moment), 0);
  EXPECT_NE(ctime_s(text, sizeof text, nullptr), 0);
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Sets TZ for one test and puts the old value back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    mHad = old != nullptr;
    if (mHad) mOld = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (mHad) setenv("TZ", mOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool mHad = false;
  std::string mOld;
};

TEST(CrtTimeTest, TimeFollowsTheVirtualCalendarAndStoresWhenAsked) {
  clock::UseVirtual(7000);
  time_t stored = 0;
  EXPECT_EQ(_time64(&stored), static_cast<time_t>(clock::kVirtualCalendarStart));
  EXPECT_EQ(stored, static_cast<time_t>(clock::kVirtualCalendarStart));
  Sleep(90 * 1000);
  EXPECT_EQ(_time64(nullptr), static_cast<time_t>(clock::kVirtualCalendarStart + 90));
  clock::UseReal();
  const time_t system = std::time(nullptr);
  EXPECT_GE(_time64(nullptr), system);
  EXPECT_LE(_time64(nullptr), system + 5);
}

TEST(CrtTimeTest, VirtualRunsStampInUtcWhateverTheZone) {
  ZoneGuard zone("America/New_York");
  clock::UseVirtual(7000);
  const time_t start = _time64(nullptr);
  char text[26];
  EXPECT_EQ(ctime_s(text, sizeof text, &start), 0);
  EXPECT_STREQ(text, "Thu Jan  1 00:00:00 2026\n");
  clock::UseReal();
  // Under the real clock the zone counts again: five hours behind in winter.
  EXPECT_EQ(ctime_s(text, sizeof text, &start), 0);
  EXPECT_STREQ(text, "Wed Dec 31 19:00:00 2025\n");
}

}  // namespace
}  // namespace win32
