#include "engine/graphics/pngencoder.h"

#include <png.h>

#include <climits>

bool EncodePng(const uint8_t* pixels, unsigned width, unsigned height, size_t rowBytes, std::string* out,
               TStr* reason) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_BGRA;
  // The row step counts components, one byte each here.
  if (rowBytes > static_cast<size_t>(INT_MAX)) {
    if (reason != nullptr) *reason = "rows too long";
    return false;
  }
  const auto stride = static_cast<png_int_32>(rowBytes);
  png_alloc_size_t size = 0;
  if (png_image_write_get_memory_size(image, size, 0, pixels, stride, nullptr)) {
    out->resize(size);
    if (png_image_write_to_memory(&image, out->data(), &size, 0, pixels, stride, nullptr)) {
      out->resize(size);
      return true;
    }
  }
  if (reason != nullptr) *reason = image.message;
  out->clear();
  png_image_free(&image);
  return false;
}
