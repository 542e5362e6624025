/*
 * Tests TextObject on the headless display with the test font. In the fitting cases, the expected
 * size comes from laying out fresh sprites at each size with no shrinking rule, and FitsAs first
 * checks that each case really is kept, shrunk or floor. The label's shown size, line count or
 * overflow, alignment and shadow are then compared with that. Other tests check where the shadow
 * is placed and which pixels it colours, how a font table is read, and that a label's tweens go
 * when it is destroyed.
 */
#include "Framework/src/textobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/text/textgraphic_testutil.h"
#include "engine/script/luatable.h"
#include "engine/script/script.h"

namespace {

constexpr const char* kFont = "fonts/test.mvec";
const TColor kRed{1, 0, 0, 1};
const TColor kBlue{0, 0, 1, 1};

// Labels over the headless display with the test fonts (letters 2 pixels
// wide per 10 of size, lines as tall as the size).
class TextObjectTest : public texttest::TextDrawTest {
 protected:
  // Whether a case's text really is one that keeps its size, shrinks, or
  // ends at the smallest size, so that each case tests what it says.
  static bool FitsAs(const std::string& kind, int fit, int size) {
    if (kind == "kept") return fit == size;
    // Excluding 4 here means a case that reaches the floor cannot pass as "shrunk".
    if (kind == "shrunk") return fit < size && fit > TextObject::kMinSize;
    return kind == "floor" && fit == TextObject::kMinSize;
  }
  // The lines of `text` in a fresh sprite of the size: the layout the label
  // is measured against, made without the label's shrinking rule.
  static int LinesAt(const std::string& text, int w, int h, int size) {
    TTextSpritePtr s = TTextSprite::Create(w, h, 0, kFont, size, kRed, 0);
    s->SetText(text.c_str());
    return s->GetLineCount();
  }
  static int OverflowAt(const std::string& text, int w, int h, int size) {
    // Centred, as SetText measures multi-line text.
    TTextSpritePtr s = TTextSprite::Create(w, h, TTextGraphic::kCentre, kFont, size, kRed, 0);
    s->SetText(text.c_str());
    return s->GetOverflowLineCount(TDrawSpec());
  }
  // The largest size from `size` down that keeps the text on one line, or 4.
  static int SingleLineFit(const std::string& text, int w, int h, int size) {
    int n = size;
    while (n > TextObject::kMinSize && LinesAt(text, w, h, n) > 1) --n;
    return n;
  }
  // The size itself when nothing overflows, else the largest smaller size
  // without overflow, or 4.
  static int MultiLineFit(const std::string& text, int w, int h, int size) {
    // This mirrors SetText, which tests the first size before it counts down.
    if (OverflowAt(text, w, h, size) == 0) return size;
    int n = size - 1;
    while (n > TextObject::kMinSize && OverflowAt(text, w, h, n) > 0) --n;
    return n;
  }
  static TextObjectPtr Label(const std::string& text, int w, int h, int size, bool multiLine, int alignment,
                             uint32_t shadow = 0) {
    return TextObject::Create(w, h, kFont, size, text.c_str(), shadow, 1.0f, kRed, kBlue, multiLine, alignment);
  }
};

TEST_F(TextObjectTest, ASingleLineLabelShrinksUntilItsTextStaysOnOneLine) {
  struct Case {
    const char* text;
    int w, h, size;
    const char* expect;  // "kept", "shrunk" or "floor"
  };
  // In the second case, 16 letters at size 20, 4 pixels each, already take 64 pixels, more than
  // the 60-pixel box, so that text has to shrink.
  const Case cases[] = {
      {"ab cd", 200, 40, 20, "kept"},
      {"abcd efgh ijkl mnop", 60, 40, 20, "shrunk"},
      {"ab cd ef gh ij kl", 40, 40, 30, "shrunk"},
      {"ab cd ef gh ij kl mn op rs tu vw xy ab cd ef gh ij kl mn op", 20, 40, 20, "floor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int fit = SingleLineFit(c.text, c.w, c.h, c.size);
    const std::string kind = c.expect;
    ASSERT_TRUE(FitsAs(kind, fit, c.size)) << "size " << fit;
    // Runs both the path without a shadow and the path with one.
    for (uint32_t shadow : {0u, 2u}) {
      TextObjectPtr label = Label(c.text, c.w, c.h, c.size, false, 5, shadow);
      EXPECT_EQ(label->GetShownSize(), fit);
      EXPECT_EQ(label->GetSize(), c.size);
      if (kind == "floor") {
        // At the floor the text still wraps, since nothing smaller is tried.
        EXPECT_GT(label->GetTextSprite()->GetLineCount(), 1);
      } else {
        EXPECT_EQ(label->GetTextSprite()->GetLineCount(), 1);
      }
      EXPECT_EQ(label->GetTextSprite()->GetAlignment(), 5);
      if (shadow) {
        ASSERT_NE(label->GetShadowSprite(), nullptr);
        EXPECT_EQ(label->GetShadowSprite()->GetGraphic()->fontSize, fit);
        EXPECT_EQ(label->GetShadowSprite()->GetAlignment(), 5);
      }
    }
  }
}

TEST_F(TextObjectTest, AMultiLineLabelShrinksUntilNothingOverflowsItsBox) {
  struct Case {
    const char* text;
    int w, h, size, alignment;
    const char* expect;
  };
  // In the floor case a 10-pixel box holds two 4-pixel lines. Each 8-letter word is 6.4 pixels
  // wide at size 4, so three at most fit on a 20-pixel line, and eight words need three lines.
  const Case cases[] = {
      {"ab cd ef", 200, 100, 20, 9, "kept"},
      {"abcd efgh ijkl mnop qrst uvwx", 50, 40, 20, 4, "shrunk"},
      {"ab cd ef gh ij kl mn op", 40, 60, 30, 0, "shrunk"},
      {"abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh", 20, 10, 20, 5, "floor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int fit = MultiLineFit(c.text, c.w, c.h, c.size);
    const std::string kind = c.expect;
    ASSERT_TRUE(FitsAs(kind, fit, c.size)) << "size " << fit;
    // Every case has a shadow, so both sprites are checked.
    TextObjectPtr label = Label(c.text, c.w, c.h, c.size, true, c.alignment, 3);
    EXPECT_EQ(label->GetShownSize(), fit);
    EXPECT_EQ(label->GetShadowSprite()->GetGraphic()->fontSize, fit);
    // Measured from the top, then put back to the label's own alignment.
    EXPECT_EQ(label->GetTextSprite()->GetAlignment(), c.alignment);
    EXPECT_EQ(label->GetShadowSprite()->GetAlignment(), c.alignment);
    const int overflow = label->GetTextSprite()->GetOverflowLineCount(TDrawSpec());
    if (kind == "floor") {
      EXPECT_GT(overflow, 0);
    } else {
      EXPECT_EQ(overflow, 0);
    }
  }
}

TEST_F(TextObjectTest, AShrunkLabelKeepsItsSmallerSizeForALaterShorterText) {
  const std::string longText = "abcd efgh ijkl mnop";
  TextObjectPtr label = Label(longText, 60, 40, 20, false, 0);
  const int shrunk = label->GetShownSize();
  ASSERT_LT(shrunk, 20);
  // "ab" would fit at 20, but the single-line loop only runs while the text spans more than one
  // line, so the size stays where it is.
  label->SetText("ab");
  EXPECT_EQ(label->GetShownSize(), shrunk);
  EXPECT_EQ(label->GetTextSprite()->GetText(), TStr("ab"));
  // A still longer text shrinks it further.
  label->SetText((longText + " qrst uvwx").c_str());
  EXPECT_LT(label->GetShownSize(), shrunk);
  // The expected value is counted down from 20 rather than from the shrunk size, because that is
  // where SetText starts its search.
  EXPECT_EQ(label->GetShownSize(), SingleLineFit(longText + " qrst uvwx", 60, 40, 20));
}

TEST_F(TextObjectTest, TheShadowIsAChildBehindTheTextAtItsOffsetAndOnlyWhenAsked) {
  TextObjectPtr plain = Label("ab", 100, 40, 20, false, 0, 0);
  EXPECT_EQ(plain->GetShadowSprite(), nullptr);
  EXPECT_TRUE(plain->GetTextSprite()->GetChildren().empty());
  // Even without a shadow, the tween spec is the text sprite's own.
  EXPECT_EQ(plain->drawing, &plain->GetTextSprite()->GetSpec());

  TextObjectPtr shaded = Label("ab", 100, 40, 20, false, 0, 4);
  TTextSpritePtr shadow = shaded->GetShadowSprite();
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetParent(), shaded->GetTextSprite().get());
  // Layer -1 puts the shadow behind its parent text.
  EXPECT_EQ(shadow->GetLayer(), -1);
  EXPECT_FLOAT_EQ(shadow->GetSpec().Position().x, 4.0f);
  EXPECT_FLOAT_EQ(shadow->GetSpec().Position().y, 4.0f);
  EXPECT_EQ(shadow->GetText(), TStr("ab"));
  EXPECT_EQ(shadow->GetGraphic()->colour.b, 1.0f);
  shaded->SetText("cd");
  EXPECT_EQ(shadow->GetText(), TStr("cd"));
}

// Red text at (100, 100) with a blue shadow 4 pixels right and down: the
// letter's body is red, the strip the shadow shows beyond it is blue.
TEST_F(TextObjectTest, TheShadowDrawsBehindTheTextAtItsOffset) {
  // At size 40 a letter is about 8 pixels wide, wider than the 4-pixel offset, which the check
  // below relies on.
  TextObjectPtr label = Label("a", 100, 40, 40, false, 0, 4);
  label->GetTextSprite()->GetSpec() = TDrawSpec(TVec2(100, 100));
  const TRect r = label->GetTextSprite()->GetTextRect(TDrawSpec());
  ASSERT_GT(r.right - r.left, 4);
  DrawFrame([&] { label->GetTextSprite()->Draw(TDrawSpec()); });
  const int midY = 100 + (r.top + r.bottom) / 2;
  const int x = 100 + (r.left + r.right) / 2;
  // The middle of the letter is red because the text draws over its shadow.
  EXPECT_EQ(BackPixel(x, midY), 0xFF0000u);
  // Two pixels past the letter's right edge lies inside the 4-pixel strip of shadow.
  EXPECT_EQ(BackPixel(100 + r.right + 2, midY + 2), 0x0000FFu);
  // Eight pixels past the edge is beyond both the letter and its shadow, so only the cleared
  // background shows.
  EXPECT_EQ(BackPixel(100 + r.right + 8, midY), 0u);
}

TEST_F(TextObjectTest, AFontTableGivesNameSizeAndColourByPosition) {
  TScript script;
  struct Case {
    const char* table;
    int size;
    TColor colour;
  };
  // A size of 12.9 is cut to 12, missing colour parts read as 0, and an empty table gives size 0
  // and an all-zero colour.
  const Case cases[] = {
      {"{ 'fonts/test.mvec', 18 }", 18, TColor{0, 0, 0, 0}},
      {"{ 'fonts/test.mvec', 12.9, { 1, 0.5 } }", 12, TColor{1, 0.5f, 0, 0}},
      {"{ 'fonts/test.mvec', 22, { 0.25, 0.5, 0.75, 1 } }", 22, TColor{0.25f, 0.5f, 0.75f, 1}},
      {"{}", 0, TColor{0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ASSERT_TRUE(script.DoLuaString((std::string("gFont = ") + c.table).c_str()));
    lua_State* state = script.GetState();
    lua_pushstring(state, "gFont");
    lua_gettable(state, LUA_GLOBALSINDEX);
    // Wraps the table that lua_gettable left on top of the stack.
    TLuaTable font(state);
    TextObjectPtr label = TextObject::CreateFromFontTable(&font, 300, 50, 5, "ab", false, 0, 0.5f,
                                                          TColor{0, 0, 0, 0.5f});
    const TTextGraphic* graphic = label->GetTextSprite()->GetGraphic();
    EXPECT_EQ(graphic->fontSize, c.size);
    EXPECT_EQ(graphic->colour.r, c.colour.r);
    EXPECT_EQ(graphic->colour.g, c.colour.g);
    EXPECT_EQ(graphic->colour.b, c.colour.b);
    EXPECT_EQ(graphic->colour.a, c.colour.a);
    EXPECT_EQ(label->GetBoxWidth(), 300);
    EXPECT_EQ(label->GetBoxHeight(), 50);
    EXPECT_EQ(label->GetFactor(), 0.5f);
    EXPECT_EQ(label->GetShadowSprite(), nullptr);
  }
}

TEST_F(TextObjectTest, ALabelTakesItsTweensWithItWhenItGoes) {
  TransformManager tweens;
  TextObjectPtr label = Label("ab", 100, 40, 20, false, 0);
  TM_Step* step = new TM_Step;
  step->Add(new TM_Alpha(100, 0, 1.0f, 0.0f, 1.0f));
  tweens.Add(label.get(), step);
  ASSERT_TRUE(tweens.HasSequence(label.get()));
  TM_Transform* target = label.get();
  // The destructor's RemoveTransforms is what takes the label's sequence out of the manager.
  label.reset();
  EXPECT_FALSE(tweens.HasSequence(target));
}

}  // namespace
