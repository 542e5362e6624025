#include "oslayer/win32/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace win32 {

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  BYTE bytes[16];
  size_t have = 0;
  while (have < sizeof(bytes)) {
    ssize_t got = getrandom(bytes + have, sizeof(bytes) - have, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    have += static_cast<size_t>(got);
  }
  std::memcpy(guid, bytes, sizeof(bytes));
  // Version 4 in the top nibble of Data3, the RFC 4122 variant in Data4[0].
  guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
  guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}

}  // namespace win32
