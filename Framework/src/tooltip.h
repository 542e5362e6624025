// ToolTip: the game's hover tip, a short text on a translucent dark box that
// comes up near the mouse after the pointer has rested on something for a
// while, stays for a limited time, and fades in and out on the tweening
// manager. It is no window: its owner builds it from a description table,
// calls Show with the text and the mouse point on every frame while the
// pointer is over something with a tip and Hide when it is not, and calls
// Update and Draw once per frame.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/text/textsprite.h"
#include "engine/platform/str.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/window.h"

class TLuaTable;

// What a tip's description says, read by the constructor. The font handles
// are let go once the tip is built.
struct ToolTipLooks {
  int32_t position = 0;  // ToolTip's placement flags
  float scrimAlpha = 0.0f;
  int32_t borderWidth = 0;
  int32_t borderHeight = 0;
  // Milliseconds.
  int32_t initialWait = 0;
  int32_t visibleTime = 0;
  int32_t fadeTime = 0;
  // Where the box may go.
  int32_t minX = 0;
  int32_t minY = 0;
  int32_t maxX = 0;
  int32_t maxY = 0;
  std::unique_ptr<TLuaTable> font;
  int32_t textWidth = 0;
  int32_t textHeight = 0;
  std::unique_ptr<TLuaTable> shadowFont;
  int32_t shadowThickness = 0;
};

class ToolTip : public TM_Transform {
 public:
  enum State { kShown = 0, kFadingIn = 1, kFadingOut = 2, kHidden = 3 };
  // Placement bits: horizontally to the right of the point, or centred on
  // it (neither: to the left); vertically below it, or centred (neither:
  // above).
  enum Placement { kCentreX = 1, kRight = 2, kCentreY = 4, kBelow = 8 };
  static constexpr float kEasing = -0.5f;

  // Told when a fade ends: after a fade-in the tip is shown, after a
  // fade-out hidden.
  class CallBack : public TM_CallBack {
   public:
    enum Mode { kFadedIn = 1, kFadedOut = 2 };
    CallBack(ToolTip* tip, Mode mode) : mTip(tip), mMode(mode) {}
    void OnComplete(TM_Transform* target) override;
    bool IsDone() const { return mDone; }

   private:
    ToolTip* mTip;
    Mode mMode;
    bool mDone = false;
  };

  // Reads the description; without "font" the error is reported and the
  // tip never shows.
  explicit ToolTip(const TLuaTable* description);
  // Removes the tip's tweens.
  ~ToolTip();
  ToolTip(const ToolTip&) = delete;
  ToolTip& operator=(const ToolTip&) = delete;

  // Per frame while the pointer is over something with a tip: counts the
  // wait, then places the box by the point inside the limits and fades in;
  // a different text fades the tip out; after the visible time it fades
  // out and stays away until the next Hide.
  void Show(TStr text, TPoint point);
  // Fades out (or, when immediate, goes at once) and starts the wait again.
  void Hide(bool immediate);
  // Drops spent callbacks and follows the tip's alpha with the box.
  void Update();
  // The box and then the text, in screen coordinates; nothing when hidden.
  void Draw();

  int GetState() const { return mState; }
  bool IsBlocked() const { return mBlocked; }
  TStr GetText() const { return mText; }
  int GetElapsed() const { return mElapsed; }
  float GetAlpha() const { return mHolder->GetSpec().alpha; }
  // The holder's position: the centre of the box.
  TVec2 GetCentre() const;
  // The box, from its corner vertices.
  TRect GetBox() const;
  uint32_t GetBoxColour(int vertex) const { return mBox[vertex].diffuse; }
  bool HasText() const { return static_cast<bool>(mTextSprite); }
  const TTextSpritePtr& GetTextSprite() const { return mTextSprite; }
  const TTextSpritePtr& GetShadowSprite() const { return mShadowSprite; }
  int GetCallBackCount() const { return static_cast<int>(mCallBacks.size()); }

 private:
  // Starts a fade of the tip's alpha to `to`, told to a new callback.
  void Fade(float to, CallBack::Mode mode);
  // Removes the running fade and the callbacks it would have told.
  void StopTweens();
  // The tip comes up at the point.
  void Open(TStr text, TPoint point);

  bool mBlocked = false;
  ToolTipLooks mLooks;
  TStr mText;
  int32_t mState = kHidden;
  TTextSpritePtr mTextSprite;
  TTextSpritePtr mShadowSprite;
  TSpritePtr mHolder;
  TVertex mBox[4];
  std::vector<boost::shared_ptr<CallBack>> mCallBacks;
  uint16_t mBoxIndices[6] = {0, 1, 2, 0, 2, 3};
  int32_t mElapsed = 0;
};
