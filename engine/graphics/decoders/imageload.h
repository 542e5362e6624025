// The picture half of loading a texture: resolves the name (option words,
// missing extensions, a missing mask extension), picks the decoder by the
// name, merges an alpha mask (also the automatic "<stem>.mask.png" of a JPEG
// when "automergemask" is on) and hands back one buffer ready for upload.
// Nothing here touches a surface; the texture data makes the surface from
// the result.
#pragma once

#include <cstdint>

#include "engine/graphics/decoders/decodedimage.h"
#include "engine/platform/str.h"

struct TImageLoadResult {
  // The picture, its alpha bytes already taken from the mask when one was
  // merged. Its side is the surface width; Width() and Height() the image size.
  TDecodedImage image;
  // The name that loaded, as given at that try (with its option words), and
  // the mask it used (possibly the automatic one); the texture data keeps
  // both so that a restore loads the same way.
  TStr fileName;
  TStr maskName;
};

// Loads `name` with the optional `mask` (null or empty: none). `flags` holds
// the texture data's flag bits (texturedataflags.h) and is updated in place
// whatever the outcome: option words add their bits, and the decoder's alpha
// result sets kTextureAlpha when kTextureAlphaFollowsImage is set. A picture
// larger than the flags allow (MaxTextureSideFor) fails before it is decoded.
// On failure `out` is left empty and `error`, when given, says why. With a
// `lender` the picture is decoded into the memory it lends (its flags final
// by then); `out` then points there.
bool LoadTextureImage(const char* name, const char* mask, uint8_t* flags, TImageLoadResult* out,
                      TDecodeError* error = nullptr, TPixelLender* lender = nullptr);
