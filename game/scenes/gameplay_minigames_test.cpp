// Minigames over the fixture scene: the chooser opens with the music fading,
// the game it selects opens at once, a won game's meter reaches the scene,
// and the scene comes back; openings the scene cannot make are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "game/scenes/gameplay_testutil.h"
#include "game/scenes/minigame.h"
#include "game/scenes/tutorial.h"

namespace {

using gameplaytest::GamePlayTest;

// A minigame played by the test: it opens at once, without the base's
// pictures and transitions, and ends when told; a won game fills the meter
// the base chose when it opened, as the base's reward does on landing.
class ScriptedGame : public Minigame {
 public:
  static TWindow* Create() { return new ScriptedGame; }
  void PostInit(TWindowStyle* style) override { TWindow::PostInit(style); }
  void Open() override {
    ++opened;
    SetFlags(GetFlags() | kWindowShown);
    mHud = KindCast<GamePlayHud>(GetParent() ? GetParent()->FindChild("hud", 1) : nullptr);
    mTargetMeter = mHud ? mHud->FindMeterForMinigame() : nullptr;
    mState = kPlaying;
  }
  void End(bool won) {
    if (won && mHud && mTargetMeter) mHud->FillMeter(mTargetMeter);
    mState = won && mTargetMeter ? kHintArrived : kFinished;
  }
  int opened = 0;
};

// The scene's music (in its own subgroup) fades over 300 ms.
constexpr const char* kMinigameStyle =
    ", tutorialhintwait = 100000, tutorialminigamewait = 100000"
    ", minigames = { 'chooser', 'shop', 'nosuch' },"
    " audio = { itemclick = { 'sounds/click.ogg' }, clickmiss = 'sounds/miss.ogg', musicfadetime = 300 },"
    " audiotracks = { ambient = { 'sounds/ambient.ogg' }, music = { 'sounds/music.ogg' }, playlist = { subgroup = 7 } }";

class GamePlayMinigamesTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    if (HasFatalFailure()) return;
    EmptyMeters();
    // Music that plays, so that the music's fades run.
    WriteSteady("sounds/ambient.ogg", 5.0);
    WriteSteady("sounds/music.ogg", 5.0);
  }
  // The screen with the chooser, the shop, the minigame tutorial and a
  // HUD with its "menu" button.
  GamePlay* OpenWithGames() {
    mScreen = Make<GamePlay>(mRoot, Description(kMinigameStyle), [&](GamePlay* screen) {
      Make<GamePlayHud>(screen, gameplaytest::kHud, [&](GamePlayHud* hud) {
        mMenu = Make<Button>(hud, "{ name = 'menu', x = 10, y = 10, w = 40, h = 20 }");
      });
      mChooser = AddGame(screen, "chooser");
      mShop = AddGame(screen, "shop");
      Make<Tutorial>(screen,
                     "{ x = 0, y = 0, w = 800, h = 600, index = 2, timetutorialfade = 100,"
                     " dialogfont = { '', 14, { 1, 1, 1, 1 } }, states = { state01 = { text = 'tut' } } }",
                     [](Tutorial* tutorial) { tutorial->SetName("tutorial_minigame"); });
    });
    return mScreen;
  }
  ScriptedGame* AddGame(GamePlay* screen, const char* name) {
    auto* game = static_cast<ScriptedGame*>(ScriptedGame::Create());
    game->SetName(name);
    screen->AddChild(game, true);
    game->SetSize(800, 600);
    return game;
  }
  int MusicFades() const { return AudioManager::Instance()->GetGroupFadeCount(); }
  bool InMinigame() const { return mScreen->GetProgress().sceneMode == GamePlay::kModeMinigame; }

  ScriptedGame* mChooser = nullptr;
  ScriptedGame* mShop = nullptr;
  Button* mMenu = nullptr;
};

// "ShowMinigame" opens the chooser: the scene pauses its tweens, fades its
// music and turns its menu off. When the chooser closes with the shop
// selected, the shop opens at once without a second fade; when the shop is
// won, its meter is full, and the scene plays again with its menu, its HUD
// and its music back. Opening a minigame marks its tutorial seen.
TEST_F(GamePlayMinigamesTest, ChooserOpensTheSelectedGameAndTheWonMeterReachesTheScene) {
  OpenWithGames();
  UntilPlay();
  GamePlayHud* hud = mScreen->GetHud();
  ASSERT_TRUE(hud->IsMenuEnabled());
  mScript->DoLuaString("ShowMinigame()");
  EXPECT_TRUE(InMinigame());
  EXPECT_EQ(mChooser->opened, 1);
  EXPECT_EQ(mScreen->GetCurrentMinigameWindow(), mChooser);
  EXPECT_FALSE(hud->IsMenuEnabled());
  EXPECT_TRUE(mMenu->IsDisabled());
  EXPECT_EQ(MusicFades(), 1);
  EXPECT_TRUE((mPlayer->record.tutorialMask >> 2) & 1);
  const uint32_t elapsed = mScreen->GetProgress().elapsedMs;
  FramesFor(400);
  EXPECT_EQ(MusicFades(), 0);
  EXPECT_EQ(mScreen->GetProgress().elapsedMs, elapsed);  // play time stands

  mScript->DoLuaString("MinigameSelect(1)");
  mChooser->End(false);
  Frame();
  EXPECT_TRUE(InMinigame());
  EXPECT_EQ(mShop->opened, 1);
  EXPECT_EQ(mScreen->GetCurrentMinigameWindow(), mShop);
  EXPECT_EQ(mScreen->GetSelectedMinigame(), 0);
  EXPECT_EQ(MusicFades(), 0);
  GamePlayHudHint* meter = mShop->GetTargetMeter();
  ASSERT_NE(meter, nullptr);
  FramesFor(200);
  EXPECT_TRUE(InMinigame());

  mShop->End(true);
  Frame();
  EXPECT_FALSE(InMinigame());
  EXPECT_TRUE(meter->IsFull());
  // The won meter is kept at once.
  EXPECT_EQ(mPlayer->record.hintParts[hud->IndexOf(meter)], 3);
  EXPECT_EQ(Stored("playerdata").at(8 + static_cast<size_t>(hud->IndexOf(meter))), 3);
  EXPECT_TRUE(hud->IsMenuEnabled());
  EXPECT_FALSE(mMenu->IsDisabled());
  EXPECT_TRUE(hud->AreButtonsEnabled());
  EXPECT_EQ(MusicFades(), 1);
  EXPECT_EQ(mScreen->GetCurrentMinigameWindow(), mChooser);
  EXPECT_EQ(mShop->opened, 1);
  FramesFor(100);
  EXPECT_GT(mScreen->GetProgress().elapsedMs, elapsed);
  Close();
  EXPECT_EQ(mPlayer->record.hintParts[0] + mPlayer->record.hintParts[1] + mPlayer->record.hintParts[2] +
                mPlayer->record.hintParts[3],
            3);
}

// A game selected directly opens without the chooser's fade, is not opened
// a second time when it ends, and the music still comes back; the next
// opening is the chooser's again.
TEST_F(GamePlayMinigamesTest, DirectlySelectedGameSkipsTheChooserAndTheFade) {
  OpenWithGames();
  UntilPlay();
  mScript->DoLuaString("MinigameSelect(1) ShowMinigame()");
  EXPECT_EQ(mShop->opened, 1);
  EXPECT_EQ(mChooser->opened, 0);
  EXPECT_EQ(MusicFades(), 0);
  mShop->End(false);
  Frame();
  EXPECT_FALSE(InMinigame());
  EXPECT_EQ(mShop->opened, 1);
  EXPECT_EQ(MusicFades(), 1);
  FramesFor(400);
  mScript->DoLuaString("ShowMinigame()");
  EXPECT_EQ(mChooser->opened, 1);
}

// The scene opens a minigame only while playing with items left and a
// meter with room, and only a minigame window: the selected place of a
// name with no window is logged.
TEST_F(GamePlayMinigamesTest, OpeningIsRefusedUnlessTheSceneCanPlayForAMeter) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* log;  // null: refused silently
  } cases[] = {
      {"every meter full",
       [&] {
         for (const auto& meter : mScreen->GetHud()->GetMeters()) mScreen->GetHud()->FillMeter(meter.get());
       },
       nullptr},
      {"a find animating",
       [&] {
         Click(310, 110);
         Frame();
       },
       nullptr},
      {"no window at the place", [&] { mScript->DoLuaString("MinigameSelect(2)"); },
       "ERROR:minigame 2 is no minigame window   FILE:gameplay LINE:1920"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWithGames();
    UntilPlay();
    c.arrange();
    mScript->DoLuaString("ShowMinigame()");
    EXPECT_FALSE(InMinigame());
    EXPECT_EQ(mChooser->opened + mShop->opened, 0);
    EXPECT_TRUE(mScreen->GetHud()->IsMenuEnabled());
    if (c.log) {
      EXPECT_TRUE(LogHas(c.log));
    }
    Close();
    mSettings->DeletePlayerData("gamedata");
    mPlayer->record.tutorialMask = 0;
    EmptyMeters();
  }
}

// The level's end leaves nothing to play for.
TEST_F(GamePlayMinigamesTest, NoMinigameOnceTheLevelIsComplete) {
  OpenWithGames();
  UntilPlay();
  for (const auto& [x, y] : {std::pair{310, 110}, {110, 120}, {530, 120}, {120, 320}}) {
    Find(x, y);
    FramesFor(600);
  }
  ASSERT_EQ(mScreen->GetProgress().sceneMode, GamePlay::kModeComplete);
  mScript->DoLuaString("ShowMinigame()");
  EXPECT_EQ(mChooser->opened, 0);
}

}  // namespace
