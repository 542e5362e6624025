// An animation description's fuzz target: read, then every frame and
// anchor of the record looked at.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/graphics/animatedtexture.h"
#include "fuzz/fuzzutil.h"

namespace fuzz {

inline int RunAnimation(bool xml, const uint8_t* data, size_t size) {
  Init();
  const char* name = xml ? "fuzz/anim.xml" : "fuzz/anim.anm";
  MapInput(name, data, size);
  TAnimatedTexture animation("fuzz/anim");
  if (!(xml ? animation.ReadXml(name) : animation.ReadAnm(name))) return 0;
  const TAnimatedTexture::Animation& record = animation.GetAnimation();
  // Frames run from -2 to FrameCount inclusive, so SetFrame and GetFrameRect also get indices
  // outside the record on both sides.
  for (int frame = -2; frame <= record.FrameCount(); ++frame) {
    animation.SetFrame(frame);
    animation.GetWidth();
    animation.GetHeight();
    animation.GetFrameRect(frame);
    // Registration and anchors are read only for indices inside the record.
    if (frame >= 0 && frame < record.FrameCount()) {
      animation.GetFrameRegistration(frame);
      for (const auto& anchor : record.frames[frame].anchors) {
        // The comparison forces each anchor name to be read.
        if (anchor.name.Length() < 0) std::abort();
      }
    }
  }
  return 0;
}

}  // namespace fuzz
