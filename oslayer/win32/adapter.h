// The network adapter query. Adapters are the interfaces of the system's
// network class folder (/sys/class/net), in sorted name order, leaving out
// loopback interfaces and those without a hardware address, so that the first
// adapter is the same on every start of the same machine.
#pragma once

#include <ctime>

#include "oslayer/win32/types.h"

namespace win32 {

inline constexpr DWORD MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr DWORD MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr DWORD MAX_ADAPTER_ADDRESS_LENGTH = 8;

inline constexpr UINT MIB_IF_TYPE_OTHER = 1;
inline constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
inline constexpr UINT IF_TYPE_IEEE80211 = 71;

inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_NO_DATA = 232;

struct IP_ADDRESS_STRING {
  char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  IP_ADDR_STRING* CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;
  IP_ADDR_STRING GatewayList;
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  time_t LeaseObtained;
  time_t LeaseExpires;
};

// Fills `info` with the chain of adapters. ERROR_BUFFER_OVERFLOW (with the
// size needed in *size) when the buffer is too small, ERROR_NO_DATA when the
// machine has no adapter, ERROR_INVALID_PARAMETER for a null size.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* info, ULONG* size);

}  // namespace win32
