#include "Framework/src/button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Framework/src/gamecontrol.h"
#include "Framework/src/gamewidgettest_testutil.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/text.h"

namespace gamewidgettest {
namespace {

using testing::ElementsAre;
using windowtest::kBlue;
using windowtest::kGreen;
using windowtest::kGrey;
using windowtest::kRed;
using windowtest::kYellow;

constexpr int kW = 40, kH = 20;

// The four looks as solid 40 x 20 pictures (normal red, held green, under
// the mouse blue, disabled grey), a 4-frame animation whose frames are
// cyan, magenta, yellow and white, and the enter and exit tones.
class ButtonTest : public GameWidgetTest {
 protected:
  void SetUp() override {
    GameWidgetTest::SetUp();
    Solid("red", kW, kH, kRed);
    Solid("green", kW, kH, kGreen);
    Solid("blue", kW, kH, kBlue);
    Solid("grey", kW, kH, kGrey);
    Solid("wide", 60, 30, kMagenta);
    WriteStrip("strip", kW, kH);
    WriteTone("enter.ogg", 440);
    WriteTone("exit.ogg", 660);
  }
  static std::string Looks() {
    return "buttongraphics = { 'common:red.png', 'common:green.png', 'common:blue.png', 'common:grey.png' }";
  }
  Button* MakeButton(const std::string& fields, const std::string& name = "ok") {
    Button* button = Create<Button>("Button", name, "x = 100, y = 100, " + fields);
    EXPECT_NE(button, nullptr) << fields;
    return button;
  }
  // The colour that fills the button's rectangle on the last frame, or 0
  // when it is not filled by one colour.
  uint32_t Shown(TWindow* window) {
    const TRect r = window->GetScreenRect();
    const uint32_t first = Pixel(r.left, r.top);
    return Count(r, first) == r.Width() * r.Height() ? first : 0;
  }
  // The smallest rectangle holding every pixel of the colour inside `rect`
  // (right and bottom excluded); empty when there is none.
  TRect Extent(const TRect& rect, uint32_t rgb) {
    TRect e(rect.right, rect.bottom, rect.left, rect.top);
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x)
        if (Pixel(x, y) == rgb) {
          e.left = std::min(e.left, x);
          e.top = std::min(e.top, y);
          e.right = std::max(e.right, x + 1);
          e.bottom = std::max(e.bottom, y + 1);
        }
    return e;
  }
};

TEST_F(ButtonTest, TheScriptsButtonTypeMakesTheGameButton) {
  Button* button = MakeButton(Looks());
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(button->GetClassName(), "Button");
  for (TClassId id : {Button::ClassId(), TButton::ClassId(), TLayeredWindow::ClassId(), TWindow::ClassId()}) {
    EXPECT_TRUE(button->IsKindOf(id)) << id->name;
  }
  EXPECT_NE(dynamic_cast<GameControl*>(static_cast<TWindow*>(button)), nullptr);
  EXPECT_EQ(button->GetImageCount(), 4);
  EXPECT_EQ(button->GetCurrentImage(), 0);
  // The window grows to the largest image.
  EXPECT_EQ(button->GetWidth(), kW);
  EXPECT_EQ(button->GetHeight(), kH);
  Button* wide = MakeButton("w = 10, h = 50, buttongraphics = { 'common:red.png', 'common:wide.png' }", "wide");
  EXPECT_EQ(wide->GetWidth(), 60);
  EXPECT_EQ(wide->GetHeight(), 50);
}

// The pointer enters, presses, releases inside, leaves; then presses and
// is released outside.
TEST_F(ButtonTest, TheLookFollowsHoverPressAndRelease) {
  Button* button = MakeButton(Looks());
  Draw();
  EXPECT_EQ(Shown(button), kRed);
  struct Step {
    int event;
    TPoint at;
    uint32_t look;
    bool held, rollover;
  };
  const Step steps[] = {
      {kEventMouseMove, {5, 5}, kBlue, false, true},   {kEventMouseMove, {30, 15}, kBlue, false, true},
      {kEventMouseDown, {30, 15}, kGreen, true, true}, {kEventMouseUp, {30, 15}, kBlue, false, true},
      {kEventMouseMove, {80, 15}, kRed, false, false}, {kEventMouseMove, {10, 10}, kBlue, false, true},
      {kEventMouseDown, {10, 10}, kGreen, true, true}, {kEventMouseUp, {10, 60}, kRed, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.event) + " at " + std::to_string(s.at.x) + "," + std::to_string(s.at.y));
    Mouse(s.event, button, s.at);
    Tick();
    EXPECT_EQ(button->IsHeld(), s.held);
    EXPECT_EQ(button->IsRollover(), s.rollover);
    Draw();
    EXPECT_EQ(Shown(button), s.look);
  }
  // Only the release inside pressed it.
  EXPECT_THAT(TakeMessages(), ElementsAre("3,ok"));
}

TEST_F(ButtonTest, ADisabledButtonShowsItsDisabledLookAndIgnoresTheMouse) {
  Button* button = MakeButton(Looks());
  Mouse(kEventMouseMove, button, {5, 5});
  ASSERT_TRUE(button->IsRollover());
  // As the screens switch their controls off.
  static_cast<GameControl*>(button)->SetControlEnabled(false);
  EXPECT_EQ(button->GetCurrentImage(), Button::kImageDisabled);
  Tick();
  EXPECT_FALSE(button->IsRollover());
  EXPECT_FALSE(button->IsReleaseRequested());
  Mouse(kEventMouseMove, button, {6, 6});
  Mouse(kEventMouseDown, button, {6, 6});
  Mouse(kEventMouseUp, button, {6, 6});
  Tick();
  EXPECT_FALSE(button->IsHeld());
  EXPECT_FALSE(button->IsRollover());
  Draw();
  EXPECT_EQ(Shown(button), kGrey);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_TRUE(button->OnMouseDown({1, 1}));

  static_cast<GameControl*>(button)->SetControlEnabled(true);
  Tick();
  Draw();
  EXPECT_EQ(Shown(button), kRed);
  Mouse(kEventMouseMove, button, {6, 6});
  Mouse(kEventMouseDown, button, {6, 6});
  Mouse(kEventMouseUp, button, {6, 6});
  EXPECT_THAT(TakeMessages(), ElementsAre("3,ok"));

  // Without a disabled image the current look stays.
  Button* two = MakeButton("y = 200, buttongraphics = { 'common:red.png', 'common:green.png' }", "two");
  two->SetEnabled(false);
  EXPECT_EQ(two->GetCurrentImage(), 0);
  EXPECT_TRUE(two->IsDisabled());
  Draw();
  EXPECT_EQ(Shown(two), kRed);
}

TEST_F(ButtonTest, EnterAndExitSoundsPlayOncePerVisitAndGoWithTheButton) {
  Button* button = MakeButton(Looks() + ", soundenter = 'common:enter.ogg', soundexit = 'common:exit.ogg'");
  const TStr enter = button->GetEnterSound();
  const TStr exit = button->GetExitSound();
  ASSERT_FALSE(enter.IsEmpty());
  ASSERT_FALSE(exit.IsEmpty());
  auto plays = [&] { return std::to_string(Plays(enter)) + "," + std::to_string(Plays(exit)); };
  EXPECT_EQ(plays(), "0,0");
  Mouse(kEventMouseMove, button, {5, 5});
  EXPECT_EQ(plays(), "1,0");
  Mouse(kEventMouseMove, button, {25, 12});
  EXPECT_EQ(plays(), "1,0");
  Mouse(kEventMouseMove, button, {-20, 12});
  EXPECT_EQ(plays(), "1,1");
  Mouse(kEventMouseMove, button, {25, 12});
  Mouse(kEventMouseDown, button, {25, 12});
  Mouse(kEventMouseUp, button, {25, 12});
  EXPECT_EQ(plays(), "2,1");
  // While the game loop holds the left button down, passing over is silent.
  Mouse(kEventMouseMove, button, {-20, 12});
  settings->leftButtonDown = true;
  Mouse(kEventMouseMove, button, {25, 12});
  settings->leftButtonDown = false;
  EXPECT_EQ(plays(), "2,2");

  ASSERT_TRUE(script->DoLuaString("DestroyWindow( 'ok' )"));
  manager->DeleteScheduledWindows();
  EXPECT_FALSE(audio->IsRegistered(enter));
  EXPECT_FALSE(audio->IsRegistered(exit));
}

// White text "ab" centred on the button with a red shadow 3 pixels right
// and down; the rollover font is yellow, the click font blue.
TEST_F(ButtonTest, TheLabelAndItsShadowDrawCentredAndSwitchFontsWithTheState) {
  Button* button = MakeButton(
      "w = 200, h = 60, text = '#ab', font = { 'fonts/test.mvec', 40, { 1, 1, 1, 1 } },"
      " fontrollover = { 'fonts/test.mvec', 40, { 1, 1, 0, 1 } }, fontclick = { 'fonts/test.mvec', 40, { 0, 0, 1, 1 } },"
      " dropshadowoffset = 3, dropshadowcolor = { 1, 0, 0, 1 }");
  ASSERT_NE(button->GetLabelObject(), nullptr);
  ASSERT_NE(button->GetRolloverLabel(), nullptr);
  ASSERT_NE(button->GetClickLabel(), nullptr);
  EXPECT_EQ(button->GetLabelParts().size(), 3u);  // a shadow per label
  EXPECT_EQ(button->GetLabelObject()->GetTextSprite()->GetText(), TStr("ab"));
  EXPECT_TRUE(button->Update());

  // The label box is the window, the text centred in it.
  const TRect screen = button->GetScreenRect();
  Draw();
  const int white = Count(screen, kWhite);
  const TRect text = Extent(screen, kWhite);
  EXPECT_GT(text.Width(), 10);
  EXPECT_LE(std::abs((text.left + text.right) - (screen.left + screen.right)), 2);
  EXPECT_LE(std::abs((text.top + text.bottom) - (screen.top + screen.bottom)), 4);
  // The shadow shows beside and below the letters, 3 pixels on.
  const int red = Count(screen, kRed);
  const TRect shadow = Extent(screen, kRed);
  EXPECT_EQ(shadow.right, text.right + 3);
  EXPECT_EQ(shadow.bottom, text.bottom + 3);
  EXPECT_GE(shadow.left, text.left + 3);

  Mouse(kEventMouseMove, button, {5, 5});
  Draw();
  EXPECT_EQ(Count(screen, kWhite), 0);
  EXPECT_EQ(Count(screen, kYellow), white);
  Mouse(kEventMouseDown, button, {5, 5});
  Draw();
  EXPECT_EQ(Count(screen, kYellow), 0);
  EXPECT_EQ(Count(screen, kBlue), white);
  EXPECT_EQ(Count(screen, kRed), red);
  Mouse(kEventMouseUp, button, {5, 5});
  Mouse(kEventMouseMove, button, {-5, 5});
  Draw();
  EXPECT_EQ(Count(screen, kWhite), white);
}

// The draw alpha fades the look and the label together: over black, the
// red look at the fraction of its strength and the white letters blended
// at that fraction over it.
TEST_F(ButtonTest, TheDrawAlphaFadesTheImagesAndTheLabelTogether) {
  Button* button = MakeButton(Looks() + ", text = '#ab', font = { 'fonts/test.mvec', 16, { 1, 1, 1, 1 } }");
  const TRect screen = button->GetScreenRect();
  Tick();
  Draw();
  const int letters = Count(screen, kWhite);
  ASSERT_GT(letters, 0);
  for (float alpha : {0.5f, 0.0f, 1.0f}) {
    SCOPED_TRACE(alpha);
    button->SetDrawAlpha(alpha);
    Tick();
    Draw();
    const int red = static_cast<int>(alpha * 255.0f);
    const uint32_t look = Pixel(screen.left, screen.top);
    EXPECT_NEAR(static_cast<int>(look >> 16), red, 2);
    EXPECT_EQ(look & 0xFFFF, 0u);
    // A letter pixel: green and blue at alpha x 255, red brighter.
    int faded = 0;
    for (int y = screen.top; y < screen.bottom; ++y) {
      for (int x = screen.left; x < screen.right; ++x) {
        const uint32_t p = Pixel(x, y);
        const int g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
        faded += g == b && std::abs(g - red) <= 2 && g > 0;
      }
    }
    EXPECT_EQ(faded, alpha == 0.0f ? 0 : letters);
    if (alpha == 0.0f) {
      EXPECT_EQ(Count(screen, 0x000000), screen.Width() * screen.Height());
    }
  }
}

// A frame shows only what is drawn in it: the label of a button hidden
// since the last frame leaves no trace.
TEST_F(ButtonTest, ALabelGoneFromTheNextFrameLeavesNoTrace) {
  Button* button = MakeButton("w = 200, h = 60, text = '#ab', font = { 'fonts/test.mvec', 40, { 1, 1, 1, 1 } }");
  const TRect screen = button->GetScreenRect();
  Draw();
  ASSERT_GT(Count(screen, kWhite), 0);
  button->SetFlags(button->GetFlags() & ~kWindowShown);
  Draw();
  EXPECT_EQ(Count(screen, 0x000000), screen.Width() * screen.Height());
}

// Two equal buttons side by side, one held and one under the mouse: the
// held text lies lower by the text click offset, the other's further right
// by the text rollover offset; "textxoffset" and "textyoffset" move both.
TEST_F(ButtonTest, TextOffsetsMoveTheLabelWhileHeldOrUnderTheMouse) {
  const std::string fields =
      "w = 100, h = 60, text = '#ab', font = { 'fonts/test.mvec', 40, { 1, 1, 1, 1 } }, textxoffset = 4,"
      " textyoffset = -2, textclickyoffset = 5, textrolloverxoffset = 7";
  // Each button is drawn for the first time in its state.
  auto corner = [&](TWindow* w) {
    Draw();
    const TRect r = Extent(w->GetScreenRect(), kWhite);
    return TPoint{r.left - w->GetScreenRect().left, r.top - w->GetScreenRect().top};
  };
  Button* still = MakeButton(fields, "still");
  const TPoint base = corner(still);
  Button* over = Create<Button>("Button", "over", "x = 300, y = 100, " + fields);
  Mouse(kEventMouseMove, over, {5, 5});
  ASSERT_TRUE(over->IsRollover());
  const TPoint right = corner(over);
  Button* held = Create<Button>("Button", "held", "x = 500, y = 100, " + fields);
  Mouse(kEventMouseMove, held, {5, 5});
  Mouse(kEventMouseDown, held, {5, 5});
  ASSERT_TRUE(held->IsHeld());
  const TPoint down = corner(held);
  // Centred, then moved by the text offset.
  Button* plain = Create<Button>("Button", "plain", "x = 100, y = 300, w = 100, h = 60, text = '#ab',"
                                 " font = { 'fonts/test.mvec', 40, { 1, 1, 1, 1 } }");
  const TPoint centred = corner(plain);
  EXPECT_EQ(base.x, centred.x + 4);
  EXPECT_EQ(base.y, centred.y - 2);
  EXPECT_EQ(down.x, base.x);
  EXPECT_EQ(down.y, base.y + 5);
  EXPECT_EQ(right.x, base.x + 7);
  EXPECT_EQ(right.y, base.y);
}

// Labels shrink to the label box: the button's height, and its width times
// "textwidth". The size expected is the largest from 20 down at which a
// fresh sprite of the box keeps the text on one line (or, with
// "linebreak", inside the box), and never below 4.
TEST_F(ButtonTest, ALabelShrinksToFitItsBox) {
  struct Case {
    const char* text;
    int w, h;
    double textWidth;
    bool lineBreak;
  };
  const Case cases[] = {
      {"ab", 200, 40, 1.0, false},          {"abcd efgh ijkl", 200, 40, 1.0, false},
      {"abcd efgh ijkl", 40, 40, 1.0, false}, {"abcd efgh ijkl", 200, 40, 0.25, false},
      {"abcd efgh ijkl mnop rstu", 60, 30, 1.0, true}, {"ab cd", 60, 30, 1.0, true},
      {"abcdefgh abcdefgh abcdefgh abcdefgh", 12, 8, 1.0, false},
  };
  int n = 0;
  int kept = 0, shrunk = 0, floor = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int boxW = static_cast<int>(c.textWidth * c.w);
    auto fits = [&](int size) {
      const int alignment = c.lineBreak ? TTextGraphic::kCentre : Button::kLabelAlignment;
      TTextSpritePtr s = TTextSprite::Create(boxW, c.h, alignment, "fonts/test.mvec", size, TColor{1, 1, 1, 1}, 0);
      s->SetText(c.text);
      return c.lineBreak ? s->GetOverflowLineCount(TDrawSpec()) == 0 : s->GetLineCount() <= 1;
    };
    int expected = 20;
    while (expected > TextObject::kMinSize && !fits(expected)) --expected;
    kept += expected == 20;
    floor += expected == TextObject::kMinSize;
    shrunk += expected < 20 && expected > TextObject::kMinSize;
    const std::string fields = "x = 10, y = " + std::to_string(10 + 70 * n) + ", w = " + std::to_string(c.w) +
                               ", h = " + std::to_string(c.h) + ", text = '#" + c.text +
                               "', font = { 'fonts/test.mvec', 20, { 1, 1, 1, 1 } }, textwidth = " +
                               std::to_string(c.textWidth) + ", linebreak = " + (c.lineBreak ? "true" : "false");
    Button* button = MakeButton(fields, "fit" + std::to_string(n++));
    const TextObjectPtr& label = button->GetLabelObject();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetBoxWidth(), boxW);
    EXPECT_EQ(label->GetBoxHeight(), c.h);
    EXPECT_EQ(label->GetShownSize(), expected);
    EXPECT_EQ(label->GetTextSprite()->GetAlignment(), Button::kLabelAlignment);
    // What fits is drawn inside the box, centred on the button.
    if (expected > TextObject::kMinSize) {
      Draw();
      const TRect r = button->GetScreenRect();
      const int inside = Count(TRect(r.left + (c.w - boxW) / 2, r.top, r.left + (c.w + boxW) / 2, r.bottom), kWhite);
      EXPECT_GT(inside, 0);
      EXPECT_EQ(Count(r, kWhite), inside);
    }
  }
  // The table holds texts that keep their size, that shrink, and that end
  // at the smallest size.
  EXPECT_GE(kept, 2);
  EXPECT_GE(shrunk, 3);
  EXPECT_GE(floor, 1);
}

TEST_F(ButtonTest, SetTextReachesEveryLabelOrElseTheEngineLabel) {
  Button* button = MakeButton(
      "w = 200, h = 60, text = '#<b>Go</b>', font = { 'fonts/test.mvec', 20 }, fontclick = { 'fonts/test.mvec', 20 },"
      " drawtextoverlay = true, dropshadowoffset = 2");
  ASSERT_EQ(button->GetLabelParts().size(), 4u);
  // The overlay copies carry the text without its tags.
  std::vector<std::string> texts;
  for (const TextObjectPtr& part : button->GetLabelParts()) texts.push_back(part->GetTextSprite()->GetText().CStr());
  EXPECT_THAT(texts, ElementsAre("Go", "<b>Go</b>", "Go", "<b>Go</b>"));
  button->SetText("Stop");
  EXPECT_EQ(button->GetLabelObject()->GetTextSprite()->GetText(), TStr("Stop"));
  EXPECT_EQ(button->GetClickLabel()->GetTextSprite()->GetText(), TStr("Stop"));
  for (const TextObjectPtr& part : button->GetLabelParts()) EXPECT_EQ(part->GetTextSprite()->GetText(), TStr("Stop"));

  ASSERT_TRUE(script->DoLuaString(
      ("Button{ name = 'plain', x = 10, y = 300, " + Looks() +
       ", Text{ name = 'label', w = 40, h = 20, label = 'Go', font = { 'fonts/test.mvec', 20 } } }()")
          .c_str()));
  auto* plain = KindCast<Button>(modal->FindChild("plain", -1));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetLabelObject(), nullptr);
  EXPECT_FALSE(plain->Update());
  plain->SetText("Stop");
  EXPECT_EQ(plain->GetLabel(), TStr("Stop"));
}

// "text" is a label of the string table unless it starts with "#".
TEST_F(ButtonTest, TheLabelTextComesFromTheStringTableOrFollowsAHash) {
  std::ofstream(scenario().TempFolder() + "/strings.xml", std::ios::binary)
      << "<Workbook><Worksheet><Table><Row><Cell><Data>PLAY</Data></Cell><Cell><Data>Play now</Data></Cell></Row>"
         "</Table></Worksheet></Workbook>";
  TStringTable strings;
  ASSERT_TRUE(strings.Load("common:strings.xml"));
  mRecord->stringTable = &strings;
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"PLAY", "Play now"}, {"#PLAY", "PLAY"}, {"##x", "#x"}};
  int n = 0;
  for (const auto& c : cases) {
    Button* button = MakeButton(std::string("w = 200, h = 40, font = { 'fonts/test.mvec', 20 }, text = '") + c.text + "'",
                                "t" + std::to_string(n++));
    ASSERT_NE(button->GetLabelObject(), nullptr) << c.text;
    EXPECT_EQ(button->GetLabelObject()->GetTextSprite()->GetText(), TStr(c.shown)) << c.text;
  }
  // An empty text builds no label, and needs no font.
  Button* none = MakeButton("w = 200, h = 40, text = '#'", "none");
  EXPECT_EQ(none->GetLabelObject(), nullptr);
  EXPECT_TRUE(LogLinesWith("fontTable").empty());
  mRecord->stringTable = nullptr;
}

TEST_F(ButtonTest, MarkupStrippingEndsOnUnclosedTags) {
  const struct {
    const char* text;
    const char* plain;
  } cases[] = {
      {"<b>Go</b>", "Go"},   {"a < b", "a < b"},   {"x>y<i>z</i>", "x>yz"},
      {"<unclosed", "<unclosed"}, {"<a>b<c", "b<c"}, {"", ""},
      {"<<a>>", ">"},
  };
  for (const auto& c : cases) EXPECT_EQ(Button::StripMarkup(c.text), TStr(c.plain)) << c.text;
  // A button whose overlay text has an open tag is built.
  Button* button =
      MakeButton("w = 100, h = 40, text = '#1 < 2', font = { 'fonts/test.mvec', 20 }, drawtextoverlay = true");
  ASSERT_EQ(button->GetLabelParts().size(), 1u);
  EXPECT_EQ(button->GetLabelParts()[0]->GetTextSprite()->GetText(), TStr("1 < 2"));
}

TEST_F(ButtonTest, ATextWithoutAFontIsAFatalErrorAndTheButtonWorksWithoutLabel) {
  Button* button = MakeButton(Looks() + ", text = '#Go'");
  EXPECT_EQ(button->GetLabelObject(), nullptr);
  EXPECT_EQ(LogLinesWith("ERROR:fontTable   FILE:button LINE:210").size(), 1u);
  Draw();
  EXPECT_EQ(Shown(button), kRed);
  Mouse(kEventMouseMove, button, {5, 5});
  Draw();
  EXPECT_EQ(Shown(button), kBlue);
}

// Offsets widen the window to take in the shifted images; odd quarter
// turns swap the size about the centre.
TEST_F(ButtonTest, OffsetsAndTurnsPlaceAndSizeTheWindow) {
  const struct {
    const char* fields;
    TRect rect;
  } cases[] = {
      {"w = 100, h = 40", TRect(100, 100, 200, 140)},
      {"w = 100, h = 40, clickyoffset = 3, rolloverxoffset = -2", TRect(98, 100, 200, 143)},
      {"w = 100, h = 40, clickxoffset = 4.7, rolloveryoffset = -1.9", TRect(100, 99, 204, 140)},
      {"w = 100, h = 40, textclickxoffset = 9, textrolloveryoffset = -9", TRect(100, 100, 200, 140)},
      {"w = 100, h = 40, rotate = 1", TRect(130, 70, 170, 170)},
      {"w = 100, h = 40, rotate = 2", TRect(100, 100, 200, 140)},
      {"w = 100, h = 40, rotate = 3", TRect(130, 70, 170, 170)},
  };
  int n = 0;
  for (const auto& c : cases) {
    Button* button = MakeButton(c.fields, "b" + std::to_string(n++));
    EXPECT_EQ(button->GetRect(), c.rect) << c.fields;
  }
}

// A half turn keeps the size and turns the image: the left half of a
// picture red and green shows green on the left.
TEST_F(ButtonTest, AHalfTurnTurnsTheImagesAboutTheirCentre) {
  WritePicture("halves.png", kW, kH, [](int x, int) { return x < kW / 2 ? 0xFFFF0000u : 0xFF00FF00u; });
  Button* button = MakeButton("rotate = 2, buttongraphics = { 'common:halves.png' }");
  EXPECT_EQ(button->GetWidth(), kW);
  Draw();
  const TRect r = button->GetScreenRect();
  EXPECT_EQ(Count(TRect(r.left, r.top, r.left + kW / 2, r.bottom), kGreen), kW / 2 * kH);
  EXPECT_EQ(Count(TRect(r.left + kW / 2, r.top, r.right, r.bottom), kRed), kW / 2 * kH);
}

// Frames change when more than the frame time has gathered; 16 ms ticks.
TEST_F(ButtonTest, TheStateImageAnimatesOnceOrLoopingAndAFrameTimeOfZeroStaysOnTheFirstFrame) {
  struct Case {
    const char* fields;
    int ticks;
    uint32_t frame;
  };
  const Case cases[] = {
      {"animatespeed = 100, loopanimation = false", 6, 0},   // 96 ms
      {"animatespeed = 100, loopanimation = false", 7, 1},   // 112 ms
      {"animatespeed = 100, loopanimation = false", 13, 2},  // 208 ms
      {"animatespeed = 100, loopanimation = false", 19, 3},  // 304 ms
      {"animatespeed = 100, loopanimation = false", 60, 3},  // stays on the last
      {"animatespeed = 100", 25, 0},                          // 400 ms: round again
      {"animatespeed = 100", 40, 2},                          // 640 ms: the seventh step
      {"animatespeed = 0", 30, 0},
      {"animatespeed = 0, loopanimation = false", 30, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " after " + std::to_string(c.ticks) + " ticks");
    Button* button = MakeButton(std::string("buttongraphics = { 'common:strip' }, ") + c.fields, "a" + std::to_string(n++));
    for (int i = 0; i < c.ticks; ++i) Tick();
    EXPECT_EQ(button->GetFrame(), c.frame);
    Draw();
    EXPECT_EQ(Shown(button), kStripColours[c.frame]);
    ASSERT_TRUE(script->DoLuaString(("DestroyWindow( '" + std::string(button->GetName().CStr()) + "' )").c_str()));
    manager->DeleteScheduledWindows();
  }
}

// One frame gap of ten seconds with a frame time of 1 ms is one update.
TEST_F(ButtonTest, ALongGapWithAShortFrameTimeLandsOnTheRightFrame) {
  Button* looping = MakeButton("buttongraphics = { 'common:strip' }, animatespeed = 1", "looping");
  Button* once = MakeButton("y = 200, buttongraphics = { 'common:strip' }, animatespeed = 1, loopanimation = false",
                            "once");
  Tick(10000);
  // 9999 steps: 9999 mod 4.
  EXPECT_EQ(looping->GetFrame(), 3u);
  EXPECT_EQ(once->GetFrame(), 3u);
  Tick(18);  // 1 + 18 ms gathered: eighteen more steps
  EXPECT_EQ(looping->GetFrame(), 1u);
  EXPECT_EQ(once->GetFrame(), 3u);
}

// A toggle with "offalpha" 0.5 over black: red at half strength until it is
// switched on.
TEST_F(ButtonTest, AToggleDrawsAtItsOffAlphaUntilSwitchedOn) {
  Button* button = MakeButton(Looks() + ", type = 1, onalpha = 1.0, offalpha = 0.5");
  EXPECT_FLOAT_EQ(button->GetImageSpec().alpha, 0.5f);
  Tick();
  Draw();
  const uint32_t half = Shown(button);
  EXPECT_NEAR(static_cast<int>(half >> 16), 128, 2);
  EXPECT_EQ(half & 0xFFFF, 0u);
  Mouse(kEventMouseMove, button, {5, 5});
  Mouse(kEventMouseDown, button, {5, 5});
  Mouse(kEventMouseUp, button, {5, 5});
  Mouse(kEventMouseMove, button, {-5, 5});
  ASSERT_TRUE(button->GetToggleState());
  EXPECT_FLOAT_EQ(button->GetImageSpec().alpha, 0.5f);
  Tick();
  EXPECT_FLOAT_EQ(button->GetImageSpec().alpha, 1.0f);
  Draw();
  EXPECT_EQ(Shown(button), kRed);
}

// The label of a toggle dims with its look, once: off, on and off again it
// shows at the off alpha, the on alpha and the off alpha.
TEST_F(ButtonTest, AToggleLabelDimsOnceWithItsLook) {
  Button* button = MakeButton(Looks() + ", type = 1, onalpha = 1.0, offalpha = 0.5, text = '#ab',"
                                        " font = { 'fonts/test.mvec', 16, { 1, 1, 1, 1 } }");
  const TRect screen = button->GetScreenRect();
  // The brightest letter pixel's green: white letters at their alpha over
  // the red look, which has none.
  auto letters = [&] {
    Tick();
    Draw();
    int brightest = 0;
    for (int y = screen.top; y < screen.bottom; ++y)
      for (int x = screen.left; x < screen.right; ++x) brightest = std::max(brightest, static_cast<int>((Pixel(x, y) >> 8) & 0xFF));
    return brightest;
  };
  auto click = [&] {
    Mouse(kEventMouseMove, button, {5, 5});
    Mouse(kEventMouseDown, button, {5, 5});
    Mouse(kEventMouseUp, button, {5, 5});
    Mouse(kEventMouseMove, button, {-5, 5});
  };
  EXPECT_NEAR(letters(), 128, 2);
  click();
  ASSERT_TRUE(button->GetToggleState());
  EXPECT_NEAR(letters(), 255, 2);
  click();
  ASSERT_FALSE(button->GetToggleState());
  EXPECT_NEAR(letters(), 128, 2);
}

TEST_F(ButtonTest, DecorationsDrawOverAButtonWithoutStateImagesWhoseSizeStays) {
  // Decorations are placed from the button's centre, (50, 25) here.
  // Each decoration is centred on its point.
  Button* button = MakeButton("w = 100, h = 50, images = { { image = 'common:green.png', x = -30, y = -15 },"
                              " { image = 'common:blue.png', x = 25, y = 10 } }");
  EXPECT_EQ(button->GetWidth(), 100);
  EXPECT_EQ(button->GetHeight(), 50);
  EXPECT_EQ(button->GetImageCount(), 0);
  EXPECT_EQ(button->GetCurrentImage(), -1);
  ASSERT_EQ(button->GetDecorations().size(), 2u);
  Draw();
  const TRect r = button->GetScreenRect();
  EXPECT_EQ(Count(TRect(r.left, r.top, r.left + kW, r.top + kH), kGreen), kW * kH);
  EXPECT_EQ(Count(TRect(r.left + 55, r.top + 25, r.left + 95, r.top + 45), kBlue), kW * kH);
  EXPECT_EQ(Count(r, kGreen) + Count(r, kBlue), 2 * kW * kH);
}

TEST_F(ButtonTest, ShowImageEntryShowsAnEntryFromItsFirstFrame) {
  Button* button = MakeButton(Looks() + ", animatespeed = 50");
  button->ShowImageEntry(2);
  EXPECT_EQ(button->GetCurrentImage(), 2);
  EXPECT_EQ(button->GetFrame(), 0u);
  button->ShowImageEntry(7);  // no such entry
  EXPECT_EQ(button->GetCurrentImage(), 2);
  Draw();
  EXPECT_EQ(Shown(button), kBlue);
}

}  // namespace
}  // namespace gamewidgettest
