// The tweening engine. An animated object exposes a TM_Transform (its draw
// spec plus the scale, rotation and size the tweens keep); callers hand the
// manager TM_Steps of instructions for a target, and the manager runs each
// target's steps one after the other, once per frame from the frame clock's
// update list, telling the target's TM_CallBack when its last step ends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Framework/src/singleton.h"
#include "engine/graphics/drawspec.h"
#include "engine/platform/vec.h"

class TM_CallBack;
class TM_Instruction;
class TM_Step;

// A tween start value that stands for whatever the target shows when the
// instruction begins (for moves, the point with both coordinates at it).
inline constexpr float kTweenCurrent = 100000000.0f;

// A tween target, owned by the animated object.
struct TM_Transform {
  TDrawSpec* drawing = nullptr;  // its matrix and alpha are what tweens change
  TM_CallBack* callback = nullptr;  // not owned
  uint32_t height = 0;
  uint32_t width = 0;
  float scale = 1.0f;  // the uniform scale last applied by TM_Scale
  // In turns as TM_Rotate applies it; TM_MovePath with orientation keeps its
  // heading here in radians.
  float rotation = 0.0f;
};

// Told when a target's sequence has run its last step.
class TM_CallBack {
 public:
  virtual ~TM_CallBack() = default;
  virtual void OnComplete(TM_Transform* target) = 0;
};

// The manager's record of one target: its steps, run in order.
class TM_Sequence {
 public:
  explicit TM_Sequence(TM_Transform* target);
  ~TM_Sequence();
  TM_Sequence(const TM_Sequence&) = delete;
  TM_Sequence& operator=(const TM_Sequence&) = delete;

  // False when the sequence has ended and is to be deleted.
  bool Update(uint32_t now);
  void Pause(uint32_t now);
  void Resume(uint32_t now);

  int order = -1;  // position at the start of the running pass; -1 = new since
  TM_Transform* target;
  std::vector<TM_Step*> steps;  // owned
  uint32_t current = 0;
  bool loop = false;
  bool paused = false;
  // Paused by the manager's global pause, which its global resume undoes.
  bool pausedByManager = false;
};

class TransformManager : public Singleton<TransformManager> {
 public:
  TransformManager() = default;
  ~TransformManager() override;

  // Takes the step; starts a sequence for a target that has none.
  void Add(TM_Transform* target, TM_Step* step);
  // Deletes the target's sequence (null: every sequence) without telling
  // its callback.
  void Remove(TM_Transform* target);
  void SetLoop(TM_Transform* target);
  // With a target: that sequence. With null: the whole manager; a global
  // resume resumes only what the global pause paused.
  void Pause(TM_Transform* target);
  void Resume(TM_Transform* target);
  // A looping back-and-forth move between `from` (the target's position by
  // default) and `to`, each way taking duration / 2.
  void AddPingPongMove(TM_Transform* target, uint32_t duration, TVec2 to, float easing,
                       TVec2 from = TVec2(kTweenCurrent, kTweenCurrent));

  // The per-frame pass.
  void Update() override;

  bool IsPaused() const { return mPaused; }
  bool HasSequence(const TM_Transform* target) const { return Find(target) != nullptr; }
  int GetSequenceCount() const { return static_cast<int>(mSequences.size()); }
  TM_Sequence* Find(const TM_Transform* target) const;
  // Whether the sequence being updated was removed by its own callback.
  bool WasRemovedDuringUpdate(const TM_Sequence* sequence) const;

 private:
  void SetListPaused(bool paused);
  // Takes the sequence out of the array and deletes it, unless it is the one
  // being updated: that one goes when its update returns.
  void Discard(size_t index);

  std::vector<TM_Sequence*> mSequences;  // owned; at most one per target
  bool mPaused = false;
  bool mChanged = false;
  TM_Sequence* mUpdating = nullptr;
  bool mUpdatingRemoved = false;
};

// Removes the target's tweens; destructors of animated objects call it.
void RemoveTransforms(TM_Transform* target);
// Queues one step of instructions running together on the target; without
// a manager the instructions are freed and nothing runs.
void AddTweenStep(TM_Transform* target, std::initializer_list<TM_Instruction*> instructions);
void AddTweenStep(TM_Transform* target, TM_Instruction* first, TM_Instruction* second = nullptr);
