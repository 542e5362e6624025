// TBlowfish: the Blowfish block cipher (16 rounds, 64-bit blocks, big-endian
// halves) in ECB mode with byte padding, keyed from a key text, with an
// optional Base64 form of the ciphertext. Used by the preferences store and
// by cheat-mode checks.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/platform/str.h"

class TBlowfish {
 public:
  // Settings holding the key filler (twelve identical Base64 characters)
  // and key suffix (three Base64 characters); the defaults are the values
  // every game's preferences files are written with.
  static constexpr const char* kFillerSetting = "encryptionkeyfiller";
  static constexpr const char* kSuffixSetting = "encryptionkeysuffix";
  static constexpr const char* kDefaultFiller = "qqqqqqqqqqqq";
  static constexpr const char* kDefaultSuffix = "Mf8";

  explicit TBlowfish(TStr keyText);
  ~TBlowfish();
  TBlowfish(const TBlowfish&) = delete;
  TBlowfish& operator=(const TBlowfish&) = delete;

  void EncryptBlock(uint32_t& left, uint32_t& right) const;
  void DecryptBlock(uint32_t& left, uint32_t& right) const;
  // The published key schedule (the start values are restored first).
  void SetKey(const uint8_t* key, int length);

  // Pads with 1 to 8 bytes of the pad count and enciphers: length rounded
  // up to the next multiple of 8 (always growing).
  std::unique_ptr<uint8_t[]> Encrypt(const void* in, int length, int* outLength) const;
  // Deciphers (a ragged tail counts as zero-filled) and drops the pad; an
  // out-of-range pad gives an empty result.
  std::unique_ptr<uint8_t[]> Decrypt(const void* in, int length, int* outLength) const;

  // 0 when the result was delivered into `out` (its length in
  // GetOutputLength); otherwise the capacity needed, nothing written.
  // The Base64 form counts and writes a terminating NUL.
  int EncryptInto(const void* in, int length, void* out, int capacity, bool base64);
  int DecryptInto(const void* in, int length, void* out, int capacity, bool base64);
  int GetOutputLength() const;

  // Base64 ciphertext to text (up to the first NUL); empty on failure.
  TStr DecryptToString(TStr base64Text);

 private:
  struct State;
  std::unique_ptr<State> mState;
};
