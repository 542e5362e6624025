// Modules, the version block and special folders.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "oslayer/win32/knobs.h"
#include "oslayer/win32/module.h"
#include "oslayer/win32/shell.h"
#include "oslayer/win32/tempfolder_testutil.h"
#include "oslayer/win32/version.h"

namespace win32 {
namespace {

// GetModuleFileNameA with a null module gives the running test program's own path. The string is
// built from the returned length, so it does not depend on the buffer's terminator.
std::string OwnPath() {
  char path[4096];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n);
}

TEST(ModuleTest, ModulePathAndProgramFolderComeFromProcSelfExe) {
  const std::string path = OwnPath();
  // canonical resolves the /proc/self/exe link. The module path must therefore be the fully
  // resolved absolute path of this binary.
  EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
  // GetProgramFolder must end with a separator, because joining it straight to the file name has
  // to give back the whole path.
  EXPECT_EQ(GetProgramFolder() + std::filesystem::path(path).filename().string(), path);
  // A buffer too small gets a cut, terminated path and the answer `size`.
  char small[8];
  // With 8 bytes, 7 characters plus the terminator fit. A result equal to the buffer size is how
  // truncation is reported.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  EXPECT_EQ(std::string(small), path.substr(0, 7));
}

TEST(ModuleTest, LoadsByAbsolutePathOnlyAndFindsSymbols) {
  Dl_info info{};
  // Giving the function pointer the type double(*)(double) picks that overload of std::cos. dladdr
  // then names the shared library that holds it, which is an absolute path that surely exists.
  double (*cosine)(double) = std::cos;
  ASSERT_NE(dladdr(reinterpret_cast<void*>(cosine), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  const std::string library = info.dli_fname;
  ASSERT_EQ(library[0], '/');

  HMODULE module = LoadLibraryA(library.c_str());
  ASSERT_NE(module, nullptr);
  // A second load of the same path gives the same handle and raises its count. That is why two
  // FreeLibrary calls succeed below.
  EXPECT_EQ(LoadLibraryA(library.c_str()), module);  // counted, same handle
  auto proc = reinterpret_cast<double (*)(double)>(GetProcAddress(module, "cos"));
  ASSERT_NE(proc, nullptr);
  EXPECT_DOUBLE_EQ(proc(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(module, "no_such_symbol_here"), nullptr);
  char path[4096];
  // The length returned excludes the terminator, so it equals the library path's length.
  EXPECT_EQ(GetModuleFileNameA(module, path, sizeof path), library.size());
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  // The count of two is used up, so a third release fails.
  EXPECT_FALSE(FreeLibrary(module));

  // A bare name is looked for in the program folder, never on a search path.
  const std::string bare = std::filesystem::path(library).filename().string();
  // The library is not in the program folder, so its bare name is not found there.
  EXPECT_EQ(LoadLibraryA(bare.c_str()), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  // A relative name never climbs out of the program folder.
  const std::string climbing = "../../../../../../../.." + library;
  EXPECT_EQ(LoadLibraryA(climbing.c_str()), nullptr);
  EXPECT_EQ(LoadLibraryA(("..\\..\\..\\..\\..\\..\\.." + library).c_str()), nullptr);
}

TEST(VersionTest, OwnProgramHasTheBuildsVersionBlock) {
  const std::string path = OwnPath();
  // Starts at 1, so the check below shows that the call writes zero into it.
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  // The block holds more than the fixed part, since its strings are in it too.
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(handle, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
  // A buffer one byte smaller than the reported size is refused.
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()));

  void* value = nullptr;
  UINT length = 0;
  // The root query "\\" answers the fixed part of the block.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  auto* fixed = static_cast<VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  char version[64];
  // The major number is the high word of dwFileVersionMS, the minor its low word, the build the
  // high word of dwFileVersionLS. For example, MS 0x00010000 and LS 0 give "1.0.0".
  std::snprintf(version, sizeof version, "%u.%u.%u", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                fixed->dwFileVersionLS >> 16);
  EXPECT_STREQ(version, "1.0.0");
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\ProductName", &value, &length));
  EXPECT_STREQ(static_cast<char*>(value), "Merlafund");
  // The length of a string value counts its terminator.
  EXPECT_EQ(length, std::strlen("Merlafund") + 1);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\Nothing", &value, &length));
  // A string table key other than the block's own finds nothing, even for a name that exists.
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040704b0\\ProductName", &value, &length));

  // Other files have none, and a block that is not one is refused.
  EXPECT_EQ(GetFileVersionInfoSizeA("/bin/sh", &handle), 0u);
  std::string junk(64, 'x');
  // 64 bytes of 'x' are not a version block, so even the root query fails.
  EXPECT_FALSE(VerQueryValueA(junk.data(), "\\", &value, &length));
}

TEST(VersionTest, WindowsVersionIsAKnob) {
  // The low byte of GetVersion is the major version, the next byte the minor.
  EXPECT_EQ(GetVersion() & 0xFF, 6u);
  knobs::SetWindowsVersion(5, 1, 2600);
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ((GetVersion() >> 8) & 0xFF, 1u);
  // Puts a major-6 version back, so tests that run later do not see 5.1.
  knobs::SetWindowsVersion(6, 1, 7601);
}

// Saves XDG_DATA_HOME, whether it was set at all, and HOME. TearDown restores them and clears
// special-folder overrides, so each test's environment changes stay within it. Each test gets its
// own temporary folder.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Presence is kept apart from the value, so an unset variable is unset again rather than set
    // to empty.
    mHadOld = old != nullptr;
    if (old) mOld = old;
    const char* home = std::getenv("HOME");
    mHome = home ? home : "";
  }
  void TearDown() override {
    if (mHadOld) setenv("XDG_DATA_HOME", mOld.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    setenv("HOME", mHome.c_str(), 1);
    // Undoes overrides such as the one made by knobs::SetSpecialFolder in
    // CreationFailureIsReported.
    knobs::ResetSpecialFolders();
  }
  testing::TempFolder mFolder{"qxfolders"};
  std::string mOld;
  std::string mHome;
  bool mHadOld = false;
};

TEST_F(FolderTest, SpecialFoldersFollowTheXdgLayout) {
  setenv("XDG_DATA_HOME", mFolder.Path("data").c_str(), 1);
  setenv("HOME", mFolder.Path("home").c_str(), 1);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(std::string(path), mFolder.Path("data"));
  // The common folder is "all-users" below the data home. Passing TRUE creates it, which is
  // checked next.
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
  EXPECT_EQ(std::string(path), mFolder.Path("data/all-users"));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // CSIDL_FLAG_CREATE OR-ed into the id also makes the folder.
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, FALSE));
  EXPECT_EQ(std::string(path), mFolder.Path("home/Desktop"));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // A relative XDG_DATA_HOME is invalid and ignored.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(std::string(path), mFolder.Path("home/.local/share"));
  // An id outside the ones the layer maps is refused.
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x7F, FALSE));
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, nullptr, CSIDL_APPDATA, FALSE));
}

TEST_F(FolderTest, UnusableDataHomeIsIgnoredAndAMissingHomeComesFromTheUserDatabase) {
  std::filesystem::create_directories(mFolder.Path("data"));
  FILE* plain = std::fopen(mFolder.Path("plain").c_str(), "w");
  ASSERT_NE(plain, nullptr);
  std::fclose(plain);
  // The account's home from the user database is the fallback when HOME is unset or relative, as
  // the last two cases expect.
  struct passwd* account = getpwuid(geteuid());
  ASSERT_NE(account, nullptr);
  const std::string databaseHome = account->pw_dir;
  const std::string home = mFolder.Path("home");
  struct {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  } const kCases[] = {
      {"a folder", mFolder.Path("data"), home, mFolder.Path("data")},
      {"not made yet", mFolder.Path("new/data"), home, mFolder.Path("new/data")},
      {"relative", std::string("relative/data"), home, home + "/.local/share"},
      {"empty", std::string(), home, home + "/.local/share"},
      {"a file", mFolder.Path("plain"), home, home + "/.local/share"},
      {"below a file", mFolder.Path("plain/data"), home, home + "/.local/share"},
      {"unset without HOME", std::nullopt, std::nullopt, databaseHome + "/.local/share"},
      {"a file with a relative HOME", mFolder.Path("plain"), std::string("rel"), databaseHome + "/.local/share"},
  };
  for (const auto& c : kCases) {
    // Names the case in any failure reported inside this loop iteration.
    SCOPED_TRACE(c.name);
    if (c.xdg) setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    if (c.home) setenv("HOME", c.home->c_str(), 1);
    else unsetenv("HOME");
    char path[MAX_PATH];
    // No creation is asked for, so "not made yet" is accepted without the folder existing. A plain
    // file, or a path below one, falls back to HOME's .local/share.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(std::string(path), c.expected);
  }
}

TEST_F(FolderTest, CreationFailureIsReported) {
  const std::string file = mFolder.Path("plain");
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The override points below a regular file, so the folder cannot be made there.
  knobs::SetSpecialFolder(CSIDL_APPDATA, file + "/below");  // a file stands in the way
  char path[MAX_PATH];
  // Creation is asked for (TRUE) and fails, and the failure is reported as FALSE.
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE));
}

}  // namespace
}  // namespace win32
