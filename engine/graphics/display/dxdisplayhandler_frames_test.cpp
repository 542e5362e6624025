/*
 * Drives the handler's frame cycle and restore paths against the HandlerTest fixture's simulated
 * display machine. Tests set knobs on machine().Display() or make calls fail with Fail, then check
 * the flags in the platform data, the log lines, simulated time and the pixels that reach the
 * screen. Many tests first draw three frames so that Restore's working count allows an in-place
 * restore. Table-driven tests Destroy the handler and ResetDisplay between cases so each case
 * starts from a fresh set-up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/graphics/display/handlertest_testutil.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/settings.h"
#include "engine/platform/task.h"

using namespace dx;
using displaytest::HandlerTest;

namespace {

// Start builds a forced 800 by 600 display, windowed or full screen, and stops the test if it is
// not usable.
class FramesTest : public HandlerTest {
 protected:
  void Start(bool full) {
    Make();
    handler->SetDisplay(800, 600, full, true, false, false);
    ASSERT_TRUE(handler->IsDisplayUsable());
  }
  IDirectDrawSurface7* Back() { return handler->GetContext()->GetBackBuffer(); }
  IDirectDrawSurface7* Front() { return handler->GetContext()->GetFrontBuffer(); }
  // One frame of the screen that paints a square; true when it was begun.
  bool Frame(uint32_t rgb) {
    if (!handler->BeginDraw(true)) return false;
    win32::RECT r{0, 0, 4, 4};
    displaytest::FillSurface(Back(), &r, rgb);
    handler->EndDraw(true);
    return true;
  }
};

// One BeginDraw makes the working count 1. The fill rectangle {2, 3, 5, 6} excludes its right and
// bottom edges, so pixels (2, 3) through (4, 5) turn 0x123456 and (5, 5) stays black.
TEST_F(FramesTest, WindowedFrameIsPresentedIntoTheClientArea) {
  Start(false);
  int frames = machine().FrameCount();
  ASSERT_TRUE(handler->BeginDraw(true));
  EXPECT_TRUE(data()->state.mInScene);
  EXPECT_EQ(data()->state.mWorkingCount, 1u);
  win32::RECT r{2, 3, 5, 6};
  displaytest::FillSurface(Back(), &r, 0x00123456);
  handler->EndDraw(true);
  EXPECT_FALSE(data()->state.mInScene);
  EXPECT_GT(machine().FrameCount(), frames);
  EXPECT_EQ(machine().PixelAt(2, 3), 0x123456u);
  EXPECT_EQ(machine().PixelAt(4, 5), 0x123456u);
  EXPECT_EQ(machine().PixelAt(5, 5), 0u);
  EXPECT_TRUE(handler->IsPresentDone());
}

TEST_F(FramesTest, FullScreenFrameFlipsAndStartsFromTheShownPicture) {
  Start(true);
  ASSERT_TRUE(Frame(0x00FF8000));
  EXPECT_EQ(machine().PixelAt(1, 1), 0xFF8000u);
  // After the flip the back buffer holds an older frame; a new screen frame
  // begins from a copy of what is shown.
  ASSERT_TRUE(handler->BeginDraw(true));
  EXPECT_EQ(displaytest::SurfacePixel(Back(), 1, 1) & 0xFFFFFF, 0xFF8000u);
  handler->EndDraw(false);
}

// EndDraw returns at the mInScene check: no present, no log line and no broken mark.
TEST_F(FramesTest, EndWithoutBeginDoesNothing) {
  Start(false);
  int frames = machine().FrameCount();
  scenario().ClearLog();
  handler->EndDraw(true);
  EXPECT_EQ(machine().FrameCount(), frames);
  EXPECT_TRUE(scenario().LogLines().empty());
  EXPECT_FALSE(data()->state.mBroken);
}

// One pending flip answer makes the first BeginDraw return before counting a frame; the second
// finds the flip done.
TEST_F(FramesTest, PendingFlipSkipsTheFrame) {
  Start(true);
  machine().Display().flipsStillDrawing = 1;
  EXPECT_FALSE(handler->BeginDraw(true));
  EXPECT_FALSE(data()->state.mInScene);
  EXPECT_EQ(data()->state.mWorkingCount, 0u);
  EXPECT_TRUE(handler->BeginDraw(true));
  handler->EndDraw(false);
}

// A playing movie suppresses the present, so the frame count stays put and the painted white never
// reaches the screen.
TEST_F(FramesTest, MovieFramesAreNotPresented) {
  Start(false);
  windowManager.movie = true;
  int frames = machine().FrameCount();
  ASSERT_TRUE(Frame(0x00FFFFFF));
  EXPECT_EQ(machine().FrameCount(), frames);
  EXPECT_EQ(machine().PixelAt(1, 1), 0u);
}

// Three frames bring the working count to 3. After the fourth frame finds the lost front buffer
// and marks broken, Restore takes the in-place path: same DirectDraw object, count reset to 0,
// window manager asked to redraw and dxbroken set to 0.
TEST_F(FramesTest, KnobDrivenLossRestoresSurfacesAfterThreeFrames) {
  Start(false);
  machine().Display().loseAfterPresents = 3;  // the third present loses the surfaces
  EXPECT_FALSE(handler->IsDeviceLost());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(0x000000FF));
  // Lost before any frame has found it out: ready still, but lost.
  EXPECT_TRUE(handler->IsReady());
  EXPECT_TRUE(handler->IsDeviceLost());
  windowManager.redraw = false;
  IDirectDraw7* directDraw = data()->device.mDirectDraw;
  EXPECT_FALSE(Frame(0x0000FF00));
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_FALSE(handler->IsReady());
  // The event pump's turn.
  handler->Restore();
  EXPECT_FALSE(scenario().LogContains("Working count too small"));
  EXPECT_EQ(data()->device.mDirectDraw, directDraw);  // restored in place, not rebuilt
  EXPECT_FALSE(data()->state.mBroken);
  EXPECT_FALSE(handler->IsDeviceLost());
  EXPECT_EQ(data()->state.mWorkingCount, 0u);
  EXPECT_TRUE(windowManager.redraw);
  EXPECT_EQ(GetConfig("dxbroken"), TStr("0"));
  ASSERT_TRUE(Frame(0x00FF0000));
  EXPECT_EQ(machine().PixelAt(0, 0), 0xFF0000u);
}

// EndDraw's present meets the loss and restores at once; with only one working frame, Restore
// rebuilds the display instead.
TEST_F(FramesTest, LossDuringPresentRestores) {
  Start(false);
  ASSERT_TRUE(handler->BeginDraw(true));
  machine().LoseAllSurfaces();
  handler->EndDraw(true);
  EXPECT_TRUE(scenario().LogContains("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene"));
  EXPECT_TRUE(scenario().LogContains("TPlatformData::Restore: Working count too small (1). Calling SetDisplay()"));
  EXPECT_TRUE(handler->IsDisplayUsable());
  ASSERT_TRUE(Frame(0x0000FF00));
  EXPECT_EQ(machine().PixelAt(1, 1), 0x00FF00u);
}

// With the window in front, BeginDraw marks the loss broken; the pump's Restore then rebuilds
// because one frame is below the limit of three.
TEST_F(FramesTest, LossRightAfterSetUpRebuildsTheDisplay) {
  Start(false);
  ASSERT_TRUE(Frame(0x000000FF));
  machine().LoseAllSurfaces();
  EXPECT_FALSE(handler->BeginDraw(true));
  EXPECT_TRUE(data()->state.mBroken);  // the window is in front
  EXPECT_FALSE(handler->IsReady());
  scenario().ClearLog();
  handler->Restore();
  EXPECT_TRUE(scenario().LogContains("TPlatformData::Restore: Working count too small (1). Calling SetDisplay()"));
  EXPECT_TRUE(handler->IsDisplayUsable());
  ASSERT_TRUE(Frame(0x0000FF00));
  EXPECT_EQ(machine().PixelAt(1, 1), 0x00FF00u);
}

TEST_F(FramesTest, LostFrontBufferInTheBackgroundIsNotMarkedBroken) {
  Start(false);
  machine().SetForeground(false);
  machine().LoseAllSurfaces();
  EXPECT_FALSE(handler->BeginDraw(true));
  EXPECT_FALSE(data()->state.mBroken);
}

// Every answer stays DDERR_NOEXCLUSIVEMODE, so WaitForCooperation runs all five 100 ms passes (500
// ms), returns false without logging and leaves DirectX broken. Once SetCooperativeLevel succeeds,
// the next Restore clears the broken flag.
TEST_F(FramesTest, AnotherProgramHoldingTheScreenEndsRestoreAfterFivePasses) {
  Start(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(0));
  machine().Display().cooperativeSequence = {DDERR_NOEXCLUSIVEMODE};
  Fail(Call::kSetCooperativeLevel, DDERR_NOEXCLUSIVEMODE, 0, -1);
  handler->MarkBroken();
  uint64_t before = scenario().Now();
  scenario().ClearLog();
  handler->Restore();
  EXPECT_EQ(scenario().Now() - before, 500u);
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_TRUE(scenario().LogLines().empty());
  // The pump tries again once the screen is free.
  Fail(Call::kSetCooperativeLevel, 0, 0, 0);
  handler->Restore();
  EXPECT_FALSE(data()->state.mBroken);
  EXPECT_TRUE(handler->IsReady());
}

// WaitForCooperation sleeps once and returns false on this answer, so Restore costs 100 ms and the
// display stays broken.
TEST_F(FramesTest, ExclusiveModeAlreadySetReturnsAfterOnePass) {
  Start(true);
  machine().Display().cooperativeSequence = {DDERR_EXCLUSIVEMODEALREADYSET, DDERR_EXCLUSIVEMODEALREADYSET};
  handler->MarkBroken();
  uint64_t before = scenario().Now();
  handler->Restore();
  EXPECT_EQ(scenario().Now() - before, 100u);
  EXPECT_TRUE(data()->state.mBroken);
}

// DDERR_WRONGMODE rebuilds at once, before any sleep or log line, and the rebuilt display keeps
// full screen.
TEST_F(FramesTest, WrongModeRebuildsWithoutTheCooperativeLine) {
  Start(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(0));
  machine().Display().cooperativeSequence = {DDERR_WRONGMODE};
  handler->MarkBroken();
  scenario().ClearLog();
  handler->Restore();
  EXPECT_FALSE(scenario().LogContains("Restore: Test Cooperative level failed. Calling SetDisplay"));
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_TRUE(handler->IsFullScreen());
}

// The first cooperative test fails and the retried SetCooperativeLevel succeeds on the first pass,
// so the line is logged and the display rebuilt. No frames are needed because this check comes
// before the working-count one.
TEST_F(FramesTest, RegainedExclusiveModeLogsAndRebuilds) {
  Start(true);
  machine().Display().cooperativeSequence = {DDERR_NOEXCLUSIVEMODE};
  handler->MarkBroken();
  scenario().ClearLog();
  handler->Restore();
  EXPECT_TRUE(scenario().LogContains("Restore: Test Cooperative level failed. Calling SetDisplay"));
  EXPECT_TRUE(handler->IsDisplayUsable());
}

// The cooperative test passes but the surfaces cannot be restored in place:
// each answer has its line, and the display is rebuilt.
TEST_F(FramesTest, RestoreAllSurfacesFailureRebuildsTheDisplay) {
  // Each case pairs the RestoreAllSurfaces answer with the log line it gives and whether a DX
  // error report follows.
  struct Case {
    bool full;
    HRESULT answer;
    const char* line;
    bool reported;
  } cases[] = {
      {false, DDERR_WRONGMODE, "Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.", false},
      {true, DDERR_NOEXCLUSIVEMODE, "RestoreAllSurfaces failed!\n", true},
  };
  for (const Case& c : cases) {
    TDxDisplayHandler::Destroy();
    machine().ResetDisplay();
    Start(c.full);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(0));
    // Cleared so that a rebuild shows up as the set-up setting it again.
    record()->displayResetPending = false;
    // TestCooperativeLevel answers DD_OK once; the next answer is what
    // RestoreAllSurfaces meets.
    machine().Display().cooperativeSequence = {DD_OK, c.answer};
    handler->MarkBroken();
    scenario().ClearLog();
    handler->Restore();
    EXPECT_TRUE(scenario().LogContains(c.line)) << c.line;
    char report[64];
    std::snprintf(report, sizeof(report), "DX Error:  (0x%x), File dxdisplayhandler", static_cast<unsigned>(c.answer));
    EXPECT_EQ(scenario().LogContains(report), c.reported) << c.line;
    EXPECT_EQ(data()->state.mWorkingCount, 0u);
    EXPECT_FALSE(data()->state.mInRestore);
    // Rebuilt: a set-up ran (it releases the old DirectDraw object first).
    EXPECT_TRUE(record()->displayResetPending);
    machine().Display().cooperativeSequence.clear();
    // If the rebuild left DirectX broken, one more pump turn must make it ready.
    if (!handler->IsReady()) handler->Restore();
    EXPECT_TRUE(handler->IsReady()) << c.line;
  }
}

// The exact report text for a DirectX error at the given report number of this file.
std::string Report(HRESULT code, int line) {
  char text[96];
  std::snprintf(text, sizeof(text), "DX Error:  (0x%x), File dxdisplayhandler, Line %d", static_cast<unsigned>(code),
                line);
  return text;
}

// BeginScene meeting lost surfaces: inside a restore it only marks DirectX
// broken; otherwise it restores and tries once more.
TEST_F(FramesTest, LostSurfacesOnBeginSceneRestoreAndRetryOnce) {
  // The four cases trace BeginDraw's loss branch. Nested, it only marks. Active with working count
  // 0, it rebuilds and the retry succeeds. A second lost answer is reported and marked broken.
  // Inactive, Restore marks broken with too few frames and the frame is refused.
  struct Case {
    bool inRestore, active;
    int failures;  // BeginScene calls that answer DDERR_SURFACELOST
    bool begun, broken, retryReported;
  } cases[] = {
      {true, true, 1, false, true, false},   // nested: only marked
      {false, true, 1, true, false, false},  // rebuilt, second BeginScene works
      {false, true, 2, false, true, true},   // the second BeginScene fails too
      {false, false, 1, false, true, false}, // inactive: the restore leaves it broken
  };
  for (const Case& c : cases) {
    TDxDisplayHandler::Destroy();
    machine().ResetDisplay();
    record()->active = true;
    Start(false);
    record()->active = c.active;
    // Simulates being inside a restore; BeginDraw leaves the flag as it found it, and it is
    // cleared by hand before the next case.
    data()->state.mInRestore = c.inRestore;
    Fail(Call::kBeginScene, DDERR_SURFACELOST, 0, c.failures);
    scenario().ClearLog();
    EXPECT_EQ(handler->BeginDraw(false), c.begun) << c.failures << c.inRestore << c.active;
    EXPECT_TRUE(scenario().LogContains("TRenderer::BeginDraw: DDERR_SURFACELOST on BeginScene"));
    EXPECT_EQ(data()->state.mBroken, c.broken) << c.failures << c.inRestore << c.active;
    EXPECT_EQ(data()->state.mInScene, c.begun);
    EXPECT_EQ(scenario().LogContains(Report(DDERR_SURFACELOST, 602)), c.retryReported);
    EXPECT_EQ(data()->state.mInRestore, c.inRestore);
    if (c.begun) handler->EndDraw(false);
    data()->state.mInRestore = false;
  }
  record()->active = true;
}

// A failed EndScene (other than a failed scene end) or present is reported,
// logged and followed by a restore; nothing is shown for a failed EndScene.
TEST_F(FramesTest, UnexpectedEndFailuresAreReportedAndRestore) {
  // A failed EndScene is reported, skips the present and still restores; a failed present Blt is
  // only reported as a present failure.
  struct Case {
    Call call;
    bool reportedAtEndScene;
  } cases[] = {{Call::kEndScene, true}, {Call::kBlt, false}};
  for (const Case& c : cases) {
    TDxDisplayHandler::Destroy();
    machine().ResetDisplay();
    Start(false);
    ASSERT_TRUE(handler->BeginDraw(true));
    Fail(c.call, DDERR_GENERIC);
    int frames = machine().FrameCount();
    scenario().ClearLog();
    handler->EndDraw(true);
    EXPECT_EQ(machine().FrameCount(), frames);
    EXPECT_EQ(scenario().LogContains(Report(DDERR_GENERIC, 604)), c.reportedAtEndScene);
    EXPECT_TRUE(scenario().LogContains(Report(DDERR_GENERIC, 605)));
    EXPECT_TRUE(scenario().LogContains("TPlatform::EndDraw: Unexpected error (see above) on UpdateFrame or EndScene"));
    // The restore ran: one frame since the set-up is too few to restore in place.
    EXPECT_TRUE(scenario().LogContains("TPlatformData::Restore: Working count too small (1). Calling SetDisplay()"));
    EXPECT_TRUE(handler->IsDisplayUsable());
  }
}

// A present still in progress is seen as not done; waiting for the flip
// sleeps a millisecond per pending answer.
TEST_F(FramesTest, PendingPresentsAreSeenAndWaitedFor) {
  // Three pending answers: IsPresentDone takes the first and WaitForFlip sleeps 1 ms for each of
  // the other two, so 2 ms pass.
  Start(true);
  machine().Display().flipsStillDrawing = 3;
  EXPECT_FALSE(handler->IsPresentDone());
  uint64_t before = scenario().Now();
  handler->WaitForFlip();
  EXPECT_EQ(scenario().Now() - before, 2u);
  EXPECT_TRUE(handler->IsPresentDone());

  TDxDisplayHandler::Destroy();
  machine().ResetDisplay();
  Start(false);
  // Windowed, the blit status is polled instead; one pending answer makes only the first query
  // report not done.
  machine().Display().bltsStillDrawing = 1;
  EXPECT_FALSE(handler->IsPresentDone());
  EXPECT_TRUE(handler->IsPresentDone());
}

// The nested call sleeps 50 ms, marks broken and leaves mInRestore set for the outer restore.
TEST_F(FramesTest, NestedRestoreOnlyMarksBroken) {
  Start(false);
  data()->state.mInRestore = true;
  uint64_t before = scenario().Now();
  handler->Restore();
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_EQ(scenario().Now() - before, 50u);
  EXPECT_TRUE(data()->state.mInRestore);
}

// With working count 0 and an inactive program, Restore only marks broken, without a rebuild.
TEST_F(FramesTest, InactiveGameWithFewFramesStaysBroken) {
  Start(false);
  record()->active = false;
  handler->MarkBroken();
  handler->Restore();
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_FALSE(scenario().LogContains("Working count too small"));
}

// mReconfigure takes the same SetDisplay call as a missing DirectDraw object, and so logs the same
// line.
TEST_F(FramesTest, ReconfigureRestoreCallsSetDisplay) {
  Start(false);
  data()->state.mReconfigure = true;
  handler->MarkBroken();
  handler->Restore();
  EXPECT_TRUE(scenario().LogContains("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()"));
  EXPECT_EQ(machine().MessageBoxes().size(), 1u);  // the Reconfiguring box
  EXPECT_TRUE(handler->IsDisplayUsable());
}

// A begin failure other than a lost surface is reported and skips the frame without marking
// broken, so the next BeginDraw succeeds.
TEST_F(FramesTest, BeginSceneFailureSkipsTheFrame) {
  Start(false);
  Fail(Call::kBeginScene, D3DERR_SCENE_BEGIN_FAILED);
  EXPECT_FALSE(handler->BeginDraw(true));
  EXPECT_FALSE(data()->state.mInScene);
  EXPECT_TRUE(scenario().LogContains("DX Error:  (0x887602fa), File dxdisplayhandler, Line 603"));
  EXPECT_TRUE(handler->BeginDraw(true));
  handler->EndDraw(false);
}

// A failed scene end marks broken and skips the present.
TEST_F(FramesTest, EndSceneFailureMarksBroken) {
  Start(false);
  Fail(Call::kEndScene, D3DERR_SCENE_END_FAILED);
  int frames = machine().FrameCount();
  ASSERT_TRUE(handler->BeginDraw(true));
  handler->EndDraw(true);
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_EQ(machine().FrameCount(), frames);
}

TEST_F(FramesTest, VerticalSyncHoldsAWindowedPresentToTheNextBlank) {
  Start(false);
  machine().Display().refreshRate = 50;  // a blank every 20 ms
  // Stepping 3 ms moves the clock off a blank, so waiting for the next one is measurable.
  scenario().Step(3);
  uint64_t before = scenario().Now();
  ASSERT_TRUE(Frame(0));
  // Without vertical sync the present takes no simulated time.
  EXPECT_EQ(scenario().Now(), before);
  handler->SetVSync(true);
  ASSERT_TRUE(Frame(0));
  // With it, the present waits until the clock reaches the next 20 ms blank.
  EXPECT_EQ(scenario().Now() % 20, 0u);
  EXPECT_GT(scenario().Now(), before);
}

// An asset that counts what the display asks of it.
class CountingAsset : public TAsset {
 public:
  void Release() override { ++released; }
  void Restore() override { ++restored; }
  int released = 0, restored = 0;
};

// A restore task that counts its runs and reports success each time.
class CountingTask : public TTask {
 public:
  explicit CountingTask(int* runs) : mRuns(runs) {}
  bool DoTask() override {
    ++*mRuns;
    return true;
  }

 private:
  int* mRuns;
};

// Installs the counting asset and restore task before any display exists, so the set-up in Start
// already sees them.
class AssetFramesTest : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    record()->assetManager = &assets;
    assets.Add("picture", asset);
    platform->AddRestoreTask(new CountingTask(&taskRuns));
  }
  void TearDown() override {
    TDxDisplayHandler::Destroy();
    record()->assetManager = nullptr;
    FramesTest::TearDown();
  }
  TAssetManager assets;
  boost::shared_ptr<CountingAsset> asset = boost::shared_ptr<CountingAsset>(new CountingAsset);
  int taskRuns = 0;
};

// One set-up releases the asset once, restores it once, runs the restore task once and presents a
// picture.
TEST_F(AssetFramesTest, SetUpReleasesAndRestoresAssetsAndShowsAPicture) {
  int frames = machine().FrameCount();
  Start(false);
  EXPECT_EQ(asset->released, 1);
  EXPECT_EQ(asset->restored, 1);
  EXPECT_EQ(taskRuns, 1);
  EXPECT_GT(machine().FrameCount(), frames);
}

// A playing movie suppresses the set-up's picture but not the asset restore.
TEST_F(AssetFramesTest, MovieSetUpShowsNoPicture) {
  windowManager.movie = true;
  int frames = machine().FrameCount();
  Start(false);
  EXPECT_EQ(machine().FrameCount(), frames);
  EXPECT_EQ(asset->restored, 1);
}

// The in-place restore releases and restores the asset a second time and runs the restore task
// again.
TEST_F(AssetFramesTest, InPlaceRestoreBringsAssetsBack) {
  Start(false);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(0));
  machine().LoseAllSurfaces();
  EXPECT_FALSE(Frame(0));
  handler->Restore();
  EXPECT_EQ(asset->released, 2);
  EXPECT_EQ(asset->restored, 2);
  EXPECT_EQ(taskRuns, 2);
}

}  // namespace
