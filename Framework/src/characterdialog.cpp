#include "Framework/src/characterdialog.h"

#include <memory>

#include "Framework/src/audiomanager.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/soundplayadata.h"
#include "Framework/src/tminstruction.h"
#include "Framework/src/tmstep.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/script/luatable.h"

namespace {

float WidthOf(const TTexturePtr& texture) { return texture ? static_cast<float>(texture->GetWidth()) : 0.0f; }
float HeightOf(const TTexturePtr& texture) { return texture ? static_cast<float>(texture->GetHeight()) : 0.0f; }

TStr LookUpText(TStr label) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : label;
}

}  // namespace

CharacterDialog::CharacterDialog(const TLuaTable& dialog, const TLuaTable& info)
    : mPortrait(TSprite::Create(0)),
      mBubble(TSprite::Create(0)),
      mText(TTextSprite::Create(0, 0, 0, "", 0, TColor{0, 0, 0, 0}, 0)),
      mSoundCallBack(this) {
  drawing = &mPortraitSpec;
  mBubbleTransform.drawing = &mBubbleSpec;
  if (AudioManager* audio = AudioManager::Instance()) mSound = audio->Register(dialog.GetString("sound", ""), false);
  mName = dialog.GetString("name", "");
  mImage = dialog.GetString("image", "");
  mNextDialog = dialog.GetString("nextdialog", "");
  mComplete = Build(dialog, info);
}

bool CharacterDialog::Build(const TLuaTable& dialog, const TLuaTable& info) {
  std::unique_ptr<TLuaTable> shared(info.GetTable("info"));
  if (!shared) {
    ReportError("infoTable", "characterdialog", 42, true);
    return false;
  }
  std::unique_ptr<TLuaTable> character(info.GetTable(mImage.CStr()));
  if (!character) {
    ReportError("uniqueDialogTable", "characterdialog", 50, true);
    return false;
  }
  std::unique_ptr<TLuaTable> font(character->GetTable("font"));
  if (!font) {
    ReportError("fontTable", "characterdialog", 58, true);
    return false;
  }
  std::unique_ptr<TLuaTable> bounds(shared->GetTable("bounds"));
  if (!bounds) {
    ReportError("bubbleBoundsTable", "characterdialog", 66, true);
    return false;
  }

  const unsigned boxWidth = static_cast<unsigned>(bounds->GetNumber("w", 0));
  const unsigned boxHeight = static_cast<unsigned>(bounds->GetNumber("h", 0));
  mSlideTime = static_cast<int>(shared->GetNumber("timeslide", 0));
  mSlideDistance = static_cast<unsigned>(shared->GetNumber("distanceslide", 0));
  mBubbleFadeTime = static_cast<int>(shared->GetNumber("timebubblefade", 0));
  mBubbleAlpha = static_cast<float>(shared->GetNumber("maxbubblefade", 0));
  mLeft = character->GetBool("left", false);

  // The portrait's position is its bottom-left corner.
  const TTexturePtr portrait = TTexture::Get(character->GetString("image", ""), 0);
  mPortrait->SetTexture(portrait);
  const float portraitWidth = WidthOf(portrait);
  const float portraitHeight = HeightOf(portrait);
  mPortrait->GetSpec().AnchorAt(TVec2(0, portraitHeight));

  // The bubble's left edge lies "bubblex" right of the portrait's, its
  // bottom "bubbley" below the portrait's top; it is placed by its centre.
  const TTexturePtr bubble = TTexture::Get(shared->GetString("image", ""), 0);
  mBubble->SetTexture(bubble);
  const float bubbleWidth = WidthOf(bubble);
  const float bubbleHeight = HeightOf(bubble);
  mBubble->GetSpec().AnchorAt(TVec2(bubbleWidth / 2, bubbleHeight / 2));
  float bubbleX = static_cast<float>(character->GetNumber("bubblex", 0)) + bubbleWidth / 2;
  const float bubbleY = static_cast<float>(character->GetNumber("bubbley", 0)) - portraitHeight - bubbleHeight / 2;

  // The text box is centred on ("textx", "texty") of the bubble, measured
  // from its top-left corner, relative to the bubble's centre.
  const TColor colour = font->GetColor(3.0, TColor{0, 0, 0, 0});
  mText = TTextSprite::Create(boxWidth, boxHeight, static_cast<int>(character->GetNumber("flags", 0)),
                              font->GetString(1.0, ""), static_cast<int>(font->GetNumber(2.0, 0)), colour, 0);
  const TStr text = LookUpText(dialog.GetString("text", ""));
  mText->SetText(text);
  mReadingTime = kReadingBaseMs + kReadingMsPerCharacter * CountReadableCharacters(text);
  mText->GetSpec().AnchorAt(TVec2(static_cast<float>(boxWidth) / 2, static_cast<float>(boxHeight) / 2));
  float textX = static_cast<float>(shared->GetNumber("textx", 0)) - bubbleWidth / 2;
  const float textY = static_cast<float>(shared->GetNumber("texty", 0)) - bubbleHeight / 2;

  float portraitX = 0.0f;
  if (!mLeft) {
    // Mirrored: the bubble's right edge lies at "bubblex" and the text is
    // measured from its top-right corner; the portrait touches the right
    // edge of the screen.
    mBubble->GetSpec().flags |= TDrawSpec::kFlipHorizontal;
    bubbleX -= bubbleWidth;
    textX = (bubbleWidth - static_cast<float>(shared->GetNumber("textx", 0))) - bubbleWidth / 2;
    portraitX = static_cast<float>(kScreenWidth) - portraitWidth;
  }
  mBubbleSpec.SetPosition(bubbleX, bubbleY);
  mText->GetSpec().SetPosition(textX, textY);
  mRest = TVec2(portraitX, static_cast<float>(character->GetNumber("y", 0)));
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

float CharacterDialog::OffscreenX() const {
  const float distance = static_cast<float>(mSlideDistance);
  return mLeft ? mRest.x - distance : mRest.x + distance;
}

CharacterDialog::CallBack* CharacterDialog::NewCallBack(int kind) {
  mCallBacks.push_back(std::make_shared<CallBack>(this, kind));
  return mCallBacks.back().get();
}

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
    return callBack->IsFired() || (pending != callback && pending != mBubbleTransform.callback);
  });
}

void CharacterDialog::Draw() {
  if (!mVisible) return;
  mPortrait->Draw(mPortraitSpec);
  if (!mBubbleShown) return;
  TDrawSpec combined;
  mBubbleSpec.Combine(mPortraitSpec, combined);
  mBubble->Draw(combined);
  mText->Draw(combined);
}

void CharacterDialog::SlideIn(bool speakAfter) {
  const TVec2 from(OffscreenX(), mRest.y);
  SetPosition(from.x, from.y);
  Queue(this, new TM_Move(static_cast<uint32_t>(mSlideTime), 0, from, mRest, kEasing),
        speakAfter ? kSlidInToSpeak : kSlidInQuiet);
  mVisible = true;
}

void CharacterDialog::FadeBubbleIn() {
  mBubbleSpec.alpha = 0.0f;
  Queue(&mBubbleTransform, new TM_Alpha(static_cast<uint32_t>(mBubbleFadeTime), 0, 0.0f, mBubbleAlpha, kEasing),
        kBubbleOpened);
  mBubbleShown = true;
}

void CharacterDialog::FadeBubbleOut() {
  if (mSpeaking) {
    mSpeaking = false;
    if (mVoicePlaying) {
      mVoicePlaying = false;
      if (AudioManager* audio = AudioManager::Instance()) audio->StopNow(mSound);
    }
  }
  // A slide still running stops where it is.
  RemoveTransforms(this);
  RemoveTransforms(&mBubbleTransform);
  Queue(&mBubbleTransform,
        new TM_Alpha(static_cast<uint32_t>(mBubbleFadeTime), 0, mBubbleSpec.alpha, 0.0f, kEasing), kBubbleClosed);
}

void CharacterDialog::SlideOut() {
  const TVec2 from = GetPosition();
  Queue(this, new TM_Move(static_cast<uint32_t>(mSlideTime), 0, from, TVec2(OffscreenX(), mRest.y), kEasing),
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
  Queue(&mBubbleTransform, new TM_Alpha(mReadingTime, 0, mBubbleAlpha, mBubbleAlpha, 1.0f), kReadingDone);
}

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
  if (TM_CallBack* listener = mListener) {
    mListener = nullptr;
    listener->OnComplete(this);
  }
}

void CharacterDialog::SlidOut() {
  mVisible = false;
  mGone = true;
  SetPosition(mRest.x, mRest.y);
}

void CharacterDialog::Show(TM_CallBack* listener) {
  mGone = false;
  mListener = listener;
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
  mDialog->LineEnded();
}
