/*
 * Builds a linear volume ramp and fits it to a sound. The constructor clamps both ends to 0..1.
 * Initialize then fixes start, duration and end against the sound's length, only once. After that,
 * ValueAt interpolates.
 */
#include "Framework/src/audio/fadeeffect.h"

#include <algorithm>

#include "Framework/src/reporterror.h"

FadeEffect::FadeEffect(uint32_t duration_, uint32_t start_, float from_, float to_)
    : duration(duration_), start(start_), from(std::clamp(from_, 0.0f, 1.0f)), to(std::clamp(to_, 0.0f, 1.0f)),
      difference(to - from) {}

bool FadeEffect::Initialize(uint32_t length) {
  if (end != 0) return true;
  if (start != kUnscheduled && length <= start) {
    ReportError("initialize", "fadeeffect", 26, false);
    return false;
  }
  duration = std::min(duration, length);
  if (start == kUnscheduled) {
    start = length - duration;
    end = length;
  } else {
    // Start 512, duration 2000, length 1000 gives a duration of 488 and an end of 1000.
    if (start + duration > length) duration = length - start;
    end = start + duration;
  }
  return true;
}

float FadeEffect::ValueAt(uint32_t elapsed) const {
  return static_cast<float>(elapsed - start) / static_cast<float>(duration) * difference + from;
}
