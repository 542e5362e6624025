// What a save that cannot reach the disk says: every failure in the log
// with the file's real path and the system's reason, the first of a run on
// the terminal too (once, and not at all when the start-up look at the data
// folder said it already), and one line when saving works again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/log.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/savingnotice.h"
#include "engine/platform/settings.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PrefsSaveFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A new data folder and a new run: the notice not given yet.
  void Fresh() {
    mFolder.reset();  // the old folder restores the globals before the new one sets them
    mFolder = std::make_unique<TTestFolder>();
    SetConfig("encryptionkey", "Fa1ledSaveKey");
    SetConfig("installkey", "/Games/Failing");
    ResetCannotSaveNotice();
  }
  void TearDown() override {
    ResetCannotSaveNotice();
    mFolder.reset();
  }
  int LogLinesWith(const TLogCapture& log, const std::string& a, const std::string& b = "") {
    int n = 0;
    for (const std::string& line : log.Lines()) {
      n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    }
    return n;
  }

  std::unique_ptr<TTestFolder> mFolder;
};

TEST_F(PrefsSaveFailureTest, FailedSavesNameTheFileAndTheReasonAndTheRecoveryIsLogged) {
  const struct {
    const char* name;
    const char* blocker;  // a folder made at this name below the data folder
    const char* failing;  // the file the reason belongs to
    bool toldAtStart;     // the start-up look gave the notice already
  } kCases[] = {
      {"folder at the temporary file", "prefs.dat.tmp", "prefs.dat.tmp", false},
      {"folder at the file", "prefs.dat", "prefs.dat", false},
      {"notice given at start-up", "prefs.dat.tmp", "prefs.dat.tmp", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string folder = mFolder->Path("user");
    const std::string file = folder + "/prefs.dat";
    const std::string reason =
        (c.failing == std::string("prefs.dat") ? "" : "writing " + folder + "/" + c.failing + ": ") + std::strerror(EISDIR);
    const std::string notice = "Saving is impossible: the data folder " + folder + " cannot be written (" + file +
                               ": " + reason + "). The game goes on without saving.";
    const std::string failed = "ERROR: could not save the preferences file user:prefs.dat to " + file + ": " + reason;
    mFolder->MakeFolder(std::string("user/") + c.blocker);
    if (c.toldAtStart) TellCannotSave(CannotSaveMessage(folder.c_str(), nullptr));
    TLogCapture log;
    testing::internal::CaptureStderr();
    {
      TPrefs prefs(true);
      EXPECT_FALSE(prefs.SetString("a", "1", -1, true));
      EXPECT_FALSE(prefs.SetString("b", "2", -1, true));
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(Occurrences(err, notice), c.toldAtStart ? 0 : 1) << err;
      EXPECT_EQ(Occurrences(err, "Saving is impossible"), c.toldAtStart ? 0 : 1) << err;
      EXPECT_EQ(LogLinesWith(log, notice), c.toldAtStart ? 0 : 1);
      EXPECT_EQ(LogLinesWith(log, failed), 2);
      EXPECT_EQ(LogLinesWith(log, "Saving works again"), 0);

      ASSERT_EQ(rmdir(mFolder->Path(std::string("user/") + c.blocker).c_str()), 0);
      EXPECT_TRUE(prefs.SetString("c", "3", -1, true));
      EXPECT_TRUE(prefs.SetString("d", "4", -1, true));
      EXPECT_EQ(LogLinesWith(log, "Saving works again: the preferences file " + file), 1);
      EXPECT_EQ(LogLinesWith(log, "Saving works again"), 1);
    }
    EXPECT_EQ(TPrefs(false).GetString("a", "", -1), TStr("1"));  // nothing stored in vain
  }
}

// The notice's words: the start-up look's, with the detail when there is one.
TEST_F(PrefsSaveFailureTest, TheNoticeIsGivenOnceARun) {
  EXPECT_EQ(std::string(CannotSaveMessage("/d", nullptr).CStr()),
            "Saving is impossible: the data folder /d cannot be written. The game goes on without saving.");
  EXPECT_EQ(std::string(CannotSaveMessage("/d", "").CStr()), std::string(CannotSaveMessage("/d", nullptr).CStr()));
  EXPECT_EQ(std::string(CannotSaveMessage("/d", "/d/f: No space").CStr()),
            "Saving is impossible: the data folder /d cannot be written (/d/f: No space). The game goes on without saving.");
  TLogCapture log;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(TellCannotSave("first"));
  EXPECT_FALSE(TellCannotSave("second"));
  ResetCannotSaveNotice();
  EXPECT_TRUE(TellCannotSave("next run"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\nnext run\n");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"first", "next run"}));
}

}  // namespace
