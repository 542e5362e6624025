// TTextSprite: a sprite that shows a block of markup text laid out in a box.
// It owns one TTextGraphic, which parses, lays out and draws; the sprite
// adds the box, the alignment with the anchor point that follows from it
// (the point of the box that the sprite's position refers to, and about
// which the text turns), an extra gap between lines, and the placement of
// the text under the sprite's draw spec (position, rotation, uniform scale).
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/graphics/sprite.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/platform/color.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"

class TTextSprite;
using TTextSpritePtr = boost::shared_ptr<TTextSprite>;

class TTextSprite : public TSprite {
  QX_CLASS(TTextSprite, TSprite)

 public:
  static TTextSpritePtr Create(unsigned width, unsigned height, int alignment, TStr fontName, int size,
                               const TColor& colour, int layer);
  ~TTextSprite() override;

  void Draw(const TDrawSpec& parent, int depth = -1) override;
  // In the rectangle of GetRect (which the text does not enter), right and
  // bottom edges excluded; the threshold is ignored.
  bool HitTest(int x, int y, const TDrawSpec& parent, int alphaThreshold, int depth = -1) override;

  void SetText(TStr text) { mGraphic->SetText(text); }
  TStr GetText() const { return mGraphic->GetText(); }
  void SetColor(const TColor& colour) { mGraphic->SetColor(colour); }
  void SetFont(TStr name) { mGraphic->SetFont(name); }
  void SetSize(int size) { mGraphic->SetSize(size); }
  // Stores the flags and moves the anchor to the centre, right or bottom of
  // the box as they say.
  void SetAlignment(int alignment);
  int GetLineCount() const { return mGraphic->GetLineCount(); }
  // Leading lines to skip so the last ones fit the box, at the scale the
  // sprite is drawn with under `parent`.
  int GetOverflowLineCount(const TDrawSpec& parent) const;
  // The text's bounds in box coordinates at that scale.
  TRect GetTextRect(const TDrawSpec& parent) const;

  unsigned GetWidth() const { return mWidth; }
  unsigned GetHeight() const { return mHeight; }
  int GetAlignment() const { return mAlignment; }
  int GetLineGap() const { return mLineGap; }
  void SetLineGap(int gap) { mLineGap = gap; }
  TVec2 GetAnchor() const { return mAnchor; }
  TTextGraphic* GetGraphic() const { return mGraphic; }

 protected:
  TTextSprite(unsigned width, unsigned height, int layer);

 private:
  float ScaleUnder(const TDrawSpec& parent) const;

  unsigned mWidth;
  unsigned mHeight;
  int mAlignment = 0;
  int mLineGap = 0;
  TVec2 mAnchor;
  TTextGraphic* mGraphic;
};
