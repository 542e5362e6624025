// Builds "MVC4" font data in tests: glyph records in font units and outline
// programs, laid out as the font files are.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mvectest {

struct TTestGlyph {
  uint32_t cp;
  float left, right, top, bottom, advance;  // font units
  std::vector<uint8_t> program;
};

inline void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline int Units(float v) { return static_cast<int>(v * 128); }

// A filled square outline of side `s` units with its top left at the origin.
inline std::vector<uint8_t> Square(int s) {
  int v = s * 128;
  std::vector<uint8_t> p = {2, 1, 4, 0, 0, 0, 0};
  auto point = [&p](int x, int y) {
    p.push_back(static_cast<uint8_t>(x & 0xFF));
    p.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
    p.push_back(static_cast<uint8_t>(y & 0xFF));
    p.push_back(static_cast<uint8_t>((y >> 8) & 0xFF));
  };
  for (auto [x, y] : {std::pair{v, 0}, std::pair{v, v}, std::pair{0, v}, std::pair{0, 0}}) {
    p.push_back(5);
    point(x, y);
  }
  p.push_back(8);
  return p;
}

inline std::string BuildFont(const std::vector<TTestGlyph>& glyphs) {
  std::string out = "MVC4";
  Put16(out, static_cast<int>(glyphs.size()));
  out.resize(12, 0);
  uint32_t offset = static_cast<uint32_t>(12 + 18 * glyphs.size());
  for (const TTestGlyph& g : glyphs) {
    Put32(out, g.cp);
    Put16(out, Units(g.left));
    Put16(out, Units(g.right));
    Put16(out, Units(g.top));
    Put16(out, Units(g.bottom));
    Put16(out, Units(g.advance));
    Put32(out, offset);
    offset += static_cast<uint32_t>(g.program.size());
  }
  for (const TTestGlyph& g : glyphs) out.append(g.program.begin(), g.program.end());
  return out;
}

}  // namespace mvectest
