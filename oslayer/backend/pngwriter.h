// The one PNG writer of the tree: the backends save shown frames with it, and
// the engine's picture encoder is a set of options on it. Each caller keeps
// its own file layout through the options, so its files stay byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace backend {

struct PngOptions {
  // RGBA keeps each pixel's fourth byte as alpha; RGB leaves it out.
  bool alpha = false;
  // An sRGB chunk (perceptual intent), so viewers take the colours as drawn.
  bool srgb = false;
  // The row filters libpng may choose among (PNG_FILTER_* bits); 0 leaves
  // the choice to libpng.
  int filters = 0;
};

// Encodes a width x height picture of 32-bit pixels (bytes blue, green, red,
// alpha or unused; rows `rowBytes` apart) as an 8-bit PNG into *out. False,
// with the reason in *reason when given, when it cannot.
bool EncodePng(const uint8_t* pixels, unsigned width, unsigned height, size_t rowBytes, const PngOptions& options,
               std::string* out, std::string* reason = nullptr);

// Writes top-down 0x00RRGGBB pixels as an RGB PNG file; false when the file
// cannot be written.
bool WriteRgbPng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height);

}  // namespace backend
