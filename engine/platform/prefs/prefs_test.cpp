/*
 * Tests TPrefs, the enciphered preference store, against a file format the helpers here build and
 * parse byte by byte, so that the expectations never rest on TPrefs itself. The tests cover values
 * that survive a reload for globals (user -1) and per-user entries, and a file that is only
 * replaced whole by an explicit save. They also cover chunks kept for other installations, the
 * install key taken from install.txt, and recovery from damaged files with the original kept
 * aside. Files without checks and the older XML form are read and rewritten, writes that could not
 * be read back are refused, and failed saves are reported. Each test runs in a fresh folder with
 * its log captured, and TearDown checks that neither the key text nor the secret value was ever
 * logged.
 */
#include "engine/platform/prefs/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/prefs/base64.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

// Key text every test enciphers with; TearDown fails if it shows up in any log line.
constexpr const char* kKey = "Pr3fsKeyText";
// Install key as configured; the store keeps and compares it lowered, so files and GetInstallKey
// show kInstallLower instead.
constexpr const char* kInstall = "/Games/Merlafund";
constexpr const char* kInstallLower = "/games/merlafund";
// Value whose appearance in the log or in the file's bytes marks a leak.
constexpr const char* kSecret = "SecretSaveGameText";

// One chunk as ParseChunks reads it; length is the stored payload length, which for enciphered
// chunks is the padded cipher length, not plain.size().
struct Chunk {
  std::string tag;
  std::string plain;  // deciphered unless the tag begins with 'U'
  uint32_t length = 0;
};

// Writes the low byte first whatever the host order, e.g. 24 gives "\x18\0\0\0".
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// Two bytes, low first; only the low 16 bits of v survive, e.g. 1025 gives "\x01\x04".
std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; }

// One chunk as the file holds it, enciphered with the given key text.
std::string MakeChunk(const std::string& tag, const std::string& plain, const char* keyText = kKey) {
  // Tags starting with 'U' (USER) are stored in the clear: tag, plain length, plain bytes.
  if (tag[0] == 'U') return tag + Le32(static_cast<uint32_t>(plain.size())) + plain;
  TBlowfish cipher(keyText);
  int n = 0;
  // The header records n, the enciphered length, which differs from plain.size() because of
  // padding.
  auto out = cipher.Encrypt(plain.data(), static_cast<int>(plain.size()), &n);
  return tag + Le32(static_cast<uint32_t>(n)) + std::string(reinterpret_cast<const char*>(out.get()), static_cast<size_t>(n));
}

std::string Kvpr(const std::string& key, const std::string& value) {
  // The unchecked value layout: u16 length of the key with its NUL, the key, the NUL, then the
  // value as given, so string values need their own NUL from the caller.
  return MakeChunk("KVPR", Le16(static_cast<unsigned>(key.size() + 1)) + key + std::string(1, '\0') + value);
}

// Unchecked install key and user chunks, as written before checks existed; User takes a raw entry
// index.
std::string Ikey(const std::string& key) { return MakeChunk("IKEY", key + std::string(1, '\0')); }
std::string User(unsigned index) { return MakeChunk("USER", Le16(index)); }

// The check each chunk carries: the CRC-32 of its kind letter, its install
// key with the NUL, its entry (u16) and its own bytes, stored little-endian.
std::string Check(char kind, const std::string& installKey, unsigned entry, const std::string& bytes) {
  // Each chunk's check is bound to its kind, installation and entry, so a payload copied under
  // another key or entry no longer matches.
  std::string covered = std::string(1, kind) + installKey + std::string(1, '\0') + Le16(entry) + bytes;
  // Plain zlib CRC-32 started from 0.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size()));
  return Le32(static_cast<uint32_t>(crc));
}

// Plain payloads as the store writes them: the check follows the NUL of an
// install key, the index of a user, or the NUL of a key (counted in n, with
// the entry index before it), where readers without checks do not look.
std::string CheckedIkey(const std::string& key) { return key + std::string(1, '\0') + Check('I', key, 0, ""); }
// Always checked against kInstallLower, so it only describes this installation's own chunks.
std::string CheckedUser(unsigned index) { return Le16(index) + Check('U', kInstallLower, index, ""); }
std::string CheckedKvpr(unsigned entry, const std::string& key, const std::string& value) {
  const std::string keyField = key + std::string(1, '\0');
  // The counted length covers key, NUL, 2-byte entry and 4-byte check: for "volume" the key field
  // is 7 bytes, so n = 13 and the value starts 2 + 13 bytes into the payload.
  return Le16(static_cast<unsigned>(keyField.size() + 6)) + keyField + Le16(entry) +
         Check('K', kInstallLower, entry, keyField + value) + value;
}

// Our own reading of a well-formed file, independent of TPrefs.
std::vector<Chunk> ParseChunks(const std::string& bytes) {
  // Deciphers with kKey only, so this reads nothing but files written with the test key text.
  TBlowfish cipher(kKey);
  std::vector<Chunk> chunks;
  size_t at = 0;
  // A chunk needs its full 8-byte header; a shorter tail leaves `at` short of the end and fails
  // the final check.
  while (at + 8 <= bytes.size()) {
    Chunk c;
    c.tag = bytes.substr(at, 4);
    std::memcpy(&c.length, bytes.data() + at + 4, 4);
    // EXPECT and not ASSERT: substr clamps a too-long length, so parsing goes on and the mismatch
    // is reported.
    EXPECT_LE(at + 8 + c.length, bytes.size());
    std::string payload = bytes.substr(at + 8, c.length);
    if (c.tag[0] == 'U') {
      c.plain = payload;
    } else {
      int n = 0;
      auto plain = cipher.Decrypt(payload.data(), static_cast<int>(payload.size()), &n);
      c.plain.assign(reinterpret_cast<const char*>(plain.get()), static_cast<size_t>(n));
    }
    chunks.push_back(c);
    at += 8 + c.length;
  }
  // Every byte must belong to some chunk, so trailing junk fails the parse.
  EXPECT_EQ(at, bytes.size());
  return chunks;
}

class PrefsTest : public ::testing::Test {
 protected:
  // The folder comes first because its reset also restores the settings, undoing the SetConfig
  // calls below.
  void SetUp() override {
    mFolder = std::make_unique<TTestFolder>();
    mLog = std::make_unique<TLogCapture>();
    SetConfig("encryptionkey", kKey);
    SetConfig("installkey", kInstall);
  }
  void TearDown() override {
    // The key and the player's values never reach the log.
    for (const std::string& line : mLog->Lines()) {
      EXPECT_EQ(line.find(kKey), std::string::npos) << line;
      EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    }
    // The log goes first, while the folder that may back its output still exists.
    mLog.reset();
    mFolder.reset();  // restores settings, file map and folder roots
  }

  // Returns an empty string for a missing file, so tests compare absent files with "".
  std::string Read(const std::string& relative = "user/prefs.dat") const {
    std::string bytes;
    FILE* file = std::fopen(mFolder->Path(relative).c_str(), "rb");
    if (file == nullptr) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
  }
  void Write(const std::string& bytes) const { mFolder->Write("user/prefs.dat", bytes); }
  // The file map is rebuilt so the next store sees the new install.txt.
  void WriteInstallTxt(const std::string& text) const {
    mFolder->Write("assets/install.txt", text);
    BuildFileMap();
  }

  // A file written by the store itself: globals, and two users.
  std::string MakeStandardFile() {
    // Only the last SetString asks for a save, so the one file written holds all three values.
    TPrefs prefs(true);
    EXPECT_TRUE(prefs.SetString("volume", "7", -1, false));
    EXPECT_TRUE(prefs.SetString("name", "Ann", 0, false));
    EXPECT_TRUE(prefs.SetString("name", "Bob", 1, true));
    return Read();
  }

  std::unique_ptr<TTestFolder> mFolder;
  std::unique_ptr<TLogCapture> mLog;
};

TEST_F(PrefsTest, ValuesPersistAcrossReload) {
  // Holds a NUL and a byte above 127, so reading it back checks binary storage and that GetString
  // stops at the NUL ("a").
  const std::string binary("a\0b\xff\x01", 5);
  {
    TPrefs prefs(true);
    // A folder without a file is kNoFile, not damaged.
    EXPECT_EQ(prefs.GetLoadResult(), TPrefs::TLoadResult::kNoFile);
    EXPECT_TRUE(prefs.SetString("player", "Ann", -1, false));
    EXPECT_TRUE(prefs.SetInt("volume", -42, -1, false));
    EXPECT_TRUE(prefs.SetString("name", kSecret, 0, false));
    EXPECT_TRUE(prefs.SetData("blob", binary.data(), static_cast<int>(binary.size()), 1, false));
    EXPECT_TRUE(prefs.SetData("empty", nullptr, 0, 2, true));
  }
  TPrefs prefs(true);
  EXPECT_EQ(prefs.GetLoadResult(), TPrefs::TLoadResult::kLoaded);
  EXPECT_EQ(prefs.GetInstallKey(), TStr(kInstallLower));
  // Users 0, 1 and 2 were written, so the count is 3 even though user 2's only value is empty.
  EXPECT_EQ(prefs.GetUserCount(), 3);
  struct {
    const char* key;
    int user;
    const char* text;
  } const kCases[] = {
      {"player", -1, "Ann"}, {"volume", -1, "-42"}, {"name", 0, kSecret}, {"blob", 1, "a"}, {"empty", 2, ""},
      {"name", 1, "<missing>"}, {"player", 0, "<missing>"}, {"name", 7, "<missing>"},
  };
  for (const auto& c : kCases) EXPECT_EQ(prefs.GetString(c.key, "<missing>", c.user), TStr(c.text)) << c.key << c.user;
  EXPECT_EQ(prefs.GetInt("volume", 5, -1), -42);
  EXPECT_EQ(prefs.GetInt("nothing", 5, -1), 5);
  char buffer[16] = {};
  // 0 means the value fitted and was copied.
  EXPECT_EQ(prefs.GetData("blob", buffer, sizeof buffer, 1), 0);
  EXPECT_EQ(std::string(buffer, binary.size()), binary);
  EXPECT_EQ(prefs.GetData("empty", nullptr, 0, 2), 0);
}

TEST_F(PrefsTest, OnlySavedChangesReachTheFileWhichIsReplacedWhole) {
  TPrefs prefs(true);
  // The final true saves at once; the "b" write below, with false, stays in memory.
  EXPECT_TRUE(prefs.SetString("a", "1", -1, true));
  std::string first = Read();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(prefs.SetString("b", "2", -1, false));
  EXPECT_EQ(Read(), first);
  // A second name for the old file still shows the old bytes after the save:
  // the new file was made apart and renamed over it, not written in place.
  ASSERT_EQ(link(mFolder->Path("user/prefs.dat").c_str(), mFolder->Path("user/before.dat").c_str()), 0);
  EXPECT_TRUE(prefs.SetString("c", "3", -1, true));
  EXPECT_NE(Read(), first);
  EXPECT_EQ(Read("user/before.dat"), first);
  // The temporary file was renamed away, not left behind.
  EXPECT_FALSE(mFolder->Exists("user/prefs.dat.tmp"));
  // A read-only store is enough to check what reached the disk.
  TPrefs reloaded(false);
  EXPECT_EQ(reloaded.GetString("b", "", -1), TStr("2"));
  EXPECT_EQ(reloaded.GetString("c", "", -1), TStr("3"));
}

TEST_F(PrefsTest, FileIsChunkedAndEnciphered) {
  std::string bytes = MakeStandardFile();
  {
    TPrefs prefs(true);
    // A second store rewrites the whole file, so the result shows how a reloaded store writes
    // everything back.
    EXPECT_TRUE(prefs.SetString("name", kSecret, 0, true));
    bytes = Read();
  }
  // Neither values, keys nor the lowered install key appear in the clear.
  EXPECT_EQ(bytes.find(kSecret), std::string::npos);
  EXPECT_EQ(bytes.find("volume"), std::string::npos);
  EXPECT_EQ(bytes.find("merlafund"), std::string::npos);
  std::vector<Chunk> chunks = ParseChunks(bytes);
  const std::string nul(1, '\0');
  // Layout: a first IKEY marking the last writer, then this installation's IKEY, then for each
  // entry a USER followed by its values. Globals are entry 0 and user u is entry u + 1, so user
  // 0's name sits under CheckedUser(1).
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"IKEY", CheckedIkey(kInstallLower)},
      {"IKEY", CheckedIkey(kInstallLower)},
      {"USER", CheckedUser(0)},
      {"KVPR", CheckedKvpr(0, "volume", "7" + nul)},
      {"USER", CheckedUser(1)},
      {"KVPR", CheckedKvpr(1, "name", kSecret + nul)},
      {"USER", CheckedUser(2)},
      {"KVPR", CheckedKvpr(2, "name", "Bob" + nul)},
  };
  ASSERT_EQ(chunks.size(), expected.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].tag, expected[i].first) << i;
    EXPECT_EQ(chunks[i].plain, expected[i].second) << i;
    if (chunks[i].tag[0] != 'U') {
      // Padding always adds 1 to 8 bytes.
      EXPECT_EQ(chunks[i].length % 8, 0u) << i;
      // Example: a 13-byte plain payload is stored in 16 bytes, a 16-byte one in 24.
      EXPECT_EQ(chunks[i].length, (chunks[i].plain.size() / 8 + 1) * 8) << i;
    }
  }
}

TEST_F(PrefsTest, OtherInstallationsAreKeptAndWrittenInKeyOrder) {
  const std::string old = MakeStandardFile();
  SetConfig("installkey", "/A/Other");
  {
    TPrefs prefs(true);
    // Under another install key the old installation's users and values are invisible.
    EXPECT_EQ(prefs.GetUserCount(), 0);
    EXPECT_EQ(prefs.GetString("volume", "none", -1), TStr("none"));
    EXPECT_TRUE(prefs.SetString("volume", "3", -1, true));
  }
  // Our chunks come first (by key order); the other installation's chunks
  // follow byte for byte as they were, less the leading last-writer mark.
  const std::string now = Read();
  // Drops the old file's first chunk, the last-writer mark, keeping its own IKEY block onward.
  const std::string theirs = old.substr(8 + ParseChunks(old)[0].length);
  ASSERT_GT(now.size(), theirs.size());
  EXPECT_EQ(now.substr(now.size() - theirs.size()), theirs);
  std::vector<Chunk> chunks = ParseChunks(now);
  std::vector<std::string> ikeys;
  for (const Chunk& c : chunks)
    if (c.tag == "IKEY") ikeys.push_back(c.plain.c_str());
  // Mark "/a/other", then its own block, then the old block: "/a/other" sorts before
  // "/games/merlafund".
  EXPECT_EQ(ikeys, (std::vector<std::string>{"/a/other", "/a/other", kInstallLower}));
  // 4 new chunks (mark, IKEY, USER, KVPR) plus the old file's 7 after its mark.
  EXPECT_EQ(chunks.size(), 11u);
  // Back under the first key, its values are still read from the kept chunks.
  SetConfig("installkey", kInstall);
  TPrefs prefs(false);
  EXPECT_EQ(prefs.GetUserCount(), 2);
  EXPECT_EQ(prefs.GetString("volume", "", -1), TStr("7"));
  EXPECT_EQ(prefs.GetString("name", "", 1), TStr("Bob"));
}

TEST_F(PrefsTest, InstallTxtOverridesTheInstallKey) {
  // The file was last written by "/last", which also holds data of our key.
  Write(Ikey("/last") + Ikey("/last") + User(0) + Kvpr("who", std::string("last") + '\0') + Ikey("key1") + User(0) +
        Kvpr("who", std::string("key1") + '\0'));
  struct {
    const char* content;
    const char* installKey;
    const char* who;
  } const kCases[] = {
      {"Key1", "key1", "key1"},
      {"Key1\n", "key1\n", "none"},
      {"Key1\r\n", "key1\n", "none"},
      {"", "/last", "last"},
  };
  for (const auto& c : kCases) {
    WriteInstallTxt(c.content);
    TPrefs prefs(false);
    EXPECT_EQ(prefs.GetInstallKey(), TStr(c.installKey)) << c.content;
    EXPECT_EQ(prefs.GetString("who", "none", -1), TStr(c.who)) << c.content;
  }
}

TEST_F(PrefsTest, DamagedFilesKeepWhatWasReadAndTheOriginalBytes) {
  const std::string good = MakeStandardFile();
  const std::string nul(1, '\0');
  // Enciphered with a different key text, so nothing in it deciphers into usable chunks.
  const std::string otherKey = MakeChunk("IKEY", kInstallLower + nul, "OtherKeyText") + User(0) + User(1);
  // What each damaged file still gives: the global "volume" and user 1's "name".
  struct {
    const char* name;
    std::string bytes;
    const char* volume;
    const char* name1;
  } const kCases[] = {
      {"truncated payload", good.substr(0, good.size() - 3), "7", ""},
      {"truncated header", good + "KVPR\x10", "7", "Bob"},
      {"length past the end", good + "KVPR" + Le32(1000) + std::string(8, 'x'), "7", "Bob"},
      {"absurd length", good + "KVPR" + Le32(0xFFFFFFF0u) + std::string(8, 'x'), "7", "Bob"},
      {"length above the limit", good + "KVPR" + Le32(TPrefs::kMaxChunkLength + 1) + std::string(8, 'x'), "7", "Bob"},
      {"zero length", good + "KVPR" + Le32(0), "7", "Bob"},
      {"unknown tag", good + MakeChunk("XTRA", "abc"), "7", "Bob"},
      {"user index above 1024", good + User(1025) + Kvpr("late", "1"), "7", "Bob"},
      {"short user chunk", good + "USER" + Le32(1) + "x", "7", "Bob"},
      {"short value chunk", good + MakeChunk("KVPR", Le16(40) + "abc"), "7", "Bob"},
      {"overlong key", good + Kvpr(std::string(TPrefs::kMaxKeyLength + 1, 'k'), "v"), "7", "Bob"},
      // Only the first chunk (the mark of the last writer) is lost.
      {"wrong first tag", "JUNK" + good.substr(4), "7", "Bob"},
      {"only a few bytes", good.substr(0, 5), "", ""},
      {"enciphered with another key", otherKey, "", ""},
  };
  for (const auto& c : kCases) {
    Write(c.bytes);
    mLog->Clear();
    {
      // Log, reads and saves are checked in one store, and the damage message names the file as
      // user:prefs.dat.
      TPrefs prefs(true);
      EXPECT_EQ(prefs.GetLoadResult(), TPrefs::TLoadResult::kDamaged) << c.name;
      EXPECT_TRUE(mLog->Contains("preferences file user:prefs.dat is damaged")) << c.name;
      EXPECT_EQ(prefs.GetString("volume", "", -1), TStr(c.volume)) << c.name;
      EXPECT_EQ(prefs.GetString("name", "", 1), TStr(c.name1)) << c.name;
      EXPECT_EQ(prefs.GetString("late", "", 1024), TStr("")) << c.name;
      EXPECT_TRUE(prefs.SetString("after", "1", -1, true)) << c.name;
    }
    // The damaged original survives the first save beside the new file.
    EXPECT_EQ(Read("user/prefs.dat.damaged"), c.bytes) << c.name;
    TPrefs reloaded(true);
    EXPECT_EQ(reloaded.GetLoadResult(), TPrefs::TLoadResult::kLoaded) << c.name;
    EXPECT_EQ(reloaded.GetString("after", "", -1), TStr("1")) << c.name;
    EXPECT_EQ(reloaded.GetString("volume", "", -1), TStr(c.volume)) << c.name;
    // Later saves of a sound file leave the kept copy alone.
    EXPECT_TRUE(reloaded.SetString("again", "1", -1, true));
    EXPECT_EQ(Read("user/prefs.dat.damaged"), c.bytes) << c.name;
    // Removed so that the next case's first save makes its own copy.
    std::remove(mFolder->Path("user/prefs.dat.damaged").c_str());
  }
}

// A file written before values carried their checks: the globals "version"
// ("1.0") and "curuser" (1), user 0 "Ann" with a six-byte "playerdata", user 1
// "Bob"; key text kKey, install key kInstall.
const std::string& UncheckedFile() {
  // The length is given because the bytes hold NULs, which would end a plain C string.
  static const std::string bytes(
    "\x49\x4b\x45\x59\x18\x00\x00\x00\x6b\xb1\x79\x6c\x8e\xb4\x5a\xbf\x8a\x8d\x12\x33\x78\x3e\x80\xe6"
    "\x00\xab\x73\xa4\xf8\x1f\x56\x62\x49\x4b\x45\x59\x18\x00\x00\x00\x6b\xb1\x79\x6c\x8e\xb4\x5a\xbf"
    "\x8a\x8d\x12\x33\x78\x3e\x80\xe6\x00\xab\x73\xa4\xf8\x1f\x56\x62\x55\x53\x45\x52\x02\x00\x00\x00"
    "\x00\x00\x4b\x56\x50\x52\x10\x00\x00\x00\x2b\x80\xcc\xa7\xe6\x93\x73\x90\x82\x64\x9b\x7e\x94\x9f"
    "\x7d\x82\x4b\x56\x50\x52\x10\x00\x00\x00\x4b\xee\x5f\xd7\xf7\x52\xe6\x69\x52\x0a\xef\x6f\x26\x5d"
    "\x68\x86\x55\x53\x45\x52\x02\x00\x00\x00\x01\x00\x4b\x56\x50\x52\x10\x00\x00\x00\x6a\xd0\x30\x3a"
    "\xab\x74\x88\xdb\x3c\xb9\x27\x74\x09\xde\x9a\xcd\x4b\x56\x50\x52\x18\x00\x00\x00\x35\x74\xf4\x34"
    "\x44\xe9\x50\x5b\x1e\x10\xab\x30\x63\x92\xdf\x3b\x85\x05\x7f\x1f\xa5\x92\xd3\x96\x55\x53\x45\x52"
    "\x02\x00\x00\x00\x02\x00\x4b\x56\x50\x52\x10\x00\x00\x00\x53\x43\xc3\x91\x6a\xaa\x43\x2b\xab\x49"
    "\x30\x68\xdb\x6a\x37\x62",
      222);
  return bytes;
}

TEST_F(PrefsTest, FilesWithoutChecksStillLoadAndAreRewrittenWithThem) {
  const std::string whole = UncheckedFile();
  struct {
    const char* name;
    std::string bytes;
    TPrefs::TLoadResult result;
    const char* bob;
  } const kCases[] = {
      {"whole", whole, TPrefs::TLoadResult::kLoaded, "Bob"},
      // Without checks a damaged chunk still ends the reading.
      {"last value cut", whole.substr(0, whole.size() - 3), TPrefs::TLoadResult::kDamaged, ""},
  };
  // The six bytes user 0's playerdata must give back.
  const std::string record("\x03\x00\x00\x01\x02\x09", 6);
  for (const auto& c : kCases) {
    Write(c.bytes);
    // Clears any copy left by an earlier case, so this case's first save makes its own.
    std::remove(mFolder->Path("user/prefs.dat.damaged").c_str());
    // Pass 0 loads the unchecked file and saves it, and pass 1 loads that rewrite, which must give
    // the same values and load cleanly.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(testing::Message() << c.name << " pass " << pass);
      TPrefs prefs(true);
      EXPECT_EQ(prefs.GetLoadResult(), pass == 0 ? c.result : TPrefs::TLoadResult::kLoaded);
      EXPECT_EQ(prefs.GetUserCount(), 2);
      EXPECT_EQ(prefs.GetString("version", "", -1), TStr("1.0"));
      EXPECT_EQ(prefs.GetInt("curuser", -1, -1), 1);
      EXPECT_EQ(prefs.GetString("name", "", 0), TStr("Ann"));
      // The cut file loses Bob for good: the rewrite holds only what was read.
      EXPECT_EQ(prefs.GetString("name", "", 1), TStr(c.bob));
      char buffer[8] = {};
      EXPECT_EQ(prefs.GetData("playerdata", buffer, sizeof buffer, 0), 0);
      EXPECT_EQ(std::string(buffer, 6), record);
      // The next save writes every chunk with its check.
      if (pass == 0) {
        EXPECT_TRUE(prefs.Save());
      }
      // After the save the last-writer mark carries its check.
      EXPECT_EQ(ParseChunks(Read())[0].plain, CheckedIkey(kInstallLower));
    }
  }
}

TEST_F(PrefsTest, HighestUserIndexIsAcceptedAndValuesBeforeAnyUserAreSkipped) {
  // "k" is only the last-writer mark; the "orphan" value comes before any USER chunk and is
  // skipped. USER 1024 is entry 1024, which is user 1023.
  Write(Ikey("k") + Ikey(kInstallLower) + Kvpr("orphan", std::string("1") + '\0') + User(1024) +
        Kvpr("last", std::string("yes") + '\0'));
  TPrefs prefs(false);
  EXPECT_EQ(prefs.GetLoadResult(), TPrefs::TLoadResult::kLoaded);
  // Users below 1023 exist without values, so the count is 1024.
  EXPECT_EQ(prefs.GetUserCount(), 1024);
  EXPECT_EQ(prefs.GetString("last", "", 1023), TStr("yes"));
  EXPECT_EQ(prefs.GetString("orphan", "none", -1), TStr("none"));
}

// The older XML form: an enciphered document with its checksum, or (without
// a key text) the document itself.
std::string LegacyDocument() {
  // Two install elements, the other one first; g holds globals and each u one user in order.
  return "<install qxinstallkey=\"/OTHER\"><g volume=\"1\"/></install>"
         "<install qxinstallkey=\"/Games/Merlafund\"><g volume=\"9\" lang=\"de\"/><u name=\"Ann\"/>"
         "<u name=\"Bob\" level=\"4\"/></install>";
}

// Each byte, sign-extended, is XORed in at a shift of 0, 8, 16 or 24 bits by its position modulo
// 4; "ab" gives 0x61 ^ 0x6200 = 0x6261.
int32_t Checksum(const std::string& text) {
  uint32_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i)
    sum ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i]))) << (8 * (i % 4));
  return static_cast<int32_t>(sum);
}

std::string LegacyFile(const std::string& document, int32_t checksum) {
  TBlowfish cipher(kKey);
  std::string plain = document + '\0';
  // A first call with no buffer returns the size needed; the second fills it and returns 0.
  int needed = cipher.EncryptInto(plain.data(), static_cast<int>(plain.size()), nullptr, 0, true);
  std::vector<char> text(static_cast<size_t>(needed));
  EXPECT_EQ(cipher.EncryptInto(plain.data(), static_cast<int>(plain.size()), text.data(), needed, true), 0);
  // The output is used as NUL-terminated text, put in the data1 attribute with the decimal
  // checksum in data2.
  return "<>\n<data1 data=\"" + std::string(text.data()) + "\"/>\n<data2 data=\"" + std::to_string(checksum) +
         "\"/>\n</>\n";
}

TEST_F(PrefsTest, OlderXmlFormIsReadAndRewrittenAsChunks) {
  const std::string document = LegacyDocument();
  struct {
    const char* name;
    bool keyText;
    std::string bytes;
    TPrefs::TLoadResult result;
  } const kCases[] = {
      {"enciphered", true, LegacyFile(document, Checksum(document)), TPrefs::TLoadResult::kLegacyLoaded},
      {"wrong checksum", true, LegacyFile(document, Checksum(document) ^ 1), TPrefs::TLoadResult::kDamaged},
      {"missing checksum", true, "<>\n<data1 data=\"AAAA\"/>\n</>\n", TPrefs::TLoadResult::kDamaged},
      {"plain without key", false, "<>" + document + "</>", TPrefs::TLoadResult::kLegacyLoaded},
  };
  for (const auto& c : kCases) {
    // With an empty key text the plain document inside "<>" is read directly.
    SetConfig("encryptionkey", c.keyText ? kKey : "");
    Write(c.bytes);
    std::remove(mFolder->Path("user/prefs.dat.damaged").c_str());
    bool loaded = c.result == TPrefs::TLoadResult::kLegacyLoaded;
    {
      TPrefs prefs(true);
      EXPECT_EQ(prefs.GetLoadResult(), c.result) << c.name;
      EXPECT_EQ(prefs.GetUserCount(), loaded ? 2 : 0) << c.name;
      EXPECT_EQ(prefs.GetString("volume", "", -1), TStr(loaded ? "9" : "")) << c.name;
      EXPECT_EQ(prefs.GetString("lang", "", -1), TStr(loaded ? "de" : "")) << c.name;
      EXPECT_EQ(prefs.GetString("name", "", 0), TStr(loaded ? "Ann" : "")) << c.name;
      EXPECT_EQ(prefs.GetInt("level", 0, 1), loaded ? 4 : 0) << c.name;
      // String values keep their NUL, as the chunk form stores them.
      EXPECT_EQ(prefs.GetData("lang", nullptr, 0, -1), loaded ? 3 : -1) << c.name;
    }
    // Every case ends in a chunk file, and names are never in the clear, even without a key text.
    EXPECT_EQ(Read().substr(0, 4), "IKEY") << c.name;
    EXPECT_EQ(Read().find("Ann"), std::string::npos) << c.name;
    // Only the failed loads keep the input as .damaged; every case keeps it as .old.
    EXPECT_EQ(Read("user/prefs.dat.damaged"), loaded ? "" : c.bytes) << c.name;
    EXPECT_EQ(Read("user/prefs.dat.old"), c.bytes) << c.name;
    TPrefs reloaded(false);
    EXPECT_EQ(reloaded.GetLoadResult(), TPrefs::TLoadResult::kLoaded) << c.name;
    EXPECT_EQ(reloaded.GetString("name", "", 1), TStr(loaded ? "Bob" : "")) << c.name;
  }
  // The other installation came along too.
  SetConfig("installkey", "/other");
  TPrefs other(false);
  EXPECT_EQ(other.GetString("volume", "", -1), TStr("1"));
}

// The checksum takes bytes as signed values: a document with bytes above 127
// loads with that checksum and not with the one of unsigned bytes.
TEST_F(PrefsTest, OlderFormChecksumTakesBytesAsSigned) {
  // By hand: 0x61 ^ 0x62 << 8 ^ 0xFFFFFFFF << 16 = 0xFFFF6261.
  EXPECT_EQ(Checksum("ab\xff"), -40351);
  const std::string document =
      "<install qxinstallkey=\"/Games/Merlafund\"><g volume=\"5\"/><u name=\"J\xc3\xb6rg \xe2\x82\xac\"/></install>";
  uint32_t unsignedSum = 0;
  for (size_t i = 0; i < document.size(); ++i)
    unsignedSum ^= static_cast<uint32_t>(static_cast<uint8_t>(document[i])) << (8 * (i % 4));
  // If the sums matched, the unsigned case below would prove nothing.
  ASSERT_NE(static_cast<int32_t>(unsignedSum), Checksum(document));
  struct {
    int32_t checksum;
    TPrefs::TLoadResult result;
    const char* name;
  } const kCases[] = {
      {Checksum(document), TPrefs::TLoadResult::kLegacyLoaded, "J\xc3\xb6rg \xe2\x82\xac"},
      {static_cast<int32_t>(unsignedSum), TPrefs::TLoadResult::kDamaged, ""},
  };
  for (const auto& c : kCases) {
    Write(LegacyFile(document, c.checksum));
    TPrefs prefs(false);
    EXPECT_EQ(prefs.GetLoadResult(), c.result) << c.checksum;
    EXPECT_EQ(prefs.GetString("name", "", 0), TStr(c.name)) << c.checksum;
  }
}

TEST_F(PrefsTest, OlderFormTakesTheFirstInstallWhenInstallTxtIsEmpty) {
  WriteInstallTxt("");
  const std::string document = LegacyDocument();
  Write(LegacyFile(document, Checksum(document)));
  TPrefs prefs(false);
  // With no install.txt to match, the first install element of the older form is taken, lowered.
  EXPECT_EQ(prefs.GetInstallKey(), TStr("/other"));
  EXPECT_EQ(prefs.GetString("volume", "", -1), TStr("1"));
}

TEST_F(PrefsTest, UserEntriesGrowAndShrink) {
  TPrefs prefs(true);
  EXPECT_EQ(prefs.GetUserCount(), 0);
  // Writing user 3 creates entries for users 0 to 3.
  EXPECT_TRUE(prefs.SetString("name", "Dee", 3, false));
  EXPECT_EQ(prefs.GetUserCount(), 4);
  EXPECT_TRUE(prefs.SetString("name", "Ann", 0, false));
  EXPECT_TRUE(prefs.SetString("name", "Bob", 1, false));
  EXPECT_TRUE(prefs.SetString("global", "g", -1, false));
  // Deleting user 0 moves later users down: Bob to 0, the empty user 2 to 1, Dee to 2; globals are
  // untouched.
  EXPECT_TRUE(prefs.DeleteUser(0));
  EXPECT_EQ(prefs.GetUserCount(), 3);
  EXPECT_EQ(prefs.GetString("name", "", 0), TStr("Bob"));
  EXPECT_EQ(prefs.GetString("name", "?", 1), TStr("?"));
  EXPECT_EQ(prefs.GetString("name", "", 2), TStr("Dee"));
  EXPECT_EQ(prefs.GetString("global", "", -1), TStr("g"));
  // After the delete the last index is 2, and -1, the globals, is not a user.
  EXPECT_FALSE(prefs.DeleteUser(3));
  EXPECT_FALSE(prefs.DeleteUser(-1));
  EXPECT_EQ(prefs.GetUserCount(), 3);
}

TEST_F(PrefsTest, GetDataReportsSizesAndMissingKeys) {
  TPrefs prefs(true);
  const char value[6] = {'a', 'b', '\0', 'c', 'd', 'e'};
  EXPECT_TRUE(prefs.SetData("v", value, 6, 0, false));
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  struct {
    const char* key;
    int user;
    bool withBuffer;
    int size;
    int result;
  } const kCases[] = {
      {"v", 0, true, 5, 6},   // one byte too small: the length, nothing copied
      {"v", 0, false, 8, 6},  // no buffer: the length
      {"x", 0, true, 8, -1},  // missing key
      {"v", 1, true, 8, -1},  // user without an entry
      {"v", -2, true, 8, -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(prefs.GetData(c.key, c.withBuffer ? buffer : nullptr, c.size, c.user), c.result) << c.key << c.user;
    EXPECT_EQ(buffer[0], '#');
  }
  EXPECT_EQ(prefs.GetData("v", buffer, 6, 0), 0);
  EXPECT_EQ(std::string(buffer, 6), std::string(value, 6));
  // GetString stops at the stored NUL.
  EXPECT_EQ(prefs.GetString("v", "", 0), TStr("ab"));
}

TEST_F(PrefsTest, RefusesWritesItCouldNotReadBack) {
  TPrefs prefs(true);
  // The largest value depends on the key length, here 3 for "big"; one byte more is refused.
  std::vector<char> big(static_cast<size_t>(TPrefs::MaxValueLength(3)) + 1, 'z');
  std::string longKey(TPrefs::kMaxKeyLength + 1, 'k');
  EXPECT_FALSE(prefs.SetString("k", "v", -2, true));
  // User kMaxEntryIndex would be file entry kMaxEntryIndex + 1, beyond the last accepted entry.
  EXPECT_FALSE(prefs.SetString("k", "v", TPrefs::kMaxEntryIndex, true));
  EXPECT_FALSE(prefs.SetString(longKey.c_str(), "v", -1, true));
  EXPECT_FALSE(prefs.SetData("big", big.data(), static_cast<int>(big.size()), -1, true));
  EXPECT_FALSE(prefs.SetData("neg", big.data(), -1, -1, true));
  // Refused writes neither add users nor create the file.
  EXPECT_EQ(prefs.GetUserCount(), 0);
  EXPECT_FALSE(mFolder->Exists("user/prefs.dat"));
  // The largest accepted value and the highest user still read back.
  EXPECT_TRUE(prefs.SetData("big", big.data(), static_cast<int>(big.size()) - 1, TPrefs::kMaxEntryIndex - 1, true));
  TPrefs reloaded(false);
  EXPECT_EQ(reloaded.GetLoadResult(), TPrefs::TLoadResult::kLoaded);
  EXPECT_EQ(reloaded.GetData("big", nullptr, 0, TPrefs::kMaxEntryIndex - 1), static_cast<int>(big.size()) - 1);
}

TEST_F(PrefsTest, RefusedValueIsReportedWithoutItsKey) {
  TPrefs prefs(true);
  std::vector<char> big(static_cast<size_t>(TPrefs::MaxValueLength(static_cast<int>(strlen(kSecret)))) + 1, 'z');
  mLog->Clear();
  EXPECT_FALSE(prefs.SetData(kSecret, big.data(), static_cast<int>(big.size()), 0, true));
  ASSERT_EQ(mLog->Lines().size(), 1u);
  // The size is reported, but the key, which may itself be private, is not.
  EXPECT_NE(mLog->Lines()[0].find("too large to store"), std::string::npos) << mLog->Lines()[0];
  EXPECT_EQ(mLog->Lines()[0].find(kSecret), std::string::npos) << mLog->Lines()[0];
}

TEST_F(PrefsTest, InstallKeyTooLongForAChunkIsNeverWritten) {
  const std::string old = MakeStandardFile();
  // An install key of kMaxChunkLength characters plus its NUL and check cannot fit one chunk, so
  // the save fails and the old file stays.
  SetConfig("installkey", std::string(TPrefs::kMaxChunkLength, 'i').c_str());
  TPrefs prefs(true);
  mLog->Clear();
  EXPECT_FALSE(prefs.SetString("a", "1", -1, true));
  EXPECT_TRUE(mLog->Contains("ERROR: could not save the preferences file user:prefs.dat"));
  EXPECT_EQ(Read(), old);
}

TEST_F(PrefsTest, MissingKeyTextIsLoggedAndTheStoreStillWorks) {
  SetConfig("encryptionkey", "");
  {
    TPrefs prefs(true);
    EXPECT_TRUE(mLog->Contains("ERROR: No encryption key set before TPrefs construction!"));
    EXPECT_TRUE(prefs.SetString("name", kSecret, 0, true));
  }
  EXPECT_EQ(Read().find(kSecret), std::string::npos);
  TPrefs prefs(false);
  EXPECT_EQ(prefs.GetString("name", "", 0), TStr(kSecret));
}

TEST_F(PrefsTest, ReadOnlyStoreNeverWrites) {
  TPrefs prefs(false);
  // A read-only store keeps changes in memory but refuses any save.
  EXPECT_TRUE(prefs.SetString("a", "1", -1, false));
  EXPECT_FALSE(prefs.SetString("b", "2", -1, true));
  EXPECT_FALSE(prefs.Save());
  EXPECT_FALSE(mFolder->Exists("user/prefs.dat"));
  EXPECT_EQ(prefs.GetString("b", "", -1), TStr("2"));
}

TEST_F(PrefsTest, FailedSaveLeavesTheOldFileAndSaysSo) {
  const std::string old = MakeStandardFile();
  // A folder at the temporary path blocks the new file, so the rename never happens.
  mFolder->MakeFolder("user/prefs.dat.tmp");  // the temporary file cannot be made
  TPrefs prefs(true);
  mLog->Clear();
  EXPECT_FALSE(prefs.SetString("volume", "1", -1, true));
  EXPECT_TRUE(mLog->Contains("ERROR: could not save the preferences file user:prefs.dat"));
  EXPECT_EQ(Read(), old);
}

TEST_F(PrefsTest, FileThatCannotBeOpenedIsNeverReplaced) {
  // A folder at the file's path loads as damaged, and since it cannot be moved aside, every save
  // is refused.
  mFolder->MakeFolder("user/prefs.dat");
  TPrefs prefs(true);
  EXPECT_EQ(prefs.GetLoadResult(), TPrefs::TLoadResult::kDamaged);
  EXPECT_FALSE(prefs.SetString("a", "1", -1, true));
  struct stat st;
  ASSERT_EQ(stat(mFolder->Path("user/prefs.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PrefsTest, FifoInPlaceOfTheFileIsKeptAsideWithoutWaiting) {
  const std::string path = mFolder->Path("user/prefs.dat");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Loaded on another thread, so a load that blocks opening the FIFO fails after 5 seconds instead
  // of hanging the test.
  auto loaded = std::async(std::launch::async, [] { return TPrefs(true).GetLoadResult(); });
  if (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "loading waits for the other end of the FIFO";
    // Opening the FIFO read-write without blocking gives the stuck open its other end, so the
    // thread can finish.
    const int other = open(path.c_str(), O_RDWR | O_NONBLOCK);
    loaded.wait();
    if (other >= 0) close(other);
  }
  EXPECT_EQ(loaded.get(), TPrefs::TLoadResult::kDamaged);
  TPrefs prefs(true);
  // The save moves the FIFO aside as .damaged and writes a regular file in its place.
  EXPECT_TRUE(prefs.SetString("a", "1", -1, true));
  struct stat st;
  ASSERT_EQ(stat(mFolder->Path("user/prefs.dat.damaged").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(TPrefs(false).GetString("a", "", -1), TStr("1"));
}

TEST_F(PrefsTest, EmptyFileLoadsAsNothing) {
  Write("");
  TPrefs prefs(true);
  // An empty file counts as no file, not as damaged, so no .damaged copy is made.
  EXPECT_EQ(prefs.GetLoadResult(), TPrefs::TLoadResult::kNoFile);
  EXPECT_TRUE(prefs.SetString("a", "1", -1, true));
  EXPECT_FALSE(mFolder->Exists("user/prefs.dat.damaged"));
}

}  // namespace
