/*
 * A button window built from style data in two stages. Init loads the state images and grows the
 * window to the largest of them. It also reads the animation timing, alphas and decorative images,
 * and registers the enter and exit sounds. PostInit widens the window to cover the click and
 * rollover offsets, applies quarter-turn rotation and centres the image spec. It then builds the
 * normal, rollover and click labels, each with an optional overlay and drop shadow. The mouse
 * handlers set mHeld and mRollover and choose the state image; Draw uses those flags to pick
 * offsets and labels, and Update advances the animation and toggle alpha.
 */
#include "Framework/src/button.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/script/luatable.h"
#include "engine/ui/windowstyle.h"

namespace {

// A quarter turn, as the images are turned by.
constexpr float kQuarterTurn = 1.5707964f;

void SetTranslation(TDrawSpec& spec, float x, float y) { spec.SetPosition(x, y); }

// `spec` moved by `offset` in the window's coordinates.
TDrawSpec Shifted(const TDrawSpec& spec, const TVec2& offset) {
  TDrawSpec out;
  return spec.Combine(TDrawSpec(offset), out);
}

// "text": "#" and the text itself, or a label of the string table.
TStr ResolveText(TStr text) {
  // An empty text stays empty. "#OK" shows "OK" as written. Any other text is a string-table key,
  // shown as the key itself when there is no table.
  if (text.IsEmpty()) return text;
  if (text.CharAt(0) == '#') return text.SubStr(1);
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(text) : text;
}

using L = ButtonLooks;

// Each table maps style keys onto ButtonLooks fields. They are read at different stages, and some
// only when they apply.
constexpr TStyleKey<L> kGraphicsKeys[] = {StyleTable("buttongraphics", &L::graphics)};
// Read only for a button with state images.
constexpr TStyleKey<L> kAnimationKeys[] = {
    StyleUnsigned("animatespeed", &L::frameTime),
    StyleBool("loopanimation", &L::loopAnimation, true),
};
// Both alphas default to 1, so a toggle looks the same on and off unless styled.
constexpr TStyleKey<L> kInitKeys[] = {
    StyleFloat("onalpha", &L::onAlpha, 1.0), StyleFloat("offalpha", &L::offAlpha, 1.0),
    StyleTable("images", &L::images),        StyleString("soundenter", &L::enterSound),
    StyleString("soundexit", &L::exitSound),
};

struct Decoration {
  TStr image;
  TVec2 position;
};
constexpr TStyleKey<Decoration> kDecorationKeys[] = {
    StyleString("image", &Decoration::image),
    StyleVec2("x", "y", &Decoration::position),
};

constexpr TStyleKey<L> kPostInitKeys[] = {
    StyleVec2("clickxoffset", "clickyoffset", &L::clickOffset),
    StyleVec2("rolloverxoffset", "rolloveryoffset", &L::rolloverOffset),
    StyleVec2("textclickxoffset", "textclickyoffset", &L::textClickOffset),
    StyleVec2("textrolloverxoffset", "textrolloveryoffset", &L::textRolloverOffset),
    StyleInt("rotate", &L::turns),
    StyleString("text", &L::text),
};
// Read only for a button with a text.
constexpr TStyleKey<L> kLabelKeys[] = {
    StyleTable("font", &L::font, {"fontTable", "button", 210, true}),
    StyleTable("fontrollover", &L::fontRollover),
    StyleTable("fontclick", &L::fontClick),
    StyleBool("drawtextoverlay", &L::overlay),
    StyleDouble("textwidth", &L::textWidth, 1.0),
    StyleBool("linebreak", &L::multiLine),
    StyleColor("dropshadowcolor", &L::shadowColour, TColor{0, 0, 0, 1}),
    StyleFloat("dropshadowoffset", &L::shadowOffset),
    StyleVec2("textxoffset", "textyoffset", &L::textPosition),
};

}  // namespace

Button::Button() = default;

Button::~Button() {
  // Only the names registered in Init are unregistered; an unregistered sound leaves its name
  // empty.
  if (AudioManager* audio = AudioManager::Instance()) {
    if (!mEnterSound.IsEmpty()) audio->Unregister(mEnterSound);
    if (!mExitSound.IsEmpty()) audio->Unregister(mExitSound);
  }
}

TWindow* Button::Create() { return new Button; }

TAnimatedSpritePtr Button::MakeStateImage(TStr name) {
  // An animated texture is used as it is. A plain texture is anchored at its floored centre, so
  // 101x50 anchors at (50,25). A missing texture keeps the sprite's own centre.
  TAnimatedSpritePtr sprite = TAnimatedSprite::Create(0);
  if (TAnimatedTexturePtr animation = TAnimatedTexture::Get(name)) {
    sprite->SetTexture(animation);
    return sprite;
  }
  TTexturePtr texture = TTexture::Get(name, 0);
  sprite->SetTexture(texture);
  const TVec2 middle = texture ? TVec2(std::floor(static_cast<float>(texture->GetWidth()) * 0.5f),
                                       std::floor(static_cast<float>(texture->GetHeight()) * 0.5f))
                               : sprite->GetSpec().centre;
  sprite->GetSpec().AnchorAt(middle);
  return sprite;
}

void Button::Init(TWindowStyle* style) {
  TButton::Init(style);
  ReadStyle(*style, kGraphicsKeys, mLooks, ReportError);
  // The state images sit at Lua indices 1..count. The window only grows to fit them and never
  // shrinks.
  if (const TLuaTable* graphics = mLooks.graphics.get()) {
    int width = GetWidth();
    int height = GetHeight();
    const int count = graphics->GetCount();
    for (int i = 1; i <= count; ++i) {
      TAnimatedSpritePtr image = MakeStateImage(graphics->GetString(static_cast<double>(i), ""));
      if (TTexturePtr texture = image->GetTexture()) {
        width = std::max(width, texture->GetWidth());
        height = std::max(height, texture->GetHeight());
      }
      mImages.push_back(image);
    }
    SetSize(width, height);
    mCurrentImage = 0;
    // Animation keys are read only when there are state images.
    ReadStyle(*style, kAnimationKeys, mLooks, ReportError);
    mFrame = 0;
  }
  ReadStyle(*style, kInitKeys, mLooks, ReportError);
  // Starting from "off" lets the first Update apply the on alpha to a toggle that is already on.
  mShownOn = false;

  if (const TLuaTable* images = mLooks.images.get()) {
    TLuaObjectWrapper* key = nullptr;
    while (TLuaObjectWrapper* value = images->Next(&key)) {
      std::unique_ptr<TLuaObjectWrapper> owned(value);
      // Each value returned by Next is owned here and freed by unique_ptr; entries that are not
      // tables are skipped.
      if (value->GetType() != LUA_TTABLE) continue;
      value->Push();
      Decoration decoration;
      ReadStyle(TLuaTable(value->GetState()), kDecorationKeys, decoration, ReportError);
      TSpritePtr sprite = TSprite::Create(0, TTexture::Get(decoration.image, 0));
      SetTranslation(sprite->GetSpec(), decoration.position.x, decoration.position.y);
      mDecorations.push_back(sprite);
    }
    delete key;
  }

  if (AudioManager* audio = AudioManager::Instance()) {
    // The key returned by Register is what PlaySound and the destructor use.
    if (!mLooks.enterSound.IsEmpty()) mEnterSound = audio->Register(mLooks.enterSound, false, -1);
    if (!mLooks.exitSound.IsEmpty()) mExitSound = audio->Register(mLooks.exitSound, false, -1);
  }
  ReleaseStyleTables(kGraphicsKeys, mLooks);
  ReleaseStyleTables(kInitKeys, mLooks);
}

void Button::PostInit(TWindowStyle* style) {
  TButton::PostInit(style);
  ReadStyle(*style, kPostInitKeys, mLooks, ReportError);
  // The window takes in the shifted images.
  const TVec2& click = mLooks.clickOffset;
  const TVec2& rollover = mLooks.rolloverOffset;
  // Zero is included so the window never shrinks. Click (3,3) with rollover (-2,0) gives minX -2
  // and maxX 3: the left edge moves 2 to the left and the width grows by 5.
  const int minX = static_cast<int>(std::min({0.0f, click.x, rollover.x}));
  const int maxX = static_cast<int>(std::max({0.0f, click.x, rollover.x}));
  const int minY = static_cast<int>(std::min({0.0f, click.y, rollover.y}));
  const int maxY = static_cast<int>(std::max({0.0f, click.y, rollover.y}));
  SetPosition(GetRect().left + minX, GetRect().top + minY);
  SetSize(GetWidth() - minX + maxX, GetHeight() - minY + maxY);

  const int turns = mLooks.turns;
  if (turns != 0) {
    // Odd quarter turns swap width and height about the centre. A 100x40 window moves by (30,-30)
    // and becomes 40x100.
    if (turns % 2 != 0) {
      const int w = GetWidth();
      const int h = GetHeight();
      SetPosition(GetRect().left + w / 2 - h / 2, GetRect().top + h / 2 - w / 2);
      SetSize(h, w);
    }
    mImageSpec.matrix.Rotate(static_cast<float>(turns) * kQuarterTurn);
  }
  const int w = GetWidth();
  const int h = GetHeight();
  SetTranslation(mImageSpec, std::floor(static_cast<float>(w) * 0.5f) + static_cast<float>(maxX - minX),
                 std::floor(static_cast<float>(h) * 0.5f) + static_cast<float>(maxY - minY));

  const TStr text = ResolveText(mLooks.text);
  // Label keys are read only for a non-empty resolved text; if reading them fails, no label is
  // built.
  if (!text.IsEmpty() && ReadStyle(*style, kLabelKeys, mLooks, ReportError)) {
    // The width is a fraction of the button's: 0.8 of 200 gives 160.
    mLabelWidth = static_cast<int>(mLooks.textWidth * w);
    mLabelHeight = h;
    const TStr plain = StripMarkup(text);
    mLabel = BuildLabel(mLooks.font.get(), text, plain);
    if (mLooks.fontRollover) mRolloverLabel = BuildLabel(mLooks.fontRollover.get(), text, plain);
    if (mLooks.fontClick) mClickLabel = BuildLabel(mLooks.fontClick.get(), text, plain);
  }
  // The label tables are released even when they were never read.
  ReleaseStyleTables(kLabelKeys, mLooks);
  if (GetType() == kToggle || GetType() == kRadio) mImageSpec.alpha = mLooks.offAlpha;
}

TextObjectPtr Button::BuildLabel(const TLuaTable* font, TStr text, TStr plain) {
  const TColor labelShadow{0, 0, 0, 0.5f};
  const ButtonLooks& s = mLooks;
  TextObjectPtr label = TextObject::CreateFromFontTable(font, mLabelWidth, mLabelHeight, kLabelAlignment, text,
                                                        s.multiLine, 0, 1.0f, labelShadow);
  TTextSpritePtr sprite = label->GetTextSprite();
  SetTranslation(sprite->GetSpec(), s.textPosition.x, s.textPosition.y);
  // The overlay is the markup-free text drawn as a child of the label. mLabelParts keeps it alive
  // and lets SetText reach it.
  if (s.overlay) {
    TextObjectPtr overlay = TextObject::CreateFromFontTable(font, mLabelWidth, mLabelHeight, kLabelAlignment, plain,
                                                            s.multiLine, 0, 1.0f, labelShadow);
    sprite->AddChild(overlay->GetTextSprite());
    mLabelParts.push_back(overlay);
  }
  // The shadow is built from the font table's face and size in the shadow colour, on layer -1,
  // offset equally in x and y.
  if (s.shadowOffset != 0.0f) {
    TStyleFont face;
    ReadStyle(*font, kStyleFontKeys, face, ReportError);
    TextObjectPtr shadow = TextObject::Create(mLabelWidth, mLabelHeight, face.name, face.size, text, 0, 1.0f,
                                              s.shadowColour, s.shadowColour, s.multiLine, kLabelAlignment);
    TTextSpritePtr shadowSprite = shadow->GetTextSprite();
    shadowSprite->SetLayer(-1);
    SetTranslation(shadowSprite->GetSpec(), s.shadowOffset, s.shadowOffset);
    sprite->AddChild(shadowSprite);
    mLabelParts.push_back(shadow);
  }
  return label;
}

TStr Button::StripMarkup(TStr text) {
  TStr plain = text;
  // Each span from '<' to its '>' is erased, so "<b>Go</b>" gives "Go". A '<' with no closing '>'
  // ends the stripping.
  for (int open = plain.FindChar('<'); open >= 0; open = plain.FindChar('<')) {
    const int close = plain.FindChar('>', 0, open);
    if (close < 0) break;
    plain.Erase(open, close - open + 1);
  }
  return plain;
}

void Button::Select(int n) {
  // An index out of range shows image 0.
  mCurrentImage = n >= 0 && static_cast<size_t>(n) < mImages.size() ? static_cast<size_t>(n) : 0u;
}

uint32_t Button::FrameDelta() {
  DeltaTime* clock = DeltaTime::Instance();
  // With no clock, or a delta that is not positive, the animation does not advance.
  return clock && clock->GetDelta() > 0 ? static_cast<uint32_t>(clock->GetDelta()) : 0u;
}

void Button::StepFrames(TAnimatedSprite& image, uint32_t delta, uint32_t frameTime, bool loop, uint32_t* elapsed,
                        uint32_t* frame) {
  const int count = image.GetFrameCount();
  if (count < 2) {
    *frame = 0;
    return;
  }
  if (frameTime == 0) {
    // No time per frame: the first frame stands.
    *elapsed = 0;
    *frame = 0;
    image.SetFrame(0);
    return;
  }
  *elapsed += delta;
  // Frames advance only once the elapsed time exceeds frameTime.
  if (*elapsed <= frameTime) return;
  // The frames due, counted at once rather than one at a time, so a long
  // frame gap costs no more than a short one.
  const uint32_t steps = (*elapsed - 1) / frameTime;
  *elapsed -= steps * frameTime;
  const uint64_t next = static_cast<uint64_t>(*frame) + steps;
  const uint64_t frames = static_cast<uint64_t>(count);
  *frame = static_cast<uint32_t>(loop ? next % frames : std::min<uint64_t>(next, frames - 1));
  image.SetFrame(static_cast<int>(*frame));
}

bool Button::Update() {
  // SetEnabled(false) asks for this release, which drops the held and rollover looks on the next
  // frame.
  if (mReleaseRequest) {
    mReleaseRequest = false;
    mHeld = false;
    mRollover = false;
    TButton::OnMouseLeave();
  }
  if (mImages.empty()) return static_cast<bool>(mLabel);
  // Push buttons and disabled buttons keep their alpha.
  if (!mDisabled && GetType() != kPush && GetToggleState() != mShownOn) {
    mShownOn = GetToggleState();
    // The label is drawn through the image spec, so it takes this alpha
    // from there; its own would multiply it a second time.
    mImageSpec.alpha = mShownOn ? mLooks.onAlpha : mLooks.offAlpha;
  }
  // Only the current image animates; mElapsed carries over between frames.
  StepFrames(*mImages[mCurrentImage], FrameDelta(), mLooks.frameTime, mLooks.loopAnimation, &mElapsed, &mFrame);
  return static_cast<bool>(mLabel);
}

bool Button::OnMouseDown(const TPoint& point) {
  if (mDisabled) return true;
  if (!mImages.empty()) {
    Select(kImageHeld);
    if (mImages[mCurrentImage]->GetFrameCount() < 2) mFrame = 0;
  }
  mHeld = true;
  return TButton::OnMouseDown(point);
}

bool Button::OnMouseUp(const TPoint& point) {
  if (mDisabled) return true;
  mHeld = false;
  if (!mImages.empty()) {
    // The test is in the window's own coordinates: inside shows the rollover image, outside the
    // normal one.
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < GetWidth() && point.y < GetHeight();
    Select(inside ? kImageRollover : kImageNormal);
    mFrame = 0;
  }
  const bool result = TButton::OnMouseUp(point);
  if (mHeld) TButton::OnMouseLeave();
  return result;
}

bool Button::OnMouseMove(const TPoint& point) {
  if (mDisabled) return true;
  TSettings* settings = TSettings::Instance();
  // Rollover is taken only while the left button is up, or always when there are no settings.
  if (!settings || !settings->leftButtonDown) {
    if (!mImages.empty()) Select(mHeld ? kImageHeld : kImageRollover);
    if (!mRollover) {
      // The enter sound plays once per entry, and not while held; entering also restarts the
      // animation.
      if (!mHeld) PlaySound(mEnterSound);
      mRollover = true;
      mFrame = 0;
      if (!mImages.empty()) mImages[mCurrentImage]->SetFrame(0);
    }
  }
  return TButton::OnMouseMove(point);
}

void Button::OnMouseLeave() {
  // A held or disabled button ignores leaving, so dragging out while held keeps the held look.
  if (mDisabled || mHeld) return;
  if (mRollover) {
    PlaySound(mExitSound);
    mRollover = false;
  }
  if (!mImages.empty()) Select(kImageNormal);
  mFrame = 0;
  TButton::OnMouseLeave();
}

void Button::Draw() {
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  TDrawSpec spec = mImageSpec;
  if (mHeld) {
    // The held offset takes precedence over the rollover offset.
    spec = Shifted(mImageSpec, mLooks.clickOffset);
  } else if (mRollover) {
    spec = Shifted(mImageSpec, mLooks.rolloverOffset);
  }
  if (!mImages.empty()) mImages[mCurrentImage]->Draw(spec);
  for (const TSpritePtr& decoration : mDecorations) decoration->Draw(spec);
  if (mHeld) {
    // The text offset is added on top of the image offset already in spec.
    spec = Shifted(spec, mLooks.textClickOffset);
  } else if (mRollover) {
    spec = Shifted(spec, mLooks.textRolloverOffset);
  }
  TextObject* label = mLabel.get();
  // A state without its own label falls back to the normal label.
  if (mHeld && mClickLabel) {
    label = mClickLabel.get();
  } else if (mRollover && mRolloverLabel) {
    label = mRolloverLabel.get();
  }
  if (label) label->GetTextSprite()->Draw(spec);
}

void Button::SetText(TStr text) {
  if (!mLabel) {
    SetLabel(text);
    return;
  }
  mLabel->SetText(text);
  if (mRolloverLabel) mRolloverLabel->SetText(text);
  if (mClickLabel) mClickLabel->SetText(text);
  // Each part, overlay and shadow included, is given the text as passed in.
  for (const TextObjectPtr& part : mLabelParts) part->SetText(text);
}

void Button::SetEnabled(bool enable) {
  if (!enable) {
    // The disabled image is used only when one exists; otherwise the current image stays.
    if (mImages.size() > kImageDisabled) mCurrentImage = kImageDisabled;
  } else if (mDisabled && !mImages.empty()) {
    mCurrentImage = kImageNormal;
  }
  mDisabled = !enable;
  mReleaseRequest = !enable;
}

void Button::ShowImageEntry(int n) {
  // An index out of range is ignored, whereas Select falls back to image 0.
  if (n < 0 || static_cast<size_t>(n) >= mImages.size()) return;
  mCurrentImage = static_cast<size_t>(n);
  mFrame = 0;
}

void Button::PlaySound(TStr key) const {
  // An empty key means the sound was never registered, so nothing plays.
  if (key.IsEmpty()) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->Play(key);
}
