// Widget tests: the drawing window-system fixture (a headless 800 x 600
// display, pictures under "common:") with a window script, the text tests'
// fonts, a shell that holds the clipboard and notes the links opened, and
// windows made from description tables the way the script library makes
// them (add with activation, Init over a style, then PostInit).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/text/textgraphic_testutil.h"
#include "engine/platform/platformshell.h"
#include "engine/script/luatable.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowstyle.h"
#include "engine/ui/windowdraw_testutil.h"

namespace widgettest {

// The clipboard and the browser as far as widgets reach them.
class TShellStandIn : public TPlatformShell {
 public:
  void Build(TPlatform*) override {}
  void Teardown(TPlatform*) override {}
  win32::HINSTANCE OpenUrl(TPlatform*, const char* target) override {
    opened.push_back(target);
    return reinterpret_cast<win32::HINSTANCE>(static_cast<uintptr_t>(42));
  }
  TStr GetClipboardText(TPlatform*) override { return TStr(clipboard.c_str()); }

  std::string clipboard;
  std::vector<std::string> opened;
};

class WidgetTest : public windowtest::WindowDrawTest {
 protected:
  void SetUp() override {
    SetPlatformShell(&shell);
    WindowDrawTest::SetUp();
    fonts = std::make_unique<texttest::TestFonts>();
    script = new TWindowScript(nullptr);
    manager->SetWindowScript(script);
    modal = PushProbeModal("dialog");
    // Under a modal the root screen does not fill; each frame here starts
    // cleared all the same, so no picture of an earlier frame shows through.
    root->SetAlwaysFill(true);
  }
  void TearDown() override {
    delete manager;
    manager = nullptr;
    mRecord->windowManager = nullptr;
    fonts.reset();
    WindowDrawTest::TearDown();
    SetPlatformShell(nullptr);
  }

  // Runs the description text (a table constructor) and makes a window of
  // the class inside `parent` from it. Without `postInit` the caller makes
  // the window's children and then calls PostInit, as a description with
  // children does.
  template <class T>
  T* Make(TWindow* parent, const std::string& description, bool postInit = true) {
    script->DoLuaString(("gDescription = " + description).c_str());
    std::unique_ptr<TLuaTable> table(script->GetGlobalTable("gDescription"));
    EXPECT_NE(table, nullptr) << description;
    TWindowStyle style(table.get());
    T* window = static_cast<T*>(T::Create());
    if (!parent->AddChild(window, true)) {
      delete window;
      return nullptr;
    }
    window->Init(&style);
    if (postInit) window->PostInit(&style);
    return window;
  }

  // The centre of the first run of the link with that id, in the text
  // window's coordinates; (-1, -1) when the layout has none.
  static TPoint LinkPoint(TText* text, const char* id) {
    const TTextGraphic* graphic = text->GetTextGraphic();
    if (!graphic) return {-1, -1};
    int y = 0;
    for (const TTextLine& line : graphic->GetLines()) {
      for (const TTextRun& run : line.runs) {
        if (run.linkId == TStr(id)) return {line.x + (run.xStart + run.xEnd) / 2, y + line.height / 2};
      }
      y += line.height;
    }
    return {-1, -1};
  }
  // A left click at a point of a window.
  void Click(TWindow* window, TPoint point) {
    window->LocalToScreen(point);
    Send(kEventMouseDown, point.x, point.y);
    Send(kEventMouseUp, point.x, point.y);
  }
  // Delivers the queued messages and answers those the modal was offered,
  // as "type,name", in order; the journal starts afresh.
  std::vector<std::string> TakeMessages() {
    manager->DispatchMessages();
    std::vector<std::string> out;
    const std::string prefix = "dialog.OnMessage(";
    for (const std::string& entry : Take()) {
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry.substr(prefix.size(), entry.size() - prefix.size() - 1));
    }
    return out;
  }

  TShellStandIn shell;
  std::unique_ptr<texttest::TestFonts> fonts;
  TWindowScript* script = nullptr;
  windowtest::TProbeModal* modal = nullptr;
};

}  // namespace widgettest
