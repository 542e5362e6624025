#include "Framework/src/animatedbitmap.h"

#include <algorithm>
#include <cmath>

#include "Framework/src/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/filemap.h"
#include "engine/script/luatable.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowstyle.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// A sub-table of the description through the style, or null when the value
// found is no table (the default style may hold a key of the same name with
// another type).
TLuaTable* StyleTable(TWindowStyle* style, const char* key) {
  TLuaTable* table = style->GetTable(key);
  if (table && table->GetType() != LUA_TTABLE) {
    delete table;
    return nullptr;
  }
  return table;
}

}  // namespace

TWindow* AnimatedBitmap::Create() { return new AnimatedBitmap; }

AnimatedBitmap::AnimatedBitmap()
    : mSprite(TAnimatedSprite::Create(0)), mAnimationComplete(this), mMessageListener(new MessageListener(this)) {
  mTransform.drawing = &mSprite->GetSpec();
  mTransform.callback = &mAnimationComplete;
  mRandom.Seed(DeltaTime::FrameNow());
  if (TWindowManager* manager = GetWindowManager()) {
    manager->AddMessageListener(mMessageListener);
    mListenerRegistered = true;
  }
}

AnimatedBitmap::~AnimatedBitmap() {
  ForEachSound(&AudioManager::Unregister);
  // A window manager that went first deleted its listeners itself; the
  // removal then fails and the listener is not ours to delete.
  TWindowManager* manager = GetWindowManager();
  if (!mListenerRegistered || (manager && manager->RemoveMessageListener(mMessageListener))) {
    delete mMessageListener;
  }
  mMessageListener = nullptr;
  RemoveTransforms(&mTransform);
  mChildren.clear();
  mFrames.clear();
  mSprite.reset();
}

// --- Configuration -----------------------------------------------------------

void AnimatedBitmap::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  LoadImage(style->GetString("image", ""), style->GetInt("x", 0), style->GetInt("y", 0), style->GetInt("flags", 0),
            static_cast<float>(style->GetNumber("framespeed", 0)), style->GetString("animation", ""),
            style->GetBool("crossfade", false), style->GetInt("xcenter", 0), style->GetInt("ycenter", 0),
            style->GetBool("overlayfade", false), "", TColor{1, 1, 1, 1}, 0);
  ReadMotions(StyleTable(style, "move"), StyleTable(style, "rotate"), StyleTable(style, "alpha"),
              StyleTable(style, "fade"), StyleTable(style, "path"), StyleTable(style, "children"));
}

void AnimatedBitmap::InitFromTable(TLuaTable& table) {
  auto integer = [&table](const char* key) { return luaL_numbertoint(table.GetNumber(key, 0)); };
  LoadImage(table.GetString("image", ""), integer("x"), integer("y"), integer("flags"),
            static_cast<float>(table.GetNumber("framespeed", 0)), table.GetString("animation", ""),
            table.GetBool("crossfade", false), integer("xcenter"), integer("ycenter"),
            table.GetBool("overlayfade", false), table.GetString("name", ""),
            table.GetColor(TStr("tint"), TColor{1, 1, 1, 1}), integer("layer"));
  ReadMotions(table.GetTable("move"), table.GetTable("rotate"), table.GetTable("alpha"), table.GetTable("fade"),
              table.GetTable("path"), table.GetTable("children"));
}

void AnimatedBitmap::ReadMotions(TLuaTable* move, TLuaTable* rotate, TLuaTable* alpha, TLuaTable* fade,
                                 TLuaTable* path, TLuaTable* children) {
  const std::unique_ptr<TLuaTable> tables[] = {std::unique_ptr<TLuaTable>(move),  std::unique_ptr<TLuaTable>(rotate),
                                               std::unique_ptr<TLuaTable>(alpha), std::unique_ptr<TLuaTable>(fade),
                                               std::unique_ptr<TLuaTable>(path),  std::unique_ptr<TLuaTable>(children)};
  if (move) ReadMove(*move);
  if (rotate) ReadRotate(*rotate);
  if (alpha) ReadAlpha(*alpha);
  if (fade) ReadFade(*fade);
  if (path) ReadPath(*path);
  if (children) ReadChildren(*children);
}

void AnimatedBitmap::LoadImage(TStr image, int x, int y, int flags, float frameSpeed, TStr animation, bool crossfade,
                               int xcenter, int ycenter, bool overlayFade, TStr name, TColor tint, int layer) {
  // 1. An animation of more than one frame is shown as it is.
  TAnimatedTexturePtr animated = image.IsEmpty() ? TAnimatedTexturePtr() : TAnimatedTexture::Get(image);
  if (animated && animated->GetFrameCount() > 1) {
    mAnimatedTexture = true;
    mSprite->SetTexture(animated);
  } else {
    // 2. The files whose names begin with the image name. Content names its
    // frame files so that they alone share the prefix and the length.
    if (!image.IsEmpty()) {
      TStr cursor;
      int acceptedLength = -1;
      while (EnumNextFile(image, &cursor, false)) {
        if (cursor.Find(".db") >= 0) continue;
        if (acceptedLength >= 0 && cursor.Length() != acceptedLength) continue;
        acceptedLength = cursor.Length();
        TTexturePtr frame = TTexture::Get(cursor, 0);
        if (!frame) {
          ReportError(cursor, "animatedbitmap", 168, true);
          break;
        }
        mFrames.push_back(frame);
      }
    }
    // 3. Otherwise the name itself.
    if (mFrames.empty()) {
      TTexturePtr single = image.IsEmpty() ? TTexturePtr() : TTexture::Get(image, 0);
      if (single) {
        mFrames.push_back(single);
      } else {
        mHasFrames = false;
      }
    }
    // 4. The first frame, its size and the centre point.
    if (!mFrames.empty()) {
      const TTexturePtr& first = mFrames.front();
      mSprite->SetTexture(first);
      mCurrentFrame = 0;
      mTransform.height = static_cast<uint32_t>(std::max(first->GetHeight(), 0));
      mTransform.width = static_cast<uint32_t>(std::max(first->GetWidth(), 0));
      TDrawSpec& spec = mSprite->GetSpec();
      if (xcenter != 0 || ycenter != 0) {
        spec.centre = TVec2(static_cast<float>(xcenter), static_cast<float>(ycenter));
      } else {
        const int horizontal = flags & 3;
        const int vertical = flags & ~3;
        if (horizontal <= 2 && (vertical == 0 || vertical == 4 || vertical == 8)) {
          const float w = static_cast<float>(mTransform.width);
          const float h = static_cast<float>(mTransform.height);
          spec.centre = TVec2(w * static_cast<float>(horizontal) / 2.0f, h * static_cast<float>(vertical / 4) / 2.0f);
        }
      }
      spec.flags |= TDrawSpec::kUseCentre;
    }
  }
  // 5. The frame animation.
  if (mHasFrames) {
    mFrameTime = frameSpeed;
    mFrameRemaining = frameSpeed;
    mCrossfade = crossfade;
    mOverlayFade = overlayFade;
    mAnimating = frameSpeed > 0;
    mWrapMode = animation == "nowrap" ? kNoWrap : animation == "wrap" ? kWrap : animation == "random" ? kRandom : kPlayOnce;
    // The first random step must not show the first frame again.
    if (mWrapMode == kRandom && GetFrameCount() > 1) {
      do {
        mNextRandomFrame = static_cast<int>(mRandom.NextDouble() * GetFrameCount());
      } while (mNextRandomFrame == mCurrentFrame);
    }
  }
  // 6. Placement; the window covers its parent. A screen being swapped in
  // has no size until its script fits it to what it made (a cleared
  // modal): a bitmap sized after it then would stay empty and never draw,
  // so it covers the screen instead, and the fit takes that size.
  TDrawSpec& spec = mSprite->GetSpec();
  spec.SetPosition(static_cast<float>(x), static_cast<float>(y));
  spec.colour = tint;
  mSprite->SetLayer(layer);
  const TRect parentRect = GetParent() ? GetParent()->GetScreenRect() : TRect();
  if (parentRect.Width() > 0 && parentRect.Height() > 0) {
    SetSize(parentRect.Width(), parentRect.Height());
  } else {
    SetSize(kScreenWidth, kScreenHeight);
  }
  SetPosition(0, 0);
  if (!name.IsEmpty()) SetName(name);
}

void AnimatedBitmap::ReadChildren(TLuaTable& table) {
  mHasChildren = true;
  mChildDelayMin = luaL_numbertoint(table.GetNumber("mindelay", 0));
  mChildDelayMax = luaL_numbertoint(table.GetNumber("maxdelay", 0));
  mChildCountdown = mRandom.RangeInt(mChildDelayMin, mChildDelayMax);
  const TStr action = table.GetString("action", "");
  mChildAction = action == "showall" ? kShowAll : action == "random" ? kRandomChild : kInTurn;
  std::unique_ptr<TLuaTable> list(table.GetTable("list"));
  if (!list) {
    ReportError("listTable", "animatedbitmap", 497, true);
    return;
  }
  const int count = list->GetCount();
  for (int i = 1; i <= count; ++i) {
    std::unique_ptr<TLuaTable> entry(list->GetTable(static_cast<double>(i)));
    if (!entry) continue;
    auto child = std::make_shared<AnimatedBitmap>();
    mChildren.push_back(child);
    child->InitFromTable(*entry);
  }
  // Greater layers first; equal layers keep their list order.
  std::stable_sort(mChildren.begin(), mChildren.end(),
                   [](const std::shared_ptr<AnimatedBitmap>& a, const std::shared_ptr<AnimatedBitmap>& b) {
                     return a->mSprite->GetLayer() > b->mSprite->GetLayer();
                   });
  mCurrentChild = 0;
}

// --- Frames --------------------------------------------------------------------

int AnimatedBitmap::GetFrameCount() const {
  return mAnimatedTexture ? mSprite->GetFrameCount() : static_cast<int>(mFrames.size());
}

TVec2 AnimatedBitmap::GetPosition() const {
  const TDrawSpec& spec = mSprite->GetSpec();
  return spec.Position();
}

AnimatedBitmap* AnimatedBitmap::GetCurrentChild() const {
  return mCurrentChild < mChildren.size() ? mChildren[mCurrentChild].get() : nullptr;
}

void AnimatedBitmap::ShowFrame(int frame) {
  mCurrentFrame = frame;
  if (mAnimatedTexture) {
    mSprite->SetFrame(frame);
  } else if (frame >= 0 && frame < static_cast<int>(mFrames.size())) {
    mSprite->SetTexture(mFrames[static_cast<size_t>(frame)]);
  }
}

int AnimatedBitmap::PeekNextFrame() const {
  const int last = GetFrameCount() - 1;
  if (mWrapMode == kRandom) return mNextRandomFrame;
  if (mForward) {
    if (mCurrentFrame < last) return mCurrentFrame + 1;
    return mWrapMode == kWrap ? 0 : mWrapMode == kNoWrap ? std::max(mCurrentFrame - 1, 0) : mCurrentFrame;
  }
  if (mCurrentFrame > 0) return mCurrentFrame - 1;
  return mWrapMode == kWrap ? last : mWrapMode == kNoWrap ? std::min(mCurrentFrame + 1, last) : mCurrentFrame;
}

void AnimatedBitmap::StepOnce() {
  const int count = GetFrameCount();
  const int last = count - 1;
  int frame = mCurrentFrame;
  if (mWrapMode == kRandom) {
    frame = mNextRandomFrame;
    do {
      mNextRandomFrame = static_cast<int>(mRandom.NextDouble() * count);
    } while (mNextRandomFrame == frame);
  } else if (mForward) {
    if (frame < last) {
      ++frame;
    } else if (mWrapMode == kPlayOnce) {
      mAnimating = false;
    } else if (mWrapMode == kWrap) {
      frame = 0;
      if (mAnimatedTexture) mCycleDone = true;
    } else {
      // The turn back is a backward step: with two frames it lands on the
      // first, which ends a cycle.
      frame = last - 1;
      mForward = false;
      if (frame == 0 && mAnimatedTexture) mCycleDone = true;
    }
  } else {
    if (frame > 0) {
      --frame;
      if (frame == 0 && mAnimatedTexture) mCycleDone = true;
    } else if (mWrapMode == kWrap) {
      frame = last;
    } else if (mWrapMode == kNoWrap) {
      frame = 1;
      mForward = true;
    }
  }
  mCurrentFrame = frame;
  if (mAnimatedTexture) mSprite->SetFrame(frame);
}

void AnimatedBitmap::StepFrames(int32_t clockDelta) {
  if (!mHasFrames || !mAnimating) return;
  if (!mAnimatedTexture && mFrames.size() < 2) return;
  float delta = static_cast<float>(clockDelta);
  int steps = 0;
  while (delta > 0 && mAnimating) {
    const bool fits = mAnimatedTexture ? delta < mFrameRemaining : delta <= mFrameRemaining;
    if (fits) {
      mFrameRemaining -= delta;
      break;
    }
    delta -= mFrameRemaining;
    mFrameRemaining = mFrameTime;
    StepOnce();
    if (++steps >= kMaxFrameStepsPerUpdate) break;
  }
  if (!mAnimatedTexture) ShowFrame(mCurrentFrame);
}

// --- Drawing -------------------------------------------------------------------

void AnimatedBitmap::Draw() {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  DrawLayers(TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, 0));
}

void AnimatedBitmap::DrawLayers(const TDrawSpec& parent) {
  TDrawSpec& spec = mSprite->GetSpec();
  if (mFitToPixel) {
    spec.SetPosition(std::floor(spec.Position().x), std::floor(spec.Position().y));
  }
  if (mChildren.empty()) {
    DrawPicture(parent);
    return;
  }
  TDrawSpec childSpec;
  spec.Combine(parent, childSpec);
  if (mChildAction == kShowAll) {
    for (const auto& child : mChildren) {
      if (child->mSprite->GetLayer() < 0) child->DrawLayers(childSpec);
    }
    DrawPicture(parent);
    for (const auto& child : mChildren) {
      if (child->mSprite->GetLayer() >= 0) child->DrawLayers(childSpec);
    }
    return;
  }
  // One child at a time: drawn behind and again in front of the picture.
  AnimatedBitmap* current = GetCurrentChild();
  if (current) current->DrawLayers(childSpec);
  DrawPicture(parent);
  if (current) current->DrawLayers(childSpec);
}

void AnimatedBitmap::DrawPicture(const TDrawSpec& parent) {
  const bool enoughFrames = mAnimatedTexture || mFrames.size() >= 2;
  if (!mCrossfade || !mAnimating || !enoughFrames || mFrameTime <= 0) {
    mSprite->Draw(parent);
    return;
  }
  TDrawSpec& spec = mSprite->GetSpec();
  const float a = spec.alpha;
  const float w = 1.0f - mFrameRemaining / mFrameTime;
  const int shown = mCurrentFrame;
  ShowFrame(PeekNextFrame());
  spec.alpha = mOverlayFade ? a : w * a;
  mSprite->Draw(parent);
  ShowFrame(shown);
  spec.alpha = mOverlayFade ? (1.0f - w) * a : (1.0f - w * a) * a;
  mSprite->Draw(parent);
  spec.alpha = a;
}

// --- Per frame -----------------------------------------------------------------

bool AnimatedBitmap::Update() {
  if (mPaused) return true;
  const DeltaTime* clock = DeltaTime::Instance();
  // A clock that stepped back counts as no time.
  const int32_t delta = clock ? std::max(clock->GetDelta(), 0) : 0;
  mCycleDone = false;
  StepFrames(delta);
  UpdateSoundTimers(static_cast<uint32_t>(delta));
  UpdateMove(delta);
  UpdateRotation(delta);
  UpdateAlpha(delta);
  UpdatePath(delta);
  UpdateChildren(delta);
  return true;
}

void AnimatedBitmap::UpdateChildren(int32_t delta) {
  if (mChildren.empty()) return;
  if (mChildAction != kShowAll && mChildren[mCurrentChild]->mCycleDone) {
    if (delta < mChildCountdown) {
      mChildCountdown -= delta;
      return;
    }
    if (mChildAction == kRandomChild) {
      mCurrentChild = static_cast<size_t>(mRandom.RangeInt(0, static_cast<int>(mChildren.size()) - 1));
    } else {
      mCurrentChild = (mCurrentChild + 1) % mChildren.size();
    }
    mChildCountdown = mRandom.RangeInt(mChildDelayMin, mChildDelayMax);
  }
  mChildren[mCurrentChild]->Update();
}

void AnimatedBitmap::ForEachSound(void (AudioManager::*action)(TStr)) {
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  // An empty key would mean every sound of the game.
  for (const TStr& key : {mMoveSound, mRotateSound, mAlphaSound, mPathSound}) {
    if (!key.IsEmpty()) (audio->*action)(key);
  }
}

void AnimatedBitmap::Pause() {
  ForEachSound(&AudioManager::Pause);
  mPaused = true;
  if (TransformManager* tweens = TransformManager::Instance()) tweens->Pause(&mTransform);
}

void AnimatedBitmap::Resume() {
  ForEachSound(&AudioManager::Resume);
  mPaused = false;
  if (TransformManager* tweens = TransformManager::Instance()) tweens->Resume(&mTransform);
}

bool AnimatedBitmap::MessageListener::OnMessage(TMessage*) {
  if (!mOwner->GetParent()) return false;
  TModalWindow* modal = mOwner->GetModalParent();
  TWindowManager* manager = GetWindowManager();
  if (!modal || !manager) return false;
  const bool onTop = modal == manager->GetTopModalWindow();
  if (onTop && mOwner->mPaused) {
    mOwner->Resume();
  } else if (!onTop && !mOwner->mPaused) {
    mOwner->Pause();
  }
  return false;
}
