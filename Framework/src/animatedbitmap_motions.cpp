// The motions of an AnimatedBitmap: a straight move that may repeat, a spin
// or a swing, changing opacity, a one-time fade and motion along a path
// file, each with an optional sound. Every tween goes to the bitmap's one
// target, so the tweening manager runs them one after another in the order
// they were added; the completion of the last one decides what follows.
#include <algorithm>
#include <cstdint>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/script/luatable.h"
#include "engine/ui/stylekeys.h"

namespace {

// Easings for the tweens: the first move and a fade take kSmooth when "smooth" is set, swings
// always use kSmooth, and spins, repeated moves and paths use kLinear.
constexpr float kLinear = 1.0f;
constexpr float kSmooth = -0.5f;

// The motion tables. Times are whole milliseconds, truncated toward zero.
constexpr TStyleKey<BitmapMove> kMoveKeys[] = {
    StyleInt("delay", &BitmapMove::delay),
    StyleVec2("startx", "starty", &BitmapMove::start),
    StyleVec2("endx", "endy", &BitmapMove::end),
    StyleInt("time", &BitmapMove::time),
    StyleInt("delaymin", &BitmapMove::delayMin),
    StyleInt("delaymax", &BitmapMove::delayMax),
    StyleBool("fittopixel", &BitmapMove::fitToPixel),
    StyleString("sound", &BitmapMove::soundFile),
    StyleInt("sounddelay", &BitmapMove::soundDelay),
    StyleBool("wrap", &BitmapMove::wrap, true),
    StyleBool("smooth", &BitmapMove::smooth),
    StyleBool("random", &BitmapMove::random),
};
// A non-zero "rotation" spins from 0 to that angle again and again; 0 swings between
// oscillatestart and oscillateend with the two pauses.
constexpr TStyleKey<BitmapRotation> kRotateKeys[] = {
    StyleFloat("rotation", &BitmapRotation::rotation),
    StyleFloat("oscillatestart", &BitmapRotation::oscillateStart),
    StyleFloat("oscillateend", &BitmapRotation::oscillateEnd),
    StyleInt("duration", &BitmapRotation::duration),
    StyleInt("delay", &BitmapRotation::delay),
    StyleInt("rotatemidpause", &BitmapRotation::midPause),
    StyleInt("rotateafterpause", &BitmapRotation::afterPause),
    StyleString("sound", &BitmapRotation::soundFile),
    StyleInt("sounddelay", &BitmapRotation::soundDelay),
};
// Opacity either takes random values between minopacity and maxopacity or alternates between the
// two, waiting a random time between minpause and maxpause after each change.
constexpr TStyleKey<BitmapOpacity> kAlphaKeys[] = {
    StyleBool("randomopacity", &BitmapOpacity::random),
    StyleFloat("minopacity", &BitmapOpacity::minOpacity),
    StyleFloat("maxopacity", &BitmapOpacity::maxOpacity),
    StyleInt("minpause", &BitmapOpacity::minPause),
    StyleInt("maxpause", &BitmapOpacity::maxPause),
    StyleString("sound", &BitmapOpacity::soundFile),
    StyleInt("delay", &BitmapOpacity::delay),
    StyleInt("sounddelay", &BitmapOpacity::soundDelay),
};
// A fade is applied once, and its values are not kept on the bitmap.
constexpr TStyleKey<BitmapFade> kFadeKeys[] = {
    StyleFloat("startalpha", &BitmapFade::startAlpha),
    StyleBool("smooth", &BitmapFade::smooth),
    StyleInt("time", &BitmapFade::time),
    StyleInt("delay", &BitmapFade::delay),
    StyleFloat("endalpha", &BitmapFade::endAlpha),
};
// "rotate" is a flag here, where in a description it is a table.
constexpr TStyleKey<BitmapPath> kPathKeys[] = {
    StyleString("filename", &BitmapPath::file),
    StyleInt("duration", &BitmapPath::duration),
    StyleInt("delay", &BitmapPath::delay),
    StyleBool("loop", &BitmapPath::loop, true),
    StyleInt("delaybetweenloop", &BitmapPath::loopDelay),
    StyleBool("rotate", &BitmapPath::rotate),
    StyleString("sound", &BitmapPath::soundFile),
    StyleInt("sounddelay", &BitmapPath::soundDelay),
};
// Negative times (from a careless table) count as none; sums of two times
// are made in 64 bits and cut to the unsigned range.
uint32_t Unsigned(int64_t ms) { return static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, UINT32_MAX)); }

// Lowers a countdown by the (non-negative) delta, not below 0.
void CountDown(int& countdown, int32_t delta) { countdown = countdown <= delta ? 0 : countdown - delta; }

}  // namespace

// --- Helpers -------------------------------------------------------------------

void AnimatedBitmap::SetCallback(int kind) {
  // mTransform has one callback slot shared by all its tweens; kind 0 empties it, so the next
  // completion calls nothing.
  if (kind == 0) {
    mTransform.callback = nullptr;
    return;
  }
  mAnimationComplete.kind = kind;
  mTransform.callback = &mAnimationComplete;
}

// Takes the instruction and deletes it when there is no tweening manager. Kind 0 leaves the
// current callback untouched, so callers that want none call SetCallback(0) first. Each
// instruction goes into its own step on mTransform.
void AnimatedBitmap::AddTween(TM_Instruction* instruction, int kind) {
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) {
    delete instruction;
    return;
  }
  if (kind != 0) SetCallback(kind);
  TM_Step* step = new TM_Step;
  step->Add(instruction);
  tweens->Add(&mTransform, step);
}

TStr AnimatedBitmap::RegisterSound(TStr sound) {
  if (sound.IsEmpty()) return sound;
  AudioManager* audio = AudioManager::Instance();
  // Without an audio manager the key is empty, and PlaySound and ForEachSound skip empty keys.
  return audio ? audio->Register(sound, false) : TStr();
}

void AnimatedBitmap::PlaySound(TStr key) {
  if (key.IsEmpty()) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->Play(key);
}

void AnimatedBitmap::UpdateSoundTimers(uint32_t delta) {
  struct Timer {
    uint32_t* countdown;
    const TStr* sound;
  };
  // Each motion has one sound countdown; 0 means no sound is waiting.
  const Timer timers[] = {{&mMove.soundCountdown, &mMove.sound},
                          {&mRotate.soundCountdown, &mRotate.sound},
                          {&mOpacity.soundCountdown, &mOpacity.sound},
                          {&mPath.soundCountdown, &mPath.sound}};
  for (const Timer& timer : timers) {
    if (*timer.countdown == 0) continue;
    // Example: a countdown of 150 with deltas of 100 and then 60 drops to 50, then reaches 0 and
    // plays; the timer stays idle until a Read sets it again.
    if (delta < *timer.countdown) {
      *timer.countdown -= delta;
    } else {
      *timer.countdown = 0;
      PlaySound(*timer.sound);
    }
  }
}

// --- Move ------------------------------------------------------------------------

void AnimatedBitmap::ReadMove(TLuaTable& table) {
  BitmapMove& move = mMove;
  ReadStyle(table, kMoveKeys, move, ReportError);
  const int delay = move.delay;
  const float easing = move.smooth ? kSmooth : kLinear;
  // A repeating move needs the kMoveDone callback on the first tween, and the AddTween below with
  // kind 0 keeps it; with wrap off or a negative delaymin the move plays once.
  if (move.wrap && move.delayMin >= 0) {
    SetCallback(kMoveDone);
  } else {
    SetCallback(0);
  }
  TVec2 from = move.start;
  int time = move.time;
  // A random move starts at a random point between start and end, with the time cut to what
  // remains. Example: start (0,0), end (100,0), time 1000 and u 0.25 give from (25,0) and time
  // 750.
  if (move.random) {
    mRandom.Seed(DeltaTime::FrameNow());
    const float u = mRandom.NextFloat();
    from = TVec2(move.start.x + (move.end.x - move.start.x) * u, move.start.y + (move.end.y - move.start.y) * u);
    time = static_cast<int>(static_cast<float>(move.time) * (1.0f - u));
  }
  AddTween(new TM_Move(Unsigned(time), Unsigned(delay), from, move.end, easing), 0);
  if (!move.soundFile.IsEmpty()) {
    move.sound = RegisterSound(move.soundFile);
    // With no delay the sound plays at once; soundCountdown still counts delay plus sounddelay.
    if (delay == 0) PlaySound(move.sound);
    move.soundCountdown = Unsigned(int64_t{delay} + move.soundDelay);
  }
}

void AnimatedBitmap::UpdateMove(int32_t delta) {
  // pending is set by a finished move or by SetOffset.
  if (!mMove.pending) return;
  if (mMove.countdown > 0) {
    // The move starts on the update after the countdown reaches 0.
    CountDown(mMove.countdown, delta);
    return;
  }
  // Repeats always run linearly from start to end over the full time, with kMoveDone so that the
  // cycle goes on.
  AddTween(new TM_Move(Unsigned(mMove.time), 0, mMove.start, mMove.end, kLinear), kMoveDone);
  mMove.pending = false;
  PlaySound(mMove.sound);
}

void AnimatedBitmap::SetOffset(int x, int y) {
  TDrawSpec& spec = mSprite->GetSpec();
  spec.SetPosition(static_cast<float>(x), static_cast<float>(y));
  // With no move time only the position changes.
  if (mMove.time == 0) return;
  mMove.pending = true;
  mMove.countdown = mRandom.RangeInt(mMove.delayMin, mMove.delayMax);
  const TVec2 offset(static_cast<float>(x), static_cast<float>(y));
  // The offset is added to the stored ends, so each call adds to what earlier calls left: start
  // (10,0) after SetOffset(5,5) twice is (20,10).
  mMove.start = TVec2(mMove.start.x + offset.x, mMove.start.y + offset.y);
  mMove.end = TVec2(mMove.end.x + offset.x, mMove.end.y + offset.y);
}

// --- Rotation --------------------------------------------------------------------

void AnimatedBitmap::ReadRotate(TLuaTable& table) {
  BitmapRotation& rotate = mRotate;
  ReadStyle(table, kRotateKeys, rotate, ReportError);
  rotate.countdown = rotate.delay;
  // A rotation of exactly 0 chooses the swing.
  if (rotate.rotation == 0) {
    rotate.swingOutPending = true;
  } else {
    rotate.spinPending = true;
  }
  if (!rotate.soundFile.IsEmpty()) {
    rotate.sound = RegisterSound(rotate.soundFile);
    rotate.soundCountdown = Unsigned(int64_t{rotate.delay} + rotate.soundDelay);
  }
}

void AnimatedBitmap::UpdateRotation(int32_t delta) {
  // Unlike UpdateMove, the phase starts in the same update in which the countdown reaches 0.
  if (mRotate.countdown != 0) CountDown(mRotate.countdown, delta);
  if (mRotate.countdown != 0) return;
  const uint32_t duration = Unsigned(mRotate.duration);
  if (mRotate.spinPending) {
    mRotate.spinPending = false;
    // A spin always restarts from angle 0, and its completion sets no pause, so spins follow each
    // other directly.
    AddTween(new TM_Rotate(duration, 0, 0.0f, mRotate.rotation, kLinear), kSpinDone);
  } else if (mRotate.swingOutPending) {
    mRotate.swingOutPending = false;
    // The swing out ends at oscillateend and then waits rotatemidpause; the swing back ends at
    // oscillatestart and waits rotateafterpause before going out again.
    AddTween(new TM_Rotate(duration, 0, kTweenCurrent, mRotate.oscillateEnd, kSmooth), kSwingOutDone);
  } else if (mRotate.swingBackPending) {
    mRotate.swingBackPending = false;
    AddTween(new TM_Rotate(duration, 0, kTweenCurrent, mRotate.oscillateStart, kSmooth), kSwingBackDone);
  } else {
    return;
  }
  // The sound plays at the start of every phase.
  PlaySound(mRotate.sound);
}

// --- Opacity and fade ----------------------------------------------------------------

void AnimatedBitmap::ReadAlpha(TLuaTable& table) {
  BitmapOpacity& opacity = mOpacity;
  opacity.active = true;
  ReadStyle(table, kAlphaKeys, opacity, ReportError);
  // The first change comes on the first update.
  opacity.countdown = 0;
  if (!opacity.soundFile.IsEmpty()) {
    opacity.sound = RegisterSound(opacity.soundFile);
    opacity.soundCountdown = Unsigned(int64_t{opacity.delay} + opacity.soundDelay);
  }
}

void AnimatedBitmap::UpdateAlpha(int32_t delta) {
  if (!mOpacity.active) return;
  if (delta < mOpacity.countdown) {
    mOpacity.countdown -= delta;
    return;
  }
  float& alpha = mSprite->GetSpec().alpha;
  if (mOpacity.random) {
    alpha = mOpacity.minOpacity + mRandom.NextFloat() * (mOpacity.maxOpacity - mOpacity.minOpacity);
  } else {
    // The comparison is exact, so any alpha other than minopacity goes to minopacity. Example:
    // alpha 1, min 0.2 and max 0.8 give 0.2, then 0.8, then 0.2.
    alpha = alpha == mOpacity.minOpacity ? mOpacity.maxOpacity : mOpacity.minOpacity;
  }
  // The pause is drawn anew after each change.
  mOpacity.countdown = mRandom.RangeInt(mOpacity.minPause, mOpacity.maxPause);
  PlaySound(mOpacity.sound);
}

void AnimatedBitmap::ReadFade(TLuaTable& table) {
  BitmapFade fade;
  ReadStyle(table, kFadeKeys, fade, ReportError);
  // startalpha takes effect at once, and the tween then fades to endalpha after the delay.
  mSprite->GetSpec().alpha = fade.startAlpha;
  SetCallback(0);
  const float easing = fade.smooth ? kSmooth : kLinear;
  AddTween(new TM_Alpha(Unsigned(fade.time), Unsigned(fade.delay), kTweenCurrent, fade.endAlpha, easing), 0);
}

// --- Path ------------------------------------------------------------------------

void AnimatedBitmap::ReadPath(TLuaTable& table) {
  mPath.active = true;
  ReadStyle(table, kPathKeys, mPath, ReportError);
  if (!mPath.soundFile.IsEmpty()) {
    mPath.sound = RegisterSound(mPath.soundFile);
    mPath.soundCountdown = Unsigned(int64_t{mPath.delay} + mPath.soundDelay);
  }
  // A looping path is started by UpdatePath, and each later pass waits delaybetweenloop.
  if (mPath.loop) {
    mPath.pending = true;
    return;
  }
  SetCallback(0);
  // A one-time path has no callback and plays its sound at once.
  AddTween(new TM_MovePath(mPath.file, TVec2(kTweenCurrent, kTweenCurrent), mPath.rotate, 0.0f,
                           Unsigned(mPath.duration), Unsigned(mPath.delay), kLinear),
           0);
  mPath.countdown = mPath.delay;
  PlaySound(mPath.sound);
}

void AnimatedBitmap::UpdatePath(int32_t delta) {
  if (!mPath.pending) return;
  if (delta < mPath.countdown) {
    mPath.countdown -= delta;
    return;
  }
  // Each pass restarts the frame animation at frame 0 with a full frame time.
  ShowFrame(0);
  mPicture.frameRemaining = mPicture.frameTime;
  AddTween(new TM_MovePath(mPath.file, TVec2(kTweenCurrent, kTweenCurrent), mPath.rotate, 0.0f,
                           Unsigned(mPath.duration), 0, kLinear),
           kPathDone);
  mPath.pending = false;
  PlaySound(mPath.sound);
}

// --- Completion ------------------------------------------------------------------------

void AnimatedBitmap::AnimationComplete::OnComplete(TM_Transform* target) {
  // Whatever follows sets the callback again with its own kind.
  if (target) target->callback = nullptr;
  mOwner->OnAnimationComplete(kind);
}

// Each kind sets the wait and the pending flag that the matching Update function acts on; kind 0
// and unknown kinds do nothing.
void AnimatedBitmap::OnAnimationComplete(int kind) {
  switch (kind) {
    case kMoveDone:
      mMove.pending = true;
      // The pause before the next repeat is random, between delaymin and delaymax.
      mMove.countdown = mRandom.RangeInt(mMove.delayMin, mMove.delayMax);
      break;
    case kSwingOutDone:
      mRotate.countdown = mRotate.midPause;
      mRotate.swingBackPending = true;
      break;
    case kSwingBackDone:
      mRotate.countdown = mRotate.afterPause;
      mRotate.swingOutPending = true;
      break;
    case kSpinDone:
      mRotate.countdown = 0;
      mRotate.spinPending = true;
      break;
    case kPathDone:
      mPath.countdown = mPath.loopDelay;
      mPath.pending = true;
      break;
    default:
      break;
  }
}
