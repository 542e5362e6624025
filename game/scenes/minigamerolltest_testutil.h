// Fixtures of the price builder's and the price guess's tests: the roll
// before play, how a won or a lost round ends for the HUD's meters, and the
// reports of a catalogue or a description the game cannot use.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/scenes/gameplayhud.h"
#include "game/scenes/minigameroll.h"
#include "game/scenes/minigametest_testutil.h"

namespace minigametest {

class RollGameTest : public MinigameSceneTest {
 protected:
  // A catalogue (its item ids and their entries) that deals nothing.
  struct CatalogueCase {
    const char* what;
    const char* ids;
    const char* info;
  };
  // A table left out of the description, and the report naming it.
  struct TableCase {
    const char* key;
    const char* line;
  };

  // Opens the game and lets the roll run out.
  void Play(MinigameRoll* game) {
    game->Open();
    ASSERT_TRUE(Reaches(game, MinigameRoll::kRolling));
    ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  }
  static std::string Status(Minigame* game) { return game->GetStatusText()->GetText().CStr(); }

  // Once the reward is shown: it flies into the HUD's last meter, which it
  // fills as the game finishes.
  void ExpectTheRewardFillsTheMeter(Minigame* game, GamePlayHud* hud) {
    GamePlayHudHint* meter = game->GetTargetMeter();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(Reaches(game, Minigame::kFinished, 600));
    EXPECT_EQ(meter, hud->GetMeters().back().get());
    EXPECT_EQ(meter->GetShownParts(), GamePlayHudHint::kFullParts);
  }
  // After the result flash of the last strike: the game fails and no meter
  // is filled.
  void ExpectAFailureWithoutReward(Minigame* game, GamePlayHud* hud) {
    ASSERT_TRUE(Reaches(game, Minigame::kFailing));
    EXPECT_FALSE(game->IsWon());
    ASSERT_TRUE(Reaches(game, Minigame::kFinished));
    for (const auto& meter : hud->GetMeters()) EXPECT_NE(meter->GetShownParts(), GamePlayHudHint::kFullParts);
  }

  // Over each catalogue the game that `make` builds is opened: `report` is
  // logged and the game stays closed rather than drawing for ever.
  void ExpectCataloguesReported(const std::vector<CatalogueCase>& cases, const std::string& report,
                                const std::function<Minigame*()>& make) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      mScenario->ClearLog();
      WriteCatalogue(c.ids, c.info);
      Minigame* game = make();
      game->Open();
      EXPECT_TRUE(LogHas(report));
      EXPECT_EQ(game->GetState(), Minigame::kFinished);
      EXPECT_TRUE(game->IsFinished());
      Delete(game);
    }
  }

  // The description of the game's `keys` (which begin with its "item"
  // table) without each table in turn: a fatal report naming it, and a game
  // that `unbuilt` finds without its digits. "font" is the status table's,
  // not the tooltip's.
  template <class G>
  void ExpectMissingTablesReported(const std::string& keys, const std::vector<TableCase>& cases,
                                   const std::function<bool(G*)>& unbuilt) {
    const std::string whole = GameDescription(keys);
    for (const auto& c : cases) {
      mScenario->ClearLog();
      const std::string description = WithoutTable(whole, c.key, std::string(c.key) == "font" ? "status" : "item");
      ASSERT_NE(description, whole) << c.key;
      G* game = Make<G>(mScene, description);
      EXPECT_TRUE(LogHas(c.line)) << c.key;
      EXPECT_TRUE(unbuilt(game)) << c.key;
      Delete(game);
    }
  }
};

}  // namespace minigametest
