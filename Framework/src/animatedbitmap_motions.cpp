// The motions of an AnimatedBitmap: a straight move that may repeat, a spin
// or a swing, changing opacity, a one-time fade and motion along a path
// file, each with an optional sound. Every tween goes to the bitmap's one
// target, so the tweening manager runs them one after another in the order
// they were added; the completion of the last one decides what follows.
#include <algorithm>
#include <cstdint>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/tminstruction.h"
#include "Framework/src/tmstep.h"
#include "engine/script/luatable.h"
#include "engine/script/vm/lauxlib.h"

namespace {

constexpr float kLinear = 1.0f;
constexpr float kSmooth = -0.5f;

// Times are whole milliseconds, truncated toward zero.
int Ms(const TLuaTable& table, const char* key) { return luaL_numbertoint(table.GetNumber(key, 0)); }
float Number(const TLuaTable& table, const char* key) { return static_cast<float>(table.GetNumber(key, 0)); }
// Negative times (from a careless table) count as none; sums of two times
// are made in 64 bits and cut to the unsigned range.
uint32_t Unsigned(int64_t ms) { return static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, UINT32_MAX)); }

// Lowers a countdown by the (non-negative) delta, not below 0.
void CountDown(int& countdown, int32_t delta) { countdown = countdown <= delta ? 0 : countdown - delta; }

}  // namespace

// --- Helpers -------------------------------------------------------------------

void AnimatedBitmap::SetCallback(int kind) {
  if (kind == 0) {
    mTransform.callback = nullptr;
    return;
  }
  mAnimationComplete.kind = kind;
  mTransform.callback = &mAnimationComplete;
}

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
  const Timer timers[] = {{&mMoveSoundCountdown, &mMoveSound},
                          {&mRotateSoundCountdown, &mRotateSound},
                          {&mAlphaSoundCountdown, &mAlphaSound},
                          {&mPathSoundCountdown, &mPathSound}};
  for (const Timer& timer : timers) {
    if (*timer.countdown == 0) continue;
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
  const int delay = Ms(table, "delay");
  mMoveStart = TVec2(Number(table, "startx"), Number(table, "starty"));
  mMoveEnd = TVec2(Number(table, "endx"), Number(table, "endy"));
  mMoveTime = Ms(table, "time");
  mMoveDelayMin = Ms(table, "delaymin");
  mMoveDelayMax = Ms(table, "delaymax");
  mFitToPixel = table.GetBool("fittopixel", false);
  const TStr sound = table.GetString("sound", "");
  const int soundDelay = Ms(table, "sounddelay");
  const bool wrap = table.GetBool("wrap", true);
  const float easing = table.GetBool("smooth", false) ? kSmooth : kLinear;
  if (wrap && mMoveDelayMin >= 0) {
    SetCallback(kMoveDone);
  } else {
    SetCallback(0);
  }
  TVec2 from = mMoveStart;
  int time = mMoveTime;
  if (table.GetBool("random", false)) {
    mRandom.Seed(DeltaTime::FrameNow());
    const float u = mRandom.NextFloat();
    from = TVec2(mMoveStart.x + (mMoveEnd.x - mMoveStart.x) * u, mMoveStart.y + (mMoveEnd.y - mMoveStart.y) * u);
    time = static_cast<int>(static_cast<float>(mMoveTime) * (1.0f - u));
  }
  AddTween(new TM_Move(Unsigned(time), Unsigned(delay), from, mMoveEnd, easing), 0);
  if (!sound.IsEmpty()) {
    mMoveSound = RegisterSound(sound);
    if (delay == 0) PlaySound(mMoveSound);
    mMoveSoundCountdown = Unsigned(int64_t{delay} + soundDelay);
  }
}

void AnimatedBitmap::UpdateMove(int32_t delta) {
  if (!mMovePending) return;
  if (mMoveCountdown > 0) {
    CountDown(mMoveCountdown, delta);
    return;
  }
  AddTween(new TM_Move(Unsigned(mMoveTime), 0, mMoveStart, mMoveEnd, kLinear), kMoveDone);
  mMovePending = false;
  PlaySound(mMoveSound);
}

void AnimatedBitmap::SetOffset(int x, int y) {
  TDrawSpec& spec = mSprite->GetSpec();
  spec.SetPosition(static_cast<float>(x), static_cast<float>(y));
  if (mMoveTime == 0) return;
  mMovePending = true;
  mMoveCountdown = mRandom.RangeInt(mMoveDelayMin, mMoveDelayMax);
  const TVec2 offset(static_cast<float>(x), static_cast<float>(y));
  mMoveStart = TVec2(mMoveStart.x + offset.x, mMoveStart.y + offset.y);
  mMoveEnd = TVec2(mMoveEnd.x + offset.x, mMoveEnd.y + offset.y);
}

// --- Rotation --------------------------------------------------------------------

void AnimatedBitmap::ReadRotate(TLuaTable& table) {
  mRotation = Number(table, "rotation");
  mOscillateStart = Number(table, "oscillatestart");
  mOscillateEnd = Number(table, "oscillateend");
  mRotateDuration = Ms(table, "duration");
  const int delay = Ms(table, "delay");
  mRotateMidPause = Ms(table, "rotatemidpause");
  mRotateAfterPause = Ms(table, "rotateafterpause");
  mRotateCountdown = delay;
  if (mRotation == 0) {
    mSwingOutPending = true;
  } else {
    mSpinPending = true;
  }
  const TStr sound = table.GetString("sound", "");
  if (!sound.IsEmpty()) {
    mRotateSound = RegisterSound(sound);
    mRotateSoundCountdown = Unsigned(int64_t{delay} + Ms(table, "sounddelay"));
  }
}

void AnimatedBitmap::UpdateRotation(int32_t delta) {
  if (mRotateCountdown != 0) CountDown(mRotateCountdown, delta);
  if (mRotateCountdown != 0) return;
  const uint32_t duration = Unsigned(mRotateDuration);
  if (mSpinPending) {
    mSpinPending = false;
    AddTween(new TM_Rotate(duration, 0, 0.0f, mRotation, kLinear), kSpinDone);
  } else if (mSwingOutPending) {
    mSwingOutPending = false;
    AddTween(new TM_Rotate(duration, 0, kTweenCurrent, mOscillateEnd, kSmooth), kSwingOutDone);
  } else if (mSwingBackPending) {
    mSwingBackPending = false;
    AddTween(new TM_Rotate(duration, 0, kTweenCurrent, mOscillateStart, kSmooth), kSwingBackDone);
  } else {
    return;
  }
  PlaySound(mRotateSound);
}

// --- Opacity and fade ----------------------------------------------------------------

void AnimatedBitmap::ReadAlpha(TLuaTable& table) {
  mAlphaActive = true;
  mRandomOpacity = table.GetBool("randomopacity", false);
  mMinOpacity = Number(table, "minopacity");
  mMaxOpacity = Number(table, "maxopacity");
  mMinPause = Ms(table, "minpause");
  mMaxPause = Ms(table, "maxpause");
  mAlphaCountdown = 0;
  const TStr sound = table.GetString("sound", "");
  if (!sound.IsEmpty()) {
    mAlphaSound = RegisterSound(sound);
    mAlphaSoundCountdown = Unsigned(int64_t{Ms(table, "delay")} + Ms(table, "sounddelay"));
  }
}

void AnimatedBitmap::UpdateAlpha(int32_t delta) {
  if (!mAlphaActive) return;
  if (delta < mAlphaCountdown) {
    mAlphaCountdown -= delta;
    return;
  }
  float& alpha = mSprite->GetSpec().alpha;
  if (mRandomOpacity) {
    alpha = mMinOpacity + mRandom.NextFloat() * (mMaxOpacity - mMinOpacity);
  } else {
    alpha = alpha == mMinOpacity ? mMaxOpacity : mMinOpacity;
  }
  mAlphaCountdown = mRandom.RangeInt(mMinPause, mMaxPause);
  PlaySound(mAlphaSound);
}

void AnimatedBitmap::ReadFade(TLuaTable& table) {
  mSprite->GetSpec().alpha = Number(table, "startalpha");
  SetCallback(0);
  const float easing = table.GetBool("smooth", false) ? kSmooth : kLinear;
  AddTween(new TM_Alpha(Unsigned(Ms(table, "time")), Unsigned(Ms(table, "delay")), kTweenCurrent,
                        Number(table, "endalpha"), easing),
           0);
}

// --- Path ------------------------------------------------------------------------

void AnimatedBitmap::ReadPath(TLuaTable& table) {
  mHasPath = true;
  mPathFile = table.GetString("filename", "");
  mPathDuration = Ms(table, "duration");
  mPathDelay = Ms(table, "delay");
  mPathLoop = table.GetBool("loop", true);
  mPathLoopDelay = Ms(table, "delaybetweenloop");
  // A flag here, where the "rotate" of a description is a table.
  mPathRotate = table.GetBool("rotate", false);
  const TStr sound = table.GetString("sound", "");
  if (!sound.IsEmpty()) {
    mPathSound = RegisterSound(sound);
    mPathSoundCountdown = Unsigned(int64_t{mPathDelay} + Ms(table, "sounddelay"));
  }
  if (mPathLoop) {
    mPathPending = true;
    return;
  }
  SetCallback(0);
  AddTween(new TM_MovePath(mPathFile, TVec2(kTweenCurrent, kTweenCurrent), mPathRotate, 0.0f,
                           Unsigned(mPathDuration), Unsigned(mPathDelay), kLinear),
           0);
  mPathCountdown = mPathDelay;
  PlaySound(mPathSound);
}

void AnimatedBitmap::UpdatePath(int32_t delta) {
  if (!mPathPending) return;
  if (delta < mPathCountdown) {
    mPathCountdown -= delta;
    return;
  }
  ShowFrame(0);
  mFrameRemaining = mFrameTime;
  AddTween(new TM_MovePath(mPathFile, TVec2(kTweenCurrent, kTweenCurrent), mPathRotate, 0.0f,
                           Unsigned(mPathDuration), 0, kLinear),
           kPathDone);
  mPathPending = false;
  PlaySound(mPathSound);
}

// --- Completion ------------------------------------------------------------------------

void AnimatedBitmap::AnimationComplete::OnComplete(TM_Transform* target) {
  // Whatever follows sets the callback again with its own kind.
  if (target) target->callback = nullptr;
  mOwner->OnAnimationComplete(kind);
}

void AnimatedBitmap::OnAnimationComplete(int kind) {
  switch (kind) {
    case kMoveDone:
      mMovePending = true;
      mMoveCountdown = mRandom.RangeInt(mMoveDelayMin, mMoveDelayMax);
      break;
    case kSwingOutDone:
      mRotateCountdown = mRotateMidPause;
      mSwingBackPending = true;
      break;
    case kSwingBackDone:
      mRotateCountdown = mRotateAfterPause;
      mSwingOutPending = true;
      break;
    case kSpinDone:
      mRotateCountdown = 0;
      mSpinPending = true;
      break;
    case kPathDone:
      mPathCountdown = mPathLoopDelay;
      mPathPending = true;
      break;
    default:
      break;
  }
}
