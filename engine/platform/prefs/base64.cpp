/*
 * Encodes bytes to Base64 text and back. The encoder turns each 3-byte group into four alphabet
 * characters and pads a short last group with '='. The decoder looks each character up in a table
 * built once from the same alphabet and treats a missing tail as '=' padding.
 */
#include "engine/platform/prefs/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
  uint8_t value[256] = {};
  DecodeTable() {
    // Characters not in the alphabet, '=' among them, keep their starting zero, so they decode
    // like 'A'.
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};

uint32_t DecodeChar(char c) {
  static const DecodeTable table;
  return table.value[static_cast<uint8_t>(c)];
}

}  // namespace

int Base64EncodedLength(int n) { return n <= 0 ? 0 : (n + 2) / 3 * 4; }

int Base64Encode(char* out, const uint8_t* in, int n) {
  int written = 0;
  for (int i = 0; i < n; i += 3) {
    int left = n - i;
    uint32_t group = static_cast<uint32_t>(in[i]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(in[i + 1]) << 8;
    if (left > 2) group |= in[i + 2];
    out[written++] = kAlphabet[(group >> 18) & 63];
    out[written++] = kAlphabet[(group >> 12) & 63];
    out[written++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out[written++] = left > 2 ? kAlphabet[group & 63] : '=';
  }
  return written;
}

int Base64DecodedLength(int n) { return n <= 0 ? 0 : (n + 3) / 4 * 3; }

int Base64Decode(uint8_t* out, const char* in, int n) {
  int result = 0;
  for (int i = 0; i < n; i += 4) {
    char group[4];
    for (int k = 0; k < 4; ++k) group[k] = i + k < n ? in[i + k] : '=';
    uint32_t bits = (DecodeChar(group[0]) << 18) | (DecodeChar(group[1]) << 12) |
                    (DecodeChar(group[2]) << 6) | DecodeChar(group[3]);
    // Each group of four characters fills exactly three output bytes, so the caller needs
    // Base64DecodedLength room even when padding shortens the counted result.
    uint8_t* o = out + i / 4 * 3;
    o[0] = static_cast<uint8_t>(bits >> 16);
    o[1] = static_cast<uint8_t>(bits >> 8);
    o[2] = static_cast<uint8_t>(bits);
    result += 3;
    if (group[3] == '=') {
      --result;
      if (group[2] == '=') --result;
    }
  }
  return result;
}
