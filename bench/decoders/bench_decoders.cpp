// Loading a 1024x1024 PNG and a 1024x1024 JPEG through the engine's decoders
// (engine file handles, header checks, the padded buffer), and on into a
// texture on a headless display (the surface made and the pixels uploaded),
// beside the bare library decode of the same bytes from memory into a plain
// buffer. Prints the times and the engine / library ratios of each format.
//
// Each format is one row of kFormats; a further way of loading (into a
// texture, say) is one more row of kStages, timed and compared with the bare
// library the same way.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/decoders/texturestage.h"
#include "bench/ratioreporter.h"
#include "engine/graphics/decoders/imagefixtures_testutil.h"
#include "engine/graphics/decoders/jpegdecoder.h"
#include "engine/graphics/decoders/pngdecoder.h"

namespace {

using imagefixtures::Bytes;

constexpr unsigned kSide = 1024;

// A picture with smooth areas and edges, so both encoders have real work.
Bytes PictureBytes(int channels) {
  Bytes bytes(static_cast<size_t>(kSide) * kSide * channels);
  for (unsigned y = 0; y < kSide; ++y)
    for (unsigned x = 0; x < kSide; ++x)
      for (int c = 0; c < channels; ++c) {
        unsigned v = (x * (c + 1) + y * (3 - c)) / 4 + ((x / 32 + y / 32) % 3) * 40 + ((x * 7 + y * 13) % 11);
        bytes[(static_cast<size_t>(y) * kSide + x) * channels + c] = static_cast<uint8_t>(v);
      }
  return bytes;
}

Bytes PngFile() {
  imagefixtures::PngSpec spec;
  spec.width = spec.height = kSide;
  spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  Bytes bytes = PictureBytes(4);
  spec.samples.assign(bytes.begin(), bytes.end());
  return imagefixtures::EncodePng(spec);
}

Bytes JpegFile() {
  imagefixtures::JpegSpec spec;
  spec.width = spec.height = kSide;
  spec.samples = PictureBytes(3);
  return imagefixtures::EncodeJpeg(spec);
}

// The bare libraries: the same output (8-bit blue, green, red, alpha rows)
// from the bytes in memory.
struct MemoryReader {
  const Bytes* bytes;
  size_t position;
};

void ReadMemory(png_structp png, png_bytep data, size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->position + length > reader->bytes->size()) png_error(png, "Read Error");
  std::copy_n(reader->bytes->data() + reader->position, length, data);
  reader->position += length;
}

bool LibraryPng(const Bytes& file, std::vector<uint8_t>* pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(kSide);
  MemoryReader reader{&file, 0};
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadMemory);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_read_update_info(png, info);
  pixels->resize(static_cast<size_t>(kSide) * kSide * 4);
  for (unsigned y = 0; y < kSide; ++y) rows[y] = pixels->data() + static_cast<size_t>(y) * kSide * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool LibraryJpeg(const Bytes& file, std::vector<uint8_t>* pixels) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  pixels->resize(static_cast<size_t>(kSide) * kSide * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels->data() + static_cast<size_t>(cinfo.output_scanline) * kSide * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

using EngineDecoder = bool (*)(const char*, unsigned, TDecodedImage*, TDecodeError*);
using LibraryDecoder = bool (*)(const Bytes&, std::vector<uint8_t>*);

struct Format {
  const char* name;  // also the memory file's name
  Bytes (*make)();
  EngineDecoder engine;
  LibraryDecoder library;
};

const Format kFormats[] = {
    {"picture.png", PngFile, DecodePng, LibraryPng},
    {"picture.jpg", JpegFile, DecodeJpeg, LibraryJpeg},
};

void RunLibrary(benchmark::State& state, const Format* format, const Bytes* file) {
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    if (!format->library(*file, &pixels)) state.SkipWithError("the library cannot decode the file");
    benchmark::DoNotOptimize(pixels.data());
  }
}

void RunEngine(benchmark::State& state, const Format* format, const Bytes*) {
  for (auto _ : state) {
    TDecodedImage image;
    if (!format->engine(format->name, kSide, &image, nullptr)) state.SkipWithError("the engine cannot decode the file");
    benchmark::DoNotOptimize(image.Pixels());
  }
}

void RunTexture(benchmark::State& state, const Format* format, const Bytes*) {
  for (auto _ : state) {
    if (!LoadIntoTexture(format->name, static_cast<int>(kSide)))
      state.SkipWithError("the engine cannot load the file into a texture");
  }
}

// The ways of loading a file; the first is the reference of the ratios.
struct Stage {
  const char* name;
  void (*run)(benchmark::State&, const Format*, const Bytes*);
};

const Stage kStages[] = {
    {"library", RunLibrary},
    {"engine", RunEngine},
    {"texture", RunTexture},
};

}  // namespace

int main(int argc, char** argv) {
  TextureDisplay display;
  if (!display.IsUsable()) std::printf("bench_decoders: the headless display did not come up\n");
  imagefixtures::MemoryFiles files;
  std::vector<Bytes> bytes;
  for (const Format& f : kFormats) bytes.push_back(f.make());
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    files.Add(kFormats[i].name, bytes[i]);
    for (const Stage& stage : kStages)
      benchmark::RegisterBenchmark((std::string(stage.name) + "/" + kFormats[i].name).c_str(), stage.run,
                                   &kFormats[i], &bytes[i])
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-12s %9s", "1024x1024", "bytes");
  for (const Stage& stage : kStages) std::printf(" %10s ms", stage.name);
  for (size_t s = 1; s < std::size(kStages); ++s) std::printf(" %10s/%s", kStages[s].name, kStages[0].name);
  std::printf("\n");
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    std::printf("%-12s %9zu", kFormats[i].name, bytes[i].size());
    std::vector<double> times;
    for (const Stage& stage : kStages) {
      auto t = reporter.times.find(std::string(stage.name) + "/" + kFormats[i].name);
      times.push_back(t == reporter.times.end() ? 0 : t->second);
      std::printf(" %13.2f", times.back());
    }
    for (size_t s = 1; s < times.size(); ++s) {
      if (times[0] > 0 && times[s] > 0)
        std::printf(" %*.3f", static_cast<int>(std::strlen(kStages[s].name) + std::strlen(kStages[0].name) + 2),
                    times[s] / times[0]);
      else
        std::printf(" %*s", static_cast<int>(std::strlen(kStages[s].name) + std::strlen(kStages[0].name) + 2), "-");
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
