/*
 * Keeps one sequence of steps per target and runs them each frame. Add feeds a target's sequence
 * or creates one. Update walks the sequences in order; each TM_Sequence runs its current step,
 * then advances, tells the callback, loops or ends. Callbacks may add or remove sequences
 * mid-pass, so the manager marks the sequence under update, defers its deletion and finds its
 * place again by each sequence's order number. A global pause takes the manager off the frame
 * clock and stamps pause times, so resumed steps skip the paused span.
 */
#include "Framework/src/tween/transformmanager.h"

#include "Framework/src/deltatime.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"

TM_Sequence::TM_Sequence(TM_Transform* target_) : target(target_) {}

TM_Sequence::~TM_Sequence() {
  for (TM_Step* step : steps) delete step;
}

bool TM_Sequence::Update(uint32_t now) {
  // An empty sequence ends at once, without calling the callback.
  if (steps.empty()) return false;
  if (paused) return true;
  if (steps[current]->Update(now)) return true;
  // The next step starts on the next frame: its first update sets its start.
  if (++current < steps.size()) return true;
  // Every step is done: the callback hears first, and may remove this sequence or add steps to it.
  if (target->callback) {
    target->callback->OnComplete(target);
    TransformManager* manager = TransformManager::Instance();
    if (manager && manager->WasRemovedDuringUpdate(this)) return false;
    // Steps the callback added continue the sequence.
    if (current < steps.size()) return true;
  }
  // Looping resets every step, so its instructions are pending again and it re-stamps its start on
  // its next update.
  if (loop) {
    for (TM_Step* step : steps) step->Reset();
    current = 0;
    return true;
  }
  return false;
}

void TM_Sequence::Pause(uint32_t now) {
  if (paused) return;
  paused = true;
  // A step not yet started has no clock to hold back, so only a started step records the pause
  // time.
  if (current < steps.size() && steps[current]->startTime != 0) steps[current]->pauseTime = now;
}

void TM_Sequence::Resume(uint32_t now) {
  if (!paused) return;
  paused = false;
  // The paused span does not count toward the running step.
  if (current < steps.size() && steps[current]->startTime != 0) {
    // For example, a step started at 1000, paused at 1500 and resumed at 2100 gets start 1600, so
    // its elapsed time picks up at 500.
    steps[current]->startTime += now - steps[current]->pauseTime;
  }
}

TransformManager::~TransformManager() {
  for (TM_Sequence* sequence : mSequences) delete sequence;
}

TM_Sequence* TransformManager::Find(const TM_Transform* target) const {
  for (TM_Sequence* sequence : mSequences) {
    if (sequence->target == target) return sequence;
  }
  return nullptr;
}

bool TransformManager::WasRemovedDuringUpdate(const TM_Sequence* sequence) const {
  return sequence == mUpdating && mUpdatingRemoved;
}

void TransformManager::SetListPaused(bool paused) {
  if (DeltaTime* clock = DeltaTime::Instance()) clock->SetPaused(this, paused);
}

void TransformManager::Add(TM_Transform* target, TM_Step* step) {
  // Copying the instructions into pending readies the step; its Update begins them from there.
  step->pending = step->instructions;
  step->target = target;
  if (TM_Sequence* sequence = Find(target)) {
    sequence->steps.push_back(step);
  } else {
    TM_Sequence* created = new TM_Sequence(target);
    created->steps.push_back(step);
    mSequences.push_back(created);
    // mChanged tells a running pass that the array shifted.
    mChanged = true;
  }
  // The first sequence puts the manager back on the clock's list, unless a global pause holds.
  if (!mPaused && mSequences.size() == 1) SetListPaused(false);
}

void TransformManager::Discard(size_t index) {
  TM_Sequence* sequence = mSequences[index];
  mSequences.erase(mSequences.begin() + static_cast<std::ptrdiff_t>(index));
  // The sequence under update stays alive here; the pass deletes it once its Update returns,
  // seeing mUpdatingRemoved.
  if (sequence == mUpdating) {
    mUpdatingRemoved = true;
  } else {
    delete sequence;
  }
}

void TransformManager::Remove(TM_Transform* target) {
  if (target == nullptr) {
    while (!mSequences.empty()) Discard(mSequences.size() - 1);
    SetListPaused(true);
    mChanged = true;
    return;
  }
  for (size_t i = 0; i < mSequences.size(); ++i) {
    if (mSequences[i]->target != target) continue;
    Discard(i);
    mChanged = true;
    // With the last sequence gone, the clock stops calling Update.
    if (mSequences.empty()) SetListPaused(true);
    return;
  }
}

void TransformManager::SetLoop(TM_Transform* target) {
  if (TM_Sequence* sequence = Find(target)) sequence->loop = true;
}

void TransformManager::Pause(TM_Transform* target) {
  const uint32_t now = DeltaTime::FrameNow();
  if (target) {
    if (TM_Sequence* sequence = Find(target)) {
      sequence->Pause(now);
      // Paused on its own account now: the global resume leaves it.
      sequence->pausedByManager = false;
    }
    return;
  }
  if (mPaused) return;
  mPaused = true;
  SetListPaused(true);
  // Sequences paused on their own account are skipped, so the global resume leaves them paused.
  for (TM_Sequence* sequence : mSequences) {
    if (sequence->paused) continue;
    sequence->Pause(now);
    sequence->pausedByManager = true;
  }
}

void TransformManager::Resume(TM_Transform* target) {
  const uint32_t now = DeltaTime::FrameNow();
  if (target) {
    if (TM_Sequence* sequence = Find(target)) {
      sequence->Resume(now);
      sequence->pausedByManager = false;
    }
    return;
  }
  if (!mPaused) return;
  mPaused = false;
  // With nothing to resume the clock stays off; Add turns it back on with the first sequence.
  if (mSequences.empty()) return;
  for (TM_Sequence* sequence : mSequences) {
    if (!sequence->pausedByManager) continue;
    sequence->Resume(now);
    sequence->pausedByManager = false;
  }
  SetListPaused(false);
}

void TransformManager::AddPingPongMove(TM_Transform* target, uint32_t duration, TVec2 to, float easing,
                                       TVec2 from) {
  if (from.x == kTweenCurrent && from.y == kTweenCurrent && target->drawing) {
    from = target->drawing->matrix.Translation();
  }
  // For example, duration 1000 makes one step of two 500 ms moves: from `from` to `to` at once,
  // then back after a 500 ms delay. An odd duration loses 1 ms.
  const uint32_t half = duration / 2;
  TM_Step* step = new TM_Step;
  step->Add(new TM_Move(half, half, to, from, easing));
  step->Add(new TM_Move(half, 0, from, to, easing));
  Add(target, step);
  SetLoop(target);
}

void TransformManager::Update() {
  // Paused or empty, the manager takes itself off the clock's list, so frames stop calling it.
  if (mPaused || mSequences.empty()) {
    SetListPaused(true);
    return;
  }
  // Numbering by position lets the pass find its place after callbacks reshuffle the array.
  for (size_t i = 0; i < mSequences.size(); ++i) mSequences[i]->order = static_cast<int>(i);
  mChanged = false;
  const uint32_t now = DeltaTime::FrameNow();
  size_t cursor = 0;
  while (cursor < mSequences.size()) {
    TM_Sequence* sequence = mSequences[cursor];
    // Sequences made by callbacks during this pass first run next frame.
    if (sequence->order == -1) break;
    const int order = sequence->order;
    mUpdating = sequence;
    mUpdatingRemoved = false;
    const bool keep = sequence->Update(now);
    const bool removed = mUpdatingRemoved;
    mUpdating = nullptr;
    mUpdatingRemoved = false;
    // The sequence that its own callback removed is freed only now, after its Update has returned.
    if (removed) delete sequence;
    if (mChanged) {
      // A callback added or removed sequences: find our place again.
      size_t found = 0;
      while (found < mSequences.size() && mSequences[found]->order < order) ++found;
      // No sequence has this order or a later one, so the pass is over.
      if (found == mSequences.size()) break;
      mChanged = false;
      cursor = found;
      // The updated sequence is gone, so found already points at the next in line.
      if (mSequences[cursor]->order != order) continue;  // the updated one is gone
    }
    if (keep) {
      ++cursor;
    } else {
      // An ended sequence is freed and erased, and the cursor stays on the one that slid in.
      delete sequence;
      mSequences.erase(mSequences.begin() + static_cast<std::ptrdiff_t>(cursor));
    }
  }
}

void RemoveTransforms(TM_Transform* target) {
  if (TransformManager* manager = TransformManager::Instance()) manager->Remove(target);
}

void AddTweenStep(TM_Transform* target, std::initializer_list<TM_Instruction*> instructions) {
  TransformManager* manager = TransformManager::Instance();
  if (!manager) {
    for (TM_Instruction* instruction : instructions) delete instruction;
    return;
  }
  auto* step = new TM_Step;
  for (TM_Instruction* instruction : instructions) {
    // Null entries, such as the default second argument of the two-instruction overload, are
    // skipped.
    if (instruction) step->Add(instruction);
  }
  manager->Add(target, step);
}

void AddTweenStep(TM_Transform* target, TM_Instruction* first, TM_Instruction* second) {
  AddTweenStep(target, {first, second});
}
