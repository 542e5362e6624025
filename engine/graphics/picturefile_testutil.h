// Pictures written by tests as PNG files, pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/pngencoder.h"

// Writes `path` as a PNG picture whose pixels `paint`(x, y) gives as
// 0xAARRGGBB.
template <class Painter>
void WritePictureFile(const std::string& path, int width, int height, Painter paint) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = paint(x, y);
  std::string png;
  ASSERT_TRUE(EncodePng(reinterpret_cast<const uint8_t*>(pixels.data()), static_cast<unsigned>(width),
                        static_cast<unsigned>(height), static_cast<size_t>(width) * 4, &png));
  std::ofstream(path, std::ios::binary) << png;
}
