/*
 * Runs qximage in-process, writing to the given output and error streams. RunQximage answers
 * --help first, then Parse splits the arguments, the automergemask setting is set from
 * --automerge, LoadTextureImage decodes the picture and any mask by plain path, and WritePng
 * encodes and writes the result. The result is 0 on success, 2 with the usage text on err for a
 * usage error, and 1 with one "qximage:" line for a load or write failure.
 */
#include "tools/qximage/qximagerun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/graphics/imageload.h"
#include "engine/graphics/pngencoder.h"
#include "engine/graphics/texturedataflags.h"
#include "engine/platform/settings.h"
#include "engine/platform/str.h"

namespace {

constexpr const char* kUsage =
    "usage: qximage [--mask MASK] [--automerge] IN OUT.png\n"
    "Reads IN as the engine's texture loader does (PNG, JPEG or JPEG-2000; a\n"
    "missing extension is searched for; option words after a '?', such as\n"
    "?slow for pictures over 1024 pixels, count), takes the alpha channel from\n"
    "the red channel of MASK, and writes the picture as an 8-bit RGBA PNG.\n"
    "  --mask MASK   an alpha mask picture (PNG or JPEG)\n"
    "  --automerge   as with the setting automergemask: a JPEG's NAME.mask.png\n"
    "                beside it becomes its mask\n"
    "  --help        this text\n";

struct Arguments {
  std::string in, out, mask;
  bool automerge = false;
};

// False on a usage error.
bool Parse(int argc, const char* const* argv, Arguments* args) {
  std::string positional[2];
  int count = 0;
  // argv holds only arguments: index 0 is parsed like any other, so callers pass no program name.
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    // A second --mask, or --mask as the last word, falls to the option branch below and is a usage
    // error.
    if (arg == "--mask" && i + 1 < argc && args->mask.empty()) {
      args->mask = argv[++i];
    } else if (arg == "--automerge") {
      args->automerge = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return false;
    } else if (count < 2) {
      positional[count++] = arg;
    } else {
      return false;
    }
  }
  // Exactly two non-empty names are needed; "qximage a" or an empty output name both fail.
  if (count != 2 || positional[0].empty() || positional[1].empty()) return false;
  args->in = positional[0];
  args->out = positional[1];
  return true;
}

// Disk paths reach the engine's file layer as plain paths.
TStr PlainPath(const std::string& path) { return TStr(("::" + path).c_str()); }

// The image area, straight from the decoded rows.
bool WritePng(const TDecodedImage& image, const char* path, TStr* reason) {
  std::string bytes;
  if (!EncodePng(image.Pixels(), image.Width(), image.Height(), image.RowBytes(), &bytes, reason)) return false;
  FILE* file = std::fopen(path, "wb");
  bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) *reason = std::strerror(errno);
  return ok;
}

}  // namespace

int RunQximage(int argc, const char* const* argv, FILE* out, FILE* err) {
  // --help anywhere wins, even among arguments that would otherwise be a usage error.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, out);
      return 0;
    }
  }
  Arguments args;
  if (!Parse(argc, argv, &args)) {
    std::fputs(kUsage, err);
    return 2;
  }
  // Set on every run, to 0 as well as 1, so a value left by an earlier call is replaced.
  SetConfig("automergemask", args.automerge ? "1" : "0");
  uint8_t flags = kTextureAlphaFollowsImage;
  TImageLoadResult result;
  TDecodeError error;
  TStr mask = args.mask.empty() ? TStr() : PlainPath(args.mask);
  if (!LoadTextureImage(PlainPath(args.in).CStr(), mask.CStr(), &flags, &result, &error)) {
    // The loader's reasons start with the file that failed (the picture as
    // completed, or the mask); the plain-path prefix is ours, not the user's.
    TStr reason = error.reason;
    // Strips the "::" that PlainPath added so the message names the file as the user typed it.
    reason.Replace("::", "", TStr::kReplaceAll);
    std::fprintf(err, "qximage: %s\n", reason.CStr());
    return 1;
  }
  TStr reason;
  if (!WritePng(result.image, args.out.c_str(), &reason)) {
    std::fprintf(err, "qximage: %s: %s\n", args.out.c_str(), reason.CStr());
    return 1;
  }
  return 0;
}
