/*
 * Tests the encoder by decoding its output with vorbisfile from memory. ReadMemory is the only
 * callback given, so the decoder sees a stream it cannot seek. One test checks three formats,
 * including one with no frames: encoding twice gives equal bytes, and decoding returns the same
 * channels, rate and frame count. The other test checks that bad formats and a null buffer are
 * refused and leave the output empty.
 */
#include "engine/sound/oggencoder.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A cursor over the encoded bytes; `at` never passes their size.
struct Memory {
  const std::string* bytes;
  size_t at = 0;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
  Memory* m = static_cast<Memory*>(source);
  // Copies at most what remains, so the last read is short and every read after the end gives 0,
  // which vorbisfile takes as end of file.
  const size_t n = std::min(size * count, m->bytes->size() - m->at);
  std::memcpy(out, m->bytes->data() + m->at, n);
  m->at += n;
  // Counts whole items, as fread does; an item size of zero gives 0 instead of a division by zero.
  return size ? n / size : 0;
}

TEST(OggEncoderTest, EncodesWhatVorbisfileDecodesAndRepeatsItsBytes) {
  const struct {
    int channels, rate;
    size_t frames;
  } cases[] = {{1, 22050, 22050}, {2, 44100, 11025}, {1, 8000, 0}};
  for (const auto& c : cases) {
    std::vector<int16_t> pcm(c.frames * static_cast<size_t>(c.channels));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05));
    std::string first, second;
    ASSERT_TRUE(EncodeOggVorbis(pcm.data(), c.frames, c.channels, c.rate, 0.3f, 77, &first));
    ASSERT_TRUE(EncodeOggVorbis(pcm.data(), c.frames, c.channels, c.rate, 0.3f, 77, &second));
    EXPECT_TRUE(first == second);
    Memory memory{&first};
    OggVorbis_File file;
    const ov_callbacks callbacks{ReadMemory, nullptr, nullptr, nullptr};
    ASSERT_EQ(ov_open_callbacks(&memory, &file, nullptr, 0, callbacks), 0);
    EXPECT_EQ(ov_info(&file, -1)->channels, c.channels);
    EXPECT_EQ(ov_info(&file, -1)->rate, c.rate);
    long frames = 0;
    char buffer[8192];
    int section = 0;
    // Bytes to frames, at 2 bytes per sample times the channels: 4096 bytes of stereo are 1024
    // frames.
    for (long got; (got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) frames += got / (2 * c.channels);
    EXPECT_EQ(static_cast<size_t>(frames), c.frames);
    ov_clear(&file);
  }
}

TEST(OggEncoderTest, RefusesFormatsItCannotWrite) {
  const int16_t pcm[4] = {};
  std::string out = "old";
  EXPECT_FALSE(EncodeOggVorbis(pcm, 2, 0, 22050, 0.3f, 1, &out));
  EXPECT_FALSE(EncodeOggVorbis(pcm, 2, 3, 22050, 0.3f, 1, &out));
  EXPECT_FALSE(EncodeOggVorbis(pcm, 2, 1, 0, 0.3f, 1, &out));
  EXPECT_FALSE(EncodeOggVorbis(nullptr, 2, 1, 22050, 0.3f, 1, &out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
