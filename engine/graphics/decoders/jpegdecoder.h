// JPEG pictures through libjpeg(-turbo), read with the engine's file handles.
#pragma once

#include "engine/graphics/decoders/decodedimage.h"

// The library's working memory limit for one decode.
inline constexpr long kJpegMemoryLimit = 16L * 1024 * 1024;

// Decodes the named file (a virtual name) into `image` as opaque pixels; the
// buffer outside the picture is 0 and the alpha result false. A picture whose
// buffer side would pass `maxSide` is refused after the header, before the
// buffer is allocated. Every library error (a damaged file, a colour space
// with no conversion such as CMYK, the working limit) fails the decode; a
// file that ends inside the picture data is finished with the library's
// premature-end warning, as its own file reader does.
bool DecodeJpeg(const char* fileName, unsigned maxSide, TDecodedImage* image, TDecodeError* error = nullptr);
