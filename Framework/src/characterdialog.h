// CharacterDialog: one line of a story conversation. The character's
// portrait slides in from its side of the screen, a speech bubble with the
// line's text fades in beside it, the voice plays, and when the voice ends
// (or the player clicks) the bubble fades out and the listener is told. The
// dialog is the portrait's tween target and holds a second one for the
// bubble; each stage queues one tween whose callback starts the next.
//
// A line without a voice, or whose voice does not play (its file is
// missing), is read instead: the bubble stays open for a reading time that
// grows with the length of its text, then closes as if the voice had ended.
// Nothing is stopped for such a line.
//
// Built and driven by CharacterDialogController only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/text/textsprite.h"
#include "engine/platform/str.h"
#include "engine/sound/soundcallback.h"
#include "engine/ui/stylekeys.h"

class TLuaTable;
class TM_Instruction;

// What a dialog line, its speaker's table and the shared "info" table say.
struct CharacterDialogLooks {
  // The line.
  TStr sound;
  TStr name;
  TStr image;  // also names the speaker's table
  TStr nextDialog;
  TStr text;
  // The speaker.
  TStyleFont font;
  bool left = false;
  TStr portrait;
  float bubbleX = 0.0f;
  float bubbleY = 0.0f;
  int textFlags = 0;
  float y = 0.0f;
  // Shared by every speaker.
  uint32_t boxWidth = 0;
  uint32_t boxHeight = 0;
  int slideTime = 0;
  uint32_t slideDistance = 0;
  int bubbleFadeTime = 0;
  float bubbleAlpha = 0.0f;
  TStr bubble;
  float textX = 0.0f;
  float textY = 0.0f;
};

class CharacterDialog : public TM_Transform {
 public:
  static constexpr float kEasing = -0.5f;
  static constexpr int kScreenWidth = 800;
  // Reading time of a line without a voice: a base plus a time per
  // character of its text (markup tags do not count).
  static constexpr uint32_t kReadingBaseMs = 1000;
  static constexpr uint32_t kReadingMsPerCharacter = 50;

  // What each tween's end leads to.
  enum Stage {
    kSlidInQuiet = 1,   // on screen, waiting
    kSlidInToSpeak = 2, // on screen: the bubble opens
    kBubbleOpened = 3,  // the voice plays (or the reading starts)
    kBubbleClosed = 4,  // the listener is told
    kSlidOut = 5,       // gone
    kReadingDone = 6,   // a voiceless line has been read
  };

  // `dialog` is the line's entry of the "dialogs" table, `info` the
  // dialog-info table shared by the controller's lines. A missing table is
  // a fatal report and leaves the dialog without pictures or text.
  CharacterDialog(const TLuaTable& dialog, const TLuaTable& info);
  virtual ~CharacterDialog();
  CharacterDialog(const CharacterDialog&) = delete;
  CharacterDialog& operator=(const CharacterDialog&) = delete;

  // Deletes the callbacks that have fired, and those whose tween was
  // removed before it ended; the controller calls it every frame.
  virtual void PurgeCallBacks();
  // The portrait when visible, and the bubble and its text over it while
  // the bubble is shown.
  virtual void Draw();
  // Slides in, then speaks; `listener` (not owned) is told when the bubble
  // has closed.
  virtual void Show(TM_CallBack* listener);
  // Slides in and waits on screen.
  virtual void Enter();
  // Opens the bubble of a dialog already on screen.
  virtual void Speak(TM_CallBack* listener);
  // A click: ends the voice (or the reading) and closes the bubble; nothing
  // before the bubble has opened.
  virtual void Skip();
  // Closes an open bubble, else slides the portrait out.
  virtual void Leave();
  // `next` takes this dialog's place at once and opens its bubble.
  virtual void HandOver(CharacterDialog* next, TM_CallBack* listener);
  virtual void Pause();
  virtual void Resume();

  bool IsVisible() const { return mVisible; }
  bool IsBubbleShown() const { return mBubbleShown; }
  bool IsSpeaking() const { return mSpeaking; }
  // Speaking with its voice playing (false while a voiceless line is read).
  bool IsVoicePlaying() const { return mVoicePlaying; }
  bool IsGone() const { return mGone; }
  bool IsLeft() const { return mLooks.left; }
  // Whether every table the dialog needs was there.
  bool IsComplete() const { return mComplete; }
  TStr GetSound() const { return mSound; }
  TStr GetName() const { return mLooks.name; }
  TStr GetImage() const { return mLooks.image; }
  TStr GetNextDialog() const { return mLooks.nextDialog; }
  // The reading time of this line when it has no voice.
  uint32_t GetReadingTime() const { return mReadingTime; }
  // The portrait's resting position (its bottom-left corner).
  TVec2 GetRestingPosition() const { return mRest; }
  TVec2 GetPosition() const { return mPortraitSpec.Position(); }
  float GetBubbleAlpha() const { return mBubbleSpec.alpha; }
  const TDrawSpec& GetPortraitSpec() const { return mPortraitSpec; }
  const TDrawSpec& GetBubbleSpec() const { return mBubbleSpec; }
  const TM_Transform* GetBubbleTransform() const { return &mBubbleTransform; }
  const TSpritePtr& GetPortrait() const { return mPortrait; }
  const TSpritePtr& GetBubble() const { return mBubble; }
  const TTextSpritePtr& GetText() const { return mText; }
  int GetCallBackCount() const { return static_cast<int>(mCallBacks.size()); }

  // The characters of a text outside its markup tags, in UTF-8 code points.
  static uint32_t CountReadableCharacters(TStr text);

 private:
  class CallBack : public TM_CallBack {
   public:
    CallBack(CharacterDialog* dialog, int kind) : mDialog(dialog), mKind(kind) {}
    void OnComplete(TM_Transform* target) override;
    bool IsFired() const { return mFired; }

   private:
    CharacterDialog* mDialog;
    int mKind;
    bool mFired = false;
  };

  class SoundCallBack : public TSoundCallBack {
   public:
    explicit SoundCallBack(CharacterDialog* dialog) : mDialog(dialog) {}
    void SoundComplete(boost::shared_ptr<TSoundInstance> instance, boost::shared_ptr<TSound> next) override;

   private:
    CharacterDialog* mDialog;
  };

  // Reads the dialog-info and character tables and places the pictures and
  // the text; false (reported) at the first missing table.
  bool Build(const TLuaTable& info);
  CallBack* NewCallBack(int kind);
  // Queues one instruction on the target with a new callback of `kind`.
  void Queue(TM_Transform* target, TM_Instruction* instruction, int kind);
  void SlideIn(bool speakAfter);
  void FadeBubbleIn();
  void FadeBubbleOut();
  void SlideOut();
  void PlayVoice();
  void BubbleClosed();
  void SlidOut();
  // The voice ended, or the reading time passed.
  void LineEnded();
  // The x the portrait slides from and to.
  float OffscreenX() const;
  void SetPosition(float x, float y);

  std::vector<std::shared_ptr<CallBack>> mCallBacks;
  bool mVisible = false;
  bool mBubbleShown = false;
  bool mSpeaking = false;
  bool mVoicePlaying = false;
  bool mGone = false;
  bool mComplete = false;
  CharacterDialogLooks mLooks;
  TStr mSound;
  TM_Transform mBubbleTransform;
  TDrawSpec mBubbleSpec;
  CharacterDialog* mHandOverTo = nullptr;
  TDrawSpec mPortraitSpec;
  TSpritePtr mPortrait;
  TSpritePtr mBubble;
  TTextSpritePtr mText;
  SoundCallBack mSoundCallBack;
  TM_CallBack* mListener = nullptr;
  uint32_t mReadingTime = kReadingBaseMs;
  TVec2 mRest;
};
