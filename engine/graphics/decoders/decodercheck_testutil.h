// Checks the three decoders' tests share: every pixel of a decoded buffer,
// the size limit, and damaged files that must fail cleanly.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/decoders/decodedimage.h"
#include "engine/graphics/decoders/imagefixtures_testutil.h"

namespace imagefixtures {

using DecoderFunction = bool (*)(const char*, unsigned, TDecodedImage*, TDecodeError*);

// The buffer holds a width x height picture in the right side, and every one
// of its side x side pixels is expected(x, y) (0xAARRGGBB).
template <class Expected>
void ExpectPixels(const TDecodedImage& image, unsigned width, unsigned height, Expected expected) {
  ASSERT_EQ(image.Width(), width);
  ASSERT_EQ(image.Height(), height);
  ASSERT_EQ(image.Side(), ImageSideFor(width, height));
  for (unsigned y = 0; y < image.Side(); ++y)
    for (unsigned x = 0; x < image.Side(); ++x) ASSERT_EQ(image.Pixel(x, y), expected(x, y)) << "at " << x << "," << y;
}

// A picture whose side is `side` (past 1024) is refused below that limit and
// decoded at it.
inline void ExpectRefusedUntilAllowed(DecoderFunction decode, const char* name, unsigned side) {
  TDecodedImage image;
  TDecodeError error;
  EXPECT_FALSE(decode(name, side / 2, &image, &error));
  EXPECT_EQ(error.status, TDecodeStatus::kTooLarge);
  EXPECT_TRUE(image.IsEmpty());
  ASSERT_TRUE(decode(name, side, &image, &error)) << error.reason.CStr();
  EXPECT_EQ(image.Side(), side);
}

struct BadFile {
  const char* name;
  Bytes bytes;
  TDecodeStatus status;
  const char* reason = "";  // the exact reason, when given
};

// Each file fails (with the largest side allowed) with its status and a
// reason and leaves no pixels; `absent`, never added, cannot be opened.
inline void ExpectFailures(DecoderFunction decode, MemoryFiles& files, const std::vector<BadFile>& bad,
                           const char* absent) {
  for (const BadFile& b : bad) {
    SCOPED_TRACE(b.name);
    files.Add(b.name, b.bytes);
    TDecodedImage image;
    TDecodeError error;
    EXPECT_FALSE(decode(b.name, 16384, &image, &error));
    EXPECT_EQ(error.status, b.status) << error.reason.CStr();
    EXPECT_FALSE(error.reason.IsEmpty());
    if (*b.reason) {
      EXPECT_STREQ(error.reason.CStr(), b.reason);
    }
    EXPECT_TRUE(image.IsEmpty());
  }
  TDecodedImage image;
  TDecodeError error;
  EXPECT_FALSE(decode(absent, 1024, &image, &error));
  EXPECT_EQ(error.status, TDecodeStatus::kCannotOpen);
}

}  // namespace imagefixtures
