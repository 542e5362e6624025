/*
 * Builds text labels and fits their text to a box. Create makes the text sprite with negative box
 * sizes read as 0, points the label's tween spec at that sprite and, for a non-zero offset, hangs
 * a shadow sprite under it as a child one layer behind. CreateFromFontTable reads the name, size
 * and colour from a font table and hands them to Create. SetText puts the text on both sprites,
 * lowers the size one step at a time down to kMinSize until the text fits, then restores the
 * label's own alignment.
 */
#include "Framework/src/textobject.h"

#include "Framework/src/reporterror.h"
#include "engine/graphics/drawspec.h"
#include "engine/script/luatable.h"
#include "engine/ui/stylekeys.h"

TextObjectPtr TextObject::Create(int boxWidth, int boxHeight, TStr fontName, int size, TStr text,
                                 uint32_t shadowOffset, float factor, const TColor& colour,
                                 const TColor& shadowColour, bool multiLine, int alignment) {
  TextObjectPtr label(new TextObject);
  label->mMultiLine = multiLine;
  label->mSize = static_cast<uint32_t>(size);
  label->mAlignment = alignment;
  label->mFactor = factor;
  label->mBoxWidth = boxWidth;
  label->mBoxHeight = boxHeight;
  const unsigned width = boxWidth > 0 ? static_cast<unsigned>(boxWidth) : 0u;
  const unsigned height = boxHeight > 0 ? static_cast<unsigned>(boxHeight) : 0u;
  label->mTextSprite = TTextSprite::Create(width, height, alignment, fontName, size, colour, 0);
  // The label's tweens work on the text sprite's own spec, and the shadow moves with it as its
  // child.
  label->drawing = &label->mTextSprite->GetSpec();
  if (shadowOffset != 0) {
    label->mShadowSprite = TTextSprite::Create(width, height, alignment, fontName, size, shadowColour, 0);
    const float offset = static_cast<float>(shadowOffset);
    // The whole spec is replaced, so the shadow sits shadowOffset pixels right and down of the
    // text; an offset of 2 gives (2, 2).
    label->mShadowSprite->GetSpec() = TDrawSpec(TVec2(offset, offset));
    label->mShadowSprite->SetLayer(-1);
    label->mTextSprite->AddChild(label->mShadowSprite);
  }
  label->SetText(text);
  return label;
}

TextObjectPtr TextObject::CreateFromFontTable(const TLuaTable* font, int boxWidth, int boxHeight, int alignment,
                                              TStr text, bool multiLine, uint32_t shadowOffset, float factor,
                                              const TColor& shadowColour) {
  TStyleFont face;
  // With a null table, face keeps the values it was constructed with.
  if (font) ReadStyle(*font, kStyleFontKeys, face, ReportError);
  return Create(boxWidth, boxHeight, face.name, face.size, text, shadowOffset, factor, face.colour, shadowColour,
                multiLine, alignment);
}

TextObject::TextObject() = default;

TextObject::~TextObject() { RemoveTransforms(this); }

int TextObject::GetShownSize() const { return mTextSprite ? mTextSprite->GetGraphic()->fontSize : 0; }

void TextObject::ShowSize(int n) {
  mTextSprite->SetSize(n);
  if (mShadowSprite) mShadowSprite->SetSize(n);
}

void TextObject::SetText(TStr text) {
  if (!mTextSprite) return;
  mTextSprite->SetText(text);
  if (mShadowSprite) mShadowSprite->SetText(text);
  const int size = static_cast<int>(mSize);
  if (mMultiLine) {
    // Measured from the top, so that the overflow counts every line below
    // the box.
    mTextSprite->SetAlignment(TTextGraphic::kCentre);
    if (mShadowSprite) mShadowSprite->SetAlignment(mTextSprite->GetAlignment());
    const TDrawSpec plain;
    // Shrinking starts only if the text overflows at its current size. Each step sizes the text
    // sprite, measures it, then sizes the shadow to match. A size-20 text that overflows at 19 but
    // not at 18 ends at 18. The search counts down from one below the first size, not from the
    // shown size.
    if (mTextSprite->GetOverflowLineCount(plain) > 0) {
      for (int n = size; n > kMinSize;) {
        --n;
        mTextSprite->SetSize(n);
        const int overflow = mTextSprite->GetOverflowLineCount(plain);
        if (mShadowSprite) mShadowSprite->SetSize(n);
        if (overflow == 0) break;
      }
    }
  } else {
    // The line count is read after every ShowSize, so the loop stops at the first size that gives
    // one line, or at 4.
    for (int n = size; mTextSprite->GetLineCount() > 1 && n > kMinSize;) {
      --n;
      ShowSize(n);
    }
  }
  // This undoes the centring used for measuring.
  mTextSprite->SetAlignment(mAlignment);
  if (mShadowSprite) mShadowSprite->SetAlignment(mTextSprite->GetAlignment());
}
