#include "engine/graphics/pngencoder.h"

#include <png.h>

#include "oslayer/backend/pngwriter.h"

bool EncodePng(const uint8_t* pixels, unsigned width, unsigned height, size_t rowBytes, std::string* out,
               TStr* reason) {
  backend::PngOptions options;
  options.alpha = true;
  options.srgb = true;
  // The row filters that decode fastest: the costlier ones save the
  // pictures the game makes little space, but cost every load time.
  options.filters = PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP;
  std::string why;
  if (backend::EncodePng(pixels, width, height, rowBytes, options, out, &why)) return true;
  if (reason != nullptr) *reason = why.c_str();
  return false;
}
