// Base64 in the standard alphabet (RFC 4648) with '=' padding.
#pragma once

#include <cstdint>

// ceil(n / 3) * 4.
int Base64EncodedLength(int n);
// Writes the characters (no NUL) and returns their count.
int Base64Encode(char* out, const uint8_t* in, int n);
// ceil(n / 4) * 3: room enough for Base64Decode.
int Base64DecodedLength(int n);
// Input not a multiple of 4 long counts as padded with '='. Every group
// writes 3 bytes; the result drops one byte per '=' in a group's last two
// places. Characters outside the alphabet decode as 0.
int Base64Decode(uint8_t* out, const char* in, int n);
