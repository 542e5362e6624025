/*
 * Implements Blowfish over a private state of four S-boxes and an 18-word P-array. The constructor
 * normalizes the key text, Base64-decodes it to nine key bytes and runs the key schedule. Encrypt
 * and Decrypt then process whole 8-byte blocks with a byte pad. The Into methods take a size query
 * followed by a delivery call, with an optional Base64 form, and record the delivered length for
 * GetOutputLength; DecryptToString chains two such calls.
 */
#include "engine/platform/prefs/blowfish.h"

#include <cstring>
#include <vector>

#include "engine/platform/prefs/base64.h"
#include "engine/platform/prefs/blowfishtables.h"
#include "engine/platform/byteorder.h"
#include "engine/platform/settings.h"

namespace {

constexpr int kKeyChars = 12;
constexpr int kSuffixChars = 3;

// The key text as the cipher sees it: twelve characters ending in the suffix.
TStr NormalizeKeyText(TStr keyText) {
  TStr filler = GetConfig(TBlowfish::kFillerSetting, TBlowfish::kDefaultFiller);
  TStr suffix = GetConfig(TBlowfish::kSuffixSetting, TBlowfish::kDefaultSuffix);
  if (filler.Length() < kKeyChars) filler = TBlowfish::kDefaultFiller;
  if (suffix.Length() != kSuffixChars) suffix = TBlowfish::kDefaultSuffix;
  // Example with the default settings: "abc" becomes "abcqqqqqqqqq" here and "abcqqqqqqMf8" below,
  // and a text longer than twelve characters is cut.
  if (keyText.Length() != kKeyChars) keyText = (keyText + filler).SubStr(0, kKeyChars);
  if (!(keyText.SubStr(kKeyChars - kSuffixChars) == suffix)) {
    keyText = keyText.SubStr(0, kKeyChars - kSuffixChars) + suffix;
  }
  return keyText;
}

}  // namespace

struct TBlowfish::State {
  uint32_t s[4][256];
  uint32_t p[18];
  int outputLength = 0;

  uint32_t F(uint32_t x) const {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 255]) ^ s[2][(x >> 8) & 255]) + s[3][x & 255];
  }
};

TBlowfish::TBlowfish(TStr keyText) : mState(std::make_unique<State>()) {
  TStr text = NormalizeKeyText(keyText);
  // Twelve Base64 characters without '=' decode to exactly nine bytes.
  uint8_t key[kKeyChars / 4 * 3];
  int n = Base64Decode(key, text.CStr(), kKeyChars);
  SetKey(key, n);
}

TBlowfish::~TBlowfish() = default;

void TBlowfish::SetKey(const uint8_t* key, int length) {
  State& st = *mState;
  memcpy(st.p, kBlowfishInitP, sizeof st.p);
  memcpy(st.s, kBlowfishInitS, sizeof st.s);
  // With no key bytes the XOR step is skipped, which also keeps the modulo below from dividing by
  // zero; a nine-byte key wraps round after every ninth byte.
  if (length > 0) {
    int at = 0;
    for (uint32_t& word : st.p) {
      uint32_t data = 0;
      for (int k = 0; k < 4; ++k) {
        data = (data << 8) | key[at];
        at = (at + 1) % length;
      }
      word ^= data;
    }
  }
  // The all-zero block is enciphered 521 times in a chain, each result overwriting the next pair
  // of P and then S entries, so later encryptions already use the updated tables and this order
  // must be kept.
  uint32_t left = 0, right = 0;
  for (int i = 0; i < 18; i += 2) {
    EncryptBlock(left, right);
    st.p[i] = left;
    st.p[i + 1] = right;
  }
  for (auto& box : st.s) {
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

void TBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
  const State& st = *mState;
  uint32_t l = left ^ st.p[0];
  uint32_t r = right;
  for (int i = 1; i <= 15; i += 2) {
    r ^= st.F(l) ^ st.p[i];
    l ^= st.F(r) ^ st.p[i + 1];
  }
  // The swap after the last round is undone by crossing l and r here.
  left = r ^ st.p[17];
  right = l;
}

void TBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
  const State& st = *mState;
  uint32_t l = left ^ st.p[17];
  uint32_t r = right;
  for (int i = 16; i >= 2; i -= 2) {
    r ^= st.F(l) ^ st.p[i];
    l ^= st.F(r) ^ st.p[i - 1];
  }
  left = r ^ st.p[0];
  right = l;
}

std::unique_ptr<uint8_t[]> TBlowfish::Encrypt(const void* in, int length, int* outLength) const {
  if (length < 0) length = 0;
  // The pad is 1 to 8 bytes: length 5 gives pad 3 and total 8, while length 8 gains a whole extra
  // block, total 16.
  int pad = 8 - length % 8;
  int total = length + pad;
  auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(total));
  if (length) memcpy(buffer.get(), in, static_cast<size_t>(length));
  memset(buffer.get() + length, pad, static_cast<size_t>(pad));
  for (int i = 0; i < total; i += 8) {
    uint32_t l = ReadBe32(buffer.get() + i), r = ReadBe32(buffer.get() + i + 4);
    EncryptBlock(l, r);
    WriteBe32(buffer.get() + i, l);
    WriteBe32(buffer.get() + i + 4, r);
  }
  if (outLength) *outLength = total;
  return buffer;
}

std::unique_ptr<uint8_t[]> TBlowfish::Decrypt(const void* in, int length, int* outLength) const {
  if (length < 0) length = 0;
  int total = (length + 7) / 8 * 8;
  auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(total) + 1);  // zero-filled
  if (length) memcpy(buffer.get(), in, static_cast<size_t>(length));
  for (int i = 0; i < total; i += 8) {
    uint32_t l = ReadBe32(buffer.get() + i), r = ReadBe32(buffer.get() + i + 4);
    DecryptBlock(l, r);
    WriteBe32(buffer.get() + i, l);
    WriteBe32(buffer.get() + i + 4, r);
  }
  int plain = 0;
  if (length > 0) {
    // The pad is the byte at the given length's end, read signed: 0xFF gives -1, so plain is
    // length + 1 and the result is empty; the extra zeroed byte past total ends any text.
    plain = length - static_cast<int8_t>(buffer[length - 1]);
    if (plain < 0 || plain > length) plain = 0;
  }
  if (outLength) *outLength = plain;
  return buffer;
}

int TBlowfish::EncryptInto(const void* in, int length, void* out, int capacity, bool base64) {
  int enciphered = 0;
  auto cipher = Encrypt(in, length, &enciphered);
  if (!base64) {
    // A size query: with no buffer or too little room the needed count comes back and nothing is
    // written; the count is at least 8, so it never looks like the 0 of a delivery.
    if (!out || capacity < enciphered) return enciphered;
    memcpy(out, cipher.get(), static_cast<size_t>(enciphered));
    mState->outputLength = enciphered;
    return 0;
  }
  int needed = Base64EncodedLength(enciphered) + 1;
  if (!out || capacity < needed) return needed;
  char* text = static_cast<char*>(out);
  int n = Base64Encode(text, cipher.get(), enciphered);
  text[n] = 0;
  mState->outputLength = n + 1;
  return 0;
}

int TBlowfish::DecryptInto(const void* in, int length, void* out, int capacity, bool base64) {
  std::vector<uint8_t> decoded;
  if (base64) {
    decoded.resize(static_cast<size_t>(Base64DecodedLength(length)) + 1);
    // The decoded bytes need not be a multiple of 8; Decrypt treats the ragged tail as
    // zero-filled.
    length = length > 0 ? Base64Decode(decoded.data(), static_cast<const char*>(in), length) : 0;
    in = decoded.data();
  }
  int plain = 0;
  auto clear = Decrypt(in, length, &plain);
  if (!out || capacity < plain) return plain;
  if (plain) memcpy(out, clear.get(), static_cast<size_t>(plain));
  mState->outputLength = plain;
  return 0;
}

int TBlowfish::GetOutputLength() const { return mState->outputLength; }

TStr TBlowfish::DecryptToString(TStr base64Text) {
  int plain = DecryptInto(base64Text.CStr(), base64Text.Length(), nullptr, 0, true);
  // Empty ciphertext and a plain length of 0 both come back as 0 from the query, and both give
  // empty text.
  if (plain <= 0) return TStr();
  std::vector<char> buffer(static_cast<size_t>(plain));
  if (DecryptInto(base64Text.CStr(), base64Text.Length(), buffer.data(), plain, true) != 0) return TStr();
  // The plain bytes carry no terminator of their own, so the scan is bounded by the buffer.
  size_t n = strnlen(buffer.data(), buffer.size());
  return TStr(buffer.data(), static_cast<unsigned>(n));
}
