/*
 * Checks the cipher against published block vectors, its padding, its sized Into calls in raw and
 * Base64 form, pad handling on decryption, and key-text normalization through the settings. It
 * also checks Base64 against published vectors and short input. Hex and Bytes turn hex text into a
 * 64-bit block and key bytes. KeyTextTest compares the Base64 ciphertexts of one probe to tell
 * whether two key texts give the same key.
 */
#include "engine/platform/prefs/blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/prefs/base64.h"
#include "engine/platform/settings.h"

namespace {

uint64_t Hex(const char* text) { return std::stoull(text, nullptr, 16); }

std::vector<uint8_t> Bytes(const char* hex) {
  std::vector<uint8_t> out;
  // An odd trailing digit is dropped, since the loop needs both characters of a pair.
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
  }
  return out;
}

// The published test vectors: key, plaintext, ciphertext.
TEST(TBlowfishTest, BlocksEncipherAndDecipherToThePublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      // Variable key lengths, including the nine bytes our keys have.
      {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
      {"F0E1D2C3B4A5968778", "FEDCBA9876543210", "15750E7A4F4EC577"},
  };
  // One object serves every case, because SetKey restores the start values before applying each
  // key.
  TBlowfish cipher("");
  for (const auto& c : cases) {
    std::vector<uint8_t> key = Bytes(c.key);
    cipher.SetKey(key.data(), static_cast<int>(key.size()));
    uint64_t plain = Hex(c.plain);
    // The high 32 bits of the hex value are the left half.
    uint32_t left = static_cast<uint32_t>(plain >> 32), right = static_cast<uint32_t>(plain);
    cipher.EncryptBlock(left, right);
    EXPECT_EQ((static_cast<uint64_t>(left) << 32) | right, Hex(c.cipher)) << c.key;
    cipher.DecryptBlock(left, right);
    EXPECT_EQ((static_cast<uint64_t>(left) << 32) | right, plain) << c.key;
  }
}

TEST(TBlowfishTest, BlocksAreBigEndianLeftHalfFirst) {
  TBlowfish cipher("");
  uint8_t zeroKey[8] = {};
  cipher.SetKey(zeroKey, 8);
  int n = 0;
  // Eight zero bytes plus a full block of padding.
  uint8_t zero[8] = {};
  auto out = cipher.Encrypt(zero, 8, &n);
  ASSERT_EQ(n, 16);
  // These bytes are the first vector's ciphertext written high byte first, so the output's first
  // block must be that block laid out big-endian.
  const uint8_t expected[8] = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
  EXPECT_EQ(memcmp(out.get(), expected, 8), 0);
}

TEST(TBlowfishTest, EncryptPadsToTheNextWholeBlockWithThePadCount) {
  TBlowfish cipher("Wendakkey123");
  for (int length : {0, 1, 7, 8, 9, 15, 16, 100}) {
    std::vector<uint8_t> input(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) input[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    int n = 0;
    auto out = cipher.Encrypt(input.data(), length, &n);
    // Lengths 0 and 7 give 8, and 8 and 15 give 16: an exact multiple still gains a whole block.
    EXPECT_EQ(n, (length / 8 + 1) * 8) << length;
    // The pad bytes hold the pad count.
    int raw = 0;
    auto clear = cipher.Decrypt(out.get(), n, &raw);
    ASSERT_EQ(raw, length);
    for (int i = length; i < n; ++i) EXPECT_EQ(clear[static_cast<size_t>(i)], n - length);
    if (length > 0) {
      EXPECT_EQ(memcmp(clear.get(), input.data(), static_cast<size_t>(length)), 0);
    }
  }
}

TEST(TBlowfishTest, IntoRoundTripsInBothForms) {
  TBlowfish cipher("abcdefghijkl");
  const char text[] = "player one: 12 levels, 3400 coins";
  for (bool base64 : {false, true}) {
    int needed = cipher.EncryptInto(text, sizeof text, nullptr, 0, base64);
    // The text's 34 bytes, NUL included, encipher to 40; in Base64 that is 56 characters plus the
    // NUL, 57.
    int cipherLength = (static_cast<int>(sizeof text) / 8 + 1) * 8;
    EXPECT_EQ(needed, base64 ? Base64EncodedLength(cipherLength) + 1 : cipherLength);
    std::vector<char> out(static_cast<size_t>(needed));
    // One byte short: the needed count comes back again and nothing is delivered.
    EXPECT_EQ(cipher.EncryptInto(text, sizeof text, out.data(), needed - 1, base64), needed);
    ASSERT_EQ(cipher.EncryptInto(text, sizeof text, out.data(), needed, base64), 0);
    EXPECT_EQ(cipher.GetOutputLength(), needed);
    if (base64) {
      EXPECT_EQ(out.back(), 0);
    }

    // The Base64 text is decoded without its terminating NUL.
    int inLength = base64 ? needed - 1 : needed;
    int plain = cipher.DecryptInto(out.data(), inLength, nullptr, 0, base64);
    ASSERT_EQ(plain, static_cast<int>(sizeof text));
    std::vector<char> back(static_cast<size_t>(plain));
    ASSERT_EQ(cipher.DecryptInto(out.data(), inLength, back.data(), plain, base64), 0);
    EXPECT_EQ(cipher.GetOutputLength(), plain);
    // The deciphered bytes include the original NUL, so they compare as a C string.
    EXPECT_STREQ(back.data(), text);
    if (base64) {
      EXPECT_STREQ(cipher.DecryptToString(out.data()).CStr(), text);
    }
  }
}

TEST(TBlowfishTest, RaggedCiphertextDecryptsAsZeroFilled) {
  TBlowfish cipher("abcdefghijkl");
  uint8_t ragged[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  uint8_t padded[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  int a = 0, b = 0;
  auto x = cipher.Decrypt(ragged, 11, &a);
  auto y = cipher.Decrypt(padded, 16, &b);
  // The eleven given bytes plus five zeros decipher the same as the explicitly zero-filled block.
  EXPECT_EQ(memcmp(x.get(), y.get(), 16), 0);
  // The pad is read at the given length; out-of-range pads give nothing.
  int8_t pad = static_cast<int8_t>(x[10]);
  // The expected length is worked out from the deciphered byte, since its value depends on the
  // key.
  int expected = 11 - pad;
  if (expected < 0 || expected > 11) expected = 0;
  EXPECT_EQ(a, expected);
}

TEST(TBlowfishTest, DecryptDropsThePadCountReadSignedAndEmptiesPastTheInput) {
  // One raw enciphered block whose plain last byte is the pad under test.
  TBlowfish cipher("abcdefghijkl");
  struct Case {
    uint8_t last;
    int plainLength;
  } cases[] = {
      {3, 5},     // an ordinary pad
      {8, 0},     // a whole block of padding
      {0, 8},     // a pad of 0 removes nothing
      {9, 0},     // longer than the input: empty
      {0x80, 0},  // read signed (-128): past the input, empty
      {0xFF, 0},  // -1: past the input, empty
  };
  for (const auto& c : cases) {
    // The pad byte is set in the plain block and enciphered directly, bypassing Encrypt's own
    // padding.
    uint8_t block[8] = {'p', 'l', 'a', 'i', 'n', 'x', 'y', c.last};
    uint32_t left = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) | (uint32_t{block[2]} << 8) | block[3];
    uint32_t right = (uint32_t{block[4]} << 24) | (uint32_t{block[5]} << 16) | (uint32_t{block[6]} << 8) | block[7];
    cipher.EncryptBlock(left, right);
    uint8_t enciphered[8];
    for (int i = 0; i < 4; ++i) {
      enciphered[i] = static_cast<uint8_t>(left >> (24 - 8 * i));
      enciphered[4 + i] = static_cast<uint8_t>(right >> (24 - 8 * i));
    }
    int n = -1;
    auto clear = cipher.Decrypt(enciphered, 8, &n);
    // For example 0x80 reads as -128 and gives 8 + 128 = 136, past the eight input bytes, so the
    // length is 0.
    EXPECT_EQ(n, c.plainLength) << int{c.last};
    // The whole deciphered block is returned even when the reported length is 0.
    EXPECT_EQ(memcmp(clear.get(), block, 8), 0) << int{c.last};
  }
}

TEST(TBlowfishTest, GarbageDecryptsToEmpty) {
  TBlowfish cipher("abcdefghijkl");
  EXPECT_TRUE(cipher.DecryptToString("").IsEmpty());
  int n = -1;
  // With no input the result is a one-byte buffer, and no copy is made from the null pointer.
  cipher.Decrypt(nullptr, 0, &n);
  EXPECT_EQ(n, 0);
}

class KeyTextTest : public ::testing::Test {
 protected:
  // Settings changed by a test are cleared, so the next test sees the default filler and suffix
  // again.
  void TearDown() override { ClearSettings(); }
  static std::string Cipher(TStr key) {
    TBlowfish cipher(key);
    char out[64];
    // "probe" enciphers to one block, which is twelve Base64 characters and a NUL, well within 64
    // bytes.
    EXPECT_EQ(cipher.EncryptInto("probe", 5, out, sizeof out, true), 0);
    return out;
  }
};

TEST_F(KeyTextTest, OnlyTheFirstNineCharactersAndTheSuffixCount) {
  // Twelve characters whose last three are replaced by the suffix.
  EXPECT_EQ(Cipher("abcdefghijkl"), Cipher("abcdefghiMf8"));
  // Any last three characters are overwritten by the suffix "Mf8", so both texts become one key.
  EXPECT_EQ(Cipher("abcdefghijkl"), Cipher("abcdefghiXYZ"));
  // A change in the ninth character alters the decoded key bytes and so the ciphertext.
  EXPECT_NE(Cipher("abcdefghijkl"), Cipher("abcdefghXjkl"));
  // Longer texts are cut, shorter ones filled.
  EXPECT_EQ(Cipher("abcdefghijklmnop"), Cipher("abcdefghijkl"));
  EXPECT_EQ(Cipher("abc"), Cipher("abcqqqqqqMf8"));
  // An empty text takes nine filler characters before the suffix.
  EXPECT_EQ(Cipher(""), Cipher("qqqqqqqqqMf8"));
}

TEST_F(KeyTextTest, FillerAndSuffixAreSettings) {
  std::string standard = Cipher("abc");
  SetConfig(TBlowfish::kSuffixSetting, "AAA");
  EXPECT_NE(Cipher("abc"), standard);
  // The suffix setting now replaces "Mf8", so "abc" becomes "abcqqqqqqAAA".
  EXPECT_EQ(Cipher("abc"), Cipher("abcqqqqqqAAA"));
  SetConfig(TBlowfish::kFillerSetting, "BBBBBBBBBBBB");
  // A twelve-character filler is accepted, so the fill comes from it as well.
  EXPECT_EQ(Cipher("abc"), Cipher("abcBBBBBBAAA"));
}

TEST(Base64Test, EncodesAndDecodesThePublishedVectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    int n = static_cast<int>(strlen(c.plain));
    // The output starts as '?' characters, so any position the encoder leaves unwritten would show
    // in the comparison.
    std::string out(static_cast<size_t>(Base64EncodedLength(n)), '?');
    EXPECT_EQ(Base64Encode(out.data(), reinterpret_cast<const uint8_t*>(c.plain), n),
              static_cast<int>(out.size()));
    EXPECT_EQ(out, c.encoded);
    int m = static_cast<int>(strlen(c.encoded));
    // One byte beyond the decoded length is reserved, as DecryptInto does.
    std::vector<uint8_t> back(static_cast<size_t>(Base64DecodedLength(m)) + 1);
    int decoded = Base64Decode(back.data(), c.encoded, m);
    EXPECT_EQ(std::string(back.begin(), back.begin() + decoded), c.plain);
  }
}

TEST(Base64Test, ShortInputCountsAsPadded) {
  uint8_t out[3] = {};
  EXPECT_EQ(Base64DecodedLength(2), 3);
  // Two characters count as "Zg==", so one byte results.
  EXPECT_EQ(Base64Decode(out, "Zg", 2), 1);
  EXPECT_EQ(out[0], 'f');
  EXPECT_EQ(Base64Decode(out, "Zm8", 3), 2);
  EXPECT_EQ(std::string(out, out + 2), "fo");
  // Bytes outside the alphabet stay inside the table.
  uint8_t junk[6];
  // Seven characters make two groups, the second padded with one '=': six bytes are written and
  // five counted.
  EXPECT_EQ(Base64Decode(junk, "\xff\x80~\x01\xfe\xc3\xa9", 7), 5);
}

}  // namespace
