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

#include "Framework/src/tween/transformmanager.h"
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

  // What the description's "scrim", "window", "audio" and "text" tables
  // give.
  struct Looks {
    TStr scrim;         // the scrim's picture
    int scrimTime = 0;  // ms
    float scrimAlpha = 0.0f;
    int transitionTime = 0;  // ms
    int offsetX = 0;         // where the sliding snapshot starts, from its place
    int offsetY = 0;
    float rotationAmount = 0.0f;  // turns
    int growTime = 0;             // ms
    int shrinkTime = 0;           // ms
    float maxScale = 0.0f;
    int textDelay = 0;  // ms between two texts popping
    int xLeft = 0;      // the text columns, from the panel's area
    int xRight = 0;
    int yStart = 0;
    int yStep = 0;             // "ydist"
    float textYOffset = 0.0f;  // the rating's lift when money is shown
    TStr soundEnter;           // sound paths
    TStr soundExit;
    TStr soundText;
  };

  // One text line of the panel, popped in by scaling.
  class SummaryText {
   public:
    // What a text definition table gives a line.
    struct Looks {
      int w = 0;
      int h = 0;
      int lineHeight = 0;  // "height"
      TStr font;
      float shadowOffset = 0.0f;  // "dropshadowoffset"
      int flags = 0;
      TColor colour;        // "color"
      TColor shadowColour;  // "dropshadowcolor"
    };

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
  bool IsSnapshotReady() const { return mSnapshot.mReady; }
  const TSpritePtr& GetSnapshot() const { return mSnapshot.mSprite; }
  TM_Transform* GetSnapshotTarget() { return &mSnapshot.mTarget; }
  float GetScrimAlpha() const { return mScrim.mSprite ? mScrim.mSprite->GetSpec().alpha : 0.0f; }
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

  // The scrim that fades in behind the panel.
  struct Scrim {
    TSpritePtr mSprite = TSprite::Create(0);
    TM_Transform mTarget;
  };
  // The panel rendered into a texture, turned and slid into place.
  struct Snapshot {
    TSpritePtr mSprite = TSprite::Create(0);
    TM_Transform mTarget;
    bool mReady = false;
  };
  // The registered keys of the panel's sounds.
  struct Sounds {
    TStr mEnter;  // "dialogenter"
    TStr mExit;   // "dialogexit"
    TStr mText;   // "textenter"
  };

  Looks mLooks;
  Scrim mScrim;
  Snapshot mSnapshot;
  std::vector<boost::shared_ptr<SummaryText>> mTexts;
  int mNextText = 0;
  int mTextTimer = 0;
  int mState = kCreated;
  SpiderDraw mDrawSpider;
  std::vector<boost::shared_ptr<TransformComplete>> mCallBacks;
  Sounds mSounds;
  bool mGameComplete = false;
};
