/*
 * Builds and runs one spoken line of a conversation. The constructor reads the line's table and
 * registers its voice, and Build reads the shared "info" table and the speaker's table to size and
 * place the portrait, bubble and text. Playback is a chain of tweens. Each Queue call puts one
 * instruction on the portrait (the dialog itself) or on mBubbleTransform, with a CallBack whose
 * kind tells OnComplete which stage to start next. The stages are slide in, bubble fade-in, voice
 * or reading timer, bubble fade-out, and finally the listener. Callbacks are owned by mCallBacks
 * until PurgeCallBacks drops them.
 */
#include "Framework/src/characterdialog.h"

#include <memory>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/audio/soundplayadata.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/script/luatable.h"

namespace {

// A missing texture counts as zero size, so layout still works out with zero extents.
float WidthOf(const TTexturePtr& texture) { return texture ? static_cast<float>(texture->GetWidth()) : 0.0f; }
float HeightOf(const TTexturePtr& texture) { return texture ? static_cast<float>(texture->GetHeight()) : 0.0f; }

// Falls back to the label itself when there is no platform or no string table.
TStr LookUpText(TStr label) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : label;
}

using L = CharacterDialogLooks;

// Keys of the line entry; the constructor ignores whether reading them succeeded.
constexpr TStyleKey<L> kLineKeys[] = {
    StyleString("sound", &L::sound),           StyleString("name", &L::name), StyleString("image", &L::image),
    StyleString("nextdialog", &L::nextDialog), StyleString("text", &L::text),
};
// The table every speaker shares.
struct DialogTables {
  // Owns the "info" table read out of the dialog-info table, and frees it when Build returns.
  std::unique_ptr<TLuaTable> shared;
};
constexpr TStyleKey<DialogTables> kInfoKeys[] = {
    StyleTable("info", &DialogTables::shared, {"infoTable", "characterdialog", 42, true}),
};
// The speaker's table is named by the line's "image".
constexpr TStyleReport kSpeakerMissing{"uniqueDialogTable", "characterdialog", 50, true};
// The font is a table nested in the speaker's table, and its absence fails Build.
constexpr TStyleKey<L> kSpeakerFontKeys[] = {
    StyleNested<&L::font, kStyleFontKeys>("font", {"fontTable", "characterdialog", 58, true}),
};
// Read once every table is known to be there.
constexpr TStyleKey<L> kSpeakerKeys[] = {
    StyleBool("left", &L::left),        StyleString("image", &L::portrait), StyleFloat("bubblex", &L::bubbleX),
    StyleFloat("bubbley", &L::bubbleY), StyleInt("flags", &L::textFlags),   StyleFloat("y", &L::y),
};
constexpr TStyleKey<L> kBoundsKeys[] = {StyleUnsigned("w", &L::boxWidth), StyleUnsigned("h", &L::boxHeight)};
// "bounds" is read from a subtable of the shared table, and a missing subtable fails the whole
// shared read.
constexpr TStyleKey<L> kSharedKeys[] = {
    StyleInTable<kBoundsKeys>("bounds", {"bubbleBoundsTable", "characterdialog", 66, true}),
    StyleInt("timeslide", &L::slideTime),
    StyleUnsigned("distanceslide", &L::slideDistance),
    StyleInt("timebubblefade", &L::bubbleFadeTime),
    StyleFloat("maxbubblefade", &L::bubbleAlpha),
    StyleString("image", &L::bubble),
    StyleFloat("textx", &L::textX),
    StyleFloat("texty", &L::textY),
};

}  // namespace

// The sprites are created empty, so Draw and the getters have objects even when Build fails;
// mComplete records whether it succeeded.
CharacterDialog::CharacterDialog(const TLuaTable& dialog, const TLuaTable& info)
    : mPortrait(TSprite::Create(0)),
      mBubble(TSprite::Create(0)),
      mText(TTextSprite::Create(0, 0, 0, "", 0, TColor{0, 0, 0, 0}, 0)),
      mSoundCallBack(this) {
  // Points each tween target at the spec it animates: moves on this dialog change mPortraitSpec,
  // and alpha tweens on mBubbleTransform change mBubbleSpec.
  drawing = &mPortraitSpec;
  mBubbleTransform.drawing = &mBubbleSpec;
  ReadStyle(dialog, kLineKeys, mLooks, ReportError);
  // Without an audio manager mSound stays empty, and the line is later read instead of voiced.
  if (AudioManager* audio = AudioManager::Instance()) mSound = audio->Register(mLooks.sound, false);
  mComplete = Build(info);
}

// The order is the info table, the speaker table named by "image", its font, then the shared keys;
// each failure is reported and ends Build with no textures set.
bool CharacterDialog::Build(const TLuaTable& info) {
  DialogTables tables;
  if (!ReadStyle(info, kInfoKeys, tables, ReportError)) return false;
  // Valid only while `tables` lives, which is to the end of Build.
  const TLuaTable* shared = tables.shared.get();
  std::unique_ptr<TLuaTable> character(info.GetTable(mLooks.image.CStr()));
  if (!character) return ReportMissingStyleTable(kSpeakerMissing, ReportError);
  CharacterDialogLooks& looks = mLooks;
  if (!ReadStyle(*character, kSpeakerFontKeys, looks, ReportError)) return false;
  if (!ReadStyle(*shared, kSharedKeys, looks, ReportError)) return false;
  // The result is ignored, so missing speaker fields keep their defaults.
  ReadStyle(*character, kSpeakerKeys, looks, ReportError);

  // The portrait's position is its bottom-left corner.
  const TTexturePtr portrait = TTexture::Get(looks.portrait, 0);
  mPortrait->SetTexture(portrait);
  const float portraitWidth = WidthOf(portrait);
  const float portraitHeight = HeightOf(portrait);
  // Anchoring at (0, height) makes the position the bottom-left corner; a 200-high portrait
  // resting at y 560 covers y 360 to 560.
  mPortrait->GetSpec().AnchorAt(TVec2(0, portraitHeight));

  // The bubble's left edge lies "bubblex" right of the portrait's, its
  // bottom "bubbley" below the portrait's top; it is placed by its centre.
  const TTexturePtr bubble = TTexture::Get(looks.bubble, 0);
  mBubble->SetTexture(bubble);
  const float bubbleWidth = WidthOf(bubble);
  const float bubbleHeight = HeightOf(bubble);
  mBubble->GetSpec().AnchorAt(TVec2(bubbleWidth / 2, bubbleHeight / 2));
  // Example: a 160x80 bubble with bubblex 60, bubbley 20 and a 200-high portrait gets its centre
  // at (140, -220) from the portrait's corner. It then spans x 60 to 220, and its bottom lies 20
  // below the portrait's top.
  float bubbleX = looks.bubbleX + bubbleWidth / 2;
  const float bubbleY = looks.bubbleY - portraitHeight - bubbleHeight / 2;

  // The text box is centred on ("textx", "texty") of the bubble, measured
  // from its top-left corner, relative to the bubble's centre.
  const unsigned boxWidth = looks.boxWidth;
  const unsigned boxHeight = looks.boxHeight;
  mText =
      TTextSprite::Create(boxWidth, boxHeight, looks.textFlags, looks.font.name, looks.font.size, looks.font.colour, 0);
  const TStr text = LookUpText(looks.text);
  mText->SetText(text);
  // Example: 27 readable characters give 1000 + 27 * 50 = 2350 ms.
  mReadingTime = kReadingBaseMs + kReadingMsPerCharacter * CountReadableCharacters(text);
  mText->GetSpec().AnchorAt(TVec2(static_cast<float>(boxWidth) / 2, static_cast<float>(boxHeight) / 2));
  float textX = looks.textX - bubbleWidth / 2;
  const float textY = looks.textY - bubbleHeight / 2;

  float portraitX = 0.0f;
  if (!looks.left) {
    // Mirrored: the bubble's right edge lies at "bubblex" and the text is
    // measured from its top-right corner; the portrait touches the right
    // edge of the screen.
    mBubble->GetSpec().flags |= TDrawSpec::kFlipHorizontal;
    // Example: bubblex 40 and width 160 give a centre at 40 + 80 - 160 = -40, so the bubble spans
    // -120 to 40 from the portrait's left edge.
    bubbleX -= bubbleWidth;
    // Equals bubbleWidth / 2 - textx, the left-side offset mirrored about the bubble's centre.
    textX = (bubbleWidth - looks.textX) - bubbleWidth / 2;
    // A 200-wide portrait rests at 800 - 200 = 600.
    portraitX = static_cast<float>(kScreenWidth) - portraitWidth;
  }
  mBubbleSpec.SetPosition(bubbleX, bubbleY);
  mText->GetSpec().SetPosition(textX, textY);
  mRest = TVec2(portraitX, looks.y);
  // Puts the portrait at rest; SlideIn later moves it off screen first.
  SetPosition(mRest.x, mRest.y);
  return true;
}

CharacterDialog::~CharacterDialog() {
  if (AudioManager* audio = AudioManager::Instance()) {
    // A voice still playing must not call back into a dialog that is gone.
    audio->ForgetCallBack(&mSoundCallBack);
    if (!mSound.IsEmpty()) audio->Unregister(mSound);
  }
  mPortrait.reset();
  mBubble.reset();
  mText.reset();
  RemoveTransforms(this);
  RemoveTransforms(&mBubbleTransform);
  mCallBacks.clear();
}

// Counts the bytes outside <...> that are not UTF-8 continuation bytes (10xxxxxx). A '>' outside a
// tag counts, and an unclosed '<' hides the rest; "<b>Hi</b> there" gives 8.
uint32_t CharacterDialog::CountReadableCharacters(TStr text) {
  uint32_t count = 0;
  bool inTag = false;
  for (const char* p = text.CStr(); *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '<') {
      inTag = true;
    } else if (c == '>' && inTag) {
      inTag = false;
    } else if (!inTag && (c & 0xC0) != 0x80) {
      ++count;  // a code point starts here
    }
  }
  return count;
}

void CharacterDialog::SetPosition(float x, float y) { mPortraitSpec.SetPosition(x, y); }

// Left characters go off to the left; a rest x of 600 with distance 300 gives 900.
float CharacterDialog::OffscreenX() const {
  const float distance = static_cast<float>(mLooks.slideDistance);
  return mLooks.left ? mRest.x - distance : mRest.x + distance;
}

// The vector owns the callback, and the raw pointer handed out stays valid until PurgeCallBacks
// erases it.
CharacterDialog::CallBack* CharacterDialog::NewCallBack(int kind) {
  mCallBacks.push_back(std::make_shared<CallBack>(this, kind));
  return mCallBacks.back().get();
}

// Overwrites the target's callback, so any earlier unfired callback becomes purgeable; without a
// tween manager the new callback never fires.
void CharacterDialog::Queue(TM_Transform* target, TM_Instruction* instruction, int kind) {
  TM_Step* step = new TM_Step;
  step->Add(instruction);
  target->callback = NewCallBack(kind);
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Add(target, step);
  } else {
    delete step;
  }
}

void CharacterDialog::PurgeCallBacks() {
  std::erase_if(mCallBacks, [this](const std::shared_ptr<CallBack>& callBack) {
    const TM_CallBack* pending = callBack.get();
    // Keeps only callbacks that have not fired and are still attached to one of the two targets.
    return callBack->IsFired() || (pending != callback && pending != mBubbleTransform.callback);
  });
}

void CharacterDialog::Draw() {
  if (!mVisible) return;
  mPortrait->Draw(mPortraitSpec);
  if (!mBubbleShown) return;
  TDrawSpec combined;
  // The bubble's spec is combined with the portrait's, so the bubble and its text follow the
  // slide.
  mBubbleSpec.Combine(mPortraitSpec, combined);
  mBubble->Draw(combined);
  mText->Draw(combined);
}

void CharacterDialog::SlideIn(bool speakAfter) {
  const TVec2 from(OffscreenX(), mRest.y);
  // Jumps to the start at once, so no frame shows the portrait at rest before the slide.
  SetPosition(from.x, from.y);
  Queue(this, new TM_Move(static_cast<uint32_t>(mLooks.slideTime), 0, from, mRest, kEasing),
        speakAfter ? kSlidInToSpeak : kSlidInQuiet);
  mVisible = true;
}

void CharacterDialog::FadeBubbleIn() {
  // Starts from fully transparent, whatever alpha a previous fade left behind.
  mBubbleSpec.alpha = 0.0f;
  Queue(&mBubbleTransform,
        new TM_Alpha(static_cast<uint32_t>(mLooks.bubbleFadeTime), 0, 0.0f, mLooks.bubbleAlpha, kEasing),
        kBubbleOpened);
  mBubbleShown = true;
}

void CharacterDialog::FadeBubbleOut() {
  if (mSpeaking) {
    mSpeaking = false;
    // Only a voice that actually played is stopped, so a line being read stops no other sound.
    if (mVoicePlaying) {
      mVoicePlaying = false;
      if (AudioManager* audio = AudioManager::Instance()) audio->StopNow(mSound);
    }
  }
  // A slide still running stops where it is.
  RemoveTransforms(this);
  RemoveTransforms(&mBubbleTransform);
  // Fades from the current alpha, so a half-open bubble closes without a jump.
  Queue(&mBubbleTransform,
        new TM_Alpha(static_cast<uint32_t>(mLooks.bubbleFadeTime), 0, mBubbleSpec.alpha, 0.0f, kEasing), kBubbleClosed);
}

void CharacterDialog::SlideOut() {
  // Slides out from wherever the portrait is now, even part-way through a slide.
  const TVec2 from = GetPosition();
  Queue(this, new TM_Move(static_cast<uint32_t>(mLooks.slideTime), 0, from, TVec2(OffscreenX(), mRest.y), kEasing),
        kSlidOut);
}

void CharacterDialog::PlayVoice() {
  mSpeaking = true;
  AudioManager* audio = AudioManager::Instance();
  // An empty key would not play; a voice whose file is missing does not
  // either. Both are read for their reading time instead.
  if (!mSound.IsEmpty() && audio && audio->Play(mSound, new SoundPlayData(false, &mSoundCallBack, 0))) {
    mVoicePlaying = true;
    return;
  }
  // An alpha tween that changes nothing serves as a timer; its end fires kReadingDone after
  // mReadingTime.
  Queue(&mBubbleTransform, new TM_Alpha(mReadingTime, 0, mLooks.bubbleAlpha, mLooks.bubbleAlpha, 1.0f), kReadingDone);
}

// Reached from the sound callback or from the reading timer.
void CharacterDialog::LineEnded() {
  mSpeaking = false;
  mVoicePlaying = false;
  FadeBubbleOut();
}

void CharacterDialog::BubbleClosed() {
  mBubbleShown = false;
  if (CharacterDialog* next = mHandOverTo) {
    // Used once: a later line of this character is a new line.
    mHandOverTo = nullptr;
    mVisible = false;
    next->mVisible = true;
    next->FadeBubbleIn();
  }
  // The listener is cleared before it is called, so it is told once even if it starts this dialog
  // again.
  if (TM_CallBack* listener = mListener) {
    mListener = nullptr;
    listener->OnComplete(this);
  }
}

void CharacterDialog::SlidOut() {
  mVisible = false;
  mGone = true;
  // Returns to rest while hidden, so IsGone reports a dialog ready for Show to slide in again.
  SetPosition(mRest.x, mRest.y);
}

void CharacterDialog::Show(TM_CallBack* listener) {
  mGone = false;
  mListener = listener;
  // A hand-over left over from an earlier line must not fire on this one.
  mHandOverTo = nullptr;
  SlideIn(true);
}

void CharacterDialog::Enter() {
  mHandOverTo = nullptr;
  SlideIn(false);
}

void CharacterDialog::Speak(TM_CallBack* listener) {
  mListener = listener;
  mHandOverTo = nullptr;
  FadeBubbleIn();
}

void CharacterDialog::Skip() {
  // Does nothing during the slide and the fade-in, because mSpeaking is set only by PlayVoice.
  if (!mSpeaking) return;
  FadeBubbleOut();
}

void CharacterDialog::Leave() {
  if (!mVisible) return;
  if (mBubbleShown) {
    FadeBubbleOut();
  } else {
    SlideOut();
  }
}

// `next` appears at its current position with no slide, and this dialog's listener is dropped
// without being told.
void CharacterDialog::HandOver(CharacterDialog* next, TM_CallBack* listener) {
  next->mListener = listener;
  next->mHandOverTo = nullptr;
  mHandOverTo = next;
  mListener = nullptr;
  mBubbleShown = false;
  mVisible = false;
  next->mVisible = true;
  next->FadeBubbleIn();
}

void CharacterDialog::Pause() {
  // A hidden dialog has nothing running to hold.
  if (!mVisible) return;
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Pause(this);
    tweens->Pause(&mBubbleTransform);
  }
  if (mVoicePlaying) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Pause(mSound);
  }
}

void CharacterDialog::Resume() {
  if (!mVisible) return;
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Resume(this);
    tweens->Resume(&mBubbleTransform);
  }
  if (mVoicePlaying) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Resume(mSound);
  }
}

void CharacterDialog::CallBack::OnComplete(TM_Transform* target) {
  // Detaching marks this callback as done for the target; kSlidInQuiet falls to the default and
  // leaves the portrait waiting.
  target->callback = nullptr;
  mFired = true;
  switch (mKind) {
    case kSlidInToSpeak:
      mDialog->FadeBubbleIn();
      break;
    case kBubbleOpened:
      mDialog->PlayVoice();
      break;
    case kBubbleClosed:
      mDialog->BubbleClosed();
      break;
    case kSlidOut:
      mDialog->SlidOut();
      break;
    case kReadingDone:
      mDialog->LineEnded();
      break;
    default:
      break;  // in place
  }
}

void CharacterDialog::SoundCallBack::SoundComplete(boost::shared_ptr<TSoundInstance>, boost::shared_ptr<TSound>) {
  // The voice reached its end: the line ends as if clicked, minus the stop.
  mDialog->LineEnded();
}
