// Tutorial: the game's teaching pop-up. A boxed text over an optional scrim,
// with an optional picture overlay, a pointing arrow that bobs along its own
// axis and an "ok" button. Its text comes in numbered states that the owner
// steps through; it fades in and out, and once dismissed with the request to
// mark it seen, its bit in the player record keeps it from showing again
// (a seen tutorial removes itself when its screen is built).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/color.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luabinding.h"
#include "engine/script/luatable.h"
#include "engine/ui/window.h"

class Button;
class TextObject;
class TLuaTable;

// What a tutorial's description says; read once by PostInit. The "overlay"
// table and the "state%02d" tables of "states" are read as they are used.
struct TutorialLooks {
  struct Overlay {
    TStr image;
    TVec2 position;
  };
  struct State {
    TStr text;
    bool showArrow = true;
    TVec2 arrowPosition;
    double arrowRotation = 0;  // turns
  };
  TStr scrim;
  int index = 0;
  float arrowDistance = 0;
  TStr arrowSprite;
  TVec2 arrowCentre;
  int arrowBobTime = 0;
  int fadeTime = 0;
  TStr introSound;
  std::unique_ptr<TLuaTable> dialogFont;
  TStr dialogSprite;
  TVec2 dialogPosition;
  TColor shadowColour{0, 0, 0, 1};
  double shadowOffset = 0;
  int textWidth = 0;
  int textHeight = 0;
  TVec2 textOffset;
  float scrimAlpha = 0;
  std::unique_ptr<TLuaTable> overlay;
  std::unique_ptr<TLuaTable> states;
  int buttonYOffset = 0;
};

class Tutorial : public TWindow {
  QX_CLASS(Tutorial, TWindow)

 public:
  // The bits of the record's tutorial mask.
  static constexpr int kMaxIndex = 15;

  // One step of the text, read from a "state%02d" table.
  struct TutorialState {
    TStr text;
    bool showArrow = true;
    TVec2 arrowPosition;
    float arrowRotation = 0.0f;  // radians
  };

  // Told when a fade of the window or of the text has ended.
  class CallBack : public TM_CallBack {
   public:
    enum Kind { kFadedIn = 0, kFadedOut = 1, kTextFadedIn = 2, kTextFadedOut = 3 };
    CallBack(Tutorial* owner, int kind) : mOwner(owner), mKind(kind) {}
    void OnComplete(TM_Transform* target) override;
    bool done = false;

   private:
    Tutorial* mOwner;
    int mKind;
  };

  // The creator registered under the window type "Tutorial".
  static TWindow* Create();

  Tutorial();
  ~Tutorial() override;

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  void PostDraw() override;
  bool Update() override;

  // Fades the tutorial in; `callback` (not owned, may be null) is told when
  // it has faded out again.
  void Show(TM_CallBack* callback);
  // Fades it out; with markSeen its bit is set once it is gone. Also the
  // script function "HideTutorial" while the tutorial is shown.
  void HideTutorial(bool markSeen);
  // Fades the text out and moves on to the next state. The last state stays
  // (with a log line): there is nothing to move on to.
  void Advance();
  // Where the arrow points now, in the coordinates of the holding window.
  TVec2 GetArrowPoint() const;
  // Sets the tutorial's bit and hides it at once, without the fade.
  void MarkSeen();

  // The tutorial of that name among the parent's descendants, or null: a
  // tutorial already seen removed itself, so null is an answer to expect.
  static Tutorial* Find(TWindow* parent, TStr name);
  // Whether the player has seen the tutorial of that name: its bit is set,
  // or it is gone because it was.
  static bool IsSeen(TWindow* parent, TStr name);
  // Whether bit `index` of the record's mask is set (false out of range).
  static bool IsIndexSeen(int index);

  // --- What the owners and the tests read --------------------------------------------
  int GetIndex() const { return mIndex; }
  int GetState() const { return mState; }
  int GetStateCount() const { return static_cast<int>(mStates.size()); }
  // The position of the current state in the list (0 without states).
  int GetStateIndex() const { return mCurrent; }
  const TutorialState* GetCurrentState() const;
  const std::vector<TutorialState>& GetStates() const { return mStates; }
  bool IsArrowShown() const { return mArrowShown; }
  bool HasScrim() const { return mHasScrim; }
  bool HasOverlay() const { return mHasOverlay; }
  bool GetMarkSeen() const { return mMarkSeen; }
  float GetAlpha() const { return mDrawSpec.alpha; }
  Button* GetOkButton() const { return mOkButton; }
  TextObject* GetText() const { return mText.get(); }
  const TSpritePtr& GetArrow() const { return mArrow; }
  // The text box's picture, drawn through the tutorial's own spec.
  const TSpritePtr& GetDialog() const { return mDialog; }
  const TDrawSpec& GetDrawSpec() const { return mDrawSpec; }
  TM_Transform* GetWindowTarget() { return &mWindowTarget; }

 private:
  void OnCallBack(int kind);
  void ApplyState();
  void PlaceArrow();
  void FadeArrow(float from, float to);
  void FadeText(float from, float to, int kind);
  void EnableOk(bool on);
  void DropDoneCallBacks();
  TM_CallBack* NewCallBack(int kind);
  void ReadStates(const TLuaTable* states);

  int mState = 0;
  bool mHasScrim = false;
  bool mArrowShown = false;
  bool mHasOverlay = false;
  bool mMarkSeen = true;
  int mIndex = 0;
  TStr mIntroSound;
  TSpritePtr mArrow;
  TM_Transform mArrowTarget;
  TSpritePtr mDialog;
  TSpritePtr mScrim;
  boost::shared_ptr<TextObject> mText;
  TDrawSpec mDrawSpec;
  TVec2 mDialogPosition;
  TM_Transform mWindowTarget;
  TM_CallBack* mCompletion = nullptr;
  std::vector<boost::shared_ptr<CallBack>> mCallBacks;
  Button* mOkButton = nullptr;
  TSpritePtr mOverlay;
  std::vector<TutorialState> mStates;
  int mCurrent = 0;
  TVec2 mArrowPosition;
  float mArrowRotation = 0.0f;
  float mAppliedRotation = 0.0f;
  float mArrowDistance = 0.0f;
  int mArrowBobTime = 0;
  int mFadeTime = 0;
  TLuaBindings mBindings;
};
