#include "oslayer/win32/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "oslayer/win32/knobs.h"

namespace win32 {
namespace {

// The seeded source: SplitMix64, small and with every seed (0 included) a
// good sequence. Guarded, since any thread may make a GUID.
struct SeededGuids {
  std::mutex lock;
  bool seeded = false;
  uint64_t state = 0;
};

SeededGuids& Seeded() {
  static SeededGuids* seeded = new SeededGuids;  // threads may outlive statics
  return *seeded;
}

uint64_t NextSplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Fills `bytes` from the seeded generator when it is on; false when it is off.
bool SeededBytes(BYTE (&bytes)[16]) {
  SeededGuids& seeded = Seeded();
  std::lock_guard<std::mutex> guard(seeded.lock);
  if (!seeded.seeded) return false;
  for (size_t at = 0; at < sizeof(bytes); at += 8) {
    uint64_t word = NextSplitMix(seeded.state);
    for (size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<BYTE>(word >> (8 * i));
  }
  return true;
}

bool SystemBytes(BYTE (&bytes)[16]) {
  size_t have = 0;
  while (have < sizeof(bytes)) {
    ssize_t got = getrandom(bytes + have, sizeof(bytes) - have, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    have += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

namespace knobs {

void SetGuidSeed(uint64_t seed) {
  SeededGuids& seeded = Seeded();
  std::lock_guard<std::mutex> guard(seeded.lock);
  seeded.seeded = true;
  seeded.state = seed;
}

void UseSystemGuids() {
  SeededGuids& seeded = Seeded();
  std::lock_guard<std::mutex> guard(seeded.lock);
  seeded.seeded = false;
}

}  // namespace knobs

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  BYTE bytes[16];
  if (!SeededBytes(bytes) && !SystemBytes(bytes)) return E_FAIL;
  std::memcpy(guid, bytes, sizeof(bytes));
  // Version 4 in the top nibble of Data3, the RFC 4122 variant in Data4[0].
  guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
  guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}

}  // namespace win32
