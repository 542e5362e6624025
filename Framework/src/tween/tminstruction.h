// Tween instructions: each changes one property of a TM_Transform over its
// duration, beginning when its step's elapsed time reaches its delay. Easing
// 1.0 is linear; any other value picks the logistic curve centred at
// -easing of the way through (the game uses -0.5 and -0.75). A start value
// of kTweenCurrent takes what the target shows when the instruction begins.
// The finishing update always applies the end value exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "Framework/src/tween/transformmanager.h"
#include "engine/platform/matrix.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"

class TM_Instruction {
 public:
  TM_Instruction(uint32_t duration, uint32_t delay, float easing);
  virtual ~TM_Instruction() = default;
  TM_Instruction(const TM_Instruction&) = delete;
  TM_Instruction& operator=(const TM_Instruction&) = delete;

  // Called once, when the step's elapsed time reaches the delay.
  virtual void Begin(TM_Transform* target) = 0;
  // For another round of a looping sequence; start values captured at the
  // first Begin stay.
  virtual void Reset();
  // Applies the value for the step's elapsed time; false once finished.
  virtual bool Update(uint32_t elapsed) = 0;

  // The eased progress at the elapsed time, also kept.
  float ComputeProgress(uint32_t elapsed);

  uint32_t GetDuration() const { return mDuration; }
  uint32_t GetDelay() const { return mDelay; }
  uint32_t GetEnd() const { return mEnd; }
  float GetProgress() const { return mProgress; }

 protected:
  uint32_t mDuration;
  uint32_t mDelay;
  uint32_t mEnd;
  float mProgress = 0.0f;
  float mEasing;
};

// The rule the value instructions share: `from` (or the target's current
// value) to `to`, the start applied at Begin when there is no delay.
class TM_ValueInstruction : public TM_Instruction {
 public:
  void Reset() override;
  bool Update(uint32_t elapsed) override;

 protected:
  TM_ValueInstruction(uint32_t duration, uint32_t delay, float from, float to, float easing);
  // Called by Begin once the target's pointers are kept.
  void Start();
  virtual bool HasTarget() const = 0;
  virtual float Current() const = 0;
  virtual void Apply(float value) = 0;

  float mFrom;
  float mTo;
  float mDifference;
};

// The draw spec's alpha.
class TM_Alpha : public TM_ValueInstruction {
 public:
  TM_Alpha(uint32_t duration, uint32_t delay, float from, float to, float easing);
  void Begin(TM_Transform* target) override;

 private:
  bool HasTarget() const override { return mAlpha != nullptr; }
  float Current() const override { return *mAlpha; }
  void Apply(float value) override { *mAlpha = value; }

  float* mAlpha = nullptr;
};

// Uniform scale, composed into the matrix by the ratio to the last scale.
class TM_Scale : public TM_ValueInstruction {
 public:
  TM_Scale(uint32_t duration, uint32_t delay, float from, float to, float easing);
  void Begin(TM_Transform* target) override;

 private:
  bool HasTarget() const override { return mMatrix != nullptr; }
  float Current() const override { return *mScale; }
  void Apply(float value) override;

  float* mScale = nullptr;
  TMat3* mMatrix = nullptr;
  float* mRotation = nullptr;
};

// Rotation in turns; the matrix turns by -2 pi radians per turn.
class TM_Rotate : public TM_ValueInstruction {
 public:
  static constexpr float kRadiansPerTurn = -6.2831855f;

  TM_Rotate(uint32_t duration, uint32_t delay, float from, float to, float easing);
  void Begin(TM_Transform* target) override;

 private:
  bool HasTarget() const override { return mMatrix != nullptr; }
  float Current() const override { return *mRotation; }
  void Apply(float value) override;

  float* mRotation = nullptr;
  TMat3* mMatrix = nullptr;
};

// A straight move of the matrix's translation row; with orientation, the
// target is turned once to face the direction of motion.
class TM_Move : public TM_Instruction {
 public:
  TM_Move(uint32_t duration, uint32_t delay, TVec2 from, TVec2 to, float easing, bool orient = false);
  void Begin(TM_Transform* target) override;
  void Reset() override;
  bool Update(uint32_t elapsed) override;

 private:
  void SetPosition(const TVec3& position);

  bool mOrient;
  TMat3* mMatrix = nullptr;
  TVec3 mFrom;
  TVec3 mTo;
  TVec3 mDifference;
};

// A move along a polyline, at an even speed over its length; with
// orientation, the target's heading follows the path. A path of fewer than
// two points does not move its target and finishes at once.
class TM_MovePath : public TM_Instruction {
 public:
  // The path file's points, shifted so that the first lies on `origin`
  // (origin (kTweenCurrent, kTweenCurrent): no shift). `startOffset` is the
  // fraction of the length at which the move starts.
  TM_MovePath(TStr fileName, TVec2 origin, bool orient, float startOffset, uint32_t duration, uint32_t delay,
              float easing);
  TM_MovePath(const std::vector<TVec2>& points, uint32_t duration, float startOffset, float easing);

  void Begin(TM_Transform* target) override;
  void Reset() override;
  bool Update(uint32_t elapsed) override;

  int GetPointCount() const { return static_cast<int>(mPoints.size()); }
  const std::vector<TVec3>& GetPoints() const { return mPoints; }

  // The numbers of a path file: "x1,y1,x2,y2,..." as atof reads each.
  static std::vector<TVec2> ParsePoints(const char* text, int length);

 private:
  void SetUp(const std::vector<TVec2>& points, TVec2 origin, TStr name);
  // Whether a segment starts at the current index.
  bool HasSegment() const { return mIndex + 1 < mPoints.size(); }
  void SetPosition(const TVec3& position);
  void FinishAtLastPoint();
  // Turns toward `heading` radians by the remaining difference / `divisor`,
  // taking the shorter way round.
  void TurnToward(float heading, float divisor);

  TMat3* mMatrix = nullptr;
  float* mRotation = nullptr;
  std::vector<TVec3> mPoints;
  std::vector<double> mFractions;  // cumulative, at float precision
  size_t mIndex = 0;
  TVec3 mSegmentStart;
  TVec3 mSegmentVector;
  bool mOrient = false;
  float mStartOffset = 0.0f;
  size_t mStartIndex = 0;
  TVec3 mStartPoint;
};
