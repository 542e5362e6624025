#include "engine/graphics/pngencoder.h"

#include <png.h>

#include <climits>

namespace {

struct Writer {
  std::string* out;
  std::string message;
};

void WriteBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<Writer*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

void Fail(png_structp png, png_const_charp message) {
  static_cast<Writer*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void Warn(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back here; nothing set after setjmp is read.
bool Write(png_structp png, png_infop info, const uint8_t* pixels, unsigned width, unsigned height,
           size_t rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, png_get_error_ptr(png), WriteBytes, Flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // The row filters that decode fastest: the costlier ones save the
  // pictures the game makes little space, but cost every load time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
  png_write_info(png, info);
  png_set_bgr(png);
  for (unsigned y = 0; y < height; ++y) png_write_row(png, pixels + y * rowBytes);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool EncodePng(const uint8_t* pixels, unsigned width, unsigned height, size_t rowBytes, std::string* out,
               TStr* reason) {
  out->clear();
  if (rowBytes > static_cast<size_t>(INT_MAX) || rowBytes < static_cast<size_t>(width) * 4) {
    if (reason != nullptr) *reason = "rows too long or too short";
    return false;
  }
  Writer writer{out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, Fail, Warn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool written = info && Write(png, info, pixels, width, height, rowBytes);
  png_destroy_write_struct(&png, &info);
  if (written) return true;
  if (reason != nullptr) *reason = writer.message.empty() ? "out of memory" : writer.message.c_str();
  out->clear();
  return false;
}
