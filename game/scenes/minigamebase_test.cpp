// The minigame base over a scene: opening and closing with the snapshot,
// strikes, the reward flying into the HUD's meter, "CloseMinigame", the
// catalogue, and the menu of minigames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/src/button.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/gamewindow.h"
#include "Framework/src/reporterror.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/minigame.h"
#include "game/scenes/minigamemenu.h"
#include "game/scenes/minigametest_testutil.h"

namespace {

// A game as the concrete ones use the base.
class FixtureGame : public Minigame {
  QX_CLASS(FixtureGame, Minigame)

 public:
  static TWindow* Create() { return new FixtureGame; }
  int Opened() const { return mOpened; }
  void OnOpened() override {
    Minigame::OnOpened();
    ++mOpened;
  }
  void SetStatus(TTextSpritePtr text) { mStatus.text = std::move(text); }

 private:
  int mOpened = 0;
};

class MinigameBaseTest : public minigametest::MinigameSceneTest {
 protected:
  template <class G = FixtureGame>
  G* Game(const std::string& extra = "", const char* name = "game") {
    return Make<G>(mScene, minigametest::GameDescription(extra + ", name = '" + name + "'"), [this](G* game) {
      Make<Button>(game, "{ name = 'close', x = 700, y = 10, w = 40, h = 20 }");
    });
  }
};

// Open renders a snapshot, slides and turns it in over the scrim, then
// plays; Close renders a new one and slides it out, and the scene's poll
// then hides the window.
TEST_F(MinigameBaseTest, AGameOpensWithItsSnapshotAndClosesAgain) {
  FixtureGame* game = Game();
  Button* close = static_cast<Button*>(game->FindChild("close", -1));
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(game->HasFlag(kWindowShown));
  EXPECT_EQ(game->GetControls(), std::vector<TWindow*>{close});

  game->Open();
  EXPECT_TRUE(game->HasFlag(kWindowShown));
  EXPECT_EQ(game->GetState(), Minigame::kAwaitOpenSnapshot);
  EXPECT_FALSE(close->HasFlag(kWindowShown));
  ASSERT_TRUE(Reaches(game, Minigame::kOpening));
  ASSERT_TRUE(game->GetSnapshot()->GetTexture());
  EXPECT_EQ(game->GetSnapshot()->GetTexture()->GetWidth(), 800);
  EXPECT_FLOAT_EQ(game->GetScrimAlpha(), 0.5f);
  // Mid-way the snapshot is still on its way down from above the screen.
  FramesFor(100);
  EXPECT_EQ(game->GetState(), Minigame::kOpening);
  EXPECT_LT(game->GetSnapshot()->GetSpec().Position().y, 300.0f);
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  EXPECT_EQ(game->Opened(), 1);
  EXPECT_FLOAT_EQ(game->GetSnapshot()->GetSpec().Position().y, 300.0f);
  EXPECT_TRUE(close->HasFlag(kWindowShown));
  EXPECT_FALSE(game->IsFinished());

  game->Close(false);
  EXPECT_EQ(game->GetState(), Minigame::kAwaitCloseSnapshot);
  ASSERT_TRUE(Reaches(game, Minigame::kClosing));
  EXPECT_FALSE(close->HasFlag(kWindowShown));
  ASSERT_TRUE(Reaches(game, Minigame::kFinished));
  EXPECT_FLOAT_EQ(game->GetSnapshot()->GetSpec().Position().y, -300.0f);
  EXPECT_TRUE(game->IsFinished());
  EXPECT_FALSE(game->HasFlag(kWindowShown));
  EXPECT_FALSE(game->GetSnapshot()->GetTexture());

  // A second opening runs the whole transition again.
  game->Open();
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  EXPECT_EQ(game->Opened(), 2);
}

// The large strikes are centred on the screen's width; the third strike of
// three is the last, and each strike is shown for "strikelength".
TEST_F(MinigameBaseTest, StrikesAreCountedToTheFailureThatClosesTheGame) {
  FixtureGame* game = Game();
  ASSERT_EQ(game->GetLargeStrikes().size(), 3u);
  const float xs[] = {230, 350, 470};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(game->GetLargeStrikes()[i]->GetSpec().Position().x, xs[i]) << i;
    EXPECT_FLOAT_EQ(game->GetSmallStrikes()[i]->GetSpec().Position().x, 10.0f + 16.0f * i) << i;
  }
  game->Open();
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  for (int strike = 1; strike <= 3; ++strike) {
    SCOPED_TRACE(strike);
    EXPECT_EQ(game->AddStrike(), strike == 3);
    EXPECT_EQ(game->GetStrikeCount(), strike);
    EXPECT_EQ(game->GetState(), Minigame::kStrikeShown);
    EXPECT_EQ(game->GetLargeStrikes()[strike - 1]->GetTexture()->GetWidth(), 100);
    const uint32_t start = Now();
    ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
    // Ends on the frame whose delta passes what was left, not before.
    EXPECT_GE(Now() - start, 1000u - 2 * static_cast<uint32_t>(DeltaTime::Instance()->GetDelta()));
    EXPECT_LE(Now() - start, 1000u + 2 * static_cast<uint32_t>(DeltaTime::Instance()->GetDelta()));
  }
  game->PlayFailure();
  EXPECT_EQ(game->GetState(), Minigame::kFailing);
  FramesFor(400);
  EXPECT_EQ(game->GetState(), Minigame::kFailing);
  ASSERT_TRUE(Reaches(game, Minigame::kFinished));
  EXPECT_FALSE(game->IsWon());
  // A new opening starts with an empty row.
  game->Open();
  EXPECT_EQ(game->GetStrikeCount(), 0);
}

// A description allowing no strikes still has a row of one: the first wrong
// answer is the last, not a write past the row.
TEST_F(MinigameBaseTest, AGameWithoutStrikesAllowedEndsAtTheFirst) {
  FixtureGame* game = Game(", strikes = { max = 0, smallx = 0, smally = 0, smallgap = 0 }");
  EXPECT_EQ(game->GetMaxStrikes(), 1);
  ASSERT_EQ(game->GetLargeStrikes().size(), 1u);
  game->Open();
  EXPECT_TRUE(game->AddStrike());
  // A game that counts on regardless leaves the row alone.
  EXPECT_FALSE(game->AddStrike());
  EXPECT_EQ(game->GetStrikeCount(), 2);
}

// A won game shows the hint picture, and when it closes the picture flies
// into the HUD's free meter, which is then full.
TEST_F(MinigameBaseTest, AWonHintFliesIntoTheMeter) {
  GamePlayHud* hud = Hud();
  ASSERT_EQ(hud->GetMeters().size(), 2u);
  FixtureGame* game = Game();
  TTextSpritePtr status = TTextSprite::Create(200, 20, 5, "", 12, TColor{1, 1, 1, 1}, 0);
  status->GetSpec().SetPosition(400, 100);
  game->SetStatus(status);
  game->Open();
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  GamePlayHudHint* meter = game->GetTargetMeter();
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter, hud->GetMeters().back().get());

  game->Finish(true);
  game->StartHintReward();
  EXPECT_EQ(game->GetState(), Minigame::kRewardShown);
  EXPECT_TRUE(game->IsHintVisible());
  EXPECT_GT(game->GetHintPicture()->GetSpec().Position().x, 400.0f);
  FramesFor(250);

  game->Close(true);
  ASSERT_TRUE(Reaches(game, Minigame::kHintArrived));
  EXPECT_TRUE(game->IsFinished());
  EXPECT_FALSE(game->IsHintVisible());
  EXPECT_EQ(meter->GetShownParts(), GamePlayHudHint::kFullParts);
  const TVec2 end = meter->GetPosition();
  EXPECT_NEAR(game->GetHintPicture()->GetSpec().Position().x, end.x, 1.0f);
  EXPECT_NEAR(game->GetHintPicture()->GetSpec().Position().y, end.y + 500.0f, 1.0f);
  // Closing with success also fades the scrim.
  EXPECT_LT(game->GetScrimAlpha(), 0.5f);
  ASSERT_TRUE(Reaches(game, Minigame::kFinished));
  EXPECT_FALSE(game->HasFlag(kWindowShown));
}

// Without a meter to fill (no HUD) a won game shows no reward and closes.
TEST_F(MinigameBaseTest, AWonGameWithoutAMeterClosesWithoutAFlight) {
  FixtureGame* game = Game();
  game->Open();
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  EXPECT_EQ(game->GetTargetMeter(), nullptr);
  game->Finish(true);
  game->StartHintReward();
  EXPECT_EQ(game->GetState(), Minigame::kPlaying);
  EXPECT_FALSE(game->IsHintVisible());
  game->Close(true);
  ASSERT_TRUE(Reaches(game, Minigame::kFinished));
}

// "CloseMinigame" closes the game that opened last, with false for a
// missing argument.
TEST_F(MinigameBaseTest, CloseMinigameClosesTheGameOpenedLast) {
  FixtureGame* first = Game("", "first");
  FixtureGame* second = Game("", "second");
  first->Open();
  ASSERT_TRUE(Reaches(first, Minigame::kPlaying));
  mScript->DoLuaString("CloseMinigame()");
  EXPECT_EQ(first->GetState(), Minigame::kAwaitCloseSnapshot);
  ASSERT_TRUE(Reaches(first, Minigame::kFinished));
  // Closed with false and no "fadeoutmusicscrim": the scrim stays.
  EXPECT_FLOAT_EQ(first->GetScrimAlpha(), 0.5f);

  first->Open();
  second->Open();
  ASSERT_TRUE(Reaches(second, Minigame::kPlaying));
  mScript->DoLuaString("CloseMinigame(true)");
  EXPECT_EQ(second->GetState(), Minigame::kAwaitCloseSnapshot);
  EXPECT_NE(first->GetState(), Minigame::kAwaitCloseSnapshot);
  ASSERT_TRUE(Reaches(second, Minigame::kFinished));
  EXPECT_LT(second->GetScrimAlpha(), 0.5f);

  // A game that goes while bound leaves no closure behind.
  Delete(second);
  EXPECT_EQ(Global("CloseMinigame"), "nil");
}

// The catalogue gives prices and names in list order; an id the item
// information lacks is left out with a log line, and so is a missing
// "close".
TEST_F(MinigameBaseTest, TheCatalogueSkipsUnknownItemsAndMissingChildrenAreLogged) {
  FixtureGame* game = Make<FixtureGame>(mScene, minigametest::GameDescription(", largeitems = true"));
  EXPECT_EQ(game->GetItemPrices(), (std::vector<int32_t>{30, 12}));
  ASSERT_EQ(game->GetItemNames().size(), 2u);
  EXPECT_EQ(std::string(game->GetItemNames()[1].CStr()), "item_b");
  EXPECT_EQ(game->GetLowBand(), 10);
  EXPECT_EQ(game->GetMediumBand(), 50);
  EXPECT_TRUE(game->GetItemPicture()->GetTexture());
  EXPECT_TRUE(LogHas("minigame item not in the catalogue: ghost"));
  EXPECT_TRUE(LogHas("minigame child not found: close"));
  EXPECT_TRUE(game->GetControls().empty());
  // Opening and enabling such a game touches no missing window.
  game->Open();
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  game->EnableButtons(true);
}

// Each table the base needs is required: a description without one is a
// fatal report naming it.
TEST_F(MinigameBaseTest, MissingTablesAreReported) {
  const struct {
    const char* key;
    const char* line;
  } cases[] = {
      {"scrim = {", "ERROR:scrimTable   FILE:minigame LINE:120"},
      {"window = {", "ERROR:windowTable   FILE:minigame LINE:125"},
      {"windowtransition = {", "ERROR:windowTransitionTable   FILE:minigame LINE:130"},
      {"strikes = {", "ERROR:strikeTable   FILE:minigame LINE:135"},
      {"hint = {", "ERROR:hintTable   FILE:minigame LINE:140"},
      {"coresounds = {", "ERROR:soundsTable   FILE:minigame LINE:145"},
      {"tooltip = {", "ERROR:tooltipTable   FILE:minigame LINE:150"},
  };
  for (const auto& c : cases) {
    mScenario->ClearLog();
    std::string description = minigametest::GameDescription();
    const size_t at = description.find(c.key);
    ASSERT_NE(at, std::string::npos) << c.key;
    description.replace(at, 0, "no");
    FixtureGame* game = Make<FixtureGame>(mScene, description);
    EXPECT_TRUE(LogHas(c.line)) << c.key;
    EXPECT_TRUE(game->GetItemPrices().empty()) << c.key;
  }
}

// The music flags are read after the tooltip and the scrim picture are made,
// and "largeitems" only once both catalogue scripts have run: with malformed
// values their lines come between the others', and a failed catalogue script
// leaves "largeitems" unread.
TEST_F(MinigameBaseTest, StyleFlagsAreReadAtTheirOwnSteps) {
  const char* const kFlags = ", fadeoutmusicscrim = 'out', fadeinmusicscrim = 'in', largeitems = 'large', "
                             "strikelargeon = 'mg/nolarge'";
  const std::vector<std::string> kBeforeCatalogue = {
      "Picture mg/noscrim cannot be loaded: mg/noscrim: no such file (nor .png, .jpg, .jp2)",
      "PopBool used on lua string out",
      "PopBool used on lua string in",
      "Picture mg/nolarge cannot be loaded: mg/nolarge: no such file (nor .png, .jpg, .jp2)",
  };
  const struct {
    const char* what;
    const char* itemsScript;  // empty: the fixture's
    const char* infoScript;
    std::vector<std::string> catalogueLines;
  } cases[] = {
      {"both scripts run", "", "", {"PopBool used on lua string large"}},
      {"the items script fails", "error('broken items')", "",
       {"Lua error: scripts/minigameitems.lua:1: broken items", "Failed to run script scripts/minigameitems.lua: 1",
        "ERROR:minigameitems.lua   FILE:minigame LINE:324"}},
      {"the info script fails", "", "error('broken info')",
       {"Lua error: scripts/scenes/iteminfo.lua:1: broken info", "Failed to run script scripts/scenes/iteminfo.lua: 1",
        "ERROR:iteminfo.lua   FILE:minigame LINE:327"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteCatalogue("'umbrella', 'kettle'",
                   "umbrella = { price = 30, name = 'item_a' }, kettle = { price = 12, name = 'item_b' }");
    if (*c.itemsScript) WriteAsset("scripts/minigameitems.lua", c.itemsScript);
    if (*c.infoScript) WriteAsset("scripts/scenes/iteminfo.lua", c.infoScript);
    std::string description = minigametest::GameDescription(kFlags);
    description.replace(description.find("'mg/scrim'"), 10, "'mg/noscrim'");
    mScenario->ClearLog();
    Make<FixtureGame>(mScene, description, [this](FixtureGame* game) {
      Make<Button>(game, "{ name = 'close', x = 700, y = 10, w = 40, h = 20 }");
    });
    std::vector<std::string> expected = kBeforeCatalogue;
    expected.insert(expected.end(), c.catalogueLines.begin(), c.catalogueLines.end());
    EXPECT_EQ(mScenario->LogLines(), expected);
  }
}

// The menu's controls come in their fixed order whatever the order of its
// children, "close" last; from the menu, each game's button opens it
// through the scene while the menu closes.
TEST_F(MinigameBaseTest, TheMenuOpensEachRegisteredGame) {
  const char* const games[] = {"priceguess", "pricematch", "sortitems", "pricebuilder"};
  std::vector<FixtureGame*> made;
  for (const char* name : games) made.push_back(Game("", name));
  mScript->DoLuaString("function OpenGame(name) CloseMinigame(false) ShowGame(name) opened = name end");
  WaitForMessages();
  MinigameMenu* menu = Make<MinigameMenu>(mScene, minigametest::GameDescription(", name = 'menu'"), [&](MinigameMenu* m) {
    Make<Button>(m, "{ name = 'close', x = 700, y = 10, w = 40, h = 20 }");
    for (int i = 3; i >= 0; --i) {
      Make<Button>(m, "{ name = '" + std::string(games[i]) + "button', x = " + std::to_string(100 + 100 * i) +
                          ", y = 200, w = 80, h = 40, command = function() OpenGame('" + games[i] + "') end }");
    }
    Make<Button>(m, "{ name = 'title', x = 0, y = 0, w = 10, h = 10 }");
  });
  ASSERT_EQ(menu->GetControls().size(), 6u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(menu->GetControls()[i]->GetName().CStr()), std::string(games[i]) + "button");
  }
  EXPECT_EQ(std::string(menu->GetControls()[4]->GetName().CStr()), "title");
  EXPECT_EQ(std::string(menu->GetControls()[5]->GetName().CStr()), "close");
  EXPECT_TRUE(LogHas("minigame menu child not found: titleds"));
  EXPECT_TRUE(menu->IsKindOf(Minigame::ClassId()));
  EXPECT_EQ(std::string(menu->GetClassName()), "MinigameMenu");

  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(games[i]);
    menu->Open();
    ASSERT_TRUE(Reaches(menu, Minigame::kPlaying));
    EXPECT_TRUE(menu->GetControls()[i]->HasFlag(kWindowShown));
    const TRect button = menu->GetControls()[i]->GetScreenRect();
    // The pointer comes to the button, then presses it.
    TEvent move;
    move.type = kEventMouseMove;
    move.x = (button.left + button.right) / 2;
    move.y = (button.top + button.bottom) / 2;
    mWindows->HandleEvent(move);
    Click(move.x, move.y);
    EXPECT_EQ(Global("opened"), games[i]);
    ASSERT_TRUE(Reaches(made[i], Minigame::kPlaying));
    ASSERT_TRUE(Reaches(menu, Minigame::kFinished));
    ASSERT_TRUE(menu->IsFinished());
    made[i]->Close(false);
    ASSERT_TRUE(Reaches(made[i], Minigame::kFinished));
    EXPECT_EQ(made[i]->Opened(), 1);
  }
}

}  // namespace
