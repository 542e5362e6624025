/*
 * Checks that a FlashMovie that cannot start leaves the cursor, the manager's movie and input
 * flags, the screen and mouse input as they were. TCursorShell replaces the platform shell for
 * each test and records every ShowCustomCursor request; TearDown restores the former shell.
 */
#include "engine/ui/flashmovie.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/platformshell.h"
#include "engine/platform/settings.h"
#include "engine/ui/windowdraw_testutil.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notes which cursor the engine asks for.
class TCursorShell : public TPlatformShell {
 public:
  void Build(TPlatform*) override {}
  void Teardown(TPlatform*) override {}
  void ShowCustomCursor(TPlatform*, bool on) override { calls.push_back(on); }
  std::vector<bool> calls;
};

class FlashMovieTest : public WindowDrawTest {
 protected:
  void SetUp() override {
    WindowDrawTest::SetUp();
    // Saved so TearDown can put it back.
    mFormerShell = GetPlatformShell();
    SetPlatformShell(&shell);
    root->SetFillColor(ColorOf(kGrey));
  }
  void TearDown() override {
    SetPlatformShell(mFormerShell);
    WindowDrawTest::TearDown();
  }

  TCursorShell shell;

 private:
  TPlatformShell* mFormerShell = nullptr;
};

// The cursor is hidden (false) and then reset to the saved state. With the engine cursor off, that
// reset is also false. "0" reads as a working display, while "1" makes Start refuse before any
// cursor call.
TEST_F(FlashMovieTest, AMovieCannotStartAndLeavesTheCursorAsItWas) {
  struct Case {
    bool setup;
    bool interactive;
    bool engineCursor;
    const char* dxbroken;
    std::vector<bool> cursorCalls;
  } cases[] = {
      {false, false, true, "", {false, true}},
      {true, true, true, "0", {false, true}},
      {false, true, false, "", {false, false}},
      // A broken display refuses before the cursor is touched.
      {true, false, true, "1", {}},
  };
  for (const Case& c : cases) {
    SetConfig("dxbroken", c.dxbroken);
    // Must be set before the movie is constructed, since the constructor samples it.
    mRecord->customCursor = c.engineCursor;
    shell.calls.clear();
    FlashMovie movie("intro.swf");
    EXPECT_FALSE(movie.Start(false, c.setup, c.interactive)) << c.setup << c.interactive << c.dxbroken;
    EXPECT_FALSE(movie.IsPlaying());
    EXPECT_FALSE(manager->IsMoviePlaying());
    EXPECT_FALSE(manager->IsInputBlocked());
    EXPECT_EQ(shell.calls, c.cursorCalls) << c.setup << c.interactive << c.dxbroken;
  }
}

TEST_F(FlashMovieTest, TheScreenStaysUsableAfterAMovieFailsToStart) {
  TColorWindow* panel = Colored(root, "panel", TRect(100, 100, 200, 200), kBlue);
  panel->answer = true;
  Frame();
  ASSERT_EQ(Pixel(150, 150), kBlue);
  auto* movie = new FlashMovie("intro.swf");
  EXPECT_EQ(std::string(movie->GetName().CStr()), "intro.swf");
  EXPECT_FALSE(movie->Start(false, true, true));
  // The script closes what failed; closing wipes the movie's trace and asks
  // for the windows again. A second close is harmless.
  movie->Close();
  // Close fills the root with its grey fill colour, over the panel.
  EXPECT_EQ(Pixel(150, 150), kGrey);
  EXPECT_TRUE(manager->NeedsRedraw());
  delete movie;
  // The redraw requested by Close repaints only the panel.
  EXPECT_THAT(Frame(), ElementsAre("panel.Draw"));
  EXPECT_EQ(Pixel(150, 150), kBlue);
  Take();
  Send(kEventMouseDown, 150, 150);
  // Input still reaches the panel: (150, 150) on screen is (50, 50) inside it.
  EXPECT_THAT(Take(), ElementsAre("panel.OnMouseDown(50,50)"));
}

TEST_F(FlashMovieTest, ClosingDuringAFrameLeavesTheFrameAlone) {
  Colored(root, "panel", TRect(100, 100, 200, 200), kBlue);
  Frame();
  TRenderer* renderer = TRenderer::Existing();
  // An open draw makes Close skip its fill and leaves the frame for its owner to end.
  ASSERT_TRUE(renderer->BeginDraw(false));
  {
    FlashMovie movie("intro.swf");
    movie.Close();
  }
  EXPECT_TRUE(renderer->IsDrawing());
  renderer->EndDraw(true);
  EXPECT_EQ(Pixel(150, 150), kBlue);
  // Close still resets the cursor while the frame is open.
  EXPECT_THAT(shell.calls, ::testing::Not(IsEmpty()));
}

}  // namespace
}  // namespace windowtest
