#include "game/shell/dialogwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/picturefile_testutil.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/shell/gameshelltest_testutil.h"
#include "engine/graphics/sprite.h"

namespace {

// The corners of the effect: the dialog comes from far and small to near
// and full.
constexpr const char* kCorners =
    "startUL = { x = -1, y = 0.4, z = 6 }, endUL = { x = -1, y = 0.75, z = 2 }, "
    "startLL = { x = -1, y = -0.4, z = 6 }, endLL = { x = -1, y = -0.75, z = 2 }";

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
  void OpenDialog(const std::string& keys, const std::string& children = kYesNo) {
    Write("assets/scripts/ask.lua", "DialogWindow{ name = 'dialog', image = 'dialogs/ask', " + std::string(kCorners) +
                                        ", " + keys + ",\n" + children + "\n}()\n");
    Write("assets/scripts/mainloop.lua",
          "return function()\n"
          "  answer = DoModal( 'scripts/ask.lua' )\n"
          "  answered = true\n"
          "end\n");
  }
  static DialogWindow* Dialog(TPlatform* platform) { return KindCast<DialogWindow>(Find(platform, "dialog")); }
  static bool WaitForState(TPlatform* platform, int state) {
    return LoopUntil(platform, [platform, state] {
      DialogWindow* dialog = Dialog(platform);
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
      Windowed(platform);
      ASSERT_TRUE(LoopUntil(platform, [platform] { return Dialog(platform) != nullptr; }));
      const TDrawSpec& spec = Dialog(platform)->GetPicture()->GetSpec();
      EXPECT_FLOAT_EQ(spec.matrix.m[2][0], c.x) << c.image;
      EXPECT_FLOAT_EQ(spec.matrix.m[2][1], c.y) << c.image;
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

}  // namespace
