// A screen holding every widget, drawn headless: each widget's pixels land
// where the widget stands, in the look its state asks for.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/layeredwindow.h"
#include "engine/ui/slider.h"
#include "engine/ui/textedit.h"
#include "engine/ui/widgettest_testutil.h"
#include "engine/ui/xsellwindow.h"

namespace widgettest {
namespace {

using windowtest::kBlue;
using windowtest::kGreen;
using windowtest::kRed;
using windowtest::kYellow;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kMagenta = 0xFF00FF;

class WidgetScreenTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_NE(TQxMiniVecDraw::CreatePlatformVectorDraw(), nullptr);
    root->SetFillColor(windowtest::ColorOf(0x000000));
    for (auto [name, rgb] : {std::pair{"red", kRed}, std::pair{"green", kGreen}, std::pair{"blue", kBlue},
                             std::pair{"yellow", kYellow}, std::pair{"magenta", kMagenta}}) {
      uint32_t argb = 0xFF000000u | rgb;
      WritePicture(std::string(name) + ".png", 40, 20, [argb](int, int) { return argb; });
    }
    // A rail piece: 20 across, 10 along.
    WritePicture("rail.png", 20, 10, [](int, int) { return 0xFF00FF00u; });
  }
  void TearDown() override {
    TQxMiniVecDraw::DestroyPlatformVectorDraw();
    WidgetTest::TearDown();
  }
  // Pixels of the colour inside a screen rectangle.
  int Count(const TRect& rect, uint32_t rgb) {
    int n = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) n += Pixel(x, y) == rgb;
    return n;
  }
};

TEST_F(WidgetScreenTest, EveryWidgetDrawsWhereItStands) {
  const std::string white = "font = { 'fonts/test.mvec', 20, { 1, 1, 1, 1 } }";
  TImage* image = Make<TImage>(modal, "{ x = 20, y = 20, image = 'common:magenta.png' }");
  TButton* button = Make<TButton>(
      modal, "{ name = 'ok', x = 100, y = 20, graphics = { 'common:red.png', 'common:green.png', 'common:blue.png' } }");
  auto* layered = new TLayeredWindow(2);
  modal->AddChild(layered, true);
  layered->SetPosition(180, 20);
  layered->SetSize(40, 20);
  Make<TImage>(layered, "{ image = 'common:red.png' }");
  layered->SelectLayer(1);
  Make<TImage>(layered, "{ image = 'common:yellow.png' }");
  TText* text = Make<TText>(modal, "{ x = 20, y = 80, w = 300, h = 40, label = 'ABC', " + white + " }");
  TTextEdit* edit = Make<TTextEdit>(modal, "{ name = 'field', x = 20, y = 140, w = 300, h = 40, " + white + " }");
  auto* slider = Make<TSlider>(modal,
                                "{ x = 20, y = 240, w = 200, h = 20, value = 1, railmid = 'common:rail.png',"
                                " sliderimage = 'common:blue.png' }");
  auto* xsell = Make<TXSellWindow>(modal, "{ x = 400, y = 300, w = 300, h = 200 }");
  TText* description = Make<TText>(xsell, "{ name = 'descrip1', x = 10, y = 10, w = 280, h = 40, " + white + " }");
  std::string data = "<xsell><gameinfo description=\"HELLO\" link=\"http://games.example/\"/></xsell>";
  RegisterMemoryFile("xsell/xsell.xml", data.data(), static_cast<unsigned>(data.size()));
  xsell->SetupXSell();

  // The pointer rests on the button; the player typed into the field.
  TRect b = button->GetScreenRect();
  Send(kEventMouseMove, b.left + 5, b.top + 5);
  manager->SetFocus(edit);
  Send(kEventChar, 0, 0, 'X');
  Send(kEventChar, 0, 0, 'Y');
  manager->SetFocus(nullptr);
  edit->RefreshDisplay();
  Frame();

  EXPECT_EQ(Count(image->GetScreenRect(), kMagenta), 40 * 20);
  EXPECT_EQ(Count(b, kBlue), 40 * 20);  // the rollover look
  EXPECT_EQ(Count(layered->GetScreenRect(), kYellow), 40 * 20);
  EXPECT_EQ(Count(layered->GetScreenRect(), kRed), 0);
  // The slider: its thumb at the far end, the rail before it.
  TRect s = slider->GetScreenRect();
  EXPECT_EQ(Count(TRect(s.right - 40, s.top, s.right, s.top + 20), kBlue), 40 * 20);
  EXPECT_GT(Count(TRect(s.left, s.top, s.right - 40, s.bottom), kGreen), 100);
  EXPECT_EQ(Count(TRect(s.left, s.top, s.right - 40, s.bottom), kBlue), 0);
  // The texts: white glyphs at the start of their boxes, nothing past them.
  for (TText* t : {text, static_cast<TText*>(edit), description}) {
    TRect r = t->GetScreenRect();
    EXPECT_GT(Count(TRect(r.left, r.top, r.left + 40, r.bottom), kWhite), 20) << t->GetName().CStr();
    EXPECT_EQ(Count(TRect(r.left + 80, r.top, r.right, r.bottom), kWhite), 0) << t->GetName().CStr();
  }
  // Outside the widgets the screen stays clear.
  EXPECT_EQ(Count(TRect(330, 20, 390, 290), kWhite), 0);
  EXPECT_EQ(Count(TRect(0, 200, 390, 600), kWhite), 0);
  // Each draws inside the frame's own 2D block.
  EXPECT_TRUE(LogLinesWith("Begin2d").empty());

  // Pressing the button shows its pressed look in the next frame.
  Send(kEventMouseDown, b.left + 5, b.top + 5);
  Frame();
  EXPECT_EQ(Count(b, kGreen), 40 * 20);
}

// Screens make widgets from description tables by type name, and the
// library's functions reach them by name under the top modal.
TEST_F(WidgetScreenTest, WidgetsMadeFromScriptDescriptionsAnswerTheLibrarysFunctions) {
  const std::string font = "font = { 'fonts/test.mvec', 20, { 1, 1, 1, 1 } }";
  ASSERT_TRUE(script->DoLuaString(
      ("Bitmap{ name = 'pic', x = 20, y = 20, image = 'common:red.png' }()\n"
       "Bitmap{ name = 'empty', x = 20, y = 60 }()\n"
       "Text{ name = 'caption', x = 20, y = 100, w = 200, h = 30, label = 'Hello', " + font + " }()\n"
       "Button{ name = 'ok', x = 100, y = 20, graphics = { 'common:green.png' },\n"
       "  Text{ name = 'label', w = 40, h = 20, label = 'Go', " + font + " } }()\n"
       "TextEdit{ name = 'field', x = 20, y = 140, w = 300, h = 40, " + font + " }()\n"
       "Slider{ name = 'bar', x = 20, y = 240, w = 200, h = 20, railmid = 'common:rail.png',"
       " sliderimage = 'common:blue.png' }()\n").c_str()));
  struct Made {
    const char* name;
    const char* className;
  } made[] = {{"pic", "TImage"}, {"empty", "TImage"},     {"caption", "TText"},
              {"ok", "TButton"}, {"field", "TTextEdit"}, {"bar", "TSlider"}};
  for (const Made& m : made) {
    TWindow* window = modal->FindChild(m.name, -1);
    ASSERT_NE(window, nullptr) << m.name;
    EXPECT_EQ(window->GetParent(), modal) << m.name;
    EXPECT_STREQ(window->GetClassName(), m.className) << m.name;
  }
  auto answer = [this](const std::string& expression) {
    EXPECT_TRUE(script->DoLuaString(("return tostring(" + expression + ")").c_str(), -1, 1)) << expression;
    return std::string(script->PopString().CStr());
  };
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"GetLabel( 'caption' )", "Hello"},
      {"GetLabel( 'ok' )", "Go"},
      {"GetLabel( 'pic' )", "pic_is_not_a_TText_window_or_TButton"},
      {"GetLabel( 'nowhere' )", "nowhere_is_not_found"},
      {"ImageLoaded( 'pic' )", "true"},
      {"ImageLoaded( 'empty' )", "false"},
      {"ImageLoaded( 'caption' )", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.expression), c.expected) << c.expression;

  ASSERT_TRUE(script->DoLuaString("SetLabel( 'caption', 'Bye' ); SetLabel( 'ok', 'Stop' ); SetBitmap( 'empty', "
                                  "'common:blue.png', 0.5 ); SetLabel( 'pic', 'ignored' )"));
  EXPECT_EQ(answer("GetLabel( 'caption' )"), "Bye");
  EXPECT_EQ(answer("GetLabel( 'ok' )"), "Stop");
  EXPECT_EQ(answer("ImageLoaded( 'empty' )"), "true");
  auto* empty = static_cast<TImage*>(modal->FindChild("empty", -1));
  EXPECT_EQ(empty->GetWidth(), 20);
  EXPECT_EQ(empty->GetHeight(), 10);

  Frame();
  EXPECT_EQ(Count(modal->FindChild("pic", -1)->GetScreenRect(), kRed), 40 * 20);
  EXPECT_EQ(Count(empty->GetScreenRect(), kBlue), 20 * 10);
}

TEST_F(WidgetTest, WidgetTypesAreRegisteredByName) {
  struct Case {
    const char* name;
    TWindowCreator creator;
  } cases[] = {
      {"Button", &TButton::Create},
      {"Text", &TText::Create},
      {"TextEdit", &TTextEdit::Create},
      {"XSellWindow", &TXSellWindow::Create},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(script->FindWindowType(c.name), c.creator) << c.name;
    TWindow* window = c.creator();
    EXPECT_STREQ(window->GetClassName(), (std::string("T") + c.name).c_str());
    delete window;
  }
}

}  // namespace
}  // namespace widgettest
