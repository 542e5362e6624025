// TSlider: the engine's scroll bar and value slider. A rail of three images
// (a top end, a stretched middle, a bottom end) and a thumb the user drags;
// its value runs from 0 to 1. Changes, releases and clicks on the rail are
// delivered at once to the parent as kSliderValChanged, kSliderMouseUp,
// kSliderPageUp and kSliderPageDown, named with the slider's name.
// Scripts make it as "Slider" unless the game registers its own.
#pragma once

#include "engine/graphics/texture.h"
#include "engine/ui/window.h"

class TImage;

class TSlider : public TWindow {
  QX_CLASS(TSlider, TWindow)

 public:
  TSlider();
  ~TSlider() override;
  // The creator registered for "Slider".
  static TWindow* Create();

  // Runs once: the orientation ("hslider", else across when "h" < "w"), the
  // rail images "railtop", "railmid", "railbot", the thumb images
  // "sliderimage" and "sliderrollimage", "scale", "yoffset" and the silent
  // initial "value".
  void Init(TWindowStyle* style) override;
  // The rail; the thumb is a child and draws itself.
  void Draw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  void OnMouseLeave() override;

  // Clamps to 0..1, places the thumb and, unless silent, tells the parent.
  void SetValue(float value, bool silent);
  float GetValue() const { return mValue; }
  void PlaceThumb();
  void SetRailTextures(const TTexturePtr& top, const TTexturePtr& middle, const TTexturePtr& bottom);
  void SetThumbTextures(const TTexturePtr& normal, const TTexturePtr& rollover);
  // The size across: the widest rail image (scaled) or the thumb with its
  // offset, whichever is larger.
  void UpdateThickness();

  bool IsHorizontal() const { return mHorizontal; }
  void SetHorizontal(bool horizontal) { mHorizontal = horizontal; }
  bool IsDragging() const { return mDragState != 0; }
  int GetThickness() const { return mThickness; }
  TImage* GetThumb() const { return mThumb; }
  void SetRailAlpha(float alpha) { mRailAlpha = alpha; }

 private:
  // The thumb shows the rollover image (the normal one when there is none).
  void ShowThumb(bool rollover);
  // Delivers a slider message of that type to the parent, if any.
  void Tell(int type);
  int Along(const TPoint& point) const { return mHorizontal ? point.x : point.y; }
  int Length() const { return mHorizontal ? GetWidth() : GetHeight(); }

  int mDragState = 0;
  bool mInitialised = false;
  TImage* mThumb;
  TTexturePtr mThumbNormal;
  TTexturePtr mThumbRollover;
  TTexturePtr mRailTop;
  TTexturePtr mRailMiddle;
  TTexturePtr mRailBottom;
  float mValue = 0.0f;
  float mScale = 1.0f;
  float mRailAlpha = 1.0f;
  int mCrossOffset = 0;
  int mThickness = 0;
  bool mHorizontal = false;
};
