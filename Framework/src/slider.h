// Slider: the game's own slider window. A rail drawn from three pieces (a
// top end, a middle stretched to fill, a bottom end), a thumb with up to
// three state images that may be animated (normal, held, under the mouse),
// sounds for entering, leaving, grabbing and each change of the shown value,
// and an optional number from 0 to 99 on the thumb. Only the thumb can be
// dragged; each change of the value posts kSliderValChanged with the
// slider's name to its parent. The rail runs vertically when the window is
// at least as tall as wide, else horizontally with the pieces turned a
// quarter turn. Screens switch it on and off through GameControl.
#pragma once

#include <cstdint>
#include <vector>

#include "Framework/src/gamecontrol.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/text/textsprite.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/window.h"

// What a slider's description says, read by PostInit. The members keep the
// values of a slider that was never set up.
struct SliderLooks {
  bool showValue = false;
  bool loopAnimation = false;
  int32_t endInset = 0;  // where the thumb's travel starts and ends
  uint32_t frameTime = 0;
  TStr enterSound;
  TStr exitSound;
  TStr clickSound;
  TStr tickSound;
  TStr railTop;
  TStr railMiddle;
  TStr railBottom;
  TVec2 textClickOffset;
  TVec2 textRolloverOffset;
  // The thumb's three state images: normal, held, under the mouse.
  TStr thumbNormal;
  TStr thumbHeld;
  TStr thumbRollover;
  float across = 0;  // the thumb's shift across the rail
  // The value on the thumb, with "showvalue" only.
  TStyleFont font;
  float shadowOffset = 0;
  TColor shadowColour;
  int textFlags = 0;
  int textX = 0;
  int textY = 0;
};

class Slider : public TWindow, public GameControl {
  QX_CLASS(Slider, TWindow)

 public:
  enum Image { kImageNormal = 0, kImageHeld = 1, kImageRollover = 2 };
  enum RailPiece { kRailTop = 0, kRailMiddle = 1, kRailBottom = 2 };
  enum Sound { kSoundEnter = 0, kSoundExit = 1, kSoundClick = 2, kSoundTick = 3 };

  Slider();
  // Unregisters the four sounds.
  ~Slider() override;
  static TWindow* Create();

  // Reads the description, lays the rail out along the window's longer side
  // and fits the window around rail and thumb.
  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  // Steps the thumb image's animation; true.
  bool Update() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  void OnMouseLeave() override;

  void SetControlEnabled(bool enabled) override { mDisabled = !enabled; }

  // The thumb's place along its travel, 0 to 1; 0 for a rail without
  // travel (not longer than twice the end inset).
  float GetValue() const;
  // Clamped to 0..1; shows the number, moves the thumb and posts the
  // change, also when the value stays.
  void SetValue(float value);
  void SetThumbPosition(float value);

  // Whether the description was complete enough to build the thumb.
  bool IsBuilt() const { return !mThumbImages.empty(); }
  bool IsVertical() const { return mVertical; }
  bool IsDisabled() const { return mDisabled; }
  bool IsDragging() const { return mDragging; }
  bool IsRollover() const { return mRollover; }
  // The thumb centre in the window's coordinates.
  TVec2 GetThumbCentre() const;
  // -1 when not built.
  int GetCurrentImage() const { return mThumbImages.empty() ? -1 : static_cast<int>(mCurrentImage); }
  uint32_t GetFrame() const { return mFrame; }
  int GetEndInset() const { return mLooks.endInset; }
  const TSpritePtr& GetRailPiece(int piece) const { return mRail[piece]; }
  const TDrawSpec& GetBaseSpec() const { return mBaseSpec; }
  // Null without "showvalue"; the shadow also without "dropshadowoffset".
  const TTextSpritePtr& GetValueText() const { return mValueText; }
  const TTextSpritePtr& GetValueShadow() const { return mValueShadow; }
  // The audio manager's key of a sound; empty for none.
  TStr GetSound(Sound which) const;

 private:
  // Places the rail pieces and the thumb and fits the window around them.
  void LayOut();
  // The number on the thumb and its shadow.
  void BuildValueText();
  // Whether the point lies on the thumb (right and bottom edges excluded).
  bool OnThumb(const TPoint& point) const;
  void PlaySound(TStr key) const;
  // The length of the thumb's travel along the rail.
  float Travel() const;

  SliderLooks mLooks;
  bool mVertical = true;
  bool mDisabled = false;
  bool mRollover = false;
  bool mDragging = false;
  uint32_t mElapsed = 0;
  uint32_t mFrame = 0;
  TStr mEnterSound;
  TStr mExitSound;
  TStr mClickSound;
  TStr mTickSound;
  TDrawSpec mThumbSpec;
  std::vector<TAnimatedSpritePtr> mThumbImages;
  size_t mCurrentImage = 0;
  TSpritePtr mRail[3];
  TTextSpritePtr mValueText;
  TTextSpritePtr mValueShadow;
  TDrawSpec mBaseSpec;
  int32_t mGrabX = 0;
  int32_t mGrabY = 0;
  uint32_t mThumbHalfWidth = 0;
  uint32_t mThumbHalfHeight = 0;
};
