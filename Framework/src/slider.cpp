/*
 * A slider window: a rail of three pieces with a draggable thumb, optionally showing its value as
 * a number from 0 to 99. PostInit reads the style in stages (rail keys and rail textures, then
 * thumb keys, sounds, thumb images) and then LayOut picks vertical or horizontal by the window's
 * shape and widens the window to take in the thumb. The value is the thumb's position between the
 * end insets as a fraction of Travel, so GetValue and SetThumbPosition are inverses over the same
 * matrix entry. The mouse handlers drive rollover, drag and sounds, and SetValue posts
 * kSliderValChanged to the parent.
 */
#include "Framework/src/slider.h"

#include <algorithm>
#include <memory>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/script/luatable.h"
#include "engine/script/message.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;

// Zero when the sprite has no texture, so an unnamed rail piece counts as neither thick nor long
// in LayOut.
int WidthOf(const TSpritePtr& sprite) {
  TTexturePtr texture = sprite->GetTexture();
  return texture ? texture->GetWidth() : 0;
}
int HeightOf(const TSpritePtr& sprite) {
  TTexturePtr texture = sprite->GetTexture();
  return texture ? texture->GetHeight() : 0;
}

// A rail piece at `position`, drawn about `centre`, stretched along the rail
// by `stretch` and then turned by `angle`.
void PlacePiece(const TSpritePtr& piece, TVec2 position, TVec2 centre, float stretch, float angle) {
  TDrawSpec spec(position);
  spec.AnchorAt(centre);
  // The stretch is applied along the piece's own y axis before any turn, so on a horizontal rail
  // it ends up along the rail.
  if (stretch != 1.0f) spec.matrix.Scale(1.0f, stretch);
  if (angle != 0.0f) spec.matrix.Rotate(angle);
  piece->GetSpec() = spec;
}

using L = SliderLooks;

// The rail and the sounds: read before the rail pieces load.
constexpr TStyleKey<L> kRailKeys[] = {
    StyleBool("showvalue", &L::showValue, false),
    StyleBool("loopanimation", &L::loopAnimation, true),
    StyleInt("xoffset", &L::endInset),
    StyleUnsigned("animatespeed", &L::frameTime),
    StyleString("soundenter", &L::enterSound),
    StyleString("soundexit", &L::exitSound),
    StyleString("soundclick", &L::clickSound),
    StyleString("soundtick", &L::tickSound),
    StyleString("railtop", &L::railTop),
    StyleString("railmiddle", &L::railMiddle),
    StyleString("railbottom", &L::railBottom),
};
// In the order of the rail pieces.
constexpr TStr L::*kRailPieces[3] = {&L::railTop, &L::railMiddle, &L::railBottom};

constexpr TStyleKey<L> kThumbImageKeys[] = {
    StyleString(1, &L::thumbNormal),
    StyleString(2, &L::thumbHeld),
    StyleString(3, &L::thumbRollover),
};
constexpr TStyleKey<L> kThumbKeys[] = {
    StyleVec2("textclickxoffset", "textclickyoffset", &L::textClickOffset),
    StyleVec2("textrolloverxoffset", "textrolloveryoffset", &L::textRolloverOffset),
    StyleInTable<kThumbImageKeys>("graphics", {"graphicsTable", "slider", 77, true}),
    StyleFloat("yoffset", &L::across),
};

// The number on the thumb.
constexpr TStyleKey<L> kValueKeys[] = {
    StyleNested<&L::font, kStyleFontKeys>("font", {"font", "slider", 212, true}),
    StyleFloat("dropshadowoffset", &L::shadowOffset),
    StyleColor("dropshadowcolor", &L::shadowColour, TColor{0, 0, 0, 1}),
    StyleInt("flags", &L::textFlags),
    StyleInt("textxoffset", &L::textX),
    StyleInt("textyoffset", &L::textY),
};

}  // namespace

// All three rail sprites exist from the start, even when the style names no texture for them.
Slider::Slider() {
  for (TSpritePtr& piece : mRail) piece = TSprite::Create(0);
}

// Only keys that Register handed back are unregistered; with no AudioManager left there is nothing
// to release.
Slider::~Slider() {
  if (AudioManager* audio = AudioManager::Instance()) {
    for (const TStr& key : {mEnterSound, mExitSound, mClickSound, mTickSound}) {
      if (!key.IsEmpty()) audio->Unregister(key);
    }
  }
}

TWindow* Slider::Create() { return new Slider; }

void Slider::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  // The rail pieces load before the thumb's keys are read, so a missing
  // thumb table is reported after any fault of theirs.
  ReadStyle(*style, kRailKeys, mLooks, ReportError);
  // A piece with an empty name keeps no texture and takes no room in the layout.
  for (int i = 0; i < 3; ++i) {
    const TStr& name = mLooks.*kRailPieces[i];
    if (!name.IsEmpty()) mRail[i]->SetTexture(TTexture::Get(name, 0));
  }
  // If the thumb keys fail, set-up stops here: no sounds, thumb images or layout, which Draw
  // relies on.
  if (!ReadStyle(*style, kThumbKeys, mLooks, ReportError)) return;

  // The keys Register returns are what PlaySound and the destructor use; without an AudioManager
  // they stay empty and every PlaySound does nothing.
  if (AudioManager* audio = AudioManager::Instance()) {
    if (!mLooks.enterSound.IsEmpty()) mEnterSound = audio->Register(mLooks.enterSound, false, -1);
    if (!mLooks.exitSound.IsEmpty()) mExitSound = audio->Register(mLooks.exitSound, false, -1);
    if (!mLooks.clickSound.IsEmpty()) mClickSound = audio->Register(mLooks.clickSound, false, -1);
    if (!mLooks.tickSound.IsEmpty()) mTickSound = audio->Register(mLooks.tickSound, false, -1);
  }

  // Pushed in the order normal, held, rollover; mCurrentImage indexes this vector.
  for (const TStr& name : {mLooks.thumbNormal, mLooks.thumbHeld, mLooks.thumbRollover}) {
    mThumbImages.push_back(Button::MakeStateImage(name));
  }
  mCurrentImage = kImageNormal;
  // The half sizes come from the normal image only, and both the layout overhang and the OnThumb
  // hit box use them whichever image is showing.
  if (TTexturePtr texture = mThumbImages[0]->GetTexture()) {
    mThumbHalfWidth = static_cast<uint32_t>(std::max(0, texture->GetWidth()) / 2);
    mThumbHalfHeight = static_cast<uint32_t>(std::max(0, texture->GetHeight()) / 2);
  }
  LayOut();
  // The value text is built only when showvalue is set and its keys read; otherwise mValueText
  // stays empty and SetValue and Draw skip it.
  if (mLooks.showValue && ReadStyle(*style, kValueKeys, mLooks, ReportError)) BuildValueText();
}

// Example, vertical: piece widths give thickness 20, across 0, thumb half width 15; c = 10, n = 5,
// f = 5, so the window moves 5 left, becomes 30 wide, and the rail and thumb centres both sit at x
// = 15. Calling it again would shift the window again.
void Slider::LayOut() {
  const int left = GetRect().left, top = GetRect().top, w = GetWidth(), h = GetHeight();
  const int tw = WidthOf(mRail[kRailTop]), th = HeightOf(mRail[kRailTop]);
  const int mw = WidthOf(mRail[kRailMiddle]), mh = HeightOf(mRail[kRailMiddle]);
  const int bw = WidthOf(mRail[kRailBottom]), bh = HeightOf(mRail[kRailBottom]);
  const int thickness = std::max({tw, mw, bw});
  float thumbX = static_cast<float>(w / 2);
  float thumbY = static_cast<float>(h / 2);
  // Where the thumb's centre lies across the rail, from the rail's near side.
  const float c = static_cast<float>(thickness / 2) + mLooks.across;
  // How far the thumb reaches out before the rail's near side and past its
  // far side: the window takes in both.
  auto overhang = [](float v) { return std::max(0, static_cast<int>(v)); };
  const float railMid = static_cast<float>(thickness) * 0.5f;
  if (w <= h) {
    mVertical = true;
    const int n = overhang(static_cast<float>(mThumbHalfWidth) - c);
    const int f = overhang(c + static_cast<float>(mThumbHalfWidth) - static_cast<float>(thickness));
    const float x = static_cast<float>(n) + railMid;
    // The middle piece fills the length between the end pieces: h 200, top 10, bottom 10, middle
    // 20 gives a stretch of 9; zero when there is no middle texture.
    const float stretch = mh > 0 ? static_cast<float>(h - bh - th) / static_cast<float>(mh) : 0.0f;
    PlacePiece(mRail[kRailTop], TVec2(x, 0), TVec2(railMid, 0), 1.0f, 0.0f);
    PlacePiece(mRail[kRailMiddle], TVec2(x, static_cast<float>(th)), TVec2(railMid, 0), stretch, 0.0f);
    PlacePiece(mRail[kRailBottom], TVec2(x, static_cast<float>(h)), TVec2(railMid, static_cast<float>(bh)), 1.0f,
               0.0f);
    thumbX = c + static_cast<float>(n);
    SetPosition(left - n, top);
    SetSize(n + thickness + f, h);
  } else {
    mVertical = false;
    const int n = overhang(static_cast<float>(mThumbHalfHeight) - c);
    const int f = overhang(c + static_cast<float>(mThumbHalfHeight) - static_cast<float>(thickness));
    const float y = static_cast<float>(n) + railMid;
    // Turned, the end pieces' heights lie along the rail, so bh and th are their lengths here; the
    // bottom piece sits at the left end and the top piece at the right.
    const float stretch = mh > 0 ? static_cast<float>(w - bh - th) / static_cast<float>(mh) : 0.0f;
    const float bwHalf = static_cast<float>(bw) * 0.5f;
    PlacePiece(mRail[kRailBottom], TVec2(0, y), TVec2(bwHalf, static_cast<float>(bh)), 1.0f, kQuarterTurn);
    PlacePiece(mRail[kRailTop], TVec2(static_cast<float>(w), y), TVec2(bwHalf, 0), 1.0f, kQuarterTurn);
    PlacePiece(mRail[kRailMiddle], TVec2(static_cast<float>(bh), y),
               TVec2(static_cast<float>(mw) * 0.5f, static_cast<float>(mh)), stretch, kQuarterTurn);
    thumbY = c + static_cast<float>(n);
    SetPosition(left, top - n);
    SetSize(w, n + thickness + f);
  }
  // Until SetValue runs, the thumb sits at the middle of the rail's length.
  mThumbSpec = TDrawSpec(TVec2(thumbX, thumbY));
}

// The text box takes the size of the thumb image showing at build time; the shadow is a child one
// layer below, offset equally in x and y.
void Slider::BuildValueText() {
  const TStyleFont& font = mLooks.font;
  TTexturePtr thumb = mThumbImages[mCurrentImage]->GetTexture();
  const unsigned boxW = thumb ? static_cast<unsigned>(std::max(0, thumb->GetWidth())) : 0u;
  const unsigned boxH = thumb ? static_cast<unsigned>(std::max(0, thumb->GetHeight())) : 0u;
  mValueText = TTextSprite::Create(boxW, boxH, mLooks.textFlags, font.name, font.size, font.colour, 0);
  mValueText->GetSpec() = TDrawSpec(TVec2(static_cast<float>(mLooks.textX), static_cast<float>(mLooks.textY)));
  if (mLooks.shadowOffset != 0.0f) {
    mValueShadow = TTextSprite::Create(boxW, boxH, mLooks.textFlags, font.name, font.size, mLooks.shadowColour, 0);
    mValueShadow->SetLayer(-1);
    mValueShadow->GetSpec() = TDrawSpec(TVec2(mLooks.shadowOffset, mLooks.shadowOffset));
    mValueText->AddChild(mValueShadow);
  }
}

TVec2 Slider::GetThumbCentre() const { return mThumbSpec.Position(); }

// Example: height 200 with endInset 10 leaves 180 of travel.
float Slider::Travel() const {
  const int extent = mVertical ? GetHeight() : GetWidth();
  return static_cast<float>(extent - 2 * mLooks.endInset);
}

// With inset 10 and travel 180, a thumb centre at 100 gives (100 - 10) / 180 = 0.5.
float Slider::GetValue() const {
  const float travel = Travel();
  if (travel <= 0) return 0.0f;
  const TVec2 thumb = GetThumbCentre();
  const float along = mVertical ? thumb.y : thumb.x;
  return std::clamp((along - static_cast<float>(mLooks.endInset)) / travel, 0.0f, 1.0f);
}

void Slider::SetValue(float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  if (mLooks.showValue && mValueText) {
    // The shown number truncates value times 99: 0.5 shows 49, 1.0 shows 99.
    const TStr number = TStr::Format("%d", static_cast<int>(value * 99.0f));
    mValueText->SetText(number);
    if (mValueShadow) mValueShadow->SetText(number);
  }
  SetThumbPosition(value);
  if (TWindowManager* manager = GetWindowManager()) {
    // Posted on every call, even when the value did not change.
    manager->PostMessage(new TMessage(kSliderValChanged, GetName(), GetParent()));
  }
}

void Slider::SetThumbPosition(float value) {
  // Writes the along-rail entry that GetThumbCentre reads back; a negative travel counts as zero,
  // leaving the thumb at the inset.
  const float along = value * std::max(0.0f, Travel()) + static_cast<float>(mLooks.endInset);
  mThumbSpec.matrix.m[2][mVertical ? 1 : 0] = along;
}

// The box is the current image's size, placed by the normal image's half size; right and bottom
// edges are outside.
bool Slider::OnThumb(const TPoint& point) const {
  if (mThumbImages.empty()) return false;
  TTexturePtr texture = mThumbImages[mCurrentImage]->GetTexture();
  if (!texture) return false;
  const TVec2 thumb = GetThumbCentre();
  const int x = static_cast<int>(thumb.x - static_cast<float>(mThumbHalfWidth));
  const int y = static_cast<int>(thumb.y - static_cast<float>(mThumbHalfHeight));
  return point.x >= x && point.x < x + texture->GetWidth() && point.y >= y && point.y < y + texture->GetHeight();
}

bool Slider::OnMouseDown(const TPoint& point) {
  if (mDisabled || !IsBuilt()) return true;
  if (!OnThumb(point)) return true;
  mDragging = true;
  mCurrentImage = kImageHeld;
  const TVec2 thumb = GetThumbCentre();
  // The grab offset keeps the thumb at the same distance from the pointer for the whole drag.
  mGrabX = static_cast<int32_t>(thumb.x - static_cast<float>(point.x));
  mGrabY = static_cast<int32_t>(thumb.y - static_cast<float>(point.y));
  PlaySound(mClickSound);
  return true;
}

bool Slider::OnMouseMove(const TPoint& point) {
  if (mDisabled || !IsBuilt()) return true;
  TSettings* settings = TSettings::Instance();
  // A left button held down from a press elsewhere suppresses rollover, using the button state the
  // game loop stores in TSettings.
  if (!mDragging && settings && settings->leftButtonDown) return true;
  if (!mDragging) {
    if (OnThumb(point)) {
      if (!mRollover) PlaySound(mEnterSound);
      mCurrentImage = kImageRollover;
      if (TWindowManager* manager = GetWindowManager()) manager->AddMouseTracker(this);
      mRollover = true;
    } else if (mRollover) {
      OnMouseLeave();
    }
    return true;
  }
  const float travel = Travel();
  if (travel <= 0) return true;
  const int old = static_cast<int>(GetValue() * 99.0f);
  const TVec2 thumb = GetThumbCentre();
  const float p = static_cast<float>(mVertical ? point.y : point.x);
  const float grab = static_cast<float>(mVertical ? mGrabY : mGrabX);
  const float at = mVertical ? thumb.y : thumb.x;
  // Example: inset 10, travel 180, grab 3, pointer at 100, thumb at 120: target 93, value about
  // 0.517, and the thumb lands at 103, pointer plus grab. The end past travel is clamped by
  // SetValue.
  const float target = p + grab - static_cast<float>(mLooks.endInset);
  if (at > p) {
    SetValue(std::max(0.0f, target) / travel);
  } else if (at < p) {
    SetValue(std::min(travel, target) / travel);
  }
  // The tick plays when the 0 to 99 number changes, whether or not it is shown.
  if (!mTickSound.IsEmpty() && static_cast<int>(GetValue() * 99.0f) != old) PlaySound(mTickSound);
  return true;
}

// Rollover is left as it was, so after a release over the thumb the normal image shows until the
// next move.
bool Slider::OnMouseUp(const TPoint&) {
  if (!mDisabled && mDragging) {
    mDragging = false;
    mCurrentImage = kImageNormal;
  }
  return true;
}

// While dragging, leaving is ignored, so rollover and the tracker outlast the drag until a later
// move off the thumb.
void Slider::OnMouseLeave() {
  if (!mRollover || mDragging || mDisabled) return;
  if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseTracker(this);
  mRollover = false;
  mCurrentImage = kImageNormal;
  PlaySound(mExitSound);
}

bool Slider::Update() {
  if (!mThumbImages.empty()) {
    // Elapsed time and frame are shared by the three images, so switching images keeps the
    // animation's place.
    Button::StepFrames(*mThumbImages[mCurrentImage], Button::FrameDelta(), mLooks.frameTime, mLooks.loopAnimation,
                       &mElapsed, &mFrame);
  }
  return true;
}

void Slider::Draw() {
  // A slider whose set-up stopped has nothing laid out to draw.
  if (!IsBuilt()) return;
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  // The middle piece is drawn first, so the end pieces overlap its ends.
  for (int piece : {kRailMiddle, kRailTop, kRailBottom}) mRail[piece]->Draw(mBaseSpec);
  TDrawSpec thumb;
  mThumbSpec.Combine(mBaseSpec, thumb);
  mThumbImages[mCurrentImage]->Draw(thumb);
  if (!mValueText) return;
  TDrawSpec text = thumb;
  // The text follows the thumb, moved by the click offset while dragging, else by the rollover
  // offset while hovering.
  const TVec2* shift = mDragging ? &mLooks.textClickOffset : mRollover ? &mLooks.textRolloverOffset : nullptr;
  if (shift) {
    TDrawSpec moved;
    thumb.Combine(TDrawSpec(*shift), moved);
    text = moved;
  }
  mValueText->Draw(text);
}

// The keys Register returned, empty for a sound that was not registered.
TStr Slider::GetSound(Sound which) const {
  switch (which) {
    case kSoundEnter: return mEnterSound;
    case kSoundExit: return mExitSound;
    case kSoundClick: return mClickSound;
    case kSoundTick: return mTickSound;
  }
  return TStr();
}

void Slider::PlaySound(TStr key) const {
  if (key.IsEmpty()) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->Play(key);
}
