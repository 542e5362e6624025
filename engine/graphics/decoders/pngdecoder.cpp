#include "engine/graphics/decoders/pngdecoder.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/platform/files/file.h"

namespace {

constexpr double kScreenGamma = 2.2;

// Everything a decode owns that must survive libpng's longjmp back to the
// recovery point: plain data only, released by the destructor in the caller.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
  TFile* file = nullptr;
  char message[200] = {};

  ~PngRead() {
    std::free(rows);
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

// libpng's error function: keep the message and unwind to this decode's own
// recovery point (each read structure has its own, so decodes nest).
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
  std::snprintf(read->message, sizeof(read->message), "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

// Decoders fail quietly: warnings are dropped.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadThroughFile(png_structp png, png_bytep data, size_t length) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (length > static_cast<size_t>(INT_MAX) ||
      FileRead(read->file, data, static_cast<int>(length)) != static_cast<int>(length))
    png_error(png, "Read Error");
}

// The transformations, in this order, then the updated header. True when the
// picture brings its own alpha.
bool SetUpTransforms(png_structp png, png_infop info) {
  const int colorType = png_get_color_type(png, info);
  png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, kScreenGamma, fileGamma);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) return (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
  return (colorType & PNG_COLOR_MASK_ALPHA) != 0;
}

// The decode proper, between the recovery point and the end of the image.
// No object with a destructor lives in this frame: libpng may longjmp out.
bool ReadPng(PngRead* read, unsigned maxSide, TDecodedImage* image, TDecodeError* error) {
  if (setjmp(png_jmpbuf(read->png)) != 0) {
    image->Release();
    return Fail(error, TDecodeStatus::kFailed, read->message);
  }
  png_set_read_fn(read->png, read, ReadThroughFile);
  png_set_sig_bytes(read->png, 8);
  png_read_info(read->png, read->info);
  const png_uint_32 width = png_get_image_width(read->png, read->info);
  const png_uint_32 height = png_get_image_height(read->png, read->info);
  if (ImageSideFor(width, height) > maxSide)
    return Fail(error, TDecodeStatus::kTooLarge, TStr::Format("%ux%u is larger than %u pixels", width, height, maxSide));
  const bool alpha = SetUpTransforms(read->png, read->info);
  if (!image->Allocate(width, height, alpha)) png_error(read->png, "Visual PNG: out of memory");
  read->rows = static_cast<png_bytep*>(std::calloc(height, sizeof(png_bytep)));
  if (read->rows == nullptr) png_error(read->png, "Visual PNG: out of memory");
  for (png_uint_32 y = 0; y < height; ++y) read->rows[y] = image->Row(y);
  png_read_image(read->png, read->rows);
  png_read_end(read->png, nullptr);
  return true;
}

}  // namespace

bool DecodePng(const char* fileName, unsigned maxSide, TDecodedImage* image, TDecodeError* error) {
  image->Release();
  std::unique_ptr<TFile, void (*)(TFile*)> file(FileOpen(fileName, kFileReadBinary), FileClose);
  if (file == nullptr) return Fail(error, TDecodeStatus::kCannotOpen, "cannot open the file");
  png_byte signature[8];
  if (FileRead(file.get(), signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    return Fail(error, TDecodeStatus::kNotRecognized, "not a PNG file");
  PngRead read;
  read.file = file.get();
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, OnPngError, OnPngWarning);
  if (read.png != nullptr) read.info = png_create_info_struct(read.png);
  if (read.info == nullptr) return Fail(error, TDecodeStatus::kFailed, "out of memory");
  return ReadPng(&read, maxSide, image, error);
}
