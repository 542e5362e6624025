#include "game/shell/dialogwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Framework/src/animatedbitmap.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/sprite.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/shell/gameshelltest_testutil.h"

namespace {

// The corner tables of the effect: the dialog comes from far and small to
// near and full.
struct CornerTable {
  const char* key;
  const char* table;
};
constexpr CornerTable kCornerTables[] = {
    {"startUL", "{ x = -1, y = 0.4, z = 6 }"},
    {"endUL", "{ x = -1, y = 0.75, z = 2 }"},
    {"startLL", "{ x = -1, y = -0.4, z = 6 }"},
    {"endLL", "{ x = -1, y = -0.75, z = 2 }"},
};
// The corner tables as description fields, without the one named `skip`.
std::string Corners(const std::string& skip = "") {
  std::string fields;
  for (const CornerTable& t : kCornerTables) {
    if (t.key == skip) continue;
    if (!fields.empty()) fields += ", ";
    fields += std::string(t.key) + " = " + t.table;
  }
  return fields;
}

class DialogWindowTest : public gameshelltest::GameShellTest {
 protected:
  void SetUp() override {
    GameShellTest::SetUp();
    std::filesystem::create_directories(mRoot + "/assets/dialogs");
    // A 300 x 200 dialog picture, opaque, with a transparent corner.
    WritePictureFile(mRoot + "/assets/dialogs/ask.png", 300, 200,
                     [](int x, int y) { return x < 10 && y < 10 ? 0x00000000u : 0xFF3060C0u; });
  }
  // The start-up script opens the dialog and keeps its answer in "answer".
  void OpenDialog(const std::string& keys, const std::string& children = kYesNo, const std::string& corners = Corners()) {
    Write("assets/scripts/ask.lua", "DialogWindow{ name = 'dialog', image = 'dialogs/ask', " + corners + ", " + keys +
                                        ",\n" + children + "\n}()\n");
    Write("assets/scripts/mainloop.lua",
          "return function()\n"
          "  answer = DoModal( 'scripts/ask.lua' )\n"
          "  answered = true\n"
          "end\n");
  }
  static DialogWindow* Dialog(TPlatform* platform, const char* name = "dialog") {
    return KindCast<DialogWindow>(Find(platform, name));
  }
  static bool WaitForState(TPlatform* platform, int state, const char* name = "dialog") {
    return LoopUntil(platform, [platform, state, name] {
      DialogWindow* dialog = Dialog(platform, name);
      return dialog && dialog->GetState() == state;
    });
  }
  static bool WaitForAnswer(TPlatform* platform) {
    return LoopUntil(platform, [platform] { return Global(platform, "answered") == "true"; });
  }

  // Two buttons that answer through the dialog.
  static constexpr const char* kYesNo =
      "Button{ name = 'yes', x = 300, y = 350, w = 80, h = 30, command = function() WindowReturn( 'yes' ) end },\n"
      "Button{ name = 'no', x = 420, y = 350, w = 80, h = 30, command = function() WindowReturn( 'no' ) end },";
};

TEST_F(DialogWindowTest, TheDialogAnswersTheScriptThatOpenedItWithTheButtonPressed) {
  for (const char* button : {"yes", "no"}) {
    OpenDialog("transitiontime = 300");
    RunGame([&](TPlatform* platform) {
      Windowed(platform);
      ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown)) << button;
      ClickIn(platform, Find(platform, button), 40, 15);
      EXPECT_EQ(Dialog(platform)->GetState(), DialogWindow::kClosing);
      ASSERT_TRUE(WaitForAnswer(platform)) << button;
      EXPECT_EQ(Global(platform, "answer"), button);
      TWindowManager* manager = platform->GetWindowManager();
      EXPECT_EQ(manager->GetTopModal(), manager->GetRootWindow());
      machine().Close();
    });
  }
  EXPECT_FALSE(scenario().LogContains("FILE:dialogwindow")) << testing::PrintToString(scenario().LogLines());
}

// The dialog waits hidden for its first frame, then opens: the children
// stay hidden while the edges travel from the start to the end corners,
// and come back when the opening ends.
TEST_F(DialogWindowTest, TheOpeningMovesTheEdgesToTheEndCornersWithTheChildrenHidden) {
  OpenDialog("transitiontime = 400");
  RunGame([&](TPlatform* platform) {
    Windowed(platform);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Dialog(platform) != nullptr; }));
    DialogWindow* dialog = Dialog(platform);
    if (dialog->GetState() == DialogWindow::kWaiting) {
      EXPECT_FALSE(dialog->HasFlag(kWindowShown));
    }
    ASSERT_TRUE(WaitForState(platform, DialogWindow::kOpening));
    EXPECT_TRUE(dialog->HasFlag(kWindowShown));
    EXPECT_NE(dialog->GetSnapshot(), nullptr);
    EXPECT_FALSE(Find(platform, "yes")->HasFlag(kWindowShown));
    RunFor(platform, 200);
    ASSERT_EQ(dialog->GetState(), DialogWindow::kOpening);
    const TVertex* quad = dialog->GetQuad();
    // Half way, the top edge lies between its start and its end.
    EXPECT_GT(quad[0].z, 2.0f);
    EXPECT_LT(quad[0].z, 6.0f);
    EXPECT_FLOAT_EQ(quad[0].x, -1.0f);
    EXPECT_FLOAT_EQ(quad[1].x, 1.0f);
    ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown));
    EXPECT_TRUE(Find(platform, "yes")->HasFlag(kWindowShown));
    EXPECT_TRUE(Find(platform, "no")->HasFlag(kWindowShown));
    machine().Close();
  });
}

TEST_F(DialogWindowTest, TheClosingMovesTheEdgesBackBeforeTheAnswerArrives) {
  OpenDialog("transitiontime = 400");
  RunGame([&](TPlatform* platform) {
    Windowed(platform);
    ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown));
    DialogWindow* dialog = Dialog(platform);
    ClickIn(platform, Find(platform, "no"), 40, 15);
    ASSERT_EQ(dialog->GetState(), DialogWindow::kClosing);
    EXPECT_FLOAT_EQ(dialog->GetQuad()[0].z, 2.0f);  // from the end corners
    EXPECT_FALSE(Find(platform, "no")->HasFlag(kWindowShown));
    RunFor(platform, 200);
    EXPECT_EQ(Global(platform, "answered"), "nil");
    EXPECT_GT(dialog->GetQuad()[0].z, 2.0f);
    ASSERT_TRUE(WaitForAnswer(platform));
    EXPECT_EQ(Global(platform, "answer"), "no");
    machine().Close();
  });
}

TEST_F(DialogWindowTest, WithNoTransitionTimeBothEffectsEndOnTheNextFrame) {
  OpenDialog("transitiontime = 0");
  RunGame([&](TPlatform* platform) {
    Windowed(platform);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Dialog(platform) != nullptr; }));
    const uint32_t opened = TPlatform::GetTimer();
    ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown));
    EXPECT_LT(TPlatform::GetTimer() - opened, 100u);
    ClickIn(platform, Find(platform, "yes"), 40, 15);
    const uint32_t pressed = TPlatform::GetTimer();
    ASSERT_TRUE(WaitForAnswer(platform));
    EXPECT_LT(TPlatform::GetTimer() - pressed, 100u);
    EXPECT_EQ(Global(platform, "answer"), "yes");
    machine().Close();
  });
}

// The answer reaches the script exactly, whatever it holds.
TEST_F(DialogWindowTest, TheAnswerArrivesUnchangedWhateverCharactersItHolds) {
  const std::vector<std::string> answers = {"", "it's", "say \"hi\"", "back\\slash", "two\nlines", "]]--"};
  for (const std::string& text : answers) {
    OpenDialog("transitiontime = 0, skipintro = true", "");
    RunGame([&](TPlatform* platform) {
      Windowed(platform);
      ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown));
      Dialog(platform)->WindowReturn(text.c_str());
      ASSERT_TRUE(WaitForAnswer(platform)) << text;
      platform->GetWindowManager()->GetWindowScript()->DoLuaString("kind = type( answer )");
      EXPECT_EQ(Global(platform, "kind"), "string") << text;
      EXPECT_EQ(Global(platform, "answer"), text);
      machine().Close();
    });
  }
}

TEST_F(DialogWindowTest, SkipIntroShowsTheDialogAtOnce) {
  OpenDialog("transitiontime = 500, skipintro = true");
  RunGame([&](TPlatform* platform) {
    Windowed(platform);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Dialog(platform) != nullptr; }));
    DialogWindow* dialog = Dialog(platform);
    EXPECT_EQ(dialog->GetState(), DialogWindow::kShown);
    EXPECT_TRUE(dialog->HasFlag(kWindowShown));
    EXPECT_TRUE(Find(platform, "yes")->HasFlag(kWindowShown));
    Pump(platform);
    EXPECT_FALSE(dialog->IsSnapshotNeeded());
    EXPECT_NE(dialog->GetSnapshot(), nullptr);
    machine().Close();
  });
}

// The picture is centred on the screen, placed by its top-left corner; a
// picture larger than the screen starts left of and above it.
TEST_F(DialogWindowTest, ThePictureIsCentredOnTheScreen) {
  WritePictureFile(mRoot + "/assets/dialogs/wide.png", 1000, 100, [](int, int) { return 0xFF808080u; });
  struct Case {
    const char* image;
    float x, y;
  } cases[] = {{"dialogs/ask", 250, 200}, {"dialogs/wide", -100, 250}};
  for (const Case& c : cases) {
    OpenDialog(std::string("skipintro = true, image = '") + c.image + "'", "");
    RunGame([&](TPlatform* platform) {
      Windowed(platform);
      ASSERT_TRUE(LoopUntil(platform, [platform] { return Dialog(platform) != nullptr; }));
      const TDrawSpec& spec = Dialog(platform)->GetPicture()->GetSpec();
      EXPECT_FLOAT_EQ(spec.Position().x, c.x) << c.image;
      EXPECT_FLOAT_EQ(spec.Position().y, c.y) << c.image;
      // That place is the picture's top-left corner, not its middle.
      EXPECT_TRUE(spec.flags & TDrawSpec::kUseCentre) << c.image;
      EXPECT_FLOAT_EQ(spec.centre.x, 0.0f) << c.image;
      EXPECT_FLOAT_EQ(spec.centre.y, 0.0f) << c.image;
      EXPECT_EQ(Dialog(platform)->GetWidth(), 800);
      EXPECT_EQ(Dialog(platform)->GetHeight(), 600);
      machine().Close();
    });
  }
}

// Each corner table is required: without one the dialog reports it by
// name as fatal (the game quits) and reads no further.
TEST_F(DialogWindowTest, AMissingCornerTableIsAFatalReportNamingIt) {
  const struct {
    const char* key;
    const char* logged;
  } cases[] = {
      {"startUL", "ERROR:startULTable   FILE:dialogwindow LINE:113"},
      {"endUL", "ERROR:endULTable   FILE:dialogwindow LINE:118"},
      {"startLL", "ERROR:startLLTable   FILE:dialogwindow LINE:123"},
      {"endLL", "ERROR:endLLTable   FILE:dialogwindow LINE:128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    scenario().ClearLog();
    OpenDialog("transitiontime = 100", kYesNo, Corners(c.key));
    RunGame([&](TPlatform* platform) {
      // The report's quit ends the game's loop by itself.
      bool quit = false;
      TEvent event;
      for (int i = 0; i < 5000 && !quit; ++i) {
        platform->GetEvent(&event);
        quit = !GameHandleEvent(platform, event);
      }
      EXPECT_TRUE(quit);
      machine().Close();
    }, nullptr, true);
    EXPECT_TRUE(scenario().LogContains(c.logged)) << testing::PrintToString(scenario().LogLines());
    EXPECT_EQ(std::string(), [&] {
      for (const std::string& line : scenario().LogLines())
        if (line.find("FILE:dialogwindow") != std::string::npos && line.find(c.logged) == std::string::npos) return line;
      return std::string();
    }());
  }
}

// A corner given as something other than a table is there, so it is no
// report: its x, y and z read as 0.
TEST_F(DialogWindowTest, ACornerThatIsNoTableReadsAsTheOriginWithoutAReport) {
  std::string corners = Corners("startUL") + ", startUL = 5";
  OpenDialog("transitiontime = 400", kYesNo, corners);
  RunGame([&](TPlatform* platform) {
    Windowed(platform);
    // No assertion stops the body: the game must still be closed at its end.
    const bool opening = WaitForState(platform, DialogWindow::kOpening);
    EXPECT_TRUE(opening);
    if (opening) {
      RunFor(platform, 200);
      EXPECT_EQ(Dialog(platform)->GetState(), DialogWindow::kOpening);
      const TVertex* quad = Dialog(platform)->GetQuad();
      EXPECT_FLOAT_EQ(quad[0].x, 0.0f);
      EXPECT_FLOAT_EQ(quad[1].x, 0.0f);
      EXPECT_FLOAT_EQ(quad[3].x, -1.0f);  // the lower edge keeps its table
    }
    machine().Close();
  });
  EXPECT_FALSE(scenario().LogContains("FILE:dialogwindow"));
}

// A dialog opened from a dialog answers its own opener; once it has gone,
// "WindowReturn" belongs to the outer dialog again, whose buttons answer
// the first opener.
TEST_F(DialogWindowTest, StackedDialogsEachAnswerTheirOwnOpener) {
  Write("assets/scripts/inner.lua", "DialogWindow{ name = 'inner', image = 'dialogs/ask', " + Corners() +
                                        ", transitiontime = 200,\n"
                                        "Button{ name = 'sure', x = 300, y = 350, w = 80, h = 30,"
                                        " command = function() WindowReturn( 'sure' ) end },\n}()\n");
  OpenDialog("transitiontime = 200",
             "Button{ name = 'ask', x = 300, y = 300, w = 80, h = 30,"
             " command = function() inner = DoModal( 'scripts/inner.lua' ) end },\n" +
                 std::string(kYesNo));
  RunGame([&](TPlatform* platform) {
    Windowed(platform);
    ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown));
    DialogWindow* outer = Dialog(platform);
    ClickIn(platform, outer->FindChild("ask", -1), 40, 15);
    ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown, "inner"));
    ClickIn(platform, Find(platform, "sure"), 40, 15);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Global(platform, "inner") == "sure"; }));
    EXPECT_EQ(Global(platform, "answered"), "nil");
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Dialog(platform, "inner") == nullptr; }));
    // The outer dialog is on top again and answers through its own buttons.
    ASSERT_EQ(Dialog(platform), outer);
    EXPECT_EQ(outer->GetState(), DialogWindow::kShown);
    ClickIn(platform, Find(platform, "no"), 40, 15);
    EXPECT_EQ(outer->GetState(), DialogWindow::kClosing);
    ASSERT_TRUE(WaitForAnswer(platform));
    EXPECT_EQ(Global(platform, "answer"), "no");
    EXPECT_EQ(Global(platform, "inner"), "sure");
    machine().Close();
  });
  EXPECT_FALSE(scenario().LogContains("attempt to call")) << testing::PrintToString(scenario().LogLines());
}

// A script that kept "WindowReturn" and calls it once the dialog is gone
// gets a script error it can catch; nothing else happens, and the global
// is gone with the dialog.
TEST_F(DialogWindowTest, WindowReturnAfterTheDialogIsGoneDoesNothing) {
  OpenDialog("transitiontime = 0",
             "Button{ name = 'yes', x = 300, y = 350, w = 80, h = 30,"
             " command = function() kept = WindowReturn; WindowReturn( 'yes' ) end },");
  RunGame([&](TPlatform* platform) {
    Windowed(platform);
    ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown));
    ClickIn(platform, Find(platform, "yes"), 40, 15);
    ASSERT_TRUE(WaitForAnswer(platform));
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Dialog(platform) == nullptr; }));
    RunFor(platform, 100);
    TScript* script = platform->GetWindowManager()->GetWindowScript();
    script->DoLuaString("late = pcall( kept, 'late' ) global = type( WindowReturn )");
    EXPECT_EQ(Global(platform, "late"), "false");
    EXPECT_EQ(Global(platform, "global"), "nil");
    RunFor(platform, 200);
    EXPECT_EQ(Global(platform, "answer"), "yes");
    TWindowManager* manager = platform->GetWindowManager();
    EXPECT_EQ(manager->GetTopModal(), manager->GetRootWindow());
    machine().Close();
  });
}

// The hologram stands at its offset from the picture's top-left corner,
// unless a child touches or overlaps its rectangle, edges included.
TEST_F(DialogWindowTest, TheHologramStandsBesideThePictureUnlessAChildTouchesItsPlace) {
  for (int frame = 1; frame <= 2; ++frame) {
    WritePictureFile(mRoot + "/assets/dialogs/holo" + std::to_string(frame) + ".png", 64, 48,
                     [](int, int) { return 0xFF20C020u; });
  }
  // The picture's top-left corner is at (250, 200): the hologram's place is
  // (270, 230) to (334, 278).
  const std::string hologram =
      "skipintro = true, hologram = 'dialogs/holo', hologramx = 20, hologramy = 30, hologramwidth = 64,"
      " hologramheight = 48, hologramframespeed = 100";
  const struct {
    const char* what;
    const char* child;
    bool hologram;
  } cases[] = {
      {"no child near", "Button{ name = 'b', x = 335, y = 230, w = 20, h = 20 },", true},
      {"a child touching its right edge", "Button{ name = 'b', x = 334, y = 230, w = 20, h = 20 },", false},
      {"a child touching its top edge", "Button{ name = 'b', x = 200, y = 210, w = 100, h = 20 },", false},
      {"a child inside it", "Button{ name = 'b', x = 280, y = 240, w = 10, h = 10 },", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenDialog(hologram, c.child);
    RunGame([&](TPlatform* platform) {
      Windowed(platform);
      ASSERT_TRUE(LoopUntil(platform, [platform] { return Dialog(platform) != nullptr; }));
      std::vector<AnimatedBitmap*> bitmaps;
      for (TWindow* child : Dialog(platform)->GetChildren()) {
        if (auto* bitmap = KindCast<AnimatedBitmap>(child)) bitmaps.push_back(bitmap);
      }
      ASSERT_EQ(bitmaps.size(), c.hologram ? 1u : 0u);
      if (c.hologram) {
        EXPECT_EQ(bitmaps[0]->GetPosition().x, 270.0f);
        EXPECT_EQ(bitmaps[0]->GetPosition().y, 230.0f);
        EXPECT_EQ(bitmaps[0]->GetFrameCount(), 2);
      }
      machine().Close();
    });
  }
}

// While the effect runs the dialog is drawn as a quad in perspective: when
// the closing starts its edges stand at the end corners, where the captured
// dialog shows smaller than the plain one about the same centre (at depth 2
// with a quarter-turn field of view the capture fills 0.905 of the screen).
TEST_F(DialogWindowTest, TheClosingQuadStandsAtTheEndCornersInPerspective) {
  WritePictureFile(mRoot + "/assets/dialogs/back.png", 800, 600, [](int, int) { return 0xFF000000u; });
  OpenDialog("transitiontime = 100000, skipintro = true");
  Write("assets/scripts/mainloop.lua",
        "return function()\n"
        "  Bitmap{ name = 'back', image = 'dialogs/back', x = 0, y = 0, w = 800, h = 600 }()\n"
        "  answer = DoModal( 'scripts/ask.lua' )\n"
        "  answered = true\n"
        "end\n");
  // Where the picture's colour shows on the screen.
  auto extent = [this] {
    TRect e(800, 600, 0, 0);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        if ((machine().PixelAt(x, y) & 0xFFFFFF) != 0x3060C0) continue;
        e.left = std::min(e.left, x);
        e.top = std::min(e.top, y);
        e.right = std::max(e.right, x + 1);
        e.bottom = std::max(e.bottom, y + 1);
      }
    }
    return e;
  };
  RunGame([&](TPlatform* platform) {
    Windowed(platform);
    ASSERT_TRUE(WaitForState(platform, DialogWindow::kShown));
    DialogWindow* dialog = Dialog(platform);
    RunFor(platform, 50);
    // The plain picture stands with its top-left corner at (250, 200).
    const TRect plain = extent();
    EXPECT_EQ(plain, TRect(250, 200, 550, 400)) << plain.left << "," << plain.top;
    ClickIn(platform, Find(platform, "yes"), 40, 15);
    ASSERT_EQ(dialog->GetState(), DialogWindow::kClosing);
    const TVertex* quad = dialog->GetQuad();
    const float expected[4][3] = {{-1, 0.75f, 2}, {1, 0.75f, 2}, {1, -0.75f, 2}, {-1, -0.75f, 2}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(quad[i].x, expected[i][0]) << i;
      EXPECT_FLOAT_EQ(quad[i].y, expected[i][1]) << i;
      EXPECT_FLOAT_EQ(quad[i].z, expected[i][2]) << i;
    }
    // The captured window's corners take the texture's used part.
    EXPECT_EQ(quad[0].u, 0.0f);
    EXPECT_EQ(quad[0].v, 0.0f);
    EXPECT_EQ(quad[2].u, quad[1].u);
    EXPECT_EQ(quad[2].v, quad[3].v);
    EXPECT_GT(quad[2].u, 0.5f);
    EXPECT_LE(quad[2].u, 1.0f);
    RunFor(platform, 50);
    const TRect shown = extent();
    EXPECT_NEAR(shown.Width(), 300 * 0.905, 3);
    EXPECT_NEAR(shown.Height(), 200 * 0.905, 3);
    EXPECT_NEAR(shown.left + shown.right, plain.left + plain.right, 3);
    EXPECT_NEAR(shown.top + shown.bottom, plain.top + plain.bottom, 3);
    machine().Close();
  });
}

}  // namespace
