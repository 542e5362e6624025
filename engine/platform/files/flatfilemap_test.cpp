/*
 * Checks the pack backend, both through TFile and by opening resolved names directly. The cases
 * cover the end flag, refused write modes, damaged and foreign indexes, out-of-range names, a pack
 * reloaded or removed under an open entry, and a mapping that fails in a child process starved of
 * descriptors. A final test covers the memory backend. The fixture writes packs into a temporary
 * folder with TPackWriter, and the damage cases patch single little-endian fields of a built pack.
 */
#include "engine/platform/files/flatfilemap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/files/filemaphandler.h"
#include "engine/platform/log.h"
#include "engine/platform/files/memoryfile.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

class PackFileTest : public ::testing::Test {
 protected:
  // Builds a pack from the name/bytes pairs and writes it to the test folder under the given
  // relative path.
  void WritePack(const std::string& relative, std::initializer_list<std::pair<const char*, std::string>> entries) {
    TPackWriter writer;
    for (const auto& [name, data] : entries) ASSERT_TRUE(writer.Add(name, data.data(), data.size()));
    mFolder.Write(relative, writer.Build());
  }
  // Overwrites four bytes at `at` with `value`, least significant byte first, in place.
  static void PutLe32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  }
  TTestFolder mFolder;
};

TEST_F(PackFileTest, EntryEndFlagFollowsReadsPastTheEnd) {
  WritePack("assets/p.qxp", {{"four.bin", "abcd"}});
  BuildFileMap();
  char buffer[10];
  TFile file;
  ASSERT_TRUE(file.Open("four.bin", kFileReadBinary));
  EXPECT_EQ(file.Read(buffer, 4), 4);
  EXPECT_FALSE(file.Eof());  // read exactly to the end, not past it
  // Reading past the last byte returns -1 and only then sets the end flag.
  EXPECT_EQ(FileGetChar(&file), -1);
  EXPECT_TRUE(file.Eof());
  file.Seek(0, kSeekStart);
  EXPECT_EQ(file.Read(buffer, 10), 4);
  EXPECT_TRUE(file.Eof());
  // Stepping back one byte from 4 leaves position 3 and clears the end flag.
  file.UngetChar();
  EXPECT_FALSE(file.Eof());
  EXPECT_EQ(file.Tell(), 3);
  // A seek past the end stops at the size (4), and a seek before the start stops at 0. Seeking to
  // 2 before the end lands on 'c'.
  file.Seek(5, kSeekStart);
  EXPECT_EQ(file.Tell(), 4);
  file.Seek(0, kSeekStart);
  file.Seek(-1, kSeekCurrent);
  EXPECT_EQ(file.Tell(), 0);
  file.Seek(-2, kSeekEnd);
  EXPECT_EQ(FileGetChar(&file), 'c');
  EXPECT_EQ(file.Size(), 4);
}

TEST_F(PackFileTest, WriteOpenOfPackEntryFails) {
  WritePack("assets/p.qxp", {{"data.bin", "abcd"}});
  BuildFileMap();
  TLogCapture log;
  // Every write and append mode is refused, and some log line names the entry.
  for (int mode : {kFileWriteBinary, kFileWriteText, kFileAppendBinary, kFileAppendText}) {
    TFile file;
    EXPECT_FALSE(file.Open("data.bin", mode)) << mode;
  }
  EXPECT_TRUE(log.Contains("data.bin"));
}

TEST_F(PackFileTest, DamagedIndexAddsNothing) {
  TPackWriter writer;
  ASSERT_TRUE(writer.Add("good.txt", "good", 4));
  ASSERT_TRUE(writer.Add("second.txt", "2", 1));
  const std::string pack = writer.Build();
  // The second entry's offset field starts at 36. That is 8 bytes of magic and count, then the
  // first entry (1 length byte, the 8 bytes of "good.txt", 8 bytes of offset and size), then the
  // second entry's length byte and the 10 bytes of "second.txt". Its size field follows at 40. The
  // whole pack is 44 index bytes plus 5 data bytes, which is 49.
  const size_t secondOffsetAt = 8 + 1 + 8 + 8 + 1 + 10;  // after the first entry and the second's name

  struct Case {
    const char* what;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"count runs past the file", pack, "(more entries than the file can hold)"},
      {"offset runs past the file", pack, "(entry 1 runs past the file)"},
      {"size runs past the file", pack, "(entry 1 runs past the file)"},
      {"index cut short", pack.substr(0, 20), "(more entries than the file can hold)"},
      {"negative size above 2^31", pack, "(entry 1 runs past the file)"},
      {"data cut off", pack.substr(0, 30), "(entry 0 runs past the file)"},
  };
  // A count of 1000000 entries. An offset equal to the pack size, 49. A size of 2, which takes the
  // second entry (offset 48) to 50. A size of 0x80000001, which is negative as a signed 32-bit
  // value.
  PutLe32(&cases[0].bytes, 4, 1000000);
  PutLe32(&cases[1].bytes, secondOffsetAt, static_cast<uint32_t>(pack.size()));
  PutLe32(&cases[2].bytes, secondOffsetAt + 4, 2);
  PutLe32(&cases[4].bytes, secondOffsetAt + 4, 0x80000001u);
  for (const Case& c : cases) {
    // The map is cleared for each case, so the emptiness check sees only what this damaged pack
    // added.
    ClearFileMap();
    mFolder.Write("assets/damaged.qxp", c.bytes);
    TLogCapture log;
    EXPECT_FALSE(LoadPackFile(GetFileMap(), "::assets/damaged.qxp")) << c.what;
    EXPECT_TRUE(GetFileMap().empty()) << c.what;
    EXPECT_TRUE(log.Contains(std::string("ERROR: damaged pack index in ::assets/damaged.qxp ") + c.logged)) << c.what;
  }
}

// A file with the wrong magic adds nothing and logs nothing, unlike a damaged index.
TEST_F(PackFileTest, WrongMagicAddsNothingSilently) {
  mFolder.Write("assets/notapack.qxp", "PKQX\1\0\0\0");
  TLogCapture log;
  EXPECT_FALSE(LoadPackFile(GetFileMap(), "::assets/notapack.qxp"));
  EXPECT_TRUE(GetFileMap().empty());
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PackFileTest, ResolvedNamesOutsideTheViewAreRefused) {
  WritePack("assets/p.qxp", {{"a.txt", "abc"}});
  BuildFileMap();
  TStr resolved = GetFileMap()["a.txt"];
  ASSERT_EQ(resolved.CharAt(0), '@');
  int index = std::atoi(resolved.CStr() + 1);
  TLogCapture log;
  TFlatFileMap entry;
  // The resolved name opens as it is. A 1 MB size runs past the view, a negative offset is
  // refused, pack 999 is not in the list, and a name with no ":offset,size" part is refused as
  // well.
  EXPECT_TRUE(entry.Open(resolved, kFileReadBinary));
  EXPECT_FALSE(entry.Open(TStr::Format("@%d:%d,%d", index, 0, 1 << 20), kFileReadBinary));
  EXPECT_FALSE(entry.Open(TStr::Format("@%d:%d,%d", index, -5, 1), kFileReadBinary));
  EXPECT_FALSE(entry.Open("@999:0,1", kFileReadBinary));
  EXPECT_FALSE(entry.Open(TStr::Format("@%d", index), kFileReadBinary));
  EXPECT_TRUE(log.Contains("from flat file"));
}

// The open entry holds the old mapping through its shared reference. It still reads "old text"
// after the pack is replaced and reloaded, while a new open sees the new pack.
TEST_F(PackFileTest, OpenEntryOutlivesAReloadOfItsPack) {
  WritePack("assets/p.qxp", {{"a.txt", "old text"}});
  BuildFileMap();
  TFile open;
  ASSERT_TRUE(open.Open("a.txt", kFileReadBinary));
  // A new pack replaces the old file (as the pack writer does), never
  // rewrites it in place under its mapping.
  WritePack("assets/p.new", {{"a.txt", "new text, longer"}});
  ASSERT_EQ(std::rename(mFolder.Path("assets/p.new").c_str(), mFolder.Path("assets/p.qxp").c_str()), 0);
  ASSERT_TRUE(LoadPackFile(GetFileMap(), "::assets/p.qxp"));
  char buffer[32];
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(open.Read(buffer, 32))), "old text");
  TFile fresh;
  ASSERT_TRUE(fresh.Open("a.txt", kFileReadBinary));
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(fresh.Read(buffer, 32))), "new text, longer");

  // A pack that is gone on reload leaves its entries unopenable.
  std::remove(mFolder.Path("assets/p.qxp").c_str());
  // After the file is removed, the reload fails but the name still resolves to the pack. Opening
  // it then fails with the "from flat file" log line.
  EXPECT_FALSE(LoadPackFile(GetFileMap(), "::assets/p.qxp"));
  TLogCapture log;
  TFile gone;
  EXPECT_FALSE(gone.Open("a.txt", kFileReadBinary));
  EXPECT_TRUE(log.Contains("from flat file"));
}

TEST_F(PackFileTest, IndexReadButMappingFailedKeepsEntriesThatFailToOpen) {
  WritePack("assets/p.qxp", {{"a.txt", "abc"}});
  WritePack("assets/warm.qxp", {{"warm.txt", "w"}});
  // In a child process, which runs out of descriptors on purpose: with exactly
  // one free descriptor the index file takes it, and mapping the pack (which
  // opens the file again) fails. The sanitizers' run-time needs descriptors
  // the first time it meets a class, so another pack is read first.
  pid_t child = fork();
  // The child reports each failure through its own exit code, and the parent decodes them.
  ASSERT_GE(child, 0);
  if (child == 0) {
    TLogCapture log;
    TFile warm;
    if (!LoadPackFile(GetFileMap(), "::assets/warm.qxp") || !warm.Open("warm.txt", kFileReadBinary)) _exit(9);
    warm.Close();
    // With the soft limit at 64, the loop that follows opens /dev/null until open fails. It then
    // closes one descriptor, so exactly one is free when the pack is loaded.
    struct rlimit low;
    getrlimit(RLIMIT_NOFILE, &low);
    low.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> fillers;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
    if (fillers.empty()) _exit(10);
    close(fillers.back());
    fillers.pop_back();
    bool loaded = LoadPackFile(GetFileMap(), "::assets/p.qxp");
    // The fillers are closed before the checks, so the rest of the child has descriptors again.
    for (int fd : fillers) close(fd);
    if (!loaded) _exit(11);
    if (!log.Contains("Failed to open flat file ::assets/p.qxp")) _exit(12);
    if (GetFileMap().count("a.txt") != 1) _exit(13);
    TFile entry;
    if (entry.Open("a.txt", kFileReadBinary)) _exit(14);
    if (!log.Contains("error reading " + std::string(GetFileMap()["a.txt"].CStr()) + " from flat file")) _exit(15);
    // Loading the pack again, with descriptors to spare, makes the entries readable.
    char buffer[4];
    if (!LoadPackFile(GetFileMap(), "::assets/p.qxp") || !entry.Open("a.txt", kFileReadBinary) ||
        entry.Read(buffer, 4) != 3)
      _exit(16);
    _exit(0);
  }
  int status = 0;
  // Only a normal exit with status 0 passes. Any other status is shown with the meaning of each
  // code.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "9 no warm-up, 10 no descriptor to fill, 11 index not loaded, 12 no mapping failure logged, "
                                       "13 entry missing, 14 entry opened, 15 no read error logged, 16 reload failed";
}

TEST(MemoryFileTest, ReadOnlyTextModeDropsCarriageReturns) {
  static const char kBlock[] = {'a', 13, 10, 'b'};
  TStringMap map;
  // The key is stored lower-cased ("mem/block.bin"), and its value is the memory name
  // "&address,4".
  SetMemoryFileEntry(map, "Mem/Block.BIN", kBlock, 4);
  ASSERT_EQ(map.count("mem/block.bin"), 1u);
  TStr name = map["mem/block.bin"];
  TMemoryFile file;
  EXPECT_FALSE(file.Open(name, kFileWriteBinary));
  ASSERT_TRUE(file.Open(name, kFileReadText));
  char buffer[8];
  // In text mode the 13 byte is dropped, so the 4 stored bytes read as 3 and the position reaches
  // the size.
  EXPECT_EQ(file.Read(buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), "a\nb");
  EXPECT_TRUE(file.Eof());
  file.UngetChar();
  EXPECT_FALSE(file.Eof());
  EXPECT_EQ(file.Write("x", 1), 0);
  // An address of 0 is refused, and so is a name with no ",size" part.
  EXPECT_FALSE(file.Open("&0,4", kFileReadBinary));
  EXPECT_FALSE(file.Open("&1234", kFileReadBinary));
  // Null data erases the entry under the name exactly as given. Here that name is already lower
  // case, so the map ends up empty.
  SetMemoryFileEntry(map, "mem/block.bin", nullptr, 0);
  EXPECT_TRUE(map.empty());
}

}  // namespace
