/*
 * Tests that game-state plug-ins, shared libraries named ".qxmod" at the top of the program's
 * assets folder, are loaded onto the game-state bus, see its state changes in load order, and are
 * unloaded when the bus instance is deleted. Each test writes plug-in variants into a temporary
 * program folder and calls BuildFileMap before loading anything. It then checks the handler count,
 * whether the dynamic linker still holds the library, the plug-in's own log (whose path it gets
 * from QX_TEST_PLUGIN_LOG) and the engine's captured log. A parameterized suite puts the library
 * where someone else could change it, or off disk, and expects a refusal with its logged reason.
 * Two further tests call ResolvePluginPath and ResolveHarnessPath directly.
 */
#include "engine/platform/gamestate/dllgamestate.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/platform/files/filemap.h"
#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/log.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/platform.h"
#include "engine/platform/testfolder_testutil.h"
#include "oslayer/win32/tempfolder_testutil.h"

namespace {

// An unopened stream inserts nothing, so a missing file reads as an empty string; PluginLog relies
// on this when a plug-in never wrote its log.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes of a plug-in variant built beside the tests.
std::string PluginBytes(const std::string& file) {
  // QX_TEST_PLUGIN_DIR is the build's prefix for the variants; the expectation names a variant
  // that was not built.
  std::string bytes = ReadFile(QX_TEST_PLUGIN_DIR + file + ".qxmod");
  EXPECT_FALSE(bytes.empty()) << file;
  return bytes;
}

// Whether the dynamic linker still holds the library.
bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD returns a handle only for a library already loaded and never loads one, but a
  // success raises the reference count, so dlclose must follow or the check would keep the library
  // loaded.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// A temporary program folder with a facade whose program folder it is.
class PluginTest : public ::testing::Test {
 protected:
  // The variable is set before any plug-in loads, since the plug-ins write their log to the path
  // it names. The root and assets folders are set to 0755 because the loader refuses folders
  // others may write.
  void SetUp() override {
    mPluginLog = mFolder.Path("plugin.log");
    setenv("QX_TEST_PLUGIN_LOG", mPluginLog.c_str(), 1);
    chmod(mFolder.Root().c_str(), 0755);
    chmod(mFolder.Path("assets").c_str(), 0755);
    auto* record = new TPlatformRecord;
    std::snprintf(record->programFolder, sizeof record->programFolder, "%s/", mFolder.Root().c_str());
    mPlatform = new TPlatform(record);
  }
  // The bus instance and its handlers go before the platform they were loaded through.
  void TearDown() override {
    TGameState::DeleteInstance();
    TGameState::DeleteHandlers();
    delete mPlatform;
    unsetenv("QX_TEST_PLUGIN_LOG");
  }

  // Copies a plug-in variant to a path below the program folder, readable by
  // all and writable by its owner only.
  std::string Install(const std::string& variant, const std::string& relative) {
    // The canonical path is returned so it can be compared with paths the loader resolves and
    // given to IsLoaded; it is empty if realpath fails.
    mFolder.Write(relative, PluginBytes(variant));
    chmod(mFolder.Path(relative).c_str(), 0644);
    char* real = realpath(mFolder.Path(relative).c_str(), nullptr);
    std::string path = real ? real : "";
    free(real);
    return path;
  }
  std::string PluginLog() const { return ReadFile(mPluginLog); }
  TGameState* Bus() { return TGameState::GetInstance(); }
  std::string Read(const char* key) { return Bus()->GetState(key).CStr(); }

  TTestFolder mFolder;
  TLogCapture mLog;
  TPlatform* mPlatform = nullptr;
  std::string mPluginLog;
};

// The "one." prefix marks keys that this plug-in takes, yet PeekState still reads the value that
// was set.
TEST_F(PluginTest, PluginInTheAssetsJoinsTheBusAndLeavesWithIt) {
  std::string path = Install("testhandler", "assets/testhandler.qxmod");
  BuildFileMap();
  ASSERT_EQ(LoadGameStatePlugins(), 1);
  ASSERT_NE(TGameState::GetExisting(), nullptr);
  EXPECT_EQ(TGameState::GetHandlerCount(), 1);
  EXPECT_TRUE(IsLoaded(path));
  EXPECT_EQ(PluginLog(), "one created\n");

  Bus()->SetState("level", "3");
  Bus()->SetState("one.secret", "x");
  EXPECT_EQ(Read("one.seen"), "level,one.secret");
  EXPECT_EQ(Read("systemmode"), "+one");
  EXPECT_EQ(std::string(Bus()->PeekState("one.secret").CStr()), "x");

  // Deleting the bus destroys the handler and unloads its library, and writes nothing to the
  // engine's log.
  TGameState::DeleteInstance();
  EXPECT_EQ(PluginLog(), "one created\none destroyed\n");
  EXPECT_FALSE(IsLoaded(path));
  EXPECT_TRUE(mLog.Lines().empty());
}

// The file names fix the load order: a-first is loaded before b-second. "one.secret" stops at the
// first plug-in, so "two.seen" lacks it, while "two.secret" passes the first on its way to the
// second.
TEST_F(PluginTest, TwoPluginsSeeEveryStateUntilTheFirstTakesIt) {
  Install("testhandler", "assets/a-first.qxmod");
  Install("second", "assets/b-second.qxmod");
  BuildFileMap();
  ASSERT_EQ(LoadGameStatePlugins(), 2);
  Bus()->SetState("score", "10");
  Bus()->SetState("one.secret", "1");
  Bus()->SetState("two.secret", "2");
  EXPECT_EQ(Read("one.seen"), "score,one.secret,two.secret");
  EXPECT_EQ(Read("two.seen"), "score,two.secret");
  // Readings pass through both, in the order they were loaded.
  EXPECT_EQ(Read("systemmode"), "+one+two");

  // Each query is called through a member pointer. It is false until "query" is set to
  // "two:<name>", after which the second plug-in answers it.
  struct Case {
    const char* query;
    bool (TGameState::*call)();
  } cases[] = {{"restart", &TGameState::QueryRestartMode},
               {"menu", &TGameState::QueryJumpToMenu},
               {"mute", &TGameState::QueryMuteGame},
               {"paused", &TGameState::QueryPaused}};
  for (const Case& c : cases) {
    EXPECT_FALSE((Bus()->*c.call)()) << c.query;
    Bus()->SetState("query", (std::string("two:") + c.query).c_str());
    EXPECT_TRUE((Bus()->*c.call)()) << c.query;
  }
  TGameState::DeleteInstance();
  EXPECT_EQ(PluginLog(), "one created\ntwo created\none destroyed\ntwo destroyed\n");
}

// A .qxmod one folder down and a library whose name lacks ".qxmod" are both skipped: nothing is
// loaded and neither plug-in's code runs.
TEST_F(PluginTest, OnlyTopLevelNamesContainingQxmodAreLoaded) {
  std::string deep = Install("testhandler", "assets/plugins/deep.qxmod");
  std::string other = Install("testhandler", "assets/testhandler.so");
  BuildFileMap();
  EXPECT_EQ(LoadGameStatePlugins(), 0);
  EXPECT_EQ(TGameState::GetHandlerCount(), 0);
  EXPECT_FALSE(IsLoaded(deep));
  EXPECT_FALSE(IsLoaded(other));
  EXPECT_EQ(PluginLog(), "");
}

// Load fails, yet the library stays loaded until its TDllGameState is deleted. The plug-in log
// shows whether the library's create function ran: not at all for "nodestroy", returning no
// handler for "nullhandler".
TEST_F(PluginTest, LibraryWithoutDestroyHandlerIsNotUsedAndUnloadedSilently) {
  struct Case {
    const char* variant;
    const char* pluginLog;  // what the library's own code did
  } cases[] = {
      {"nodestroy", ""},                    // never asked to create a handler
      {"nullhandler", "nullhandler created\n"},  // created none
  };
  for (const Case& c : cases) {
    std::string path = Install(c.variant, std::string("assets/") + c.variant + ".qxmod");
    BuildFileMap();
    TDllGameState* plugin = new TDllGameState;
    EXPECT_FALSE(plugin->Load((std::string(c.variant) + ".qxmod").c_str())) << c.variant;
    EXPECT_TRUE(IsLoaded(path)) << c.variant;
    delete plugin;
    EXPECT_FALSE(IsLoaded(path)) << c.variant;
    EXPECT_EQ(PluginLog(), c.pluginLog) << c.variant;
    // The log is cleared so that the next case compares only its own output.
    std::remove(mPluginLog.c_str());
  }
  // The same through start-up: neither joins and nothing is logged.
  BuildFileMap();
  EXPECT_EQ(LoadGameStatePlugins(), 0);
  EXPECT_EQ(TGameState::GetHandlerCount(), 0);
  EXPECT_TRUE(mLog.Lines().empty());
}

// A file that dlopen rejects and a name with no file are both refused without any engine log line.
TEST_F(PluginTest, FileThatIsNoLibraryOrNoFileIsRefused) {
  mFolder.Write("assets/broken.qxmod", "not a shared object");
  chmod(mFolder.Path("assets/broken.qxmod").c_str(), 0644);
  BuildFileMap();
  EXPECT_EQ(LoadGameStatePlugins(), 0);
  TDllGameState missing;
  EXPECT_FALSE(missing.Load("absent.qxmod"));
  EXPECT_TRUE(mLog.Lines().empty());
}

// The sparse variant leaves slots of its table empty; those slots give the base answers, so the
// second plug-in decides.
TEST_F(PluginTest, EmptyTableSlotsAnswerTheDefaults) {
  Install("sparse", "assets/a-sparse.qxmod");
  Install("second", "assets/b-second.qxmod");
  BuildFileMap();
  ASSERT_EQ(LoadGameStatePlugins(), 2);
  Bus()->SetState("query", "sparse:paused");
  Bus()->SetState("sparse.key", "taken");
  // The sparse plug-in still takes its keys; its readings and queries are
  // the defaults, so the second plug-in decides.
  EXPECT_EQ(Read("two.seen"), "query");
  EXPECT_EQ(Read("systemmode"), "+two");
  EXPECT_FALSE(Bus()->QueryPaused());
}

// Without a library, SetState returns false and GetState hands back the very pointer it was given
// as the default.
TEST(DllGameStateUnloaded, ForwardsTheBaseAnswers) {
  TDllGameState plugin;
  const char* value = "v";
  EXPECT_FALSE(plugin.SetState("k", value));
  EXPECT_EQ(plugin.GetState("k", value), value);
  EXPECT_FALSE(plugin.QueryRestartMode());
  EXPECT_FALSE(plugin.QueryJumpToMenu());
  EXPECT_FALSE(plugin.QueryMuteGame());
  EXPECT_FALSE(plugin.QueryPaused());
}

// The usual ids of "nobody" and "nogroup": another user, and a group the
// running user is not in.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Places anyone but the program's installer can write: the library must
// never be loaded, so its own code never runs.
enum class Place {
  kUser,
  kCommon,
  kPack,
  kMemory,
  kLinkOutside,
  kLinkIntoUserFolder,
  kWorldWritableFile,
  kWorldWritableFolder,
  kWorldWritableProgramFolder,
  kOtherUsersFile,        // owned by another user (needs root to make)
  kOtherGroupWritable,    // writable by a group that is not the user's own
  kOtherGroupWritableFolder
};

// Making a file of another user or group takes root.
bool CanChangeOwners() { return geteuid() == 0; }

// The texts must match the loader's log messages, and several places share one reason. The empty
// string after the switch covers a value outside the enum.
const char* RefusalReason(Place place) {
  switch (place) {
    case Place::kUser:
    case Place::kCommon:
    case Place::kLinkIntoUserFolder:
      return "it lies in a user folder";
    case Place::kPack:
    case Place::kMemory:
      return "it is no disk file";
    case Place::kLinkOutside:
      return "it lies outside the program's folders";
    case Place::kWorldWritableFile:
    case Place::kOtherUsersFile:
    case Place::kOtherGroupWritable:
      return "someone else may change it";
    case Place::kWorldWritableFolder:
    case Place::kWorldWritableProgramFolder:
    case Place::kOtherGroupWritableFolder:
      return "someone else may change its folder";
  }
  return "";
}

// The same fixture as PluginTest, run once for each Place.
class RefusedPluginTest : public PluginTest, public ::testing::WithParamInterface<Place> {};

TEST_P(RefusedPluginTest, IsNeitherLoadedNorRun) {
  std::string path;
  // The folder outside stays alive until the test ends, so the link keeps its target while loading
  // is tried.
  std::optional<win32::testing::TempFolder> outside;
  switch (GetParam()) {
    case Place::kUser:
      path = Install("testhandler", "user/evil.qxmod");
      break;
    case Place::kCommon:
      path = Install("testhandler", "common/evil.qxmod");
      break;
    case Place::kPack: {
      TPackWriter pack;
      std::string bytes = PluginBytes("testhandler");
      ASSERT_TRUE(pack.Add("evil.qxmod", bytes.data(), bytes.size()));
      ASSERT_TRUE(pack.WriteTo(mFolder.Path("assets/data.qxp").c_str()));
      break;
    }
    case Place::kMemory:
      break;
    case Place::kLinkOutside: {
      outside.emplace("qxpluginout");
      chmod(outside->Root().c_str(), 0755);
      path = outside->Path("evil.qxmod");
      std::ofstream(path, std::ios::binary) << PluginBytes("testhandler");
      chmod(path.c_str(), 0644);
      // The link in assets points outside the program folder, to a file that is itself owner-only.
      ASSERT_EQ(symlink(path.c_str(), mFolder.Path("assets/evil.qxmod").c_str()), 0);
      break;
    }
    case Place::kLinkIntoUserFolder:
      path = Install("testhandler", "user/evil.qxmod");
      ASSERT_EQ(symlink(path.c_str(), mFolder.Path("assets/evil.qxmod").c_str()), 0);
      break;
    case Place::kWorldWritableFile:
      path = Install("testhandler", "assets/evil.qxmod");
      chmod(path.c_str(), 0666);
      break;
    case Place::kWorldWritableFolder:
      path = Install("testhandler", "assets/evil.qxmod");
      chmod(mFolder.Path("assets").c_str(), 0777);
      break;
    case Place::kWorldWritableProgramFolder:
      // The assets folder itself is safe, but anyone could replace it.
      path = Install("testhandler", "assets/evil.qxmod");
      // The assets folder stays 0755, but a world-writable parent lets anyone swap the whole
      // folder.
      chmod(mFolder.Root().c_str(), 0777);
      break;
    case Place::kOtherUsersFile:
      if (!CanChangeOwners()) GTEST_SKIP() << "only root can give a file to another user";
      path = Install("testhandler", "assets/evil.qxmod");
      ASSERT_EQ(chown(path.c_str(), kNobody, kNoGroup), 0);
      break;
    case Place::kOtherGroupWritable:
      if (!CanChangeOwners()) GTEST_SKIP() << "only root can give a file to a group it is not in";
      path = Install("testhandler", "assets/evil.qxmod");
      ASSERT_EQ(chown(path.c_str(), geteuid(), kNoGroup), 0);
      chmod(path.c_str(), 0664);
      break;
    case Place::kOtherGroupWritableFolder:
      if (!CanChangeOwners()) GTEST_SKIP() << "only root can give a folder to a group it is not in";
      path = Install("testhandler", "assets/evil.qxmod");
      ASSERT_EQ(chown(mFolder.Path("assets").c_str(), geteuid(), kNoGroup), 0);
      chmod(mFolder.Path("assets").c_str(), 0775);
      break;
  }
  BuildFileMap();
  std::string bytes = PluginBytes("testhandler");
  // The memory file is registered after BuildFileMap, so that it is known to the file layer
  // without any file on disk.
  if (GetParam() == Place::kMemory) RegisterMemoryFile("evil.qxmod", bytes.data(), static_cast<unsigned>(bytes.size()));

  // The name is among the top-level names, so start-up does try it.
  bool listed = false;
  // The listing must include the name, so the refusal comes from the loader's checks and not from
  // the file going unseen; for kPack it comes from the pack.
  TStr cursor;
  while (EnumNextFile("", &cursor, false)) listed = listed || cursor.Find("evil.qxmod") >= 0;
  EXPECT_TRUE(listed);

  EXPECT_EQ(LoadGameStatePlugins(), 0);
  EXPECT_EQ(TGameState::GetHandlerCount(), 0);
  EXPECT_EQ(PluginLog(), "");
  if (!path.empty()) {
    EXPECT_FALSE(IsLoaded(path));
  }
  // Names from the user and common folders are logged with their folder's prefix; all other names
  // are logged bare.
  const char* name = GetParam() == Place::kUser ? "user:" : GetParam() == Place::kCommon ? "common:" : "";
  EXPECT_TRUE(mLog.Contains(std::string("Game-state plug-in ") + name + "evil.qxmod refused: " +
                            RefusalReason(GetParam())))
      << (mLog.Lines().empty() ? "" : mLog.Lines()[0]);
  // The modes SetUp set are restored, undoing the 0777 and 0775 cases.
  chmod(mFolder.Path("assets").c_str(), 0755);
  chmod(mFolder.Root().c_str(), 0755);
}

// All twelve places; the three that need root skip when not run as root.
INSTANTIATE_TEST_SUITE_P(Places, RefusedPluginTest,
                         ::testing::Values(Place::kUser, Place::kCommon, Place::kPack, Place::kMemory,
                                           Place::kLinkOutside, Place::kLinkIntoUserFolder,
                                           Place::kWorldWritableFile,
                                           Place::kWorldWritableFolder,
                                           Place::kWorldWritableProgramFolder, Place::kOtherUsersFile,
                                           Place::kOtherGroupWritable, Place::kOtherGroupWritableFolder));

// A file writable by the user's own private group, Debian's default with
// umask 002, counts as the user's alone.
TEST_F(PluginTest, GroupWriteOfTheUsersOwnPrivateGroupIsAccepted) {
  // Root's private group is gid 0, so 0664 on the file and 0775 on its folder give write access
  // only to root's own group.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, whose private group is known to be root (gid 0, no members)";
  const std::string path = Install("testhandler", "assets/one.qxmod");
  ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
  chmod(path.c_str(), 0664);
  chmod(mFolder.Path("assets").c_str(), 0775);
  BuildFileMap();
  EXPECT_EQ(ResolvePluginPath("one.qxmod"), TStr(path.c_str()));
  chmod(mFolder.Path("assets").c_str(), 0755);
}

// The test harness library, loaded at every start before the folders exist,
// follows the plug-in rules in the program folder itself.
TEST_F(PluginTest, HarnessLibraryFollowsThePluginRules) {
  // Each case is given the harness's path after a fresh install. A null refusal means the harness
  // must resolve to its real path with nothing logged; otherwise it resolves to empty with exactly
  // one log line.
  const std::string harness = "qxHarness.dll";
  struct {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string& path)> make;
    const char* refusal;  // null: accepted
  } const kCases[] = {
      {"owner only", false, [](const std::string& p) { chmod(p.c_str(), 0755); }, nullptr},
      {"anyone may write it", false, [](const std::string& p) { chmod(p.c_str(), 0757); }, "someone else may change it"},
      {"anyone may write its folder", false, [&](const std::string&) { chmod(mFolder.Root().c_str(), 0777); },
       "someone else may change its folder"},
      {"another user's", true, [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), kNobody, kNoGroup), 0); },
       "someone else may change it"},
      {"another group may write it", true,
       [](const std::string& p) {
         ASSERT_EQ(chown(p.c_str(), geteuid(), kNoGroup), 0);
         chmod(p.c_str(), 0775);
       },
       "someone else may change it"},
      {"a link to elsewhere", false,
       [](const std::string& p) {
         // The file is replaced by a link to a target outside the program folder.
         std::remove(p.c_str());
         // This test program: a sound file, outside the program folder.
         ASSERT_EQ(symlink("/proc/self/exe", p.c_str()), 0);
       },
       "it lies outside the program's folder"},
      {"a folder", false,
       [&](const std::string& p) {
         std::remove(p.c_str());
         mFolder.MakeFolder(harness);
       },
       "it is no plain file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) {
      std::printf("skipped \"%s\": only root can give a file to another user or group\n", c.name);
      continue;
    }
    // Each case starts from a sound harness in a sound folder.
    chmod(mFolder.Root().c_str(), 0755);
    // An earlier case may have left a folder or a file under this name, so both removals are tried
    // before reinstalling.
    rmdir(mFolder.Path(harness).c_str());
    std::remove(mFolder.Path(harness).c_str());
    const std::string path = Install("testhandler", harness);
    c.make(path);
    mLog.Clear();
    // The folder is passed with a trailing slash. A refused harness resolves to an empty TStr,
    // which becomes "" here.
    const std::string real = ResolveHarnessPath(mFolder.Root() + "/", harness.c_str()).CStr();
    if (c.refusal == nullptr) {
      EXPECT_EQ(real, path);
      EXPECT_TRUE(mLog.Lines().empty());
    } else {
      EXPECT_EQ(real, "");
      ASSERT_EQ(mLog.Lines().size(), 1u);
      EXPECT_NE(mLog.Lines()[0].find(std::string("refused: ") + c.refusal), std::string::npos) << mLog.Lines()[0];
    }
  }
  chmod(mFolder.Root().c_str(), 0755);
  // No harness at all is the usual case, and nothing to say.
  rmdir(mFolder.Path(harness).c_str());
  std::remove(mFolder.Path(harness).c_str());
  mLog.Clear();
  // A missing harness resolves to an empty TStr and logs nothing, unlike a refused one.
  EXPECT_EQ(ResolveHarnessPath(mFolder.Root() + "/", harness.c_str()), TStr());
  EXPECT_TRUE(mLog.Lines().empty());
}

}  // namespace
