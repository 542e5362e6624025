// Calibration of the rasterizer's line ends: display drivers place the ends
// of line primitives differently, so test lines with every combination of
// start, end and row offsets are drawn into a render target and read back,
// and the combination that lights exactly the pixels meant wins.
#include "engine/graphics/text/qxminivecdraw.h"

#include "engine/graphics/texture.h"

namespace {

constexpr int kCombinations = 128;
constexpr int kTargetWidth = 800;
constexpr int kTargetHeight = 512;
// More empty patterns than this: the device dropped lines, so the batches
// are made smaller and calibration runs once more.
constexpr int kMaxFailures = 75;
constexpr int kSmallBatch = 64;

void SetOffsetsOf(TQxMiniVecDraw* draw, int k) { draw->SetLineOffsets((k >> 3) & 3, k & 7, k >> 5); }

}  // namespace

void TQxMiniVecDraw::Calibrate() {
  while (!RunCalibration()) {
  }
}

// One pass; false when it must run again with smaller batches.
bool TQxMiniVecDraw::RunCalibration() {
  ++mCalibrationRuns;
  mCalibrating = true;
  mCalibrationFailures = 0;
  TRenderer* renderer = TRenderer::Existing();
  TTexturePtr texture = renderer ? TTexture::Create(kTargetWidth, kTargetHeight, true) : TTexturePtr();
  if (!texture) {
    mCalibrating = false;
    return true;
  }
  const TRect band(0, 0, kTargetWidth, 4);
  bool success = false;
  float best[3] = {0, 0, 0};
  if (renderer->BeginRenderTarget(texture, 0)) {
    renderer->FillRect(band, TColor{0, 0, 0, 1}, texture);
    renderer->Begin2d();
    SetColor(0, TColor{1, 1, 1, 1}, 1.0f);
    BeginAt(0, 0, TTexturePtr());
    for (int k = 0; k < kCombinations; ++k) {
      SetOffsetsOf(this, k);
      for (int line = 1; line <= 2; ++line) {
        float cell = static_cast<float>(line + 4 * k);
        PushSpan(cell + mLineOffsets[0], cell + 1 + mLineOffsets[1], static_cast<float>(line) + mLineOffsets[2],
                 mSlotColours[0][3]);
      }
    }
    End();
    renderer->End2d();
    renderer->EndRenderTarget();
    uint8_t* pixels = nullptr;
    unsigned pitch = 0;
    if (texture->Lock(&pixels, &pitch)) {
      auto lit = [&](int x, int y) {
        uint32_t v = reinterpret_cast<const uint32_t*>(pixels)[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)];
        return v & 0xFFFFFF;
      };
      uint32_t bestSum = 0;
      for (int k = 0; k < kCombinations; ++k) {
        int x = 1 + 4 * k;
        uint32_t dark[6] = {lit(x - 1, 1), lit(x + 1, 1), lit(x, 0), lit(x, 2), lit(x + 2, 2), lit(x + 1, 3)};
        uint32_t a = lit(x, 1), b = lit(x + 1, 2);
        bool anyDark = false;
        for (uint32_t d : dark) anyDark = anyDark || d != 0;
        if (!anyDark && a == 0 && b == 0) {
          ++mCalibrationFailures;
          continue;
        }
        if (anyDark || a == 0 || b == 0) continue;
        uint32_t sum = (a & 255) + ((a >> 8) & 255) + (a >> 16) + (b & 255) + ((b >> 8) & 255) + (b >> 16);
        if (sum >= bestSum) {
          bestSum = sum;
          SetOffsetsOf(this, k);
          best[0] = mLineOffsets[0];
          best[1] = mLineOffsets[1];
          best[2] = mLineOffsets[2];
          success = true;
        }
      }
      texture->Unlock();
    }
  }
  mCalibrating = false;
  bool again = false;
  if (success) {
    mLineOffsets[0] = best[0];
    mLineOffsets[1] = best[1];
    mLineOffsets[2] = best[2];
  } else {
    SetLineOffsets(1, 1, 1);
    if (mCalibrationFailures > kMaxFailures && mBatchSize != kSmallBatch) {
      mBatchSize = kSmallBatch;
      again = true;
    }
  }
  renderer->FillRect(band, TColor{0, 0, 0, 0}, texture);
  return !again;
}
