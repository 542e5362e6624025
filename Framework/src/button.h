// Button: the game's own button window. It keeps the engine button's
// behaviour (push, toggle and radio types, its command, messages and radio
// groups) and replaces its look: state images that may be animated
// (normal, held, under the mouse, disabled), decoration images, a text
// label in a chosen font with optional rollover and click fonts, overlay
// and drop-shadow copies of the label, offsets that shift images and text
// while held or under the mouse, enter and exit sounds through the audio
// manager, on and off alphas for toggle and radio buttons, and a disabled
// look. Screens switch it on and off through GameControl.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/gamecontrol.h"
#include "Framework/src/textobject.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/stylekeys.h"

// What a button's description says, read by Init and PostInit. The table
// handles are let go once the button is set up.
struct ButtonLooks {
  std::unique_ptr<TLuaTable> graphics;  // the state images' names, t[1..n]
  uint32_t frameTime = 0;
  bool loopAnimation = false;
  float onAlpha = 0.0f;
  float offAlpha = 0.0f;
  std::unique_ptr<TLuaTable> images;  // decorations: { image =, x =, y = } each
  TStr enterSound;
  TStr exitSound;
  TVec2 clickOffset;
  TVec2 rolloverOffset;
  TVec2 textClickOffset;
  TVec2 textRolloverOffset;
  int turns = 0;  // quarter turns of the images
  TStr text;
  // The label, with a text only.
  std::unique_ptr<TLuaTable> font;
  std::unique_ptr<TLuaTable> fontRollover;
  std::unique_ptr<TLuaTable> fontClick;
  bool overlay = false;
  double textWidth = 1.0;  // of the window's width
  bool multiLine = false;
  TColor shadowColour{0, 0, 0, 1};
  float shadowOffset = 0.0f;
  TVec2 textPosition;
};

class Button : public TButton, public GameControl {
  QX_CLASS(Button, TButton)

 public:
  // The state images.
  enum Image { kImageNormal = 0, kImageHeld = 1, kImageRollover = 2, kImageDisabled = 3 };
  // The label's alignment: centred both ways.
  static constexpr int kLabelAlignment = 5;

  Button();
  // Unregisters the enter and exit sounds.
  ~Button() override;
  static TWindow* Create();

  // Reads the state images, the alphas, the decorations and the sounds.
  void Init(TWindowStyle* style) override;
  // Reads the offsets and the quarter turns (moving and sizing the window
  // to suit) and builds the labels.
  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  // Ends a requested release, follows the toggle state's alpha and steps
  // the current image's animation; true when the button has a label.
  bool Update() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  void OnMouseLeave() override;

  void SetControlEnabled(bool enabled) override { SetEnabled(enabled); }

  // The text of every label and label copy; without labels, the engine
  // label child's.
  void SetText(TStr text);
  // Disabling shows the disabled image when there is one; enabling shows
  // the normal image. Either way the next update ends held and rollover.
  void SetEnabled(bool enable);
  // Shows state image n from its first frame; an n outside the images is
  // ignored.
  void ShowImageEntry(int n);

  // Steps a state image's frame animation by `delta` ms, as the game's
  // buttons and sliders animate: a frame each time more than the frame
  // time has gathered, back to the first frame at the end when looping,
  // else staying on the last. A frame time of 0 shows the first frame.
  static void StepFrames(TAnimatedSprite& image, uint32_t delta, uint32_t frameTime, bool loop, uint32_t* elapsed,
                         uint32_t* frame);
  // A state image: the animation of that name, or else the picture drawn
  // about its centre.
  static TAnimatedSpritePtr MakeStateImage(TStr name);
  // The frame clock's delta, 0 without a clock.
  static uint32_t FrameDelta();

  // The markup text without its tags; a "<" without a closing ">" and
  // what follows it are kept as they are.
  static TStr StripMarkup(TStr text);

  int GetImageCount() const { return static_cast<int>(mImages.size()); }
  // -1 without images.
  int GetCurrentImage() const { return mImages.empty() ? -1 : static_cast<int>(mCurrentImage); }
  const TAnimatedSpritePtr& GetImage(int n) const { return mImages.at(static_cast<size_t>(n)); }
  const std::vector<TSpritePtr>& GetDecorations() const { return mDecorations; }
  uint32_t GetFrame() const { return mFrame; }
  uint32_t GetFrameTime() const { return mLooks.frameTime; }
  bool IsHeld() const { return mHeld; }
  bool IsRollover() const { return mRollover; }
  bool IsDisabled() const { return mDisabled; }
  bool IsReleaseRequested() const { return mReleaseRequest; }
  // Other owners lock the button against the mouse directly.
  void SetDisabled(bool disabled) { mDisabled = disabled; }
  void RequestRelease() { mReleaseRequest = true; }
  const TextObjectPtr& GetLabelObject() const { return mLabel; }
  const TextObjectPtr& GetRolloverLabel() const { return mRolloverLabel; }
  const TextObjectPtr& GetClickLabel() const { return mClickLabel; }
  const std::vector<TextObjectPtr>& GetLabelParts() const { return mLabelParts; }
  TStr GetEnterSound() const { return mEnterSound; }
  TStr GetExitSound() const { return mExitSound; }
  const TDrawSpec& GetImageSpec() const { return mImageSpec; }
  // The alpha everything of the button draws with (images, decorations,
  // labels), for owners that fade it with themselves. A toggle or radio
  // button sets it again from its on and off alphas when it switches.
  void SetDrawAlpha(float alpha) { mImageSpec.alpha = alpha; }
  float GetOnAlpha() const { return mLooks.onAlpha; }
  float GetOffAlpha() const { return mLooks.offAlpha; }

 private:
  // Shows image n, or the normal image when there is no image n.
  void Select(int n);
  // Builds one label (with its overlay and shadow copies) from a font table.
  TextObjectPtr BuildLabel(const TLuaTable* font, TStr text, TStr plain);
  void PlaySound(TStr key) const;

  std::vector<TAnimatedSpritePtr> mImages;
  size_t mCurrentImage = 0;
  std::vector<TSpritePtr> mDecorations;
  TextObjectPtr mLabel;
  TextObjectPtr mRolloverLabel;
  TextObjectPtr mClickLabel;
  std::vector<TextObjectPtr> mLabelParts;
  TStr mEnterSound;
  TStr mExitSound;
  ButtonLooks mLooks;
  uint32_t mElapsed = 0;
  uint32_t mFrame = 0;
  bool mReleaseRequest = false;
  bool mShownOn = false;
  bool mDisabled = false;
  bool mRollover = false;
  bool mHeld = false;
  TDrawSpec mImageSpec;

  // Label settings kept from PostInit for BuildLabel.
  // The labels' box.
  int mLabelWidth = 0;
  int mLabelHeight = 0;
};
