// FadeEffect: a volume ramp of one play of a sound, or of a volume group.
// Its start is an offset from the start of the play (or of the group's
// fade); an unscheduled fade is placed so that it ends with the sound.
#pragma once

#include <cstdint>

struct FadeEffect {
  static constexpr uint32_t kUnscheduled = 999999999;

  // `from` and `to` are clamped to 0..1.
  FadeEffect(uint32_t duration, uint32_t start, float from, float to);

  // Fits the fade into a sound `length` ms long, once: shortens it to end
  // by the end of the sound and places an unscheduled one at the end. False
  // (reported) when a scheduled fade would start at or past the end.
  bool Initialize(uint32_t length);
  bool IsFitted() const { return end != 0; }
  // The factor `elapsed` ms into the play, once the fade has begun.
  float ValueAt(uint32_t elapsed) const;

  uint32_t duration;
  uint32_t start;
  uint32_t end = 0;  // 0: not fitted yet
  float from;
  float to;
  float difference;
};
