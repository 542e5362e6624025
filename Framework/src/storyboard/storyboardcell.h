// Storyboard::Cell: one panel of a storyboard page. It shows a grey
// picture of the panel, coloured layers (animated bitmaps) that replace the
// grey picture when the panel comes forward, and speech bubbles with voices
// shown one after another. The cell grows about a pivot chosen so that the
// enlarged panel moves toward the screen centre and stays on the screen.
// The page drives each cell through its states; every transition is a set
// of tweens whose end advances the state.
//
// Pictures are grouped: the grey picture, the bubbles, and the colour
// layers in runs of layers that move (clipped to the cell) or do not. Each
// group is one tween target placed on the pivot, so scaling a group grows
// its pictures about the pivot.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/storyboard/storyboard.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/sound/soundcallback.h"

class TLuaTable;
class TTextGraphic;

class Storyboard::Cell {
 public:
  enum State {
    kIntroRunning = 0,
    kFirstComingForward = 1,
    kActive = 2,
    kIntroduced = 3,
    kComingForward = 4,
    kDone = 5,
    kSettled = 6,
    kNotShown = 7,
    kHidden = 8,
    kCrossFadingOut = 9,
    kCrossFadingIn = 10,
  };
  static constexpr float kEasing = -0.5f;
  // Bubble texts are laid out at twice their size and shown at half; a
  // text that does not fit shrinks to this size at the least.
  static constexpr int kMinTextSize = 4;

  // A group of pictures animated together: one tween target whose drawing
  // is the draw spec of its group sprite.
  class DrawController : public TM_Transform {
   public:
    DrawController();
    ~DrawController();
    DrawController(const DrawController&) = delete;
    DrawController& operator=(const DrawController&) = delete;

    // The group sprite's tree, then the colour layers under its spec.
    void Draw();
    TDrawSpec& GetSpec() { return group->GetSpec(); }

    TSpritePtr group;
    bool clip = false;
    // Colour groups hold their layers here (they are not sprites).
    std::vector<AnimatedBitmap*> layers;
  };

  // One coloured layer; `moves` when its table asks for a move or a turn.
  class ColorLayer : public AnimatedBitmap {
   public:
    bool moves = false;
  };

  // One bubble: a picture and a text, each faded on its own target, and a
  // voice. A bubble without a voice, or whose voice does not play, is read
  // for a time that grows with its text instead.
  class SpeechBubble {
   public:
    SpeechBubble(Cell* cell, const TLuaTable& table);
    ~SpeechBubble();
    SpeechBubble(const SpeechBubble&) = delete;
    SpeechBubble& operator=(const SpeechBubble&) = delete;

    // Plays the voice and fades the picture and the text in to `alpha`.
    void Show(int time, float alpha);
    // Fades the picture and the text to `alpha`; the bubble stops speaking.
    void SetAlpha(int time, float alpha);
    // Draws the text into its texture (made first when missing); false
    // when the texture cannot be made.
    bool CreateTextures();
    void Pause();
    void Resume();

    bool IsShown() const { return shown; }
    bool IsComplete() const { return complete; }
    bool IsVoicePlaying() const { return voicePlaying; }
    TStr GetSound() const { return sound; }
    uint32_t GetReadingTime() const { return readingTime; }
    int GetTextSize() const { return textSize; }
    const TRect& GetTextRect() const { return textRect; }
    const TSpritePtr& GetImage() const { return image; }
    const TSpritePtr& GetTextSprite() const { return textSprite; }
    const TTextGraphic* GetTextGraphic() const { return textGraphic; }
    float GetImageAlpha() const { return image->GetSpec().alpha; }
    float GetTextAlpha() const { return textSprite->GetSpec().alpha; }

   private:
    friend class Cell;
    void Fade(TM_Transform* target, float from, float to, int time);

    Cell* cell;
    TStr sound;
    bool shown = false;
    bool complete = false;
    bool voicePlaying = false;
    bool hasImage = false;
    TSpritePtr image;
    TTextGraphic* textGraphic = nullptr;
    TSpritePtr textSprite;
    TRect textRect;
    int textSize = 0;
    uint32_t readingTime = 0;
    TM_Transform imageTransform;
    TM_Transform textTransform;
  };
  using BubblePtr = std::shared_ptr<SpeechBubble>;
  using LayerPtr = std::shared_ptr<ColorLayer>;
  using GroupPtr = std::shared_ptr<DrawController>;

  // `table` is the cell's global table of the page script, `entry` its
  // "cellprogression" entry.
  Cell(Storyboard* storyboard, TLuaTable& table, const TLuaTable& entry);
  ~Cell();
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;

  void Update(int32_t delta, bool current);

  // The transitions the page starts.
  void Intro();
  void ActivateFirst();
  void Activate();
  void Deactivate();
  void CrossDeactivate();
  void CrossActivate();
  void MoveToRect();

  void DrawGrey();
  void DrawColour();
  void DrawBubbles();
  void Pause();
  void Resume();
  bool CreateTextures();

  // What the page's arrangement works with.
  void SetState(int state) { mState = state; }
  int GetState() const { return mState; }
  TRect& WorkingRect() { return mRect; }
  const TRect& GetRect() const { return mRect; }
  const TRect& GetHomeRect() const { return mHomeRect; }
  TVec2 GetPivot() const { return mPivot; }
  void MarkToMove() { mNeedsMove = true; }
  bool NeedsMove() const { return mNeedsMove; }
  bool IsAlwaysOnTop() const { return mAlwaysOnTop; }
  bool IgnoresScaleEffects() const { return mIgnoreScaleEffects; }
  bool CrossFades() const { return mCrossfade; }
  TStr GetName() const { return mName; }
  // Every table the cell needs was there.
  bool IsComplete() const { return mComplete; }

  // What tests look at.
  uint32_t GetActiveTime() const { return mActiveTime; }
  bool IsBubbleReady() const { return mBubbleReady; }
  int GetBubbleCountdown() const { return mBubbleCountdown; }
  size_t GetNextBubbleIndex() const { return mNextBubble; }
  const std::vector<BubblePtr>& GetBubbles() const { return mBubbles; }
  const std::vector<LayerPtr>& GetColourLayers() const { return mColourLayers; }
  const std::vector<GroupPtr>& GetColourGroups() const { return mColourGroups; }
  DrawController& GetGreyGroup() { return *mGreyGroup; }
  DrawController& GetBubbleGroup() { return *mBubbleGroup; }
  const TSpritePtr& GetGreyPicture() const { return mGreyPicture; }
  // Where the grey group sits for the current working rect.
  TVec2 GetPlace() const;

 private:
  class AnimationComplete : public TM_CallBack {
   public:
    explicit AnimationComplete(Cell* cell) : mCell(cell) {}
    void OnComplete(TM_Transform* target) override;

   private:
    Cell* mCell;
  };
  class SoundCallBack : public TSoundCallBack {
   public:
    explicit SoundCallBack(Cell* cell) : mCell(cell) {}
    void SoundComplete(boost::shared_ptr<TSoundInstance> instance, boost::shared_ptr<TSound> next) override;

   private:
    Cell* mCell;
  };

  // Reads the tables; false (reported) at the first one missing.
  bool Build(TLuaTable& table);
  void ComputePivot();
  void PlaceGroups();
  // The groups, in the order the transitions touch them.
  std::vector<DrawController*> AllGroups();
  // One step on `target`: the instructions, plus the move to the cell's
  // place when the page gave it a new one.
  void Tween(DrawController* target, std::vector<TM_Instruction*> instructions, bool withMove);
  // Whether the transition starting now carries the move to the cell's new
  // place; the request is used up either way.
  bool TakeMove();
  void DimLastShown();
  void PauseGroups(bool pause);

  int mState = kNotShown;
  bool mBubbleReady = true;
  bool mNeedsMove = false;
  TStr mName;
  bool mCrossfade = false;
  AnimationComplete mAnimationComplete;
  SoundCallBack mSoundCallBack;
  Storyboard* mStoryboard;
  uint32_t mActiveTime = 0;
  bool mAlwaysOnTop = false;
  bool mIgnoreScaleEffects = false;
  int mBubbleCountdown = 0;
  // A voiceless bubble's reading; 0 when none runs.
  uint32_t mReadingCountdown = 0;
  GroupPtr mGreyGroup;
  std::vector<GroupPtr> mColourGroups;
  GroupPtr mBubbleGroup;
  TRect mBounds;
  TRect mRect;
  TRect mHomeRect;
  TVec2 mPivot;
  TSpritePtr mGreyPicture;
  std::vector<LayerPtr> mColourLayers;
  std::vector<BubblePtr> mBubbles;
  size_t mNextBubble = 0;
  bool mComplete = false;
};
