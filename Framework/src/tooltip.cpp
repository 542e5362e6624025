/*
 * Shows a hover tooltip. The constructor reads the tip's looks from a description table and builds
 * a holder sprite that starts at alpha 0, with the text and an optional shadow as its children.
 * The owner calls Show every frame with the hovered text and point; it moves a state machine from
 * hidden to fading in, shown, fading out and back, timed by the frame delta. Open places the box
 * inside its limits and fades it in, Fade tweens the holder's alpha, and a CallBack sets the next
 * state when the fade ends. Update must run every frame to drop finished callbacks and give the
 * box its alpha, and Draw draws the box and text over the whole screen.
 */
#include "Framework/src/tooltip.h"

#include <algorithm>
#include <memory>

#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/platform/color.h"
#include "engine/script/luatable.h"

namespace {

// A text sprite from a font description {name, size, {r, g, b, a}},
// centred both ways in its box.
TTextSpritePtr MakeText(const TLuaTable& table, unsigned w, unsigned h) {
  TStyleFont font;
  ReadStyle(table, kStyleFontKeys, font, ReportError);
  return TTextSprite::Create(w, h, 5, font.name, font.size, font.colour, 0);
}

using L = ToolTipLooks;
// ReadStyle fills a ToolTipLooks through this table, and ReleaseStyleTables later frees the font
// tables it read.
constexpr TStyleKey<L> kToolTipKeys[] = {
    StyleInt("position", &L::position),
    StyleFloat("alphascrimmax", &L::scrimAlpha),
    StyleInt("borderwidth", &L::borderWidth),
    StyleInt("borderheight", &L::borderHeight),
    StyleInt("timeinitialwait", &L::initialWait),
    StyleInt("timevisible", &L::visibleTime),
    StyleInt("timefade", &L::fadeTime),
    StyleInt("minx", &L::minX),
    StyleInt("miny", &L::minY),
    StyleInt("maxx", &L::maxX),
    StyleInt("maxy", &L::maxY),
    StyleTable("font", &L::font, {"fontTable", "tooltip", 57, true}),
    StyleInt("w", &L::textWidth),
    StyleInt("h", &L::textHeight),
    StyleTable("fontdropshadow", &L::shadowFont),
    StyleInt("dropshadowthickness", &L::shadowThickness),
};

}  // namespace

void ToolTip::CallBack::OnComplete(TM_Transform* target) {
  // Clearing the target's callback keeps it from being told twice. mDone lets Update drop this
  // callback.
  target->callback = nullptr;
  mDone = true;
  // Restarting the elapsed time makes visibleTime, or initialWait, count from the end of the fade.
  mTip->mState = mMode == kFadedIn ? kShown : kHidden;
  mTip->mElapsed = 0;
}

ToolTip::ToolTip(const TLuaTable* description) {
  mHolder = TSprite::Create(0);
  // The tip starts invisible; a fade-in raises the holder's alpha from 0.
  mHolder->GetSpec().alpha = 0.0f;
  drawing = &mHolder->GetSpec();
  for (TVertex& v : mBox) v.w = 0.5f;
  if (!description) {
    // Without a description, and likewise when reading the style fails, no text sprite is made, so
    // Show returns at once.
    ReportError("fontTable", "tooltip", 57, true);
    return;
  }
  ToolTipLooks& looks = mLooks;
  if (!ReadStyle(*description, kToolTipKeys, looks, ReportError)) return;
  const unsigned w = static_cast<unsigned>(std::max(0, looks.textWidth));
  const unsigned h = static_cast<unsigned>(std::max(0, looks.textHeight));
  if (looks.shadowFont) {
    const float thickness = static_cast<float>(looks.shadowThickness);
    mShadowSprite = MakeText(*looks.shadowFont, w, h);
    mHolder->AddChild(mShadowSprite);
    // The shadow is offset by shadowThickness both right and down.
    mShadowSprite->GetSpec() = TDrawSpec(TVec2(thickness, thickness));
  }
  mTextSprite = MakeText(*looks.font, w, h);
  mHolder->AddChild(mTextSprite);
  ReleaseStyleTables(kToolTipKeys, looks);
}

ToolTip::~ToolTip() { RemoveTransforms(this); }

TVec2 ToolTip::GetCentre() const {
  const TMat3& m = mHolder->GetSpec().matrix;
  return m.Translation();
}

TRect ToolTip::GetBox() const {
  return TRect(static_cast<int>(mBox[0].x), static_cast<int>(mBox[0].y), static_cast<int>(mBox[2].x),
               static_cast<int>(mBox[2].y));
}

void ToolTip::Fade(float to, CallBack::Mode mode) {
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  // Any fade already running is stopped first, so the new fade replaces it.
  StopTweens();
  TM_Step* step = new TM_Step;
  // A negative fadeTime is clamped to 0.
  step->Add(new TM_Alpha(static_cast<uint32_t>(std::max(0, mLooks.fadeTime)), 0, kTweenCurrent, to, kEasing));
  tweens->Add(this, step);
  // mCallBacks owns the callback while callback only points at it; it stays in the list until done
  // or stopped.
  boost::shared_ptr<CallBack> told(new CallBack(this, mode));
  callback = told.get();
  mCallBacks.push_back(told);
}

void ToolTip::StopTweens() {
  RemoveTransforms(this);
  callback = nullptr;
  // A removed sequence tells nobody: its callbacks would never be done.
  mCallBacks.erase(std::remove_if(mCallBacks.begin(), mCallBacks.end(),
                                  [](const boost::shared_ptr<CallBack>& c) { return !c->IsDone(); }),
                   mCallBacks.end());
}

void ToolTip::Open(TStr text, TPoint point) {
  mTextSprite->SetText(text);
  const TRect bounds = mTextSprite->GetTextRect(TDrawSpec());
  const int w = bounds.right - bounds.left;
  const int h = bounds.bottom - bounds.top;
  const int m = w / 2;
  const int o = h / 2;
  // One axis: the centre along it for the point, its placement bits and
  // its limits.
  auto place = [](int at, int size, int half, int border, int low, int high, bool after, bool centred) {
    if (after) return std::min(at + size + 2 * border, high) - half - border;
    if (centred) {
      if (at - half - border < low) return half + low + border;
      if (high < at + half + border) return high - half - border;
      return at;
    }
    return std::max(at - 2 * border - size, low) + half + border;
  };
  const int x = place(point.x, w, m, mLooks.borderWidth, mLooks.minX, mLooks.maxX, (mLooks.position & kRight) != 0,
                      (mLooks.position & kCentreX) != 0);
  const int y = place(point.y, h, o, mLooks.borderHeight, mLooks.minY, mLooks.maxY, (mLooks.position & kBelow) != 0,
                      (mLooks.position & kCentreY) != 0);
  TMat3& holder = mHolder->GetSpec().matrix;
  // The holder's translation is the tip's centre, which GetCentre reads back; the text is centred
  // on it.
  holder.SetTranslation(static_cast<float>(x), static_cast<float>(y));
  const float left = static_cast<float>(x - mLooks.borderWidth - m),
              right = static_cast<float>(x + mLooks.borderWidth + m);
  const float top = static_cast<float>(y - mLooks.borderHeight - o),
              bottom = static_cast<float>(y + mLooks.borderHeight + o);
  // The corners run clockwise from the top left, and GetBox reads corners 0 and 2.
  const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  for (int i = 0; i < 4; ++i) {
    mBox[i].x = corners[i][0];
    mBox[i].y = corners[i][1];
  }
  if (mShadowSprite) mShadowSprite->SetText(text);
  // The text is kept so that Show can tell when the hovered text changes.
  mText = text;
  mState = kFadingIn;
  Fade(1.0f, CallBack::kFadedIn);
}

void ToolTip::Show(TStr text, TPoint point) {
  // Without its font the tip has nothing to show.
  if (!mTextSprite) return;
  const DeltaTime* clock = DeltaTime::Instance();
  // With no clock, or a negative delta, the frame counts as 0 ms.
  const int32_t delta = clock ? std::max(0, clock->GetDelta()) : 0;
  if (mState == kHidden) {
    if (mBlocked) return;
    // Hover time builds up while hidden, and the tip opens only once initialWait has passed.
    if (mElapsed < mLooks.initialWait) {
      mElapsed += delta;
      return;
    }
    Open(text, point);
    return;
  }
  // A different text while the tip is showing or fading fades it out; the next Show calls start
  // the wait again.
  if (!(text == mText)) {
    Hide(false);
    return;
  }
  // No time is counted during fades.
  if (mState != kShown) return;
  // Once visibleTime is up the tip fades out and stays blocked until the next Hide, so continued
  // hovering does not reopen it.
  if (mElapsed >= mLooks.visibleTime) {
    Hide(false);
    mBlocked = true;
  } else {
    mElapsed += delta;
  }
}

void ToolTip::Hide(bool immediate) {
  // A fading Hide unblocks the tip; an immediate Hide blocks it again below.
  mBlocked = false;
  if (mState == kShown || mState == kFadingIn) {
    if (!immediate) {
      mState = kFadingOut;
      Fade(0.0f, CallBack::kFadedOut);
    } else {
      mState = kHidden;
      mBlocked = true;
      // A fade-in left running would bring the tip back when it ends.
      StopTweens();
    }
  }
  // Resetting here makes initialWait count from the start after every Hide.
  mElapsed = 0;
}

void ToolTip::Update() {
  // This drops finished callbacks; StopTweens drops the unfinished ones.
  mCallBacks.erase(std::remove_if(mCallBacks.begin(), mCallBacks.end(),
                                  [](const boost::shared_ptr<CallBack>& c) { return c->IsDone(); }),
                   mCallBacks.end());
  if (mState == kHidden) return;
  // The box alpha is the holder's alpha scaled to 0 to 255 and then by scrimAlpha: alpha 0.5 with
  // scrim 0.6 gives 76.
  const int alpha = static_cast<int>(mHolder->GetSpec().alpha * 255.0f * mLooks.scrimAlpha);
  for (TVertex& v : mBox) {
    TColor32 colour(v.diffuse);
    // Only the alpha changes; the box keeps its colour.
    colour.SetAlpha(alpha);
    v.diffuse = colour.argb;
  }
}

void ToolTip::Draw() {
  if (mState == kHidden) return;
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  // A fresh 2D block for the box.
  OwnDrawBlock block(OwnDrawBlock::k2d);
  if (!block.IsOpen()) return;
  // The box and the text are placed in screen coordinates. An owner drawing
  // in a window of its own (the scene's bar at the bottom) has moved the
  // viewport there and cut drawing to it: the text would land below the
  // screen and the box be cut at the window's top. The tip draws over the
  // whole screen instead.
  int width = 0, height = 0;
  bool fullScreen = false;
  // Without a display handler the size stays 0 and the owner's viewport is kept.
  if (TDxDisplayHandler* display = renderer->GetDisplayHandler()) display->GetTargetInfo(&width, &height, &fullScreen);
  const bool wholeScreen = width > 0 && height > 0;
  if (wholeScreen) {
    renderer->PushViewport(TRect(0, 0, width, height));
    renderer->PushClipRect(TRect(0, 0, width, height));
  }
  renderer->SetTexture(TTexturePtr());
  // No texture is set, so the box draws in its vertex colours, from four vertices and six indices.
  renderer->DrawIndexedVertices(4, TVertexSet::InitKind3(mBox, 4), mBoxIndices, 6);
  // The holder draws the text and shadow children with its faded alpha.
  mHolder->Draw(TDrawSpec());
  if (wholeScreen) {
    renderer->PopClipRect();
    renderer->PopViewport();
  }
}
