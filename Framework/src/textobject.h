// TextObject: the game's text label. A text sprite laid out in a fixed box
// in one font, size and colour, with an optional drop-shadow copy drawn
// behind it; a text that does not fit is set one size smaller at a time
// (never below 4) until it does. The label is a tween target, so its text
// can be faded, moved and scaled; owners draw GetTextSprite() themselves.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/text/textsprite.h"
#include "engine/platform/color.h"
#include "engine/platform/str.h"

class TLuaTable;
class TextObject;
using TextObjectPtr = boost::shared_ptr<TextObject>;

class TextObject : public TM_Transform {
 public:
  // The smallest size a text is shrunk to.
  static constexpr int kMinSize = 4;

  // The label in its box; a shadow offset of 0 makes no shadow.
  static TextObjectPtr Create(int boxWidth, int boxHeight, TStr fontName, int size, TStr text,
                              uint32_t shadowOffset, float factor, const TColor& colour,
                              const TColor& shadowColour, bool multiLine, int alignment);
  // The same with the font, size and colour from a font description table
  // {name, size, {r, g, b, a}} (null reads as an empty table).
  static TextObjectPtr CreateFromFontTable(const TLuaTable* font, int boxWidth, int boxHeight, int alignment,
                                           TStr text, bool multiLine, uint32_t shadowOffset, float factor,
                                           const TColor& shadowColour);

  TextObject();
  // Removes the label's tweens.
  ~TextObject();
  TextObject(const TextObject&) = delete;
  TextObject& operator=(const TextObject&) = delete;

  // Sets the text on both sprites and shrinks them until it fits: a
  // multi-line label until nothing overflows the box height, a single-line
  // label until the text stays on one line. The size is not raised again
  // for a shorter text.
  void SetText(TStr text);

  TTextSpritePtr GetTextSprite() const { return mTextSprite; }
  // Null without a shadow.
  TTextSpritePtr GetShadowSprite() const { return mShadowSprite; }
  // The size the text is first laid out in.
  int GetSize() const { return static_cast<int>(mSize); }
  // The size the text is shown in now.
  int GetShownSize() const;
  int GetAlignment() const { return mAlignment; }
  bool IsMultiLine() const { return mMultiLine; }
  int GetBoxWidth() const { return mBoxWidth; }
  int GetBoxHeight() const { return mBoxHeight; }
  float GetFactor() const { return mFactor; }

 private:
  // Both sprites in size n.
  void ShowSize(int n);

  bool mMultiLine = false;
  uint32_t mSize = 0;
  int32_t mAlignment = 0;
  TTextSpritePtr mTextSprite;
  TTextSpritePtr mShadowSprite;
  float mFactor = 0.0f;
  int32_t mBoxWidth = 0;
  int32_t mBoxHeight = 0;
};
