// Writing sounds as Ogg Vorbis (libvorbisenc): the tools and the tests make
// the files that the sound data sources read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Encodes `frames` frames of interleaved 16-bit samples (`channels` per
// frame, `rate` per second) at the variable-bit-rate `quality` (-0.1 to 1)
// into `out`, in one logical stream numbered `serial`. The same input gives
// the same bytes. False when the encoder refuses the format.
bool EncodeOggVorbis(const int16_t* pcm, size_t frames, int channels, int rate, float quality, uint32_t serial,
                     std::string* out);
