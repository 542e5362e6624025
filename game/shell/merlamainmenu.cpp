/*
 * Runs the game's main menu screen. PostInit reads the menu's looks from the window style, takes
 * the scenery and character pictures out of the window tree, registers the character sound, builds
 * the welcome and profile labels and disables the buttons. Each Update then starts the characters'
 * moves one by one on countdowns and plays each character's sound after its own delay. Once the
 * intro is marked done, it releases the buttons and tracks hover over the profile text. Draw
 * paints the scenery, then the characters from back to front, then the labels in the first
 * character's frame, and Pause and Resume stop and restart the character tweens.
 */
#include "game/shell/merlamainmenu.h"

#include <cmath>
#include <numbers>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/script/script.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/text.h"
#include "engine/ui/windowstyle.h"

namespace {

// PostInit looks these up by name, and Draw paints them in this order, so later names cover
// earlier ones.
constexpr const char* kSceneryNames[] = {"background", "escalator", "title"};
// This order sets the order in which the characters start moving, and Draw paints them in reverse.
constexpr const char* kCharacterNames[] = {"char1", "char2", "char3", "char4", "char5"};
// Buttons found under these names stay disabled until the intro is done; a name that is not found
// is skipped.
constexpr const char* kButtonNames[] = {"play", "options", "exit"};

using L = MerlaMainMenuLooks;

constexpr TStyleKey<L::Place> kNameKeys[] = {
    StyleVec2("x", "y", &L::Place::at),
};
// The label is a string-table key, translated once in BuildLabels for the profile text.
constexpr TStyleKey<L::Place> kProfileKeys[] = {
    StyleVec2("x", "y", &L::Place::at),
    StyleString("text", &L::Place::label),
};
// The text tables first: a report stops at the first one missing.
constexpr TStyleKey<L::Text> kTextKeys[] = {
    StyleNested<&L::Text::name, kNameKeys>("name", {"textNameTable", "merlamainmenu", 82, true}),
    StyleNested<&L::Text::profile, kProfileKeys>("profile", {"textProfileTable", "merlamainmenu", 87, true}),
    StyleInt("x", &L::Text::x),
    StyleInt("y", &L::Text::y),
    StyleInt("w", &L::Text::w),
    StyleInt("h", &L::Text::h),
    StyleColor("fontcolor", &L::Text::fontColor),
    StyleColor("hoverfontcolor", &L::Text::hoverFontColor),
    StyleColor("dropshadowcolor", &L::Text::shadowColor),
    StyleString("fontname", &L::Text::fontName),
    StyleInt("lineheight", &L::Text::lineHeight),
    StyleInt("flags", &L::Text::flags),
    StyleDouble("rotation", &L::Text::rotation),
    StyleFloat("dropshadowoffset", &L::Text::shadowOffset),
};
// The character timings are counted down against the same frame delta, so they share its units.
constexpr TStyleKey<L> kMenuKeys[] = {
    StyleNested<&L::text, kTextKeys>("text", {"textTable", "merlamainmenu", 77, true}),
    StyleInt("characterinitialdelay", &L::characterInitialDelay),
    StyleInt("characterdelay", &L::characterDelay),
    StyleInt("charactermovetime", &L::characterMoveTime),
    StyleInt("charactersounddelay", &L::characterSoundDelay),
    StyleFloat("characteryoffset", &L::characterYOffset),
    StyleString("charactersound", &L::characterSound),
};

// Looks the label up with one argument; without a platform or a string table, the label itself is
// returned, so some text still shows.
TStr Translate(TStr label, TStr argument = TStr()) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label, argument) : label;
}

// A delta of 0 when there is no clock means the countdowns never run down.
int32_t FrameDelta() {
  const DeltaTime* clock = DeltaTime::Instance();
  return clock ? clock->GetDelta() : 0;
}

}  // namespace

TWindow* MerlaMainMenu::Create() { return new MerlaMainMenu; }

// The binding lets game script call SetWelcomeName on this menu; it is skipped when there is no
// script state.
MerlaMainMenu::MerlaMainMenu() : mTransformComplete(this, 0) {
  mBindings.SetState(GetGameScriptState());
  if (mBindings.GetState()) mBindings.BindMember("SetWelcomeName", this, &MerlaMainMenu::SetWelcomeName);
}

MerlaMainMenu::~MerlaMainMenu() {
  // A call after the menu is gone finds nil rather than a dead menu.
  mBindings.UnbindAll();
  // Only a sound that PostInit registered is unregistered.
  if (!mCharacterSound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Unregister(mCharacterSound);
  }
  // PostInit removed these pictures from the window tree, so the menu deletes them itself.
  for (AnimatedBitmap* bitmap : mCharacters) delete bitmap;
  for (AnimatedBitmap* bitmap : mScenery) delete bitmap;
  mCharacters.clear();
  mScenery.clear();
  mWelcomeShadow.reset();
  mProfileShadow.reset();
  mWelcomeLabel.reset();
  mProfileLabel.reset();
}

// The callback is cleared so the transform no longer points at this object, and id 0 marks the
// intro done for Update.
void MerlaMainMenu::TransformComplete::OnComplete(TM_Transform* target) {
  target->callback = nullptr;
  if (mId == 0) mMenu->mIntroDone = true;
}

// Both colours of the label are the given one, and the label starts with empty text.
TextObjectPtr MerlaMainMenu::MakeLabel(const TColor& colour) const {
  const MerlaMainMenuLooks::Text& text = mLooks.text;
  return TextObject::Create(text.w, text.h, text.fontName, text.lineHeight, TStr(), 0, 1.0f, colour, colour, false,
                            text.flags);
}

void MerlaMainMenu::PostInit(TWindowStyle* style) {
  GameWindow::PostInit(style);
  // If the style read fails, nothing is taken or built; Draw and UpdateHover check the labels
  // before using them.
  if (!ReadStyle(*style, kMenuKeys, mLooks, ReportError)) return;
  const MerlaMainMenuLooks::Text& text = mLooks.text;
  // The rect is in local coordinates: x 10, y 20, w 100, h 30 covers 10 to 110 across and 20 to 50
  // down, and it is used for both hover and clicks.
  mProfileRect = TRect(text.x, text.y, text.x + text.w, text.y + text.h);

  // The pictures leave the window tree: the menu draws them in its own order.
  auto take = [this](const char* childName, std::vector<AnimatedBitmap*>& into) {
    AnimatedBitmap* bitmap = KindCast<AnimatedBitmap>(FindChild(childName, -1));
    // The check keeps FindChild from handing back the menu itself.
    if (!bitmap || bitmap == static_cast<TWindow*>(this)) return;
    if (TWindow* parent = bitmap->GetParent()) parent->RemoveChild(bitmap);
    into.push_back(bitmap);
  };
  for (const char* childName : kSceneryNames) take(childName, mScenery);
  for (const char* childName : kCharacterNames) take(childName, mCharacters);
  mNextCharacter = 0;
  mFirstCharacter = nullptr;
  for (AnimatedBitmap* character : mCharacters) {
    // The labels are later drawn in this character's frame; without a "char1" they stay at the
    // origin.
    if (character->GetName() == TStr("char1")) mFirstCharacter = character;
  }
  mCountdown = 0;

  if (!mLooks.characterSound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) mCharacterSound = audio->Register(mLooks.characterSound, false);
  }

  TSettings* settings = TSettings::Instance();
  // The profile text is shown and clickable only when the settings report at least one user.
  mHasProfiles = settings && settings->GetNumUsers() != 0;

  BuildLabels();
  for (const char* buttonName : kButtonNames) {
    if (Button* button = KindCast<Button>(FindChild(buttonName, -1))) mButtons.push_back(button);
  }
  PutButtonsWaiting();
}

void MerlaMainMenu::BuildLabels() {
  const MerlaMainMenuLooks::Text& text = mLooks.text;
  mWelcomeLabel = MakeLabel(text.fontColor);
  mProfileLabel = MakeLabel(text.fontColor);
  mWelcomeShadow = MakeLabel(text.shadowColor);
  mProfileShadow = MakeLabel(text.shadowColor);

  // Degrees become radians here: a rotation of 90 gives about 1.5708.
  const float radians = static_cast<float>(text.rotation * std::numbers::pi / 180.0);
  const struct {
    TextObject* label;
    TextObject* shadow;
    TVec2 at;
  } pairs[] = {{mWelcomeLabel.get(), mWelcomeShadow.get(), text.name.at},
               {mProfileLabel.get(), mProfileShadow.get(), text.profile.at}};
  for (const auto& pair : pairs) {
    TTextSpritePtr sprite = pair.label->GetTextSprite();
    sprite->GetSpec().matrix.Rotate(radians);
    sprite->GetSpec().SetPosition(pair.at.x, pair.at.y);
    TTextSpritePtr shadow = pair.shadow->GetTextSprite();
    // The shadow is a child of its label sprite, so this offset is relative to the label and
    // applies to both axes; layer -1 places it beneath the label.
    shadow->GetSpec().SetPosition(text.shadowOffset, text.shadowOffset);
    shadow->SetLayer(-1);
    sprite->AddChild(shadow);
  }
  // The profile text is set once here; the welcome text stays empty until script calls
  // SetWelcomeName.
  const TStr profileText = Translate(text.profile.label);
  mProfileLabel->SetText(profileText);
  mProfileShadow->SetText(profileText);
}

void MerlaMainMenu::SetWelcomeName() {
  TSettings* settings = TSettings::Instance();
  // The name is the player's text: it must not open tags in the markup.
  const TStr text = Translate("welcome", EscapeMarkup(settings ? settings->GetCurrentUserName() : TStr()));
  if (mWelcomeLabel) mWelcomeLabel->SetText(text);
  if (mWelcomeShadow) mWelcomeShadow->SetText(text);
}

void MerlaMainMenu::PutButtonsWaiting() {
  mButtonsWaiting = true;
  for (Button* button : mButtons) {
    // The waiting image is shown only on buttons that have that many image entries.
    if (button->GetImageCount() > kWaitingImage) button->ShowImageEntry(kWaitingImage);
    button->SetDisabled(true);
  }
}

void MerlaMainMenu::ReleaseButtons() {
  // Update calls this every frame after the intro, and the flag makes it change the buttons only
  // once.
  if (!mButtonsWaiting) return;
  mButtonsWaiting = false;
  for (Button* button : mButtons) {
    button->ShowImageEntry(Button::kImageNormal);
    button->SetDisabled(false);
  }
}

void MerlaMainMenu::StartNextCharacter(int32_t delta) {
  // Without characters there is nobody to wait for.
  if (mNextCharacter >= mCharacters.size()) {
    mAllStarted = true;
    mIntroDone = true;
    return;
  }
  // With a countdown of 300 and a delta of 16, 284 remain. When the delta exceeds the countdown,
  // the extra time is not carried into the next wait.
  if (delta < mCountdown) {
    mCountdown -= delta;
    return;
  }
  AnimatedBitmap* character = mCharacters[mNextCharacter];
  TM_Transform* target = character->GetTransform();
  const TVec2 from = character->GetPosition();
  TM_Step* step = new TM_Step;
  // A negative move time is clamped to 0; the character moves straight down by characterYOffset
  // from where it stands.
  step->Add(new TM_Move(static_cast<uint32_t>(std::max(mLooks.characterMoveTime, 0)), 0, from,
                        TVec2(from.x, from.y + mLooks.characterYOffset), GameWindow::kEasing));
  const bool last = mNextCharacter + 1 == mCharacters.size();
  // Only the last character gets the completion callback, so its move ending marks the intro done;
  // mAllStarted stops any further calls.
  if (last) {
    target->callback = &mTransformComplete;
    mAllStarted = true;
  } else {
    target->callback = nullptr;
    // The wait after the first character is the initial delay, and each later wait is
    // characterDelay.
    mCountdown = mNextCharacter == 0 ? mLooks.characterInitialDelay : mLooks.characterDelay;
    ++mNextCharacter;
  }
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Add(target, step);
  } else {
    delete step;
  }
  // Each started character queues its own sound countdown, so their sounds run independently.
  mSoundCountdowns.push_back(mLooks.characterSoundDelay);
}

void MerlaMainMenu::PlayDueSounds(int32_t delta) {
  for (auto it = mSoundCountdowns.begin(); it != mSoundCountdowns.end();) {
    // A sound is due once its remaining time is at most the delta: 20 with a delta of 16 leaves 4,
    // and the next frame of 16 plays it and removes it.
    if (*it <= delta) {
      if (!mCharacterSound.IsEmpty()) {
        if (AudioManager* audio = AudioManager::Instance()) audio->Play(mCharacterSound);
      }
      it = mSoundCountdowns.erase(it);
    } else {
      *it -= delta;
      ++it;
    }
  }
}

void MerlaMainMenu::UpdateHover() {
  const TSettings* settings = TSettings::Instance();
  if (!settings) return;
  TPoint point{settings->mouseX, settings->mouseY};
  // The mouse position is in screen space; it is converted so it can be compared with the local
  // rect.
  ScreenToLocal(point);
  const bool inside = mProfileRect.Contains(point.x, point.y);
  // The colours change only when the pointer enters or leaves the rect, not on every frame.
  if (inside == mHovering) return;
  mHovering = inside;
  const TColor& colour = inside ? mLooks.text.hoverFontColor : mLooks.text.fontColor;
  if (mWelcomeLabel) mWelcomeLabel->GetTextSprite()->SetColor(colour);
  if (mProfileLabel) mProfileLabel->GetTextSprite()->SetColor(colour);
}

bool MerlaMainMenu::Update() {
  const int32_t delta = FrameDelta();
  // The intro advances only while the screen is shown; the pictures keep animating below
  // regardless.
  if (GetState() == kShown) {
    if (!mAllStarted) StartNextCharacter(delta);
    PlayDueSounds(delta);
    if (mIntroDone) {
      ReleaseButtons();
      UpdateHover();
    }
  }
  // The screen enables its controls when its fade ends; the buttons still
  // wait for the last character.
  if (!mIntroDone) PutButtonsWaiting();
  // These pictures are out of the window tree, so the base Update would not reach them.
  for (AnimatedBitmap* bitmap : mScenery) bitmap->Update();
  for (AnimatedBitmap* bitmap : mCharacters) bitmap->Update();
  return GameWindow::Update();
}

void MerlaMainMenu::Draw() {
  End2dScope block;
  if (Begin2dUnlessOpen(block)) {
    const TDrawSpec origin;
    // All of this is drawn before GameWindow::Draw, so the window's children, such as the buttons,
    // appear over it.
    for (AnimatedBitmap* bitmap : mScenery) bitmap->DrawLayers(origin);
    // "char1" stands in front.
    for (auto it = mCharacters.rbegin(); it != mCharacters.rend(); ++it) (*it)->DrawLayers(origin);
    if (mHasProfiles && mWelcomeLabel && mProfileLabel) {
      // The texts move with the first character.
      const TDrawSpec frame = mFirstCharacter ? mFirstCharacter->GetSpec() : origin;
      mWelcomeLabel->GetTextSprite()->Draw(frame);
      mProfileLabel->GetTextSprite()->Draw(frame);
    }
  }
  GameWindow::Draw();
}

bool MerlaMainMenu::OnMouseDown(const TPoint& point) {
  // Returning false lets the click go on to other handlers when profiles are missing, the intro is
  // still running or the click lands outside the text.
  if (!mHasProfiles || !mIntroDone || !mProfileRect.Contains(point.x, point.y)) return false;
  if (TScript* script = GetGameScript()) script->DoLuaString(kSelectPlayerScript);
  return true;
}

void MerlaMainMenu::Pause() {
  if (TransformManager* tweens = TransformManager::Instance()) {
    for (AnimatedBitmap* character : mCharacters) tweens->Pause(character->GetTransform());
  }
  mPaused = true;
}

void MerlaMainMenu::Resume() {
  if (TransformManager* tweens = TransformManager::Instance()) {
    for (AnimatedBitmap* character : mCharacters) tweens->Resume(character->GetTransform());
  }
  mPaused = false;
  TSettings* settings = TSettings::Instance();
  // The profile count is read again because it may have changed while the menu was paused.
  mHasProfiles = settings && settings->GetNumUsers() != 0;
}
