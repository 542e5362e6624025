// Helpers of the tween tests: a target with its own draw spec, a callback
// that records when it was told, and the eased progress computed here from
// the easing rule, for comparison with what the instructions apply.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Framework/src/deltatime.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/drawspec.h"

namespace tweentest {

struct Target {
  Target() { transform.drawing = &spec; }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  TVec2 Position() const { return spec.Position(); }

  TDrawSpec spec;
  TM_Transform transform;
};

class RecordingCallBack : public TM_CallBack {
 public:
  void OnComplete(TM_Transform* target) override {
    times.push_back(DeltaTime::FrameNow());
    targets.push_back(target);
    if (onComplete) onComplete(target);
  }
  std::vector<uint32_t> times;
  std::vector<TM_Transform*> targets;
  std::function<void(TM_Transform*)> onComplete;
};

// Linear for easing 1, else the logistic curve centred at -easing.
inline double Progress(uint32_t elapsed, uint32_t delay, uint32_t duration, float easing) {
  const double t = static_cast<double>(elapsed - delay) / duration;
  return easing == 1.0f ? t : 1.0 / (std::exp(-12.0 * (t + easing)) + 1.0);
}

}  // namespace tweentest
