/*
 * Implements the tween instructions. Begin keeps pointers into the target's draw spec, matrix,
 * scale and rotation. Update is then given the step's elapsed time, writes through those pointers,
 * and returns false once finished. The alpha, scale and rotate instructions share one
 * interpolation in TM_ValueInstruction, through the Current and Apply hooks. Both move
 * instructions write the matrix's translation row. The path move reads its polyline from a
 * comma-separated file or a point list, precomputes the cumulative length fractions, and walks the
 * segments forward as progress grows.
 */
#include "Framework/src/tween/tminstruction.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "Framework/src/reporterror.h"
#include "engine/graphics/drawspec.h"
#include "engine/platform/files/file.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Path files hold a few hundred numbers; anything far larger is not one.
constexpr int kMaxPathFileBytes = 1 << 22;

// A point whose two coordinates are both kTweenCurrent means "where the target is now".
bool IsCurrentPoint(const TVec2& p) { return p.x == kTweenCurrent && p.y == kTweenCurrent; }

// The matrix keeps its translation in row 2, which TM_Move and TM_MovePath read and write.
TVec3 TranslationOf(const TMat3& m) { return TVec3(m.m[2][0], m.m[2][1], m.m[2][2]); }

void SetTranslation(TMat3* m, const TVec3& p) {
  m->SetTranslation(p.x, p.y);
  // Sets the homogeneous element of the translation row back to 1.
  m->m[2][2] = 1.0f;
}

// The heading of a motion along d, as the game measures it.
float HeadingOf(const TVec3& d) { return kHalfPi - std::atan2(d.x, d.y); }

}  // namespace

// mEnd is the step's elapsed time at which the instruction finishes: its delay plus its duration.
TM_Instruction::TM_Instruction(uint32_t duration, uint32_t delay, float easing)
    : mDuration(duration), mDelay(delay), mEnd(delay + duration), mEasing(easing) {}

void TM_Instruction::Reset() { mEnd = mDelay + mDuration; }

// t is the fraction of the duration since the delay. With easing -0.5, t = 0.5 gives 1/(e^0+1) =
// 0.5, and t = 0 gives about 0.0025. The curve therefore never reaches exactly 0 or 1, which is
// why every Update applies the exact end value when it finishes.
float TM_Instruction::ComputeProgress(uint32_t elapsed) {
  const float t = static_cast<float>(elapsed - mDelay) / static_cast<float>(mDuration);
  mProgress = mEasing == 1.0f ? t : 1.0f / (std::exp(-12.0f * (t + mEasing)) + 1.0f);
  return mProgress;
}

// TM_ValueInstruction

TM_ValueInstruction::TM_ValueInstruction(uint32_t duration, uint32_t delay, float from, float to, float easing)
    : TM_Instruction(duration, delay, easing), mFrom(from), mTo(to), mDifference(to - from) {}

void TM_ValueInstruction::Start() {
  // kTweenCurrent captures the target's value at Begin. Otherwise, when there is no delay, the
  // start value is written at once.
  if (mFrom == kTweenCurrent) {
    mFrom = Current();
  } else if (mDelay == 0 && mFrom != Current()) {
    Apply(mFrom);
  }
  // mFrom may have just been captured, so the difference is recomputed.
  mDifference = mTo - mFrom;
}

void TM_ValueInstruction::Reset() {
  TM_Instruction::Reset();
  // Keeps the captured mFrom, so the next round runs over the same range.
  mDifference = mTo - mFrom;
}

bool TM_ValueInstruction::Update(uint32_t elapsed) {
  // Without a target (Begin found no drawing), the instruction finishes on its first update.
  if (!HasTarget()) return false;
  if (elapsed < mEnd) {
    Apply(mFrom + mDifference * ComputeProgress(elapsed));
    return true;
  }
  Apply(mTo);
  return false;
}

// TM_Alpha

TM_Alpha::TM_Alpha(uint32_t duration, uint32_t delay, float from, float to, float easing)
    : TM_ValueInstruction(duration, delay, from, to, easing) {}

// On a null target or drawing, mAlpha stays null, so Update reports the instruction finished.
void TM_Alpha::Begin(TM_Transform* target) {
  if (target == nullptr || target->drawing == nullptr) return;
  mAlpha = &target->drawing->alpha;
  Start();
}

// TM_Scale

TM_Scale::TM_Scale(uint32_t duration, uint32_t delay, float from, float to, float easing)
    : TM_ValueInstruction(duration, delay, from, to, easing) {}

// Composes the change as a ratio of the new scale to the last one. For example, going from 2 to 3
// scales the matrix by 1.5.
void TM_Scale::Apply(float value) {
  const float current = *mScale;
  if (current != 0.0f) {
    mMatrix->Scale(value / current);
  } else {
    // A matrix scaled to nothing cannot be scaled back by a ratio: rebuild
    // its linear part from the target's rotation (in turns) and the scale.
    TMat3 linear = TMat3::RotationMatrix(*mRotation * TM_Rotate::kRadiansPerTurn);
    linear.Scale(value);
    // Only rows 0 and 1, the linear part, are replaced; the translation row stays.
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) mMatrix->m[r][c] = linear.m[r][c];
    }
  }
  *mScale = value;
}

void TM_Scale::Begin(TM_Transform* target) {
  if (target == nullptr || target->drawing == nullptr) return;
  mScale = &target->scale;
  mMatrix = &target->drawing->matrix;
  mRotation = &target->rotation;
  Start();
}

// TM_Rotate

TM_Rotate::TM_Rotate(uint32_t duration, uint32_t delay, float from, float to, float easing)
    : TM_ValueInstruction(duration, delay, from, to, easing) {}

// Rotates by the change in turns. Going from 0.25 to 0.5 turns rotates by 0.25 * kRadiansPerTurn,
// which is -pi/2 radians.
void TM_Rotate::Apply(float value) {
  mMatrix->Rotate((value - *mRotation) * kRadiansPerTurn);
  *mRotation = value;
}

void TM_Rotate::Begin(TM_Transform* target) {
  if (target == nullptr || target->drawing == nullptr) return;
  mRotation = &target->rotation;
  mMatrix = &target->drawing->matrix;
  Start();
}

// TM_Move

TM_Move::TM_Move(uint32_t duration, uint32_t delay, TVec2 from, TVec2 to, float easing, bool orient)
    : TM_Instruction(duration, delay, easing), mOrient(orient), mFrom(from, 0.0f), mTo(to, 0.0f),
      mDifference(mTo - mFrom) {}

void TM_Move::SetPosition(const TVec3& position) { SetTranslation(mMatrix, position); }

void TM_Move::Begin(TM_Transform* target) {
  if (target == nullptr || target->drawing == nullptr) return;
  mMatrix = &target->drawing->matrix;
  // Same start rule as the value instructions, applied to the translation.
  if (mFrom == TVec3(kTweenCurrent, kTweenCurrent, 0.0f)) {
    mFrom = TranslationOf(*mMatrix);
  } else if (mDelay == 0) {
    SetPosition(mFrom);
  }
  mDifference = mTo - mFrom;
  // A heading is measured so that d = (1,0) gives 0 and d = (0,1) gives pi/2. The target is turned
  // by it once, at Begin.
  if (mOrient) mMatrix->Rotate(HeadingOf(mDifference));
}

void TM_Move::Reset() {
  TM_Instruction::Reset();
  mDifference = mTo - mFrom;
}

bool TM_Move::Update(uint32_t elapsed) {
  if (mMatrix == nullptr) return false;
  if (elapsed < mEnd) {
    SetPosition(mFrom + mDifference * ComputeProgress(elapsed));
    return true;
  }
  SetPosition(mTo);
  return false;
}

// TM_MovePath

TM_MovePath::TM_MovePath(TStr fileName, TVec2 origin, bool orient, float startOffset, uint32_t duration,
                         uint32_t delay, float easing)
    : TM_Instruction(duration, delay, easing), mOrient(orient), mStartOffset(startOffset) {
  std::vector<TVec2> points;
  TFile file;
  // Set to false only after a successful read. SetUp then gets an empty name, so a failure
  // reported here is not reported again.
  bool reported = true;
  if (!file.Open(fileName, kFileReadBinary)) {
    ReportError(fileName, "tminstruction", 235, false);
  } else {
    std::string text;
    const int size = file.Size();
    if (size > 0 && size <= kMaxPathFileBytes) {
      text.resize(static_cast<size_t>(size));
      const int got = file.Read(text.data(), size);
      // A short or failed read leaves only the bytes actually read. A file that is empty or over
      // the cap leaves text empty.
      text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    if (text.empty()) {
      ReportError("Unable to read file", "tminstruction", 245, false);
    } else {
      points = ParsePoints(text.data(), static_cast<int>(text.size()));
      reported = false;
    }
  }
  SetUp(points, origin, reported ? TStr() : fileName);
  Reset();
}

TM_MovePath::TM_MovePath(const std::vector<TVec2>& points, uint32_t duration, float startOffset, float easing)
    : TM_Instruction(duration, 0, easing), mStartOffset(startOffset) {
  // No origin shift; "points" names the list when it has fewer than two distinct points.
  SetUp(points, TVec2(kTweenCurrent, kTweenCurrent), "points");
  Reset();
}

// Splits on commas and reads each field with atof, so a field that is not a number gives 0. The
// loop runs to length to flush the last field. An odd last value is dropped: "1,2,3" gives the
// single point (1,2).
std::vector<TVec2> TM_MovePath::ParsePoints(const char* text, int length) {
  std::vector<float> values;
  int start = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && text[i] != ',') continue;
    values.push_back(static_cast<float>(std::atof(std::string(text + start, text + i).c_str())));
    start = i + 1;
  }
  std::vector<TVec2> points;
  for (size_t i = 0; i + 1 < values.size(); i += 2) points.emplace_back(values[i], values[i + 1]);
  return points;
}

// lengths[k] is the length of the segment from mPoints[k] to mPoints[k+1]. A repeated point is
// skipped before it adds a segment.
void TM_MovePath::SetUp(const std::vector<TVec2>& points, TVec2 origin, TStr name) {
  std::vector<float> lengths;
  float total = 0.0f;
  for (const TVec2& p : points) {
    const TVec3 point(p, 0.0f);
    if (!mPoints.empty()) {
      const float length = (point - mPoints.back()).Length();
      // A segment of no length has no direction and would divide by zero.
      if (length == 0.0f) continue;
      lengths.push_back(length);
      total += length;
    }
    mPoints.push_back(point);
  }
  if (mPoints.size() < 2) {
    // An empty name: the file's failure has been reported already.
    if (!name.IsEmpty()) ReportError(TStr("Path needs two points: ") + name, "tminstruction", __LINE__, false);
    // A path of fewer than two points is emptied; Begin and Update then leave the target alone.
    mPoints.clear();
    return;
  }
  if (!IsCurrentPoint(origin) && !(TVec2(mPoints[0]) == origin)) {
    const TVec3 shift = TVec3(origin, 0.0f) - TVec3(TVec2(mPoints[0]), 0.0f);
    for (TVec3& point : mPoints) point += shift;
  }
  // The start is the first point whose segment brings the running length to startOffset * total.
  // With lengths 3, 4 and 5 and an offset of 0.5, the wanted length is 6; the running sums are 3
  // and then 7, so the start is point 1. When rounding keeps the sum below the wanted length, the
  // start is the last point.
  mStartIndex = 0;
  if (mStartOffset > 0.0f) {
    const float wanted = mStartOffset * total;
    float sum = 0.0f;
    mStartIndex = mPoints.size() - 1;
    for (size_t k = 0; k < lengths.size(); ++k) {
      sum += lengths[k];
      if (sum >= wanted) {
        mStartIndex = k;
        break;
      }
    }
  }
  mStartPoint = mPoints[mStartIndex];
  // One fraction per point, from 0 to 1. For lengths 3, 4 and 5 this gives 0, 0.25, about 0.583,
  // and 1.
  mFractions.assign(1, 0.0);
  float sum = 0.0f;
  for (float length : lengths) {
    sum += length;
    mFractions.push_back(static_cast<double>(sum / total));
  }
}

void TM_MovePath::Reset() {
  TM_Instruction::Reset();
  mIndex = mStartIndex;
  mSegmentStart = mStartPoint;
  mSegmentVector = HasSegment() ? mPoints[mIndex + 1] - mSegmentStart : TVec3();
}

void TM_MovePath::SetPosition(const TVec3& position) { SetTranslation(mMatrix, position); }

void TM_MovePath::FinishAtLastPoint() {
  if (!mPoints.empty()) SetPosition(mPoints.back());
}

void TM_MovePath::TurnToward(float heading, float divisor) {
  float& rotation = *mRotation;
  // Wraps the rotation by 2 pi so the turn takes the shorter way. With rotation 0.1 and heading
  // 6.0, the rotation becomes about 6.383 and the turn is -0.383 / divisor.
  if (std::fabs(heading - rotation) > kPi) rotation += heading > rotation ? kTwoPi : -kTwoPi;
  const float turn = (heading - rotation) / divisor;
  mMatrix->Rotate(turn);
  rotation += turn;
}

void TM_MovePath::Begin(TM_Transform* target) {
  if (target == nullptr || target->drawing == nullptr) return;
  mMatrix = &target->drawing->matrix;
  mRotation = &target->rotation;
  if (mPoints.empty()) return;
  // Turns fully to face the first segment, then sets the stored rotation to exactly that heading.
  if (mOrient && HasSegment()) {
    const float heading = HeadingOf(mPoints[mIndex + 1] - mSegmentStart);
    TurnToward(heading, 1.0f);
    *mRotation = heading;
  }
  SetPosition(mSegmentStart);
}

bool TM_MovePath::Update(uint32_t elapsed) {
  if (mMatrix == nullptr || mPoints.empty()) return false;
  // A path started part of the way along ends that much early.
  const uint32_t lead = mStartOffset != 0.0f ? static_cast<uint32_t>(mStartOffset * static_cast<float>(mDuration)) : 0;
  const uint32_t time = elapsed + lead;
  if (time >= mEnd || !HasSegment()) {
    FinishAtLastPoint();
    return false;
  }
  const double p = ComputeProgress(time);
  auto along = [&] {
    // The fraction of the current segment covered at progress p. With the fractions above and p =
    // 0.4, segment 0 gives 1.6, so the walk advances. Segment 1 then gives (0.4 - 0.25) / 0.333,
    // which is about 0.45.
    const double span = mFractions[mIndex + 1] - mFractions[mIndex];
    // A segment too short to show in the fractions is passed over.
    return span > 0.0 ? (p - mFractions[mIndex]) / span : 1.0;
  };
  double m = along();
  // The index only moves forward; past the last segment, the instruction finishes at the last
  // point.
  while (m >= 1.0) {
    if (mIndex + 2 >= mPoints.size()) {
      FinishAtLastPoint();
      return false;
    }
    ++mIndex;
    mSegmentStart = mPoints[mIndex];
    mSegmentVector = mPoints[mIndex + 1] - mPoints[mIndex];
    m = along();
  }
  const TVec3 q = mSegmentStart + mSegmentVector * static_cast<float>(m);
  // Standing still (the first update after Begin) has no direction to face.
  const TVec3 motion = q - TranslationOf(*mMatrix);
  // Turns a tenth of the remaining heading difference on each update, so orientation eases toward
  // the path's direction.
  if (mOrient && (motion.x != 0.0f || motion.y != 0.0f)) TurnToward(HeadingOf(motion), 10.0f);
  SetPosition(q);
  return true;
}
