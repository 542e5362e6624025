/*
 * Unpacks and packs ZXML blocks. UnpackZxml checks the magic and header, that the packed size fits
 * the block, and that the plain size is plausible, all before allocating. It then inflates with
 * zlib and requires exactly the plain size. PackZxml compresses into a bound-sized buffer and
 * writes the header in front.
 */
#include "engine/platform/files/zxml.h"

#include <zlib.h>

#include <cstring>

#include "engine/platform/byteorder.h"
#include "engine/platform/log.h"

namespace {

// zlib cannot expand data by more than about 1032 to 1.
constexpr size_t kMaxRatio = 1032;

}  // namespace

bool IsZxml(const void* bytes, size_t length) {
  return bytes != nullptr && length >= 4 && std::memcmp(bytes, "ZXML", 4) == 0;
}

bool UnpackZxml(const void* block, size_t length, std::string* out) {
  out->clear();
  const auto* bytes = static_cast<const unsigned char*>(block);
  // IsZxml checks the magic, and a block shorter than the 12-byte header is refused.
  if (!IsZxml(block, length) || length < kZxmlHeaderSize) {
    LogPrintf("ERROR: packed XML block too short (%zu bytes)", length);
    return false;
  }
  size_t packed = ReadLe32(bytes + 4);
  size_t plain = ReadLe32(bytes + 8);
  // The subtraction cannot wrap, because length is at least the header size here.
  if (packed > length - kZxmlHeaderSize) {
    LogPrintf("ERROR: packed XML claims %zu packed bytes, block holds %zu", packed, length - kZxmlHeaderSize);
    return false;
  }
  // A plain size of 0 succeeds with empty output and inflates nothing.
  if (plain == 0) return true;
  // For 10 packed bytes the plain size may be at most 10 × 1032 + 64 = 10384. The 64 leaves room
  // for very short streams.
  if (plain > kZxmlMaxPlainSize || plain > packed * kMaxRatio + 64) {
    LogPrintf("ERROR: packed XML claims an absurd plain size %zu for %zu packed bytes", plain, packed);
    return false;
  }
  // The output is sized to the claimed plain size before zlib writes into it. `produced` returns
  // how much was actually written.
  out->resize(plain);
  uLongf produced = static_cast<uLongf>(plain);
  int result = uncompress(reinterpret_cast<Bytef*>(out->data()), &produced, bytes + kZxmlHeaderSize,
                          static_cast<uLong>(packed));
  if (result != Z_OK || produced != plain) {
    LogPrintf("ERROR: packed XML does not inflate to its plain size %zu (zlib %d, %lu bytes)", plain, result,
              static_cast<unsigned long>(produced));
    // On failure the output is cleared, so a caller never sees partial text.
    out->clear();
    return false;
  }
  return true;
}

bool PackZxml(const void* text, size_t length, std::string* out) {
  out->clear();
  if (length > kZxmlMaxPlainSize) return false;
  // compressBound gives a buffer zlib can always fill, and compress then sets `packed` to the real
  // size.
  uLongf packed = compressBound(static_cast<uLong>(length));
  std::string data(packed, '\0');
  if (compress(reinterpret_cast<Bytef*>(data.data()), &packed, static_cast<const Bytef*>(text),
               static_cast<uLong>(length)) != Z_OK)
    return false;
  out->append("ZXML");
  AppendLe32(out, static_cast<uint32_t>(packed));
  AppendLe32(out, static_cast<uint32_t>(length));
  out->append(data.data(), packed);
  return true;
}
