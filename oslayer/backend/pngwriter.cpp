#include "oslayer/backend/pngwriter.h"

#include <png.h>

#include <bit>
#include <climits>
#include <cstdio>

namespace backend {
namespace {

// out receives the encoded bytes as libpng produces them. message keeps the error libpng reported
// and stays empty when it reported none.
struct Sink {
  std::string* out;
  std::string message;
};

void WriteBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<Sink*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// png_longjmp returns into Write's setjmp, which then returns false. The stored text becomes
// EncodePng's reason.
void Fail(png_structp png, png_const_charp message) {
  static_cast<Sink*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void Warn(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back here; nothing set after setjmp is read.
bool Write(png_structp png, png_infop info, const uint8_t* pixels, unsigned width, unsigned height, size_t rowBytes,
           const PngOptions& options) {
  if (setjmp(png_jmpbuf(png))) return false;
  // The error pointer given at creation is the same Sink, so output and errors share one object.
  png_set_write_fn(png, png_get_error_ptr(png), WriteBytes, Flush);
  png_set_IHDR(png, info, width, height, 8, options.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (options.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (options.filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  png_write_info(png, info);
  png_set_bgr(png);
  // RGB: libpng drops each pixel's fourth byte on its way in.
  if (!options.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  // Rows are taken rowBytes apart, so any padding after the first width * 4 bytes of a row is
  // never read.
  for (unsigned y = 0; y < height; ++y) png_write_row(png, pixels + y * rowBytes);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool EncodePng(const uint8_t* pixels, unsigned width, unsigned height, size_t rowBytes, const PngOptions& options,
               std::string* out, std::string* reason) {
  out->clear();
  // The stride must fit an int and hold a whole row: for width 4, 15 is refused and 16 accepted.
  if (rowBytes > static_cast<size_t>(INT_MAX) || rowBytes < static_cast<size_t>(width) * 4) {
    if (reason != nullptr) *reason = "rows too long or too short";
    return false;
  }
  Sink sink{out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, Fail, Warn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool written = info && Write(png, info, pixels, width, height, rowBytes, options);
  // Each struct is passed only if it was made. Both are destroyed whether the write succeeded,
  // jumped out or never started.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (written) return true;
  // With no message, a struct could not be created, and that case is reported as out of memory.
  if (reason != nullptr) *reason = sink.message.empty() ? "out of memory" : sink.message;
  // Clearing out again drops any bytes written before the failure.
  out->clear();
  return false;
}

bool WriteRgbPng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
  // 0x00RRGGBB in memory is blue, green, red, unused: the writer's order.
  static_assert(std::endian::native == std::endian::little);
  // Empty sizes and too few pixels are refused before the file is opened, so no file is created
  // for them.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return false;
  }
  std::string bytes;
  if (!EncodePng(reinterpret_cast<const uint8_t*>(pixels.data()), static_cast<unsigned>(width),
                 static_cast<unsigned>(height), static_cast<size_t>(width) * 4, PngOptions(), &bytes)) {
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The result of fclose counts as well, since buffered bytes reach the file only when it is
  // closed.
  return std::fclose(file) == 0 && written;
}

}  // namespace backend
