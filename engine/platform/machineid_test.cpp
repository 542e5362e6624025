/*
 * Tests the machine identifier, GUIDs, hexadecimal text, the plain-text check and the Windows
 * version tests. The key tests call MachineIdFromKey directly. The adapter tests write fake
 * network adapters as files into a temporary folder that the scenario's backend reads, then
 * compare MakeMachineId with the key built from an adapter's address. The version tests feed
 * packed GetVersion values, then check that the cached tests agree with the live value.
 */
#include "engine/platform/machineid.h"

#include <gtest/gtest.h>

#include <string>

#include "oslayer/win32/adapter.h"
#include "oslayer/win32/tempfolder_testutil.h"
#include "oslayer/win32/version.h"
#include "tests/harness/scenario.h"

namespace {

// Checks the shape the header promises for any identifier; ASSERT on the length stops the test
// before CharAt could read past a shorter text.
void ExpectShape(const TStr& id) {
  ASSERT_EQ(id.Length(), 16);
  for (int i = 0; i < 16; i += 2) {
    unsigned char even = static_cast<unsigned char>(id.CharAt(i));
    unsigned char odd = static_cast<unsigned char>(id.CharAt(i + 1));
    EXPECT_TRUE(even >= 0x40 && even <= 0x5F) << i;
    EXPECT_TRUE(odd >= 'B' && odd <= 'P') << i;
  }
}

TEST(MachineIdTest, AllZeroKeyGivesTheBaseLetters) {
  const unsigned char zero[8] = {};
  EXPECT_EQ(std::string(MachineIdFromKey(zero).CStr()), "@B@C@D@E@F@G@H@I");
  const unsigned char ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::string(MachineIdFromKey(ones).CStr()), "@B@C@D@E@F@G@H@I");
  // Bytes 6 and 7 are copies of 3 and 4, so they do not change the result.
  const unsigned char a[8] = {1, 2, 3, 4, 5, 6, 0x77, 0x88};
  const unsigned char b[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  EXPECT_EQ(std::string(MachineIdFromKey(a).CStr()), std::string(MachineIdFromKey(b).CStr()));
  // The shape also holds for a key of mixed bytes.
  ExpectShape(MachineIdFromKey(a));
}

class MachineIdAdapterTest : public ::testing::Test {
 protected:
  // Points the scenario's adapter lookup at the temporary folder, so each subfolder written there
  // becomes one adapter.
  void SetUp() override { mScenario.Backend().SetAdapterFolder(mFolder.Root()); }
  void AddAdapter(const std::string& name, const std::string& address) {
    // Each adapter is a folder of three one-line files: its address text, a type of 1 and an
    // interface index of 2.
    for (auto [file, text] : {std::pair<std::string, std::string>{"address", address}, {"type", "1"}, {"ifindex", "2"}})
      mFolder.Write(name + "/" + file, text + "\n");
  }
  win32::testing::TempFolder mFolder{"qxid"};
  harness::Scenario mScenario;  // the adapters are its machine's
};

TEST_F(MachineIdAdapterTest, SameAdapterSameIdElseRandom) {
  AddAdapter("eth0", "00:1a:2b:3c:4d:5e");
  TStr first = MakeMachineId();
  ExpectShape(first);
  EXPECT_EQ(std::string(first.CStr()), std::string(MakeMachineId().CStr()));
  // The key is the six address bytes in order, followed by two zero bytes.
  const unsigned char key[8] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0, 0};
  EXPECT_EQ(std::string(first.CStr()), std::string(MachineIdFromKey(key).CStr()));

  // With the only adapter gone, MakeMachineId falls back to a random source, so two calls differ
  // while keeping the shape.
  mFolder.Remove("eth0");
  TStr a = MakeMachineId(), b = MakeMachineId();
  ExpectShape(a);
  EXPECT_NE(std::string(a.CStr()), std::string(b.CStr()));  // the GUID fallback
}

TEST_F(MachineIdAdapterTest, ManyAdaptersStillGiveTheFirst) {
  // Forty other adapters, each written before eth0, must not change which address the identifier
  // comes from.
  for (int i = 0; i < 40; ++i) AddAdapter("veth" + std::to_string(100 + i), "02:00:00:00:00:" + std::to_string(10 + i));
  AddAdapter("eth0", "00:1a:2b:3c:4d:5e");
  const unsigned char key[8] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0, 0};
  EXPECT_EQ(std::string(MakeMachineId().CStr()), std::string(MachineIdFromKey(key).CStr()));
}

TEST(SystemQueryTest, GuidsAreRandomVersionFourHexIsUpperCaseAndUtf8IsNoPlainText) {
  unsigned char a[16], b[16];
  CreateGuid(a);
  CreateGuid(b);
  EXPECT_NE(std::string(BytesToHex(a, 16).CStr()), std::string(BytesToHex(b, 16).CStr()));
  EXPECT_EQ(a[7] >> 4, 4);  // version 4 in the high nibble of Data3 (little-endian)
  // The top two bits of byte 8 are binary 10, the standard GUID variant.
  EXPECT_EQ(a[8] & 0xC0, 0x80);
  EXPECT_EQ(BytesToHex(a, 16).Length(), 32);
  const unsigned char bytes[] = {0x0A, 0xFF};
  // 0x0A keeps its leading zero as "0A", and 0xFF comes out upper-case as "FF".
  EXPECT_EQ(std::string(BytesToHex(bytes, 2).CStr()), "0AFF");
  EXPECT_TRUE(BytesToHex(bytes, 0).IsEmpty());
  EXPECT_TRUE(IsPlainText(""));
  // 0x80 and 0xBF lie below 0xC0, so continuation bytes alone still count as plain text.
  EXPECT_TRUE(IsPlainText("plain \x80\xBF"));
  // 0xC3 opens a two-byte UTF-8 sequence and is 0xC0 or above.
  EXPECT_FALSE(IsPlainText("caf\xC3\xA9"));
}

TEST(SystemQueryTest, VersionTestsFollowMajorAndMinor) {
  struct Case {
    unsigned major, minor;
    bool xp, vista;
  } cases[] = {
      {4, 10, false, false}, {5, 0, false, false}, {5, 1, true, false}, {5, 2, true, false},
      {6, 0, true, true},    {6, 1, true, true},   {10, 0, true, true},
  };
  // Case 4.10 shows that the minor number matters only when the major is 5, and 10.0 counts as
  // both XP and Vista or later.
  for (const Case& c : cases) {
    // Packs the major number in the low byte, the minor in the next and a build number in the high
    // word; 5.1 gives 0x0A280105, and the build must not change the answer.
    unsigned version = c.major | (c.minor << 8) | (2600u << 16);
    EXPECT_EQ(IsXpOrLaterVersion(version), c.xp) << c.major << "." << c.minor;
    EXPECT_EQ(IsVistaOrLaterVersion(version), c.vista) << c.major << "." << c.minor;
  }
  // The cached tests must agree with the same rule applied to the live GetVersion value.
  EXPECT_EQ(IsXpOrLater(), IsXpOrLaterVersion(win32::GetVersion()));
  EXPECT_EQ(IsVistaOrLater(), IsVistaOrLaterVersion(win32::GetVersion()));
}

}  // namespace
