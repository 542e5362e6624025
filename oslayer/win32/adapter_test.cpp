/*
 * Tests GetAdaptersInfo against a temporary folder laid out like the network class folder. Each
 * test makes one subfolder per interface holding address, type and ifindex files, then checks
 * which adapters come out, in what order and with what fields, and how the call answers a missing
 * buffer, one too small and a null size pointer.
 */
#include "oslayer/win32/adapter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "oslayer/win32/knobs.h"
#include "oslayer/win32/tempfolder_testutil.h"

namespace win32 {
namespace {

class AdapterTest : public ::testing::Test {
 protected:
  // GetAdaptersInfo reads the folder set here, so it must be set before any interface is added;
  // TearDown sets it back to null so later tests do not read a removed folder.
  void SetUp() override { knobs::SetAdapterFolder(mFolder.Root().c_str()); }
  void TearDown() override { knobs::SetAdapterFolder(nullptr); }
  // Each file holds one value followed by a newline.
  void AddInterface(const std::string& name, const std::string& address, int type, int index) {
    ASSERT_EQ(mkdir(mFolder.Path(name).c_str(), 0755), 0);
    mFolder.Write(name + "/address", address + "\n");
    mFolder.Write(name + "/type", std::to_string(type) + "\n");
    mFolder.Write(name + "/ifindex", std::to_string(index) + "\n");
  }
  testing::TempFolder mFolder{"qxnet"};
};

TEST_F(AdapterTest, FirstIsSortedNonLoopbackWithAddress) {
  AddInterface("wlan0", "02:11:22:33:44:55", 1, 3);
  AddInterface("lo", "00:00:00:00:00:00", 772, 1);
  AddInterface("eth1", "0a:0b:0c:0d:0e:0f", 1, 2);
  AddInterface("dummy", "00:00:00:00:00:00", 1, 4);
  // The buffer is zero-filled and cast to the first entry; the call chains any further entries
  // after it through Next.
  std::vector<unsigned char> buffer(10368, 0);
  auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  ULONG size = static_cast<ULONG>(buffer.size());
  ASSERT_EQ(GetAdaptersInfo(info, &size), ERROR_SUCCESS);
  EXPECT_STREQ(info->AdapterName, "eth1");
  EXPECT_EQ(info->AddressLength, 6u);
  // A six-byte address fills the first six bytes of the eight-byte Address array, and the last two
  // stay zero.
  const BYTE expected[8] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0, 0};
  EXPECT_EQ(std::memcmp(info->Address, expected, 8), 0);
  EXPECT_EQ(info->Type, MIB_IF_TYPE_ETHERNET);
  // The chain is exactly eth1 then wlan0: lo and dummy are left out.
  ASSERT_NE(info->Next, nullptr);
  EXPECT_STREQ(info->Next->AdapterName, "wlan0");
  EXPECT_EQ(info->Next->Next, nullptr);
}

TEST_F(AdapterTest, SmallBufferAsksForMoreAndNoAdaptersAnswerNoData) {
  ULONG size = 0;
  // With no interface folders the answer is ERROR_NO_DATA even for a null buffer, not a request
  // for more room.
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
  AddInterface("eth0", "0a:0b:0c:0d:0e:0f", 1, 2);
  // Four bytes cannot hold one entry, so the call reports overflow and writes back the size of
  // exactly one entry for the single adapter.
  size = 4;
  IP_ADAPTER_INFO one;
  EXPECT_EQ(GetAdaptersInfo(&one, &size), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, sizeof(IP_ADAPTER_INFO));
  EXPECT_EQ(GetAdaptersInfo(&one, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace win32
