// Writes ".anm" animation descriptions field by field, for the tests and
// the fuzzers' seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/animatedtexture.h"

namespace anmtest {

// The packed form, written field by field.
class AnmWriter {
 public:
  AnmWriter& Tag(const char* tag) {
    mBytes.append(tag, 4);
    return *this;
  }
  AnmWriter& Int(int32_t v) {
    for (int i = 0; i < 4; ++i) mBytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  AnmWriter& Float(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return Int(v);
  }
  AnmWriter& String(const std::string& s) {
    Int(static_cast<int32_t>(s.size()));
    mBytes += s;
    return *this;
  }
  // A whole description: header, image, `frames` frames (cut to `cutFrames`
  // bytes of frame data when not negative) and the script when not null.
  static std::string Describe(int version, const std::vector<TAnimatedTexture::Frame>& frames, const char* script) {
    AnmWriter w;
    w.Tag("ANIM").Int(0).Int(version).String("hero").String("src.psd");
    w.Tag("IMGN").Int(3).Int(4).Int(64).Int(32);
    if (version == 1) w.Float(9).Float(9).Float(9).Float(9);
    w.String("hero.png").String("hero_mask.png");
    w.Tag("FRMS").Int(static_cast<int32_t>(frames.size()));
    for (const auto& f : frames) {
      w.Int(f.registrationX).Int(f.registrationY).Int(f.x).Int(f.y).Int(f.width).Int(f.height);
      if (version > 1) w.Float(f.alpha);
      for (float m : f.transform) w.Float(m);
      w.String(f.name.CStr()).Int(f.AnchorCount());
      for (const auto& a : f.anchors) w.Int(a.x).Int(a.y).String(a.name.CStr());
    }
    if (script) w.Tag("SCRP").String(script);
    return w.mBytes;
  }

  std::string mBytes;
};

}  // namespace anmtest
