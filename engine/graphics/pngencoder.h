// Writing pictures as PNG files (the engine draws some of its own images,
// the tools write what the decoders read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/platform/str.h"

// Encodes a width x height picture of 32-bit pixels (bytes blue, green, red,
// alpha; rows `rowBytes` apart) as an 8-bit RGBA PNG into `out`. False, with
// the library's reason when `reason` is given, when it cannot.
bool EncodePng(const uint8_t* pixels, unsigned width, unsigned height, size_t rowBytes, std::string* out,
               TStr* reason = nullptr);
