// Packed XML blocks: "ZXML", packed size, plain size (both unsigned 32-bit
// little-endian), then one zlib stream of the text.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t kZxmlHeaderSize = 12;
// The largest plain text a block may claim; anything above is damage.
inline constexpr size_t kZxmlMaxPlainSize = 64u * 1024u * 1024u;

// Whether the bytes begin with the "ZXML" magic.
bool IsZxml(const void* bytes, size_t length);

// Inflates a block of `length` bytes into `out`. Fails (with a log line) when
// the header does not fit, the packed size runs past the block, the plain size
// is absurd for the packed size, or inflation does not give exactly the plain
// size.
bool UnpackZxml(const void* block, size_t length, std::string* out);

// Packs a text into a block (the writer of content tools and tests).
bool PackZxml(const void* text, size_t length, std::string* out);
