/*
 * Derives a 16-character machine identifier from the first network adapter's address field or,
 * failing that, from GUID bytes, plus helpers for cached version tests, a non-ASCII lead-byte test
 * and hex formatting.
 */
#include "engine/platform/machineid.h"

#include <cstring>
#include <vector>

#include "oslayer/win32/adapter.h"
#include "oslayer/win32/guid.h"
#include "oslayer/win32/version.h"

namespace {

constexpr unsigned kAdapterBufferSize = 10368;

// The first adapter's 8-byte address field, false when there is no adapter.
bool FirstAdapterAddress(unsigned char key[8]) {
  std::vector<unsigned char> buffer(kAdapterBufferSize, 0);
  win32::ULONG size = kAdapterBufferSize;
  auto* info = reinterpret_cast<win32::IP_ADAPTER_INFO*>(buffer.data());
  win32::DWORD result = win32::GetAdaptersInfo(info, &size);
  // A machine with many interfaces would otherwise get a new identifier on
  // every start; ask again with the size the query needs.
  if (result == win32::ERROR_BUFFER_OVERFLOW && size > kAdapterBufferSize) {
    buffer.assign(size, 0);
    info = reinterpret_cast<win32::IP_ADAPTER_INFO*>(buffer.data());
    result = win32::GetAdaptersInfo(info, &size);
  }
  if (result != win32::ERROR_SUCCESS) return false;
  std::memcpy(key, info->Address, 8);
  return true;
}

}  // namespace

TStr MachineIdFromKey(const unsigned char key[8]) {
  unsigned char k[8];
  std::memcpy(k, key, 8);
  // Bytes 6 and 7 are overwritten with copies of bytes 3 and 4, so the identifier depends only on
  // key bytes 0 to 5.
  k[6] = k[3];
  k[7] = k[4];
  char out[17];
  for (int i = 0; i < 8; ++i) {
    unsigned char c = static_cast<unsigned char>(k[i] ^ k[(i + 1) % 8]);
    out[2 * i] = static_cast<char>((c & 0x1F) + 0x40);
    // Each byte XORed with its wrapped neighbour gives two characters: the low five bits plus
    // 0x40, which lands in '@' to '_', and the top three bits plus i plus 66; for example, c =
    // 0x65 at i = 0 gives 'E' and 'E'.
    out[2 * i + 1] = static_cast<char>(((c >> 5) + i + 66) & 0xFF);
  }
  out[16] = '\0';
  return TStr(out);
}

TStr MakeMachineId() {
  unsigned char key[8];
  // When the adapter query fails, the key comes from a new GUID, so the identifier differs on each
  // call.
  if (!FirstAdapterAddress(key)) {
    unsigned char guid[16];
    CreateGuid(guid);
    std::memcpy(key, guid, 8);
  }
  return MachineIdFromKey(key);
}

void CreateGuid(unsigned char out[16]) {
  win32::GUID guid{};
  win32::CoCreateGuid(&guid);
  std::memcpy(out, &guid, 16);
}

bool IsXpOrLaterVersion(unsigned version) {
  unsigned major = version & 0xFF, minor = (version >> 8) & 0xFF;
  // The low byte is the major and the next byte the minor: 0x0105 reads as 5.1, which is true; 5.0
  // is false; any major above 5 is true.
  return major > 5 || (major == 5 && minor != 0);
}

bool IsVistaOrLaterVersion(unsigned version) { return (version & 0xFF) > 5; }

bool IsXpOrLater() {
  static const bool answer = IsXpOrLaterVersion(win32::GetVersion());
  return answer;
}

bool IsVistaOrLater() {
  static const bool answer = IsVistaOrLaterVersion(win32::GetVersion());
  return answer;
}

bool IsPlainText(TStr text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text.CStr()); *p; ++p) {
    if (*p >= 0xC0) return false;
  }
  return true;
}

TStr BytesToHex(const unsigned char* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Writes two uppercase digits per byte, high nibble first: {0xAB, 0x01} gives "AB01".
  if (count <= 0 || bytes == nullptr) return TStr();
  std::vector<char> out(static_cast<size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return TStr(out.data(), static_cast<unsigned>(out.size()));
}
