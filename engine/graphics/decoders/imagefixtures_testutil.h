// Picture files made in memory with the libraries' own encoders (libpng,
// libjpeg, OpenJPEG), and a set of memory files that the engine's file layer
// opens by name. Shared by the decoder and loader tests, the image tool's
// tests and the decoder benchmark.
#pragma once

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "engine/platform/files/filemap.h"

namespace imagefixtures {

using Bytes = std::vector<uint8_t>;

inline int PngChannels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

struct PngSpec {
  unsigned width = 1;
  unsigned height = 1;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;  // a transparency chunk for a palette
  int transparentGrey = -1;            // a transparency chunk for grey
  double gamma = 0;                    // a gamma chunk when above 0
  std::vector<uint16_t> samples;       // width x height x channels, row by row
};

// Source samples of every colour type: a pattern that reaches each channel's
// full range and differs between neighbours.
inline std::vector<uint16_t> PatternSamples(unsigned width, unsigned height, int channels, int bitDepth) {
  std::vector<uint16_t> samples(static_cast<size_t>(width) * height * channels);
  const uint32_t top = (1u << bitDepth) - 1;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        uint32_t v = (x * 37u + y * 101u + static_cast<uint32_t>(c) * 53u + x * y * 7u) * 2654435761u;
        samples[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint16_t>((v >> 8) % (top + 1));
      }
  return samples;
}

namespace detail {

inline void AppendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void NoFlush(png_structp) {}

// Packs one row of samples at the bit depth, most significant bits first.
inline Bytes PackRow(const PngSpec& spec, unsigned y) {
  const int channels = PngChannels(spec.colorType);
  const size_t count = static_cast<size_t>(spec.width) * channels;
  const uint16_t* samples = spec.samples.data() + y * count;
  Bytes row((count * spec.bitDepth + 7) / 8);
  for (size_t i = 0; i < count; ++i) {
    if (spec.bitDepth == 16) {
      row[i * 2] = static_cast<uint8_t>(samples[i] >> 8);
      row[i * 2 + 1] = static_cast<uint8_t>(samples[i]);
    } else if (spec.bitDepth == 8) {
      row[i] = static_cast<uint8_t>(samples[i]);
    } else {
      size_t bit = i * spec.bitDepth;
      row[bit / 8] |= static_cast<uint8_t>(samples[i] << (8 - spec.bitDepth - bit % 8));
    }
  }
  return row;
}

}  // namespace detail

// The PNG file for the spec; empty when libpng refuses it.
inline Bytes EncodePng(const PngSpec& spec) {
  std::vector<Bytes> rows;
  for (unsigned y = 0; y < spec.height; ++y) rows.push_back(detail::PackRow(spec, y));
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return Bytes();
  }
  png_set_write_fn(png, &out, detail::AppendBytes, detail::NoFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.paletteAlpha.empty())
    png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
  if (spec.transparentGrey >= 0) {
    png_color_16 grey{};
    grey.gray = static_cast<png_uint_16>(spec.transparentGrey);
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  if (spec.gamma > 0) png_set_gAMA(png, info, spec.gamma);
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The file with its header's width and height replaced (the header checksum
// made to match), so that it claims a size its data does not have.
inline Bytes WithPngSize(Bytes file, uint32_t width, uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    file[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    file[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + 12, 17));
  for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return file;
}

struct JpegSpec {
  unsigned width = 1;
  unsigned height = 1;
  int components = 3;  // 1 grey, 3 colour, 4 CMYK
  bool progressive = false;
  bool fullChroma = false;  // no chroma subsampling
  int quality = 90;
  Bytes samples;  // width x height x components
};

inline Bytes PatternBytes(unsigned width, unsigned height, int channels) {
  Bytes bytes(static_cast<size_t>(width) * height * channels);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        bytes[(static_cast<size_t>(y) * width + x) * channels + c] =
            static_cast<uint8_t>((x * (3 + c) + y * (5 - c) + ((x / 8 + y / 8) & 1) * 64) & 0xFF);
  return bytes;
}

// The JPEG file for the spec (libjpeg's memory destination).
inline Bytes EncodeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = spec.width;
  cinfo.image_height = spec.height;
  cinfo.input_components = spec.components;
  cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  if (spec.fullChroma)
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(spec.samples.data() +
                                        static_cast<size_t>(cinfo.next_scanline) * spec.width * spec.components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

// The file with its frame header's size replaced.
inline Bytes WithJpegSize(Bytes file, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < file.size(); ++i) {
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
      file[i + 5] = static_cast<uint8_t>(height >> 8);
      file[i + 6] = static_cast<uint8_t>(height);
      file[i + 7] = static_cast<uint8_t>(width >> 8);
      file[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return file;
}

struct J2kComponent {
  int precision = 8;
  bool isSigned = false;
  unsigned dx = 1;
  unsigned dy = 1;
  bool alpha = false;
  std::vector<int32_t> samples;  // its own width x height
};

struct J2kSpec {
  unsigned width = 1;
  unsigned height = 1;
  bool codestream = false;  // a bare codestream rather than a JP2 file
  OPJ_COLOR_SPACE colorSpace = OPJ_CLRSPC_SRGB;
  std::vector<J2kComponent> components;
};

// Samples covering a component's range (signed ones both sides of 0).
inline std::vector<int32_t> PatternJ2kSamples(unsigned width, unsigned height, int precision, bool isSigned,
                                              int seed) {
  std::vector<int32_t> samples(static_cast<size_t>(width) * height);
  const int64_t span = int64_t{1} << precision;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      int64_t v = (static_cast<int64_t>(x) * 977 + y * 331 + seed * 613 + x * y * 13) % span;
      samples[static_cast<size_t>(y) * width + x] = static_cast<int32_t>(isSigned ? v - span / 2 : v);
    }
  return samples;
}

namespace detail {

struct MemoryStream {
  Bytes bytes;
  size_t position = 0;
};

inline OPJ_SIZE_T StreamWrite(void* data, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (s->position + count > s->bytes.size()) s->bytes.resize(s->position + count);
  std::memcpy(s->bytes.data() + s->position, data, count);
  s->position += count;
  return count;
}
inline OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  s->position += static_cast<size_t>(count);
  if (s->position > s->bytes.size()) s->bytes.resize(s->position);
  return count;
}
inline OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  s->position = static_cast<size_t>(position);
  if (s->position > s->bytes.size()) s->bytes.resize(s->position);
  return OPJ_TRUE;
}

}  // namespace detail

// The lossless JPEG-2000 file (or codestream) for the spec; empty when
// OpenJPEG refuses it.
inline Bytes EncodeJ2k(const J2kSpec& spec) {
  std::vector<opj_image_cmptparm_t> parameters(spec.components.size());
  unsigned smallest = std::min(spec.width, spec.height);
  for (size_t i = 0; i < spec.components.size(); ++i) {
    const J2kComponent& c = spec.components[i];
    opj_image_cmptparm_t& p = parameters[i];
    std::memset(&p, 0, sizeof(p));
    p.dx = c.dx;
    p.dy = c.dy;
    p.w = (spec.width + c.dx - 1) / c.dx;
    p.h = (spec.height + c.dy - 1) / c.dy;
    p.prec = static_cast<OPJ_UINT32>(c.precision);
    p.sgnd = c.isSigned ? 1 : 0;
    smallest = std::min({smallest, p.w, p.h});
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(parameters.size()), parameters.data(), spec.colorSpace);
  if (image == nullptr) return Bytes();
  image->x0 = 0;
  image->y0 = 0;
  image->x1 = spec.width;
  image->y1 = spec.height;
  for (size_t i = 0; i < spec.components.size(); ++i) {
    image->comps[i].alpha = spec.components[i].alpha ? 1 : 0;
    const std::vector<int32_t>& s = spec.components[i].samples;
    std::copy(s.begin(), s.begin() + std::min<size_t>(s.size(), size_t{parameters[i].w} * parameters[i].h),
              image->comps[i].data);
  }
  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  settings.tcp_numlayers = 1;
  settings.tcp_rates[0] = 0;
  settings.cp_disto_alloc = 1;
  int levels = 1;
  while (levels < 6 && (smallest >> levels) >= 4) ++levels;
  settings.numresolution = levels;
  opj_codec_t* codec = opj_create_compress(spec.codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  detail::MemoryStream memory;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_user_data(stream, &memory, nullptr);
  opj_stream_set_write_function(stream, detail::StreamWrite);
  opj_stream_set_skip_function(stream, detail::StreamSkip);
  opj_stream_set_seek_function(stream, detail::StreamSeek);
  bool ok = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream) &&
            opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok ? memory.bytes : Bytes();
}

// The codestream's size marker with the picture (and its one tile) claiming
// width x height; a JP2 file's image header box says the same.
inline Bytes WithJ2kSize(Bytes file, uint32_t width, uint32_t height) {
  auto put = [&](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) file[at + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
  };
  for (size_t i = 0; i + 12 < file.size(); ++i) {
    if (std::memcmp(file.data() + i, "ihdr", 4) == 0) {
      put(i + 4, height);
      put(i + 8, width);
      break;
    }
  }
  for (size_t i = 0; i + 40 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0x51) {
      put(i + 6, width);    // Xsiz
      put(i + 10, height);  // Ysiz
      put(i + 22, width);   // XTsiz
      put(i + 26, height);  // YTsiz
      break;
    }
  }
  return file;
}

// The codestream's tiles (in a JP2 file too) set to `width` x `height`.
inline Bytes WithJ2kTiles(Bytes file, uint32_t width, uint32_t height) {
  for (size_t i = 0; i + 40 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0x51) {
      for (int b = 0; b < 4; ++b) {
        file[i + 22 + b] = static_cast<uint8_t>(width >> (24 - 8 * b));   // XTsiz
        file[i + 26 + b] = static_cast<uint8_t>(height >> (24 - 8 * b));  // YTsiz
      }
      break;
    }
  }
  return file;
}

// Memory files under virtual names, for as long as the set lives; the file
// map is emptied when it goes.
class MemoryFiles {
 public:
  MemoryFiles() = default;
  ~MemoryFiles() { ClearFileMap(); }
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  void Add(const std::string& name, const Bytes& bytes) {
    mFiles.emplace_back(bytes.begin(), bytes.end());
    RegisterMemoryFile(name.c_str(), mFiles.back().data(), static_cast<unsigned>(mFiles.back().size()));
  }

 private:
  std::list<std::string> mFiles;
};

}  // namespace imagefixtures
