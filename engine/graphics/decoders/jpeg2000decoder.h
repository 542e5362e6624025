// JPEG-2000 pictures through OpenJPEG, read with the engine's file handles:
// JP2 files and bare codestreams, told apart by their first bytes.
#pragma once

#include "engine/graphics/decoders/decodedimage.h"

// Decodes the named file (a virtual name) into `image`. Components take the
// roles red, green, blue and alpha (grey pictures: grey and alpha) from the
// file's channel definitions, or by their position when it has none. Samples
// above 8 bits are shifted down, below 8 bits shifted up, signed samples
// offset to unsigned. A missing colour component leaves its byte 0, a missing
// alpha leaves 255 (alpha result false). The buffer outside the picture
// repeats the last column and the last row. Refused before decoding: a side
// past `maxSide`, more than four components, subsampled components.
bool DecodeJpeg2000(const char* fileName, unsigned maxSide, TDecodedImage* image, TDecodeError* error = nullptr);
