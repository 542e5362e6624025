/*
 * Emulates GetAdaptersInfo by reading a network interface folder, by default /sys/class/net, which
 * a knob can replace under gFolderLock. ListAdapters reads the folder's entries, sorts them, and
 * keeps those ReadAdapter accepts from each entry's type, address and ifindex files.
 * GetAdaptersInfo either reports the size it needs or fills consecutive IP_ADAPTER_INFO entries
 * linked through Next.
 */
#include "oslayer/win32/adapter.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "oslayer/win32/knobs.h"

namespace win32 {
namespace {

// Interface type numbers as read from each entry's type file.
constexpr int kArphrdLoopback = 772;
constexpr int kArphrdEther = 1;

std::mutex gFolderLock;
std::string gFolder;  // empty: the system's folder

std::string NetFolder() {
  std::lock_guard<std::mutex> lock(gFolderLock);
  return gFolder.empty() ? std::string("/sys/class/net") : gFolder;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

struct Adapter {
  std::string name;
  std::vector<BYTE> address;
  DWORD index = 0;
  UINT type = MIB_IF_TYPE_OTHER;
};

// Parses "aa:bb:cc:dd:ee:ff"; empty for anything else.
std::vector<BYTE> ParseAddress(const std::string& text) {
  std::vector<BYTE> bytes;
  size_t pos = 0;
  // Each pair must be exactly two hex digits followed by ':' or the end; at most
  // MAX_ADAPTER_ADDRESS_LENGTH bytes are kept, so "aa:bb" gives two bytes and "a:bb" gives none.
  while (pos + 2 <= text.size() && bytes.size() < MAX_ADAPTER_ADDRESS_LENGTH) {
    char* end = nullptr;
    std::string pair = text.substr(pos, 2);
    unsigned long value = std::strtoul(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return {};
    bytes.push_back(static_cast<BYTE>(value));
    pos += 2;
    if (pos < text.size() && text[pos] != ':') return {};
    // Skips the colon; after the last pair it moves past the end, which ends the loop.
    ++pos;
  }
  return bytes;
}

// An interface that can identify the machine: not loopback, with a
// hardware address that is not all zeros.
bool ReadAdapter(const std::string& folder, const std::string& name, Adapter* out) {
  std::string base = folder + "/" + name + "/";
  int type = std::atoi(ReadFirstLine(base + "type").c_str());
  // A missing type file reads as 0, so loopback is also caught by the name lo.
  if (type == kArphrdLoopback || name == "lo") return false;
  out->address = ParseAddress(ReadFirstLine(base + "address"));
  // An unreadable or all-zero address cannot identify the machine, so the entry is skipped.
  if (out->address.empty() ||
      std::all_of(out->address.begin(), out->address.end(), [](BYTE b) { return b == 0; }))
    return false;
  out->name = name;
  // A missing ifindex file gives index 0.
  out->index = static_cast<DWORD>(std::atoi(ReadFirstLine(base + "ifindex").c_str()));
  struct stat st;
  // Only Ethernet-type entries are classified: a wireless subentry makes them IEEE 802.11, the
  // rest Ethernet; other types stay MIB_IF_TYPE_OTHER.
  if (type == kArphrdEther)
    out->type = stat((base + "wireless").c_str(), &st) == 0 ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
  return true;
}

std::vector<Adapter> ListAdapters() {
  std::string folder = NetFolder();
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      // Hidden entries, including . and .., are skipped; a missing folder leaves the list empty.
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  // Sorting by name fixes the order regardless of readdir's order.
  std::sort(names.begin(), names.end());
  std::vector<Adapter> adapters;
  for (const std::string& name : names) {
    Adapter adapter;
    if (ReadAdapter(folder, name, &adapter)) adapters.push_back(adapter);
  }
  return adapters;
}

void FillInfo(const Adapter& adapter, IP_ADAPTER_INFO* info) {
  std::memset(info, 0, sizeof(*info));
  info->ComboIndex = adapter.index;
  // snprintf truncates a long name to the field and always terminates it.
  std::snprintf(info->AdapterName, sizeof(info->AdapterName), "%s", adapter.name.c_str());
  std::snprintf(info->Description, sizeof(info->Description), "%s", adapter.name.c_str());
  info->AddressLength = static_cast<UINT>(adapter.address.size());
  std::memcpy(info->Address, adapter.address.data(), adapter.address.size());
  info->Index = adapter.index;
  info->Type = adapter.type;
  // No IP address is read; both strings are fixed to 0.0.0.0.
  std::snprintf(info->IpAddressList.IpAddress.String, 16, "0.0.0.0");
  std::snprintf(info->IpAddressList.IpMask.String, 16, "0.0.0.0");
}

}  // namespace

DWORD GetAdaptersInfo(IP_ADAPTER_INFO* info, ULONG* size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<Adapter> adapters = ListAdapters();
  if (adapters.empty()) return ERROR_NO_DATA;
  // One IP_ADAPTER_INFO per adapter: two adapters need twice its size.
  ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  // A null array or small buffer gets the needed size and ERROR_BUFFER_OVERFLOW, so the caller can
  // allocate and call again.
  if (info == nullptr || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  for (size_t i = 0; i < adapters.size(); ++i) {
    FillInfo(adapters[i], &info[i]);
    // Entries are chained in array order; the last Next is null.
    info[i].Next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
  }
  return ERROR_SUCCESS;
}

namespace knobs {

void SetAdapterFolder(const char* folder) {
  std::lock_guard<std::mutex> lock(gFolderLock);
  // Null sets the folder back to empty, which NetFolder reads as the system's folder.
  gFolder = folder ? folder : "";
}

}  // namespace knobs

}  // namespace win32
