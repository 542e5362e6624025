#include "Framework/src/button.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Framework/src/audiomanager.h"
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
  if (text.IsEmpty()) return text;
  if (text.CharAt(0) == '#') return text.SubStr(1);
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(text) : text;
}

}  // namespace

Button::Button() = default;

Button::~Button() {
  if (AudioManager* audio = AudioManager::Instance()) {
    if (!mEnterSound.IsEmpty()) audio->Unregister(mEnterSound);
    if (!mExitSound.IsEmpty()) audio->Unregister(mExitSound);
  }
}

TWindow* Button::Create() { return new Button; }

TAnimatedSpritePtr Button::MakeStateImage(TStr name) {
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
  std::unique_ptr<TLuaTable> graphics(style->GetTable("buttongraphics"));
  if (graphics && graphics->GetType() == LUA_TTABLE) {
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
    const double speed = style->GetNumber("animatespeed", 0.0);
    mFrameTime = speed > 0 ? static_cast<uint32_t>(speed) : 0u;
    mLoopAnimation = style->GetBool("loopanimation", true);
    mFrame = 0;
  }
  mOnAlpha = static_cast<float>(style->GetNumber("onalpha", 1.0));
  mOffAlpha = static_cast<float>(style->GetNumber("offalpha", 1.0));
  mShownOn = false;

  std::unique_ptr<TLuaTable> images(style->GetTable("images"));
  if (images && images->GetType() == LUA_TTABLE) {
    TLuaObjectWrapper* key = nullptr;
    while (TLuaObjectWrapper* value = images->Next(&key)) {
      std::unique_ptr<TLuaObjectWrapper> owned(value);
      if (value->GetType() != LUA_TTABLE) continue;
      value->Push();
      TLuaTable entry(value->GetState());
      TSpritePtr decoration = TSprite::Create(0, TTexture::Get(entry.GetString("image", ""), 0));
      SetTranslation(decoration->GetSpec(), static_cast<float>(entry.GetNumber("x", 0.0)),
                     static_cast<float>(entry.GetNumber("y", 0.0)));
      mDecorations.push_back(decoration);
    }
    delete key;
  }

  if (AudioManager* audio = AudioManager::Instance()) {
    TStr enter = style->GetString("soundenter", "");
    TStr exit = style->GetString("soundexit", "");
    if (!enter.IsEmpty()) mEnterSound = audio->Register(enter, false, -1);
    if (!exit.IsEmpty()) mExitSound = audio->Register(exit, false, -1);
  }
}

void Button::PostInit(TWindowStyle* style) {
  TButton::PostInit(style);
  auto offset = [style](const char* x, const char* y) {
    return TVec2(static_cast<float>(style->GetNumber(x, 0.0)), static_cast<float>(style->GetNumber(y, 0.0)));
  };
  mClickOffset = offset("clickxoffset", "clickyoffset");
  mRolloverOffset = offset("rolloverxoffset", "rolloveryoffset");
  mTextClickOffset = offset("textclickxoffset", "textclickyoffset");
  mTextRolloverOffset = offset("textrolloverxoffset", "textrolloveryoffset");
  // The window takes in the shifted images.
  const int minX = static_cast<int>(std::min({0.0f, mClickOffset.x, mRolloverOffset.x}));
  const int maxX = static_cast<int>(std::max({0.0f, mClickOffset.x, mRolloverOffset.x}));
  const int minY = static_cast<int>(std::min({0.0f, mClickOffset.y, mRolloverOffset.y}));
  const int maxY = static_cast<int>(std::max({0.0f, mClickOffset.y, mRolloverOffset.y}));
  SetPosition(GetRect().left + minX, GetRect().top + minY);
  SetSize(GetWidth() - minX + maxX, GetHeight() - minY + maxY);

  const int turns = style->GetInt("rotate", 0);
  if (turns != 0) {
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

  const TStr text = ResolveText(style->GetString("text", ""));
  if (!text.IsEmpty()) {
    std::unique_ptr<TLuaTable> font(style->GetTable("font"));
    if (!font || font->GetType() != LUA_TTABLE) {
      ReportError("fontTable", "button", 210, true);
    } else {
      std::unique_ptr<TLuaTable> rollover(style->GetTable("fontrollover"));
      std::unique_ptr<TLuaTable> click(style->GetTable("fontclick"));
      mLabelStyle.overlay = style->GetBool("drawtextoverlay", false);
      const double textWidth = style->GetNumber("textwidth", 1.0);
      mLabelStyle.multiLine = style->GetBool("linebreak", false);
      mLabelStyle.shadowColour = style->GetColor("dropshadowcolor", TColor{0, 0, 0, 1});
      mLabelStyle.shadowOffset = static_cast<float>(style->GetNumber("dropshadowoffset", 0.0));
      mLabelStyle.position = offset("textxoffset", "textyoffset");
      mLabelStyle.boxWidth = static_cast<int>(textWidth * w);
      mLabelStyle.boxHeight = h;
      const TStr plain = StripMarkup(text);
      mLabel = BuildLabel(font.get(), text, plain);
      if (rollover && rollover->GetType() == LUA_TTABLE) mRolloverLabel = BuildLabel(rollover.get(), text, plain);
      if (click && click->GetType() == LUA_TTABLE) mClickLabel = BuildLabel(click.get(), text, plain);
    }
  }
  if (GetType() == kToggle || GetType() == kRadio) mImageSpec.alpha = mOffAlpha;
}

TextObjectPtr Button::BuildLabel(const TLuaTable* font, TStr text, TStr plain) {
  const LabelStyle& s = mLabelStyle;
  const TColor labelShadow{0, 0, 0, 0.5f};
  TextObjectPtr label = TextObject::CreateFromFontTable(font, s.boxWidth, s.boxHeight, kLabelAlignment, text,
                                                        s.multiLine, 0, 1.0f, labelShadow);
  TTextSpritePtr sprite = label->GetTextSprite();
  SetTranslation(sprite->GetSpec(), s.position.x, s.position.y);
  if (s.overlay) {
    TextObjectPtr overlay = TextObject::CreateFromFontTable(font, s.boxWidth, s.boxHeight, kLabelAlignment, plain,
                                                            s.multiLine, 0, 1.0f, labelShadow);
    sprite->AddChild(overlay->GetTextSprite());
    mLabelParts.push_back(overlay);
  }
  if (s.shadowOffset != 0.0f) {
    const TStr name = font->GetString(1.0, "");
    const int size = static_cast<int>(font->GetNumber(2.0, 0.0));
    TextObjectPtr shadow = TextObject::Create(s.boxWidth, s.boxHeight, name, size, text, 0, 1.0f, s.shadowColour,
                                              s.shadowColour, s.multiLine, kLabelAlignment);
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
  for (int open = plain.FindChar('<'); open >= 0; open = plain.FindChar('<')) {
    const int close = plain.FindChar('>', 0, open);
    if (close < 0) break;
    plain.Erase(open, close - open + 1);
  }
  return plain;
}

void Button::Select(int n) {
  mCurrentImage = n >= 0 && static_cast<size_t>(n) < mImages.size() ? static_cast<size_t>(n) : 0u;
}

uint32_t Button::FrameDelta() {
  DeltaTime* clock = DeltaTime::Instance();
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
  if (mReleaseRequest) {
    mReleaseRequest = false;
    mHeld = false;
    mRollover = false;
    TButton::OnMouseLeave();
  }
  if (mImages.empty()) return static_cast<bool>(mLabel);
  if (!mDisabled && GetType() != kPush && GetToggleState() != mShownOn) {
    mShownOn = GetToggleState();
    // The label is drawn through the image spec, so it takes this alpha
    // from there; its own would multiply it a second time.
    mImageSpec.alpha = mShownOn ? mOnAlpha : mOffAlpha;
  }
  StepFrames(*mImages[mCurrentImage], FrameDelta(), mFrameTime, mLoopAnimation, &mElapsed, &mFrame);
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
  if (!settings || !settings->leftButtonDown) {
    if (!mImages.empty()) Select(mHeld ? kImageHeld : kImageRollover);
    if (!mRollover) {
      if (!mHeld) PlaySound(mEnterSound);
      mRollover = true;
      mFrame = 0;
      if (!mImages.empty()) mImages[mCurrentImage]->SetFrame(0);
    }
  }
  return TButton::OnMouseMove(point);
}

void Button::OnMouseLeave() {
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
    spec = Shifted(mImageSpec, mClickOffset);
  } else if (mRollover) {
    spec = Shifted(mImageSpec, mRolloverOffset);
  }
  if (!mImages.empty()) mImages[mCurrentImage]->Draw(spec);
  for (const TSpritePtr& decoration : mDecorations) decoration->Draw(spec);
  if (mHeld) {
    spec = Shifted(spec, mTextClickOffset);
  } else if (mRollover) {
    spec = Shifted(spec, mTextRolloverOffset);
  }
  TextObject* label = mLabel.get();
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
  for (const TextObjectPtr& part : mLabelParts) part->SetText(text);
}

void Button::SetEnabled(bool enable) {
  if (!enable) {
    if (mImages.size() > kImageDisabled) mCurrentImage = kImageDisabled;
  } else if (mDisabled && !mImages.empty()) {
    mCurrentImage = kImageNormal;
  }
  mDisabled = !enable;
  mReleaseRequest = !enable;
}

void Button::ShowImageEntry(int n) {
  if (n < 0 || static_cast<size_t>(n) >= mImages.size()) return;
  mCurrentImage = static_cast<size_t>(n);
  mFrame = 0;
}

void Button::PlaySound(TStr key) const {
  if (key.IsEmpty()) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->Play(key);
}
