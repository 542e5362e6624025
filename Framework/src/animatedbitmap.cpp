/*
 * Turns a description into an animated picture window and runs it each frame. PostInit or
 * InitFromTable reads the keys, LoadImage picks the frames and places the sprite, and ReadMotions
 * starts the motions in a fixed order. Update steps the frames on the clock's delta, then runs the
 * sound, motion and child timers. Draw goes through DrawLayers, which puts child bitmaps behind or
 * in front, and then DrawPicture, which may crossfade two frames. mPicture holds the frame state
 * that stepping, peeking and drawing share, and mTransform ties the sprite's draw spec to the
 * tweening manager.
 */
#include "Framework/src/animatedbitmap.h"

#include <algorithm>
#include <cmath>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/files/filemap.h"
#include "engine/script/luatable.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"

namespace {

// The size a bitmap takes when its parent has no size yet, as step 6 of LoadImage explains.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

using L = BitmapLooks;

// The picture's keys, the same through a window's style and in a table.
constexpr TStyleKey<L> kPictureKeys[] = {
    StyleString("image", &L::image),
    StyleInt("x", &L::x),
    StyleInt("y", &L::y),
    StyleInt("flags", &L::flags),
    StyleFloat("framespeed", &L::frameSpeed),
    StyleString("animation", &L::animation),
    StyleBool("crossfade", &L::crossfade),
    StyleInt("xcenter", &L::xcenter),
    StyleInt("ycenter", &L::ycenter),
    StyleBool("overlayfade", &L::overlayFade),
};
// A table also names the bitmap, tints it and gives its layer.
constexpr TStyleKey<L> kTableOnlyKeys[] = {
    StyleString("name", &L::name),
    StyleColor("tint", &L::tint, TColor{1, 1, 1, 1}),
    StyleInt("layer", &L::layer),
};
// A motion's value that is no table is left out (the default style may hold
// a key of the same name with another type).
constexpr TStyleKey<L> kMotionKeys[] = {
    StyleTable("move", &L::move), StyleTable("rotate", &L::rotate), StyleTable("alpha", &L::alpha),
    StyleTable("fade", &L::fade), StyleTable("path", &L::path),     StyleTable("children", &L::children),
};

// "list" lands in listTable, which ReadChildren moves out and frees once the children are built;
// mindelay and maxdelay bound the random wait before switching to another child.
constexpr TStyleKey<BitmapChildren> kChildrenKeys[] = {
    StyleInt("mindelay", &BitmapChildren::delayMin),
    StyleInt("maxdelay", &BitmapChildren::delayMax),
    StyleString("action", &BitmapChildren::actionName),
    StyleTable("list", &BitmapChildren::listTable, {"listTable", "animatedbitmap", 497, true}),
};

}  // namespace

TWindow* AnimatedBitmap::Create() { return new AnimatedBitmap; }

// mTransform.drawing points at the sprite's own draw spec, so every tween added on mTransform
// moves, turns or fades the sprite directly; the completion callback starts as mAnimationComplete
// until a motion changes it.
AnimatedBitmap::AnimatedBitmap()
    : mSprite(TAnimatedSprite::Create(0)), mAnimationComplete(this), mMessageListener(new MessageListener(this)) {
  mTransform.drawing = &mSprite->GetSpec();
  mTransform.callback = &mAnimationComplete;
  mRandom.Seed(DeltaTime::FrameNow());
  // The listener is registered only when a window manager exists; mListenerRegistered tells the
  // destructor whether a removal must be tried.
  if (TWindowManager* manager = GetWindowManager()) {
    manager->AddMessageListener(mMessageListener);
    mListenerRegistered = true;
  }
}

AnimatedBitmap::~AnimatedBitmap() {
  // Sounds are unregistered through the same four keys that Pause and Resume use, and empty keys
  // are skipped.
  ForEachSound(&AudioManager::Unregister);
  // A window manager that went first deleted its listeners itself; the
  // removal then fails and the listener is not ours to delete.
  TWindowManager* manager = GetWindowManager();
  // The listener is deleted when it was never handed over, or when the manager gave it back; when
  // the manager is gone or the removal fails, it is left alone.
  if (!mListenerRegistered || (manager && manager->RemoveMessageListener(mMessageListener))) {
    delete mMessageListener;
  }
  mMessageListener = nullptr;
  // Drops the tweens on mTransform, whose drawing points into the sprite's spec, before the frames
  // and the sprite are released below.
  RemoveTransforms(&mTransform);
  mChildren.list.clear();
  mPicture.frames.clear();
  mSprite.reset();
}

// --- Configuration -----------------------------------------------------------

void AnimatedBitmap::PostInit(TWindowStyle* style) {
  // The base window init runs first, so the window exists before LoadImage sizes it.
  TWindow::PostInit(style);
  BitmapLooks looks;
  ReadStyle(*style, kPictureKeys, looks, ReportError);
  ReadStyle(*style, kMotionKeys, looks, ReportError);
  // A style carries no name, tint or layer, so the bitmap keeps its window name, draws with a
  // white tint and sits on layer 0.
  LoadImage(looks.image, looks.x, looks.y, looks.flags, looks.frameSpeed, looks.animation, looks.crossfade,
            looks.xcenter, looks.ycenter, looks.overlayFade, "", TColor{1, 1, 1, 1}, 0);
  ReadMotions(looks);
}

// Same as PostInit plus "name", "tint" (white when absent) and "layer"; every child bitmap is
// configured through this path.
void AnimatedBitmap::InitFromTable(TLuaTable& table) {
  BitmapLooks looks;
  ReadStyle(table, kPictureKeys, looks, ReportError);
  ReadStyle(table, kTableOnlyKeys, looks, ReportError);
  ReadStyle(table, kMotionKeys, looks, ReportError);
  LoadImage(looks.image, looks.x, looks.y, looks.flags, looks.frameSpeed, looks.animation, looks.crossfade,
            looks.xcenter, looks.ycenter, looks.overlayFade, looks.name, looks.tint, looks.layer);
  ReadMotions(looks);
}

// Order matters: every motion queues its tweens on the same mTransform and its one callback slot,
// so tweens run in the order added and a later read can replace the callback an earlier one set.
void AnimatedBitmap::ReadMotions(const BitmapLooks& looks) {
  if (looks.move) ReadMove(*looks.move);
  if (looks.rotate) ReadRotate(*looks.rotate);
  if (looks.alpha) ReadAlpha(*looks.alpha);
  if (looks.fade) ReadFade(*looks.fade);
  if (looks.path) ReadPath(*looks.path);
  if (looks.children) ReadChildren(*looks.children);
}

void AnimatedBitmap::LoadImage(TStr image, int x, int y, int flags, float frameSpeed, TStr animation, bool crossfade,
                               int xcenter, int ycenter, bool overlayFade, TStr name, TColor tint, int layer) {
  // 1. An animation of more than one frame is shown as it is.
  TAnimatedTexturePtr animated = image.IsEmpty() ? TAnimatedTexturePtr() : TAnimatedTexture::Get(image);
  // Only an animated texture of at least two frames is used whole; a one-frame texture falls
  // through and is loaded as a plain texture below.
  if (animated && animated->GetFrameCount() > 1) {
    mPicture.animatedTexture = true;
    mSprite->SetTexture(animated);
  } else {
    // 2. The files whose names begin with the image name. Content names its
    // frame files so that they alone share the prefix and the length.
    if (!image.IsEmpty()) {
      // acceptedLength stays -1 until the first name is taken; after that only names of the same
      // length count, so other files that share the prefix are skipped.
      TStr cursor;
      int acceptedLength = -1;
      while (EnumNextFile(image, &cursor, false)) {
        if (cursor.Find(".db") >= 0) continue;
        if (acceptedLength >= 0 && cursor.Length() != acceptedLength) continue;
        acceptedLength = cursor.Length();
        TTexturePtr frame = TTexture::Get(cursor, 0);
        // A frame that fails to load is reported and ends the search; frames already loaded are
        // kept.
        if (!frame) {
          ReportError(cursor, "animatedbitmap", 168, true);
          break;
        }
        mPicture.frames.push_back(frame);
      }
    }
    // 3. Otherwise the name itself.
    if (mPicture.frames.empty()) {
      // When nothing was found and the name itself does not load, hasFrames is cleared and step 5
      // leaves the frame state as it was.
      TTexturePtr single = image.IsEmpty() ? TTexturePtr() : TTexture::Get(image, 0);
      if (single) {
        mPicture.frames.push_back(single);
      } else {
        mPicture.hasFrames = false;
      }
    }
    // 4. The first frame, its size and the centre point.
    if (!mPicture.frames.empty()) {
      const TTexturePtr& first = mPicture.frames.front();
      mSprite->SetTexture(first);
      mPicture.currentFrame = 0;
      // Negative sizes are clamped to 0 before the unsigned cast.
      mTransform.height = static_cast<uint32_t>(std::max(first->GetHeight(), 0));
      mTransform.width = static_cast<uint32_t>(std::max(first->GetWidth(), 0));
      TDrawSpec& spec = mSprite->GetSpec();
      // An explicit centre wins. Otherwise the low two flag bits put the centre at 0, half or the
      // full width, and the remaining bits (0, 4 or 8) put it at 0, half or the full height.
      // Example: flags 5 on a 64x32 frame gives horizontal 1 and vertical 4, so the centre is (32,
      // 16); flags 3 or 12 match neither rule and leave the centre untouched.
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
      // kUseCentre is set whenever a frame was loaded, even when the centre was left untouched.
      spec.flags |= TDrawSpec::kUseCentre;
    }
  }
  // 5. The frame animation.
  if (mPicture.hasFrames) {
    mPicture.frameTime = frameSpeed;
    mPicture.frameRemaining = frameSpeed;
    mPicture.crossfade = crossfade;
    mPicture.overlayFade = overlayFade;
    // A frame speed of 0 or less holds the first frame still; frameRemaining starts at a full
    // frame time.
    mPicture.animating = frameSpeed > 0;
    // Any other name, the empty one included, plays once.
    mPicture.wrapMode = animation == "nowrap"   ? kNoWrap
                        : animation == "wrap"   ? kWrap
                        : animation == "random" ? kRandom
                                                : kPlayOnce;
    // The first random step must not show the first frame again.
    if (mPicture.wrapMode == kRandom && GetFrameCount() > 1) {
      // The guard matters because with a single frame this loop could never find a different
      // frame.
      do {
        mPicture.nextRandomFrame = static_cast<int>(mRandom.NextDouble() * GetFrameCount());
      } while (mPicture.nextRandomFrame == mPicture.currentFrame);
    }
  }
  // 6. Placement; the window covers its parent. A screen being swapped in
  // has no size until its script fits it to what it made (a cleared
  // modal): a bitmap sized after it then would stay empty and never draw,
  // so it covers the screen instead, and the fit takes that size.
  TDrawSpec& spec = mSprite->GetSpec();
  // x and y place the sprite inside the window, while the window itself sits at (0, 0) of its
  // parent.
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
  // An empty name keeps the window's existing name.
  if (!name.IsEmpty()) SetName(name);
}

void AnimatedBitmap::ReadChildren(TLuaTable& table) {
  // Children count as active even when no list follows.
  mChildren.active = true;
  const bool listed = ReadStyle(table, kChildrenKeys, mChildren, ReportError);
  // The first switch waits a random time between mindelay and maxdelay.
  mChildren.countdown = mRandom.RangeInt(mChildren.delayMin, mChildren.delayMax);
  const TStr& action = mChildren.actionName;
  // "showall" draws every child and "random" shows one at a time picked at random; any other value
  // shows them one after another.
  mChildren.action = action == "showall" ? kShowAll : action == "random" ? kRandomChild : kInTurn;
  // When ReadStyle returns false no children are built, but the timing and action set above are
  // kept.
  if (!listed) return;
  const std::unique_ptr<TLuaTable> list = std::move(mChildren.listTable);
  const int count = list->GetCount();
  for (int i = 1; i <= count; ++i) {
    // Lua lists count from 1, and entries that are not tables are skipped.
    std::unique_ptr<TLuaTable> entry(list->GetTable(static_cast<double>(i)));
    if (!entry) continue;
    auto child = std::make_shared<AnimatedBitmap>();
    // The child is stored before InitFromTable, so the list owns it while it builds its own
    // children.
    mChildren.list.push_back(child);
    child->InitFromTable(*entry);
  }
  // Greater layers first; equal layers keep their list order.
  std::stable_sort(mChildren.list.begin(), mChildren.list.end(),
                   [](const std::shared_ptr<AnimatedBitmap>& a, const std::shared_ptr<AnimatedBitmap>& b) {
                     return a->mSprite->GetLayer() > b->mSprite->GetLayer();
                   });
  // Drawing and updating start with the first child after sorting.
  mChildren.current = 0;
}

// --- Frames --------------------------------------------------------------------

int AnimatedBitmap::GetFrameCount() const {
  return mPicture.animatedTexture ? mSprite->GetFrameCount() : static_cast<int>(mPicture.frames.size());
}

TVec2 AnimatedBitmap::GetPosition() const {
  const TDrawSpec& spec = mSprite->GetSpec();
  return spec.Position();
}

AnimatedBitmap* AnimatedBitmap::GetCurrentChild() const {
  // Returns null when there are no children or the index is past the end.
  return mChildren.current < mChildren.list.size() ? mChildren.list[mChildren.current].get() : nullptr;
}

void AnimatedBitmap::ShowFrame(int frame) {
  // The index is stored even when it is out of range for a file list; the sprite then keeps its
  // current texture.
  mPicture.currentFrame = frame;
  if (mPicture.animatedTexture) {
    mSprite->SetFrame(frame);
  } else if (frame >= 0 && frame < static_cast<int>(mPicture.frames.size())) {
    mSprite->SetTexture(mPicture.frames[static_cast<size_t>(frame)]);
  }
}

// Mirrors StepOnce without changing state, so the crossfade can draw the coming frame. Example
// with 4 frames at frame 3 going forward: wrap gives 0, nowrap 2 and play-once 3; at frame 0 going
// backward: wrap gives 3, nowrap 1 and play-once 0.
int AnimatedBitmap::PeekNextFrame() const {
  const int last = GetFrameCount() - 1;
  if (mPicture.wrapMode == kRandom) return mPicture.nextRandomFrame;
  if (mPicture.forward) {
    if (mPicture.currentFrame < last) return mPicture.currentFrame + 1;
    return mPicture.wrapMode == kWrap     ? 0
           : mPicture.wrapMode == kNoWrap ? std::max(mPicture.currentFrame - 1, 0)
                                          : mPicture.currentFrame;
  }
  if (mPicture.currentFrame > 0) return mPicture.currentFrame - 1;
  return mPicture.wrapMode == kWrap     ? last
         : mPicture.wrapMode == kNoWrap ? std::min(mPicture.currentFrame + 1, last)
                                        : mPicture.currentFrame;
}

void AnimatedBitmap::StepOnce() {
  const int count = GetFrameCount();
  const int last = count - 1;
  int frame = mPicture.currentFrame;
  // Random mode shows the frame picked in advance, then picks the next one, which again differs
  // from the frame now shown.
  if (mPicture.wrapMode == kRandom) {
    frame = mPicture.nextRandomFrame;
    do {
      mPicture.nextRandomFrame = static_cast<int>(mRandom.NextDouble() * count);
    } while (mPicture.nextRandomFrame == frame);
  } else if (mPicture.forward) {
    if (frame < last) {
      ++frame;
    } else if (mPicture.wrapMode == kPlayOnce) {
      // Play-once stops on the last frame, which also ends the loop in StepFrames.
      mPicture.animating = false;
    } else if (mPicture.wrapMode == kWrap) {
      frame = 0;
      // cycleDone is set only for animated textures; UpdateChildren waits for it before switching
      // to another child.
      if (mPicture.animatedTexture) mPicture.cycleDone = true;
    } else {
      // The turn back is a backward step: with two frames it lands on the
      // first, which ends a cycle.
      frame = last - 1;
      mPicture.forward = false;
      if (frame == 0 && mPicture.animatedTexture) mPicture.cycleDone = true;
    }
  } else {
    if (frame > 0) {
      --frame;
      if (frame == 0 && mPicture.animatedTexture) mPicture.cycleDone = true;
    } else if (mPicture.wrapMode == kWrap) {
      frame = last;
    } else if (mPicture.wrapMode == kNoWrap) {
      // Nowrap turns forward again at frame 0 and takes one step to frame 1; a backward play-once
      // at frame 0 stays where it is.
      frame = 1;
      mPicture.forward = true;
    }
  }
  mPicture.currentFrame = frame;
  // File lists get their texture from ShowFrame in StepFrames, once after all the steps.
  if (mPicture.animatedTexture) mSprite->SetFrame(frame);
}

void AnimatedBitmap::StepFrames(int32_t clockDelta) {
  if (!mPicture.hasFrames || !mPicture.animating) return;
  // A single-file picture has nothing to step.
  if (!mPicture.animatedTexture && mPicture.frames.size() < 2) return;
  float delta = static_cast<float>(clockDelta);
  int steps = 0;
  while (delta > 0 && mPicture.animating) {
    // An animated texture steps when the delta exactly equals the time left, while a file list
    // waits for more. Example: frame time 100, 30 left, delta 250: three steps use 30+100+100, and
    // 80 remains of the next frame.
    const bool fits = mPicture.animatedTexture ? delta < mPicture.frameRemaining : delta <= mPicture.frameRemaining;
    if (fits) {
      mPicture.frameRemaining -= delta;
      break;
    }
    delta -= mPicture.frameRemaining;
    mPicture.frameRemaining = mPicture.frameTime;
    StepOnce();
    // Caps the loop when the frame time is tiny, as kMaxFrameStepsPerUpdate explains.
    if (++steps >= kMaxFrameStepsPerUpdate) break;
  }
  if (!mPicture.animatedTexture) ShowFrame(mPicture.currentFrame);
}

// --- Drawing -------------------------------------------------------------------

void AnimatedBitmap::Draw() {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  End2dScope block;
  // block is handed to Begin2dUnlessOpen; when that returns false nothing is drawn.
  if (!Begin2dUnlessOpen(block)) return;
  // The tree of bitmaps starts from a root spec at the origin.
  DrawLayers(TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, 0));
}

void AnimatedBitmap::DrawLayers(const TDrawSpec& parent) {
  TDrawSpec& spec = mSprite->GetSpec();
  if (mMove.fitToPixel) {
    // Flooring rewrites the stored position, not only the drawn one.
    spec.SetPosition(std::floor(spec.Position().x), std::floor(spec.Position().y));
  }
  if (mChildren.list.empty()) {
    DrawPicture(parent);
    return;
  }
  // Children draw under this bitmap's spec combined with the parent's, so they follow its move,
  // turn and fade; the picture itself draws under parent with its own spec.
  TDrawSpec childSpec;
  spec.Combine(parent, childSpec);
  if (mChildren.action == kShowAll) {
    // Negative layers go behind the picture and the rest in front; the descending sort from
    // ReadChildren orders each group.
    for (const auto& child : mChildren.list) {
      if (child->mSprite->GetLayer() < 0) child->DrawLayers(childSpec);
    }
    DrawPicture(parent);
    for (const auto& child : mChildren.list) {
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
  const bool enoughFrames = mPicture.animatedTexture || mPicture.frames.size() >= 2;
  // Without crossfade, with the animation stopped, with a single file or with a zero frame time,
  // the frame is drawn once.
  if (!mPicture.crossfade || !mPicture.animating || !enoughFrames || mPicture.frameTime <= 0) {
    mSprite->Draw(parent);
    return;
  }
  TDrawSpec& spec = mSprite->GetSpec();
  const float a = spec.alpha;
  // w is the elapsed share of the current frame: a frame time of 100 with 25 left gives 0.75.
  const float w = 1.0f - mPicture.frameRemaining / mPicture.frameTime;
  const int shown = mPicture.currentFrame;
  // The next frame is drawn underneath first and the current one on top; the current frame and the
  // alpha are restored afterwards, so stepping and later drawing see them unchanged. With overlay
  // fade, alpha 1 and w 0.75, the next frame draws at 1 and the current one at 0.25.
  ShowFrame(PeekNextFrame());
  spec.alpha = mPicture.overlayFade ? a : w * a;
  mSprite->Draw(parent);
  ShowFrame(shown);
  spec.alpha = mPicture.overlayFade ? (1.0f - w) * a : (1.0f - w * a) * a;
  mSprite->Draw(parent);
  spec.alpha = a;
}

// --- Per frame -----------------------------------------------------------------

bool AnimatedBitmap::Update() {
  // A paused bitmap advances nothing, its children included.
  if (mPaused) return true;
  const DeltaTime* clock = DeltaTime::Instance();
  // A clock that stepped back counts as no time.
  const int32_t delta = clock ? std::max(clock->GetDelta(), 0) : 0;
  // Cleared before stepping, so it reports only this update's wrap; a parent reads it on its own
  // next update.
  mPicture.cycleDone = false;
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
  if (mChildren.list.empty()) return;
  // The current child's cycleDone comes from that child's previous Update. Returning while
  // counting down skips the child's Update, so the flag stays set and the countdown keeps running
  // on the following updates while the child stands still.
  if (mChildren.action != kShowAll && mChildren.list[mChildren.current]->mPicture.cycleDone) {
    if (delta < mChildren.countdown) {
      mChildren.countdown -= delta;
      return;
    }
    if (mChildren.action == kRandomChild) {
      // A random pick may choose the same child again.
      mChildren.current = static_cast<size_t>(mRandom.RangeInt(0, static_cast<int>(mChildren.list.size()) - 1));
    } else {
      mChildren.current = (mChildren.current + 1) % mChildren.list.size();
    }
    mChildren.countdown = mRandom.RangeInt(mChildren.delayMin, mChildren.delayMax);
  }
  // Only the child at current is updated each time.
  mChildren.list[mChildren.current]->Update();
}

void AnimatedBitmap::ForEachSound(void (AudioManager::*action)(TStr)) {
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  // An empty key would mean every sound of the game.
  for (const TStr& key : {mMove.sound, mRotate.sound, mOpacity.sound, mPath.sound}) {
    if (!key.IsEmpty()) (audio->*action)(key);
  }
}

void AnimatedBitmap::Pause() {
  ForEachSound(&AudioManager::Pause);
  mPaused = true;
  // Tweens on mTransform halt together with the frames, which Update stops through mPaused.
  if (TransformManager* tweens = TransformManager::Instance()) tweens->Pause(&mTransform);
}

void AnimatedBitmap::Resume() {
  ForEachSound(&AudioManager::Resume);
  mPaused = false;
  if (TransformManager* tweens = TransformManager::Instance()) tweens->Resume(&mTransform);
}

bool AnimatedBitmap::MessageListener::OnMessage(TMessage*) {
  // A bitmap that is not yet in a window tree ignores the message.
  if (!mOwner->GetParent()) return false;
  TModalWindow* modal = mOwner->GetModalParent();
  TWindowManager* manager = GetWindowManager();
  if (!modal || !manager) return false;
  // The bitmap pauses or resumes only when its state changes, so repeated messages never pause it
  // twice; returning false lets other listeners still get every message.
  const bool onTop = modal == manager->GetTopModalWindow();
  if (onTop && mOwner->mPaused) {
    mOwner->Resume();
  } else if (!onTop && !mOwner->mPaused) {
    mOwner->Pause();
  }
  return false;
}
