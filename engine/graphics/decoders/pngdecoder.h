// PNG pictures through libpng, read with the engine's file handles.
#pragma once

#include "engine/graphics/decoders/decodedimage.h"

// Decodes the named file (a virtual name) into `image`: 8-bit samples,
// palettes and grey expanded to colour, transparency chunks to alpha, a
// filler alpha of 255 where the picture has none, gamma-corrected for a
// screen of 2.2 when the file carries a gamma chunk. The buffer outside the
// picture is 0. The alpha result is the file's own alpha channel (for
// palettes: a transparency chunk). A picture whose buffer side would pass
// `maxSide` is refused after the header, before anything is allocated.
bool DecodePng(const char* fileName, unsigned maxSide, TDecodedImage* image, TDecodeError* error = nullptr);
