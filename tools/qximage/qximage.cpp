// qximage: decodes a picture with the engine's decoders, chosen and merged
// with a mask as the texture loader does, and writes what the engine reads as
// an 8-bit RGBA PNG, so content makers can see it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/graphics/decoders/imageload.h"
#include "engine/graphics/pngencoder.h"
#include "engine/graphics/texturedataflags.h"
#include "engine/platform/settings.h"
#include "engine/platform/str.h"
#include "tools/common/toolcli.h"

namespace {

const tools::ToolSpec kSpec{
    "qximage",
    {"[--mask MASK] [--automerge] IN OUT.png"},
    "Reads IN as the engine's texture loader does and writes the picture as an 8-bit RGBA PNG.",
    {{"--mask", "MASK", "an alpha mask picture (PNG or JPEG): its red channel becomes the alpha"},
     {"--automerge", nullptr, "as with the setting automergemask: a JPEG's NAME.mask.png beside it is its mask"}},
    {"IN is PNG, JPEG or JPEG-2000; a missing extension is searched for, and option words after",
     "a '?' count, such as ?slow for pictures over 1024 pixels."}};

// Disk paths reach the engine's file layer as plain paths.
TStr PlainPath(const std::string& path) { return TStr(("::" + path).c_str()); }

// The image area, straight from the decoded rows.
bool WritePng(const TDecodedImage& image, const char* path, TStr* reason) {
  std::string bytes;
  if (!EncodePng(image.Pixels(), image.Width(), image.Height(), image.RowBytes(), &bytes, reason)) return false;
  FILE* file = std::fopen(path, "wb");
  bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) *reason = tools::ErrnoReason(errno).c_str();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  tools::ToolArgs args;
  int status = 0;
  if (!tools::ParseCommandLine(kSpec, argc, argv, &args, &status)) return status;
  const std::vector<std::string>& files = args.Positionals();
  if (files.size() != 2) return tools::UsageError(kSpec, "give the picture to read and the PNG file to write");
  if (files[0].empty() || files[1].empty()) return tools::UsageError(kSpec, "an empty file name");
  SetConfig("automergemask", args.Has("--automerge") ? "1" : "0");
  uint8_t flags = kTextureAlphaFollowsImage;
  TImageLoadResult result;
  TDecodeError error;
  TStr mask = args.Has("--mask") ? PlainPath(args.Value("--mask")) : TStr();
  if (!LoadTextureImage(PlainPath(files[0]).CStr(), mask.CStr(), &flags, &result, &error)) {
    // The loader's reasons start with the file that failed (the picture as
    // completed, or the mask); the plain-path prefix is ours, not the user's.
    TStr reason = error.reason;
    reason.Replace("::", "", TStr::kReplaceAll);
    return tools::Fail(kSpec, "%s", reason.CStr());
  }
  TStr reason;
  if (!WritePng(result.image, files[1].c_str(), &reason))
    return tools::Fail(kSpec, "%s: %s", files[1].c_str(), reason.CStr());
  return tools::kExitOk;
}
