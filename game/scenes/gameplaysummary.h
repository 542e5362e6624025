// GamePlaySummary: the panel that ends a scene. The scene hands it the time,
// the accuracy and the credit spent; the panel renders itself into a
// snapshot texture, turns and slides that into place over a fading scrim,
// then shows its buttons and pops its text lines in one by one: the rating,
// the time and, until the story is complete, the credit on the card, spent
// and left. The credit left becomes the player's money.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "Framework/src/transformmanager.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/color.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/ui/window.h"

class TLuaTable;
class TTextGraphic;

class GamePlaySummary : public TWindow {
  QX_CLASS(GamePlaySummary, TWindow)

 public:
  enum State { kOpening = 0, kOpen = 1, kWaitingForSnapshot = 2, kCreated = 3 };

  // One text line of the panel, popped in by scaling.
  class SummaryText {
   public:
    SummaryText(GamePlaySummary* owner, TLuaTable* definition);
    ~SummaryText();
    SummaryText(const SummaryText&) = delete;
    SummaryText& operator=(const SummaryText&) = delete;

    // Sets both the text and its shadow.
    void SetText(TStr text);
    TStr GetText() const;
    // Draws the shadow and the text into a new texture of the box's size;
    // false when no texture could be made.
    bool Render();
    void Pop();
    void Draw();
    void SetPosition(float x, float y);
    TVec2 GetPosition() const;
    TM_Transform* GetTarget() { return &mTarget; }
    const TSpritePtr& GetSprite() const { return mSprite; }
    bool IsVisible() const { return mVisible; }
    int GetFlags() const { return mFlags; }

   private:
    TM_Transform mTarget;
    GamePlaySummary* mOwner;
    TTextGraphic* mText = nullptr;
    TTextGraphic* mShadow = nullptr;
    TSpritePtr mSprite;
    TRect mBox;
    TVec2 mShadowOffset;
    int mFlags = 0;
    bool mVisible = false;
  };

  // Told when the opening transition has ended.
  class TransformComplete : public TM_CallBack {
   public:
    explicit TransformComplete(GamePlaySummary* owner) : mOwner(owner) {}
    void OnComplete(TM_Transform* target) override;
    bool done = false;

   private:
    GamePlaySummary* mOwner;
  };

  // The creator registered under the window type "GamePlaySummary".
  static TWindow* Create();

  GamePlaySummary();
  // Unregisters the sounds and removes the tweens of every line and target.
  ~GamePlaySummary() override;

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  void PostDraw() override;
  bool Update() override;

  // --- What the scene calls --------------------------------------------------
  // At the level's end: elapsed game time, the share of clicks that found
  // something, and the credit spent in the scene. `taken`: the player's
  // money already has the spent credit off (the scene stores the level's
  // results at once), so the card showed that much more before.
  void SetResults(uint32_t elapsedMs, float accuracy, int32_t spent, bool taken = false);
  // From the scene's texture pass: false while a texture cannot be made, so
  // that the pass runs again.
  bool RenderSnapshot();
  void Pause();
  void Resume();

  // --- The texts' rules, also used on their own --------------------------------
  // "m:ss" of elapsed milliseconds.
  static TStr FormatTime(uint32_t elapsedMs);
  // The string-table label of the rating of an accuracy.
  static TStr RatingLabel(float accuracy);
  // `format` with its one "%s" replaced by `argument` and "%%" read as "%";
  // any other conversion is kept as plain text, so a text from the player's
  // folders can never reach printf.
  static TStr FormatStatus(TStr format, TStr argument);

  // --- What the tests read -----------------------------------------------------------
  int GetState() const { return mState; }
  int GetTextCount() const { return static_cast<int>(mTexts.size()); }
  SummaryText* GetText(int index) const;
  bool IsSnapshotReady() const { return mSnapshotReady; }
  const TSpritePtr& GetSnapshot() const { return mSnapshot; }
  TM_Transform* GetSnapshotTarget() { return &mSnapshotTarget; }
  float GetScrimAlpha() const { return mScrim ? mScrim->GetSpec().alpha : 0.0f; }
  int GetNextText() const { return mNextText; }

 private:
  friend class SummaryText;
  // Draws one child of the panel into the snapshot.
  class SpiderDraw : public TWindowSpider {
   public:
    bool Visit(TWindow* child) override;
  };

  void DropDoneCallBacks();
  void SetPaused(bool paused);
  void OnTransitionComplete();
  void ShowChildren(bool show);
  void PopNextText();
  // The panel's area; null (with a log line) when the description has none.
  TWindow* SummaryWindow();

  TSpritePtr mScrim;
  TM_Transform mScrimTarget;
  int mScrimTime = 0;
  float mScrimAlpha = 0.0f;
  TSpritePtr mSnapshot;
  int mTransitionTime = 0;
  int mOffsetX = 0;
  int mOffsetY = 0;
  float mRotationAmount = 0.0f;
  TM_Transform mSnapshotTarget;
  std::vector<boost::shared_ptr<SummaryText>> mTexts;
  int mNextText = 0;
  int mGrowTime = 0;
  int mShrinkTime = 0;
  float mMaxScale = 0.0f;
  int mTextDelay = 0;
  int mTextTimer = 0;
  bool mSnapshotReady = false;
  int mState = kCreated;
  SpiderDraw mDrawSpider;
  std::vector<boost::shared_ptr<TransformComplete>> mCallBacks;
  TStr mSoundEnter;
  TStr mSoundExit;
  TStr mSoundText;
  bool mGameComplete = false;
};
