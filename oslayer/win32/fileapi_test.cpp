/*
 * Tests the Windows-shaped file functions on real names in a temporary folder that each test gets
 * for itself. Each test builds its files with POSIX calls (mkdir, mkfifo, symlink, chmod, chown),
 * then checks what the functions answer and, after a failure, the code GetLastError gives. The
 * fixture's helpers read a file's bytes back and open a name for querying, so identity, link
 * counts and sizes can be compared through GetFileInformationByHandle.
 */
#include "oslayer/win32/fileapi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "oslayer/win32/tempfolder_testutil.h"

namespace win32 {
namespace {

class FileApiTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return mFolder.Path(relative); }
  std::string Write(const std::string& relative, const std::string& bytes) const {
    return mFolder.Write(relative, bytes);
  }
  std::string Read(const std::string& relative) const {
    // Binary mode, so zero bytes and bytes above 127 come back exactly as written.
    std::ifstream in(Path(relative), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Opens a name to ask about it, as the engine does.
  HANDLE Query(const std::string& path, DWORD flags = FILE_FLAG_BACKUP_SEMANTICS) const {
    // Access 0 and OPEN_EXISTING are what CreateFileA accepts for querying; the sharing mode is
    // passed but not enforced.
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  BY_HANDLE_FILE_INFORMATION Information(const std::string& path) const {
    // Zeroed first, so a name that fails to open still yields a record whose fields fail the later
    // comparisons.
    BY_HANDLE_FILE_INFORMATION information{};
    HANDLE file = Query(path);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(GetFileInformationByHandle(file, &information));
    CloseHandle(file);
    return information;
  }

  // A new folder for each test, so names such as "file" or "folder" never collide between tests.
  testing::TempFolder mFolder{"qxfileapi"};
};

// Relative names resolve against the process's current folder. "/x/../../y/" goes to "/x", back to
// "/", stays at "/" on the second "..", then reaches "/y/" with its final separator kept.
// "/a//b/." collapses the doubled separator and drops the final ".", so it yields "/a/b" with file
// part "b".
TEST(GetFullPathNameTest, WorksOutDotsAndSeparatorsAgainstTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* name;
    std::string full;
  } const cases[] = {
      {"assets/./images/../a.png", cwd + "/assets/a.png"},
      {"assets\\b.png", cwd + "/assets/b.png"},
      {"/x/../../y/", "/y/"},
      {"/", "/"},
      {"/a//b/.", "/a/b"},
  };
  for (const Case& c : cases) {
    char buffer[4096];
    char* filePart = nullptr;
    DWORD length = GetFullPathNameA(c.name, sizeof buffer, buffer, &filePart);
    EXPECT_EQ(std::string(buffer), c.full) << c.name;
    EXPECT_EQ(length, c.full.size()) << c.name;
    const size_t slash = c.full.rfind('/');
    // A result ending in "/" ("/" itself and "/y/") has no last component, so filePart must be
    // null.
    if (c.full.back() == '/') EXPECT_EQ(filePart, nullptr) << c.name;
    else EXPECT_STREQ(filePart, c.full.c_str() + slash + 1) << c.name;
  }
}

TEST(GetFullPathNameTest, ShortBufferAnswersTheSizeNeededAndEmptyNameFails) {
  char small[4] = "abc";
  // "/abcd/ef" has 8 characters, so a 4-byte buffer gets the answer 9.
  EXPECT_EQ(GetFullPathNameA("/abcd/ef", sizeof small, small, nullptr), 9u);  // with the terminator
  // A buffer that is too small is left as it was.
  EXPECT_STREQ(small, "abc");
  char buffer[16];
  EXPECT_EQ(GetFullPathNameA("/abcd/ef", 9, buffer, nullptr), 8u);  // exactly fits
  EXPECT_EQ(GetFullPathNameA("", sizeof buffer, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(GetFullPathNameA(nullptr, sizeof buffer, buffer, nullptr), 0u);
}

TEST_F(FileApiTest, AttributesTellFilesFoldersDevicesAndMissingNames) {
  Write("file", "x");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  Write("readonly", "x");
  ASSERT_EQ(chmod(Path("readonly").c_str(), 0444), 0);
  // The link is created to the folder itself, so its attributes must come from the target.
  ASSERT_EQ(symlink(Path("folder").c_str(), Path("link").c_str()), 0);
  EXPECT_EQ(GetFileAttributesA(Path("file").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(Path("folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(Path("link").c_str()), FILE_ATTRIBUTE_DIRECTORY);  // links are followed
  EXPECT_EQ(GetFileAttributesA(Path("pipe").c_str()), FILE_ATTRIBUTE_DEVICE);
  EXPECT_EQ(GetFileAttributesA(Path("readonly").c_str()), FILE_ATTRIBUTE_READONLY);
  // The backslash joins the name the way "/" does.
  EXPECT_EQ(GetFileAttributesA((mFolder.Root() + "\\file").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(Path("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileApiTest, CreateDirectoryMakesOneFolderAndSaysWhyItCannot) {
  EXPECT_TRUE(CreateDirectoryA(Path("a").c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesA(Path("a").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(CreateDirectoryA(Path("a").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The parent "b" is missing. That failure reports ERROR_PATH_NOT_FOUND, which tells it apart
  // from a name that is already taken.
  EXPECT_FALSE(CreateDirectoryA(Path("b/c").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileApiTest, MoveReplacesOnlyWhenAskedTo) {
  Write("new", "new bytes");
  Write("old", "old bytes");
  // Without MOVEFILE_REPLACE_EXISTING the move must fail and leave both files' bytes alone.
  EXPECT_FALSE(MoveFileExA(Path("new").c_str(), Path("old").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read("old"), "old bytes");
  EXPECT_EQ(Read("new"), "new bytes");
  EXPECT_TRUE(MoveFileExA(Path("new").c_str(), Path("old").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read("old"), "new bytes");
  EXPECT_EQ(GetFileAttributesA(Path("new").c_str()), INVALID_FILE_ATTRIBUTES);
  // "new" is gone after the rename, so the flag cannot make a missing source succeed.
  EXPECT_FALSE(MoveFileExA(Path("new").c_str(), Path("other").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileApiTest, CopyAndLinkKeepEveryByteAndRespectAnExistingName) {
  // 196625 bytes is three full 65536-byte blocks plus 17. The i * 7 pattern includes zero bytes: i
  // = 0 gives 0, and i = 37 gives 259, which wraps to 3. A copy that lost the final partial block
  // or stopped at a zero would therefore differ.
  std::string bytes(3 * 65536 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  Write("save", bytes);
  Write("taken", "keep me");
  EXPECT_TRUE(CopyFileA(Path("save").c_str(), Path("copy").c_str(), TRUE));
  EXPECT_EQ(Read("copy"), bytes);
  // With failIfExists TRUE the existing "taken" must keep its bytes. With FALSE, on the next call,
  // it is overwritten.
  EXPECT_FALSE(CopyFileA(Path("save").c_str(), Path("taken").c_str(), TRUE));
  EXPECT_EQ(Read("taken"), "keep me");
  EXPECT_TRUE(CopyFileA(Path("save").c_str(), Path("taken").c_str(), FALSE));
  EXPECT_EQ(Read("taken"), bytes);
  EXPECT_FALSE(CopyFileA(Path("missing").c_str(), Path("copy2").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(CreateHardLinkA(Path("second name").c_str(), Path("save").c_str(), nullptr));
  EXPECT_EQ(Read("second name"), bytes);
  // Both names refer to one file, so the link count seen through either name is 2.
  EXPECT_EQ(Information(Path("save")).nNumberOfLinks, 2u);
  EXPECT_FALSE(CreateHardLinkA(Path("taken").c_str(), Path("save").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(FileApiTest, AFolderReachedThroughALinkIsTheSameFolder) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("real/inner").c_str(), 0755), 0);
  // "up" points to "..", taken relative to "inner", so it leads back to "real".
  ASSERT_EQ(symlink("..", Path("real/inner/up").c_str()), 0);
  const BY_HANDLE_FILE_INFORMATION real = Information(Path("real"));
  const BY_HANDLE_FILE_INFORMATION again = Information(Path("real/inner/up"));
  const BY_HANDLE_FILE_INFORMATION inner = Information(Path("real/inner"));
  EXPECT_EQ(real.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(again.dwVolumeSerialNumber, real.dwVolumeSerialNumber);
  EXPECT_EQ(again.nFileIndexHigh, real.nFileIndexHigh);
  EXPECT_EQ(again.nFileIndexLow, real.nFileIndexLow);
  // "inner" is a different folder, so its file index must differ in at least one half.
  EXPECT_FALSE(inner.nFileIndexLow == real.nFileIndexLow && inner.nFileIndexHigh == real.nFileIndexHigh);

  HANDLE up = Query(Path("real/inner/up"));
  ASSERT_NE(up, INVALID_HANDLE_VALUE);
  char final[4096];
  // canonical also resolves any links in the temporary folder's own path, matching the fully
  // resolved path GetFinalPathNameByHandleA gives.
  const std::string expected = std::filesystem::canonical(Path("real")).string();
  EXPECT_EQ(GetFinalPathNameByHandleA(up, final, sizeof final, 0), expected.size());
  EXPECT_EQ(std::string(final), expected);
  char small[2];
  // A 2-byte buffer is too small, so the answer is the length plus the terminator.
  EXPECT_EQ(GetFinalPathNameByHandleA(up, small, sizeof small, 0), expected.size() + 1);
  EXPECT_TRUE(CloseHandle(up));
  // Once closed, the handle no longer names anything, so both calls must fail.
  EXPECT_EQ(GetFinalPathNameByHandleA(up, final, sizeof final, 0), 0u);
  EXPECT_FALSE(GetFileInformationByHandle(up, nullptr));
}

TEST_F(FileApiTest, OpeningToAskRefusesFoldersWithoutBackupSemanticsAndOtherUses) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  Write("file", "12345");
  // A folder opened without FILE_FLAG_BACKUP_SEMANTICS is refused with ERROR_ACCESS_DENIED, not
  // opened as a file.
  EXPECT_EQ(Query(Path("folder"), 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Query(Path("missing")), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Only OPEN_EXISTING is accepted as disposition, even for a name that exists.
  EXPECT_EQ(CreateFileA(Path("file").c_str(), GENERIC_READ, 0, nullptr, 2 /* CREATE_ALWAYS */, 0, nullptr),
            INVALID_HANDLE_VALUE);
  HANDLE file = Query(Path("file"), 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION information{};
  ASSERT_TRUE(GetFileInformationByHandle(file, &information));
  EXPECT_EQ(information.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  // "12345" is 5 bytes, which fits entirely in the low half of the size.
  EXPECT_EQ(information.nFileSizeLow, 5u);
  EXPECT_EQ(information.nFileSizeHigh, 0u);
  CloseHandle(file);
}

TEST_F(FileApiTest, WritableByOthersFollowsTheModeAndOwnersAndDistrustsWhatItCannotSee) {
  // Giving a file to another user or group takes root; ids of "nobody" and
  // "nogroup". Root's private group is root (gid 0, no members).
  const bool root = geteuid() == 0;
  // chown given (uid_t)-1 or (gid_t)-1 leaves that id unchanged, so kKeep cases need no privilege.
  constexpr int kKeep = -1;
  struct {
    const char* name;
    mode_t mode;
    int owner;
    int group;
    bool folder;
    BOOL writable;
  } const kCases[] = {
      {"private", 0644, kKeep, kKeep, false, FALSE},
      {"shared", 0666, kKeep, kKeep, false, TRUE},
      {"others only", 0602, kKeep, kKeep, false, TRUE},
      {"private folder", 0755, kKeep, kKeep, true, FALSE},
      {"shared folder", 0757, kKeep, kKeep, true, TRUE},
      {"another user's", 0644, 65534, 65534, false, TRUE},
      {"another user's folder", 0755, 65534, 65534, true, TRUE},
      {"another group may write", 0664, kKeep, 65534, false, TRUE},
      {"another group may write the folder", 0775, kKeep, 65534, true, TRUE},
      {"another group may only read", 0644, kKeep, 65534, false, FALSE},
      {"root's own group may write", 0664, 0, 0, false, FALSE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A case that changes owner or group is skipped with a printed note when not root, rather than
    // failing.
    if ((c.owner != kKeep || c.group != kKeep) && !root) {
      std::printf("skipped \"%s\": only root can give a file to another user or group\n", c.name);
      continue;
    }
    const std::string path = Path(c.name);
    if (c.folder) {
      // mkdir's mode is reduced by the umask, so the case's mode is set afterwards with chmod,
      // which the umask does not touch.
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    } else {
      Write(c.name, "x");
    }
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(c.owner), static_cast<gid_t>(c.group)), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(IsWritableByOthersA(path.c_str()), c.writable);
  }
  // A missing name and a null name cannot be examined, so both must count as writable by others.
  EXPECT_TRUE(IsWritableByOthersA(Path("missing").c_str()));
  EXPECT_TRUE(IsWritableByOthersA(nullptr));
}

}  // namespace
}  // namespace win32
