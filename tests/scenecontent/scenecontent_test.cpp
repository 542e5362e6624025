// The scene screen built from the game's own content: every shop of the map
// loads and lists what it asks for, the first shop is played to its end by
// clicking the items, and the minigames open from the scene's chooser and
// deal their rounds from the real catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Framework/src/button.h"
#include "Framework/src/textobject.h"
#include "Framework/src/tooltip.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/gameplayitem.h"
#include "game/scenes/gameplaysummary.h"
#include "game/scenes/minigame.h"
#include "game/scenes/minigamerules.h"
#include "game/scenes/tutorial.h"
#include "tests/scenecontent/scenecontenttest_testutil.h"
#include "tools/common/framefile_testutil.h"

namespace {

using scenecontenttest::SceneContentTest;

class SceneContent : public SceneContentTest {
 protected:
  static std::string Text(TPlatform* platform, const char* label) {
    return platform->GetStringTable()->GetString(label).CStr();
  }
  // A point of the screen where a click finds `item`: a pixel the item's
  // picture covers and neither a nearer item still to be found nor the
  // foreground does.
  static bool PointOn(GamePlay* screen, GamePlayItem* item, int* x, int* y) {
    const int cx = static_cast<int>(item->x), cy = static_cast<int>(item->y);
    const int reach = static_cast<int>(std::max(item->width, item->height));
    for (int r = 0; r <= reach; ++r) {
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          if (std::max(std::abs(dx), std::abs(dy)) != r || !item->HitTest(cx + dx, cy + dy)) continue;
          bool covered = false;
          for (const GamePlayItemPtr& other : screen->GetItems()) {
            if (other.get() == item) break;
            if (other->active && !other->found && other->HitTest(cx + dx, cy + dy)) covered = true;
          }
          if (covered || InFront(screen, cx + dx, cy + dy)) continue;
          *x = cx + dx;
          *y = cy + dy;
          return true;
        }
      }
    }
    return false;
  }
  static std::vector<GamePlayItem*> ActiveItems(GamePlay* screen) {
    std::vector<GamePlayItem*> active;
    for (const GamePlayItemPtr& item : screen->GetItems())
      if (item->active && !item->found) active.push_back(item.get());
    return active;
  }
  // The item the first shop's intro tutorial points at: the first item
  // placed in it (scripts/gameplay.lua names it "item_" and its kind).
  static std::string FirstShopsKeptItem() {
    std::ifstream file(scenecontenttest::BuiltAssets() / "scripts" / "scenes" / "placement.lua");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = text.find("kind = \"");
    if (at == std::string::npos) return "";
    const size_t start = at + 8;
    return "item_" + text.substr(start, text.find('"', start) - start);
  }
  // The summary's lines as shown (each line's box where its pivot puts
  // it): the rating below the title, every row of a label and its value
  // on its own height, the last above the button, all on the board.
  static void ExpectSummaryLinesApart(GamePlaySummary* summary, TWindow* button) {
    TWindow* title = summary->FindChild("summarytitle", -1);
    TWindow* board = summary->FindChild("summarywindow", -1);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(board, nullptr);
    auto overlap = [](const TRect& a, const TRect& b) {
      TRect both;
      both.Intersect(a, b);
      return both.Width() > 0 && both.Height() > 0;
    };
    auto text = [](const TRect& r) {
      return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
             std::to_string(r.bottom) + ")";
    };
    std::vector<TRect> lines;
    for (int i = 0; i < summary->GetTextCount(); ++i) {
      const TRect line = summary->GetText(i)->GetSprite()->GetRect(TDrawSpec());
      SCOPED_TRACE("line " + std::to_string(i) + " at " + text(line));
      ASSERT_GT(line.Height(), 0);
      EXPECT_FALSE(overlap(line, title->GetRect())) << "title " << text(title->GetRect());
      EXPECT_FALSE(overlap(line, button->GetRect())) << "button " << text(button->GetRect());
      EXPECT_GE(line.top, board->GetRect().top);
      EXPECT_LE(line.bottom, board->GetRect().bottom);
      for (const TRect& other : lines) {
        if (other.top != line.top) {
          EXPECT_FALSE(overlap(line, other)) << text(other);
        }
      }
      lines.push_back(line);
    }
  }
  static Minigame* Game(TPlatform* platform, const char* name) {
    return dynamic_cast<Minigame*>(Find(platform, name));
  }
  // From the scene's bar through the chooser's button for `name`: true
  // once `game` has dealt its round and comes to play.
  bool OpenFromChooser(TPlatform* platform, GamePlay* screen, Minigame* game, const char* name) {
    TWindow* hintButton = screen->GetHud()->FindChild("earnahint", -1);
    if (!hintButton) return false;
    ClickIn(platform, hintButton, hintButton->GetWidth() / 2, hintButton->GetHeight() / 2);
    Minigame* chooser = Game(platform, "minigamemenu");
    if (!chooser || !LoopUntil(platform, [&] { return chooser->GetState() == 2; })) return false;
    TWindow* choice = chooser->FindChild((std::string(name) + "button").c_str(), -1);
    if (!choice) return false;
    ClickIn(platform, choice, choice->GetWidth() / 2, choice->GetHeight() / 2);
    return LoopUntil(platform, [&] { return game->HasFlag(kWindowShown) && game->GetState() == 2; }, 20000);
  }
  // The game's close button: true once the scene is in play again.
  bool CloseToScene(TPlatform* platform, GamePlay* screen, Minigame* game) {
    TWindow* close = game->FindChild("close", -1);
    if (!close) return false;
    ClickIn(platform, close, close->GetWidth() / 2, close->GetHeight() / 2);
    return LoopUntil(platform, [&] {
      return !game->HasFlag(kWindowShown) && screen->GetProgress().sceneMode == GamePlay::kModePlaying &&
             screen->GetSceneState() == GamePlay::kPlay;
    }, 20000);
  }
  // The first shop's games named in `games`, one after another: each opened
  // from the chooser, handed to `check` and closed back to the scene. A
  // scene that opens no minigames, or a game missing from it, fails.
  void PlayEachShopGame(TPlatform* platform, const std::vector<std::string>& games,
                        const std::function<void(Minigame*, const std::string&)>& check) {
    GamePlay* screen = OpenScene(platform, 1);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(Global(platform, "ShowMinigame"), "nil") << "the scene opens no minigames";
    ASSERT_TRUE(Settle(platform, screen, true));
    for (const std::string& name : games) {
      SCOPED_TRACE(name);
      Minigame* game = Game(platform, name.c_str());
      ASSERT_NE(game, nullptr) << "the scene has no " << name;
      ASSERT_TRUE(OpenFromChooser(platform, screen, game, name.c_str()));
      check(game, name);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(CloseToScene(platform, screen, game));
    }
  }
  static inline const std::vector<std::string> kShopGames = {"pricebuilder", "priceguess", "pricematch", "sortitems"};
};

// Each of the map's twenty shops loads through the scene script with its
// room and items, lists as many items as its list has lines, each under a
// name of the string table, and logs nothing wrong.
// Every shop loads and lists what it asks for, and none of its listed items
// is wholly hidden by the room's foreground.
TEST_F(SceneContent, EveryShopLoadsAndListsAsManyItemsAsItsListHasLines) {
  Play([&](TPlatform* platform) {
    for (int scene = 1; scene <= 20; ++scene) {
      SCOPED_TRACE("scene " + std::to_string(scene));
      GamePlay* screen = OpenScene(platform, scene);
      ASSERT_NE(screen, nullptr);
      ASSERT_GE(screen->GetItems().size(), 10u);
      std::set<std::string> names;
      for (const GamePlayItemPtr& item : screen->GetItems()) {
        EXPECT_GT(item->width, 0u) << item->name.CStr();  // its picture loaded
        EXPECT_GT(item->price, 0) << item->name.CStr();
        names.insert(item->name.CStr());
      }
      EXPECT_EQ(names.size(), screen->GetItems().size()) << "two items of a shop share a name";
      const auto& lines = screen->GetHud()->GetItems();
      EXPECT_EQ(ActiveItems(screen).size(), lines.size());
      std::set<std::string> listed;
      for (const auto& line : lines) {
        const std::string text = line->GetText().CStr();
        EXPECT_FALSE(text.empty());
        listed.insert(text);
      }
      for (GamePlayItem* item : ActiveItems(screen)) {
        EXPECT_EQ(listed.count(Text(platform, item->name.CStr())), 1u) << item->name.CStr();
      }
      // The room hides things: what stands in front covers part of some
      // listed items, yet each can still be clicked somewhere.
      ASSERT_FALSE(screen->GetForegrounds().empty());
      int partlyCovered = 0;
      for (GamePlayItem* item : ActiveItems(screen)) {
        int x = 0, y = 0;
        EXPECT_TRUE(PointOn(screen, item, &x, &y)) << item->name.CStr() << " is wholly hidden";
        const int left = static_cast<int>(item->x - item->width / 2.0f), top = static_cast<int>(item->y - item->height / 2.0f);
        bool covered = false;
        for (int py = top; py < top + static_cast<int>(item->height) && !covered; py += 4)
          for (int px = left; px < left + static_cast<int>(item->width) && !covered; px += 4)
            covered = item->HitTest(px, py) && InFront(screen, px, py);
        if (covered) ++partlyCovered;
      }
      EXPECT_GE(partlyCovered, 2);
    }
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// The first shop played as a player does: each listed item clicked where
// its picture is (the one the first visit always keeps first), each struck
// from the list, the shop's dialogs clicked through as they come; then the
// summary opens with its lines, and its button leaves for the map with the
// record moved on.
TEST_F(SceneContent, FirstShopIsPlayedToItsSummaryByClickingEachItem) {
  Play([&](TPlatform* platform) {
    GamePlay* screen = OpenScene(platform, 1);
    ASSERT_NE(screen, nullptr);
    std::vector<GamePlayItem*> items = ActiveItems(screen);
    ASSERT_EQ(items.size(), screen->GetHud()->GetItems().size());
    // The item the first visit always keeps comes first: while the intro
    // tutorial shows, it is the only one that can be clicked.
    const std::string kept = FirstShopsKeptItem();
    ASSERT_FALSE(kept.empty());
    auto first = std::stable_partition(items.begin(), items.end(),
                                       [&](GamePlayItem* item) { return kept == item->name.CStr(); });
    ASSERT_EQ(first - items.begin(), 1) << kept << " is not listed in the first shop";
    const int32_t moneyBefore = PlayerData::CurrentRecord()->money;
    for (GamePlayItem* item : items) {
      SCOPED_TRACE(item->name.CStr());
      int x = 0, y = 0;
      ASSERT_TRUE(PointOn(screen, item, &x, &y));
      EXPECT_LT(y, 490);  // above the list
      ClickIn(platform, screen, x, y);
      // Slower than a quick find, so that each find is an ordinary one.
      RunFor(platform, 4500);
      ASSERT_TRUE(Settle(platform, screen));
      RunFor(platform, 1500);  // a line held back by a dialog is struck once it ends
      EXPECT_TRUE(item->found);
      const TStr shown = platform->GetStringTable()->GetString(item->name);
      bool struck = false;
      for (const auto& line : screen->GetHud()->GetItems())
        if (line->GetText() == shown) struck = line->IsStruck();
      EXPECT_TRUE(struck);
    }
    // The shop's dialogs came on their cues: the welcome at once, a line on
    // the first find of the kept item, one at half the list.
    ASSERT_EQ(screen->GetDialogTriggers().size(), 3u);
    for (const auto& trigger : screen->GetDialogTriggers()) EXPECT_TRUE(trigger->used) << trigger->name.CStr();
    GamePlaySummary* summary = screen->GetSummary();
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(LoopUntil(platform, [&] { return summary->GetState() == GamePlaySummary::kOpen; }));
    RunFor(platform, 3000);  // every line has popped in
    std::vector<std::string> texts;
    for (int i = 0; i < summary->GetTextCount(); ++i) texts.push_back(summary->GetText(i)->GetText().CStr());
    const std::string symbol = Text(platform, "currencysymbol");
    const int32_t spent = screen->SpentCredit();
    EXPECT_GT(spent, 0);
    for (const std::string& wanted :
         {Text(platform, "timespent"), Text(platform, "creditoncard"), Text(platform, "creditspent"),
          Text(platform, "creditleft"), symbol + std::to_string(spent), symbol + std::to_string(moneyBefore),
          symbol + std::to_string(moneyBefore - spent)}) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << wanted;
    }
    // No miss was made: the best rating.
    const std::string rating = Text(platform, "summarystatus1");
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.find(rating) != std::string::npos; }));
    TWindow* button = summary->FindChild("continue", -1);
    ASSERT_NE(button, nullptr);
    ExpectSummaryLinesApart(summary, button);
    ClickIn(platform, button, button->GetWidth() / 2, button->GetHeight() / 2);
    ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "mapstandin") != nullptr; }));
    EXPECT_EQ(PlayerData::CurrentRecord()->currentScene, 1);
    EXPECT_EQ(PlayerData::CurrentRecord()->gameState, PlayerData::kAtMap);
    EXPECT_EQ(PlayerData::CurrentRecord()->money, moneyBefore - spent);
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// The scene's tutorials as a new player meets them: each text, centred in
// its text box, stands on the tutorial's panel, in the panel's middle
// column, and clear of the "ok" button below it.
TEST_F(SceneContent, SceneTutorialTextsStandOnTheirPanelsAboveTheirButtons) {
  Play([&](TPlatform* platform) {
    GamePlay* screen = OpenScene(platform, 1);
    ASSERT_NE(screen, nullptr);
    for (const char* name : {"tutorial_intro", "tutorial_hint", "tutorial_minigame", "tutorial_quickfind"}) {
      SCOPED_TRACE(name);
      Tutorial* tutorial = Tutorial::Find(screen, name);
      ASSERT_NE(tutorial, nullptr);
      ASSERT_NE(tutorial->GetText(), nullptr);
      ASSERT_NE(tutorial->GetOkButton(), nullptr);
      const TDrawSpec& spec = tutorial->GetDrawSpec();
      const TRect panel = tutorial->GetDialog()->GetRect(spec);
      ASSERT_GT(panel.Width(), 0);
      // The text box's middle on the screen, then the ink in the box.
      const TextObject& text = *tutorial->GetText();
      const TMat3& place = text.GetTextSprite()->GetSpec().matrix;
      const int boxLeft = static_cast<int>(spec.Position().x + place.Translation().x) - text.GetBoxWidth() / 2;
      const int boxTop = static_cast<int>(spec.Position().y + place.Translation().y) - text.GetBoxHeight() / 2;
      TRect ink = text.GetTextSprite()->GetTextRect(TDrawSpec());
      ink = TRect(ink.left + boxLeft, ink.top + boxTop, ink.right + boxLeft, ink.bottom + boxTop);
      ASSERT_GT(ink.Width(), 0);
      const TRect ok = tutorial->GetOkButton()->GetRect();
      EXPECT_GE(ink.left, panel.left);
      EXPECT_LE(ink.right, panel.right);
      EXPECT_GE(ink.top, panel.top);
      EXPECT_LE(ink.bottom, ok.top);
      EXPECT_NEAR((ink.left + ink.right) / 2.0, (panel.left + panel.right) / 2.0, 3.0);
    }
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// Every story page's speech bubbles: a line's text box stands in the middle
// of its bubble's white face (the tail aside), so that the words, centred
// in their box both ways, sit in the middle of the bubble.
TEST_F(SceneContent, StoryBubbleTextsStandInTheMiddleOfTheirBubbles) {
  Play([&](TPlatform* platform) {
    TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
    ASSERT_NE(script, nullptr);
    int bubbles = 0;
    for (int page = 1; page <= 9; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      const std::string file = "assets/scripts/illustrated_panels/" + std::to_string(page) + ".lua";
      Run(platform, "dofile( '" + file + "' ) gPageRead = " + std::to_string(page));
      ASSERT_TRUE(LoopUntil(platform, [&] { return script->GetGlobalNumber("gPageRead") == page; }));
      std::unique_ptr<TLuaTable> progression(script->GetGlobalTable("cellprogression"));
      ASSERT_NE(progression, nullptr);
      std::string cellName = progression->GetString("initial", "").CStr();
      for (int guard = 0; !cellName.empty() && guard < 20; ++guard) {
        SCOPED_TRACE("cell " + cellName);
        std::unique_ptr<TLuaTable> cell(script->GetGlobalTable(cellName.c_str()));
        ASSERT_NE(cell, nullptr);
        std::unique_ptr<TLuaTable> speech(cell->GetTable("speechbubbles"));
        ASSERT_NE(speech, nullptr);
        std::unique_ptr<TLuaTable> order(speech->GetTable("order"));
        ASSERT_NE(order, nullptr);
        for (int i = 1; i <= order->GetCount(); ++i) {
          std::unique_ptr<TLuaTable> bubble(speech->GetTable(order->GetString(i, "").CStr()));
          ASSERT_NE(bubble, nullptr);
          std::unique_ptr<TLuaTable> bounds(bubble->GetTable("bounds"));
          ASSERT_NE(bounds, nullptr);
          const std::string image = bubble->GetString("image", "").CStr();
          if (image.empty()) continue;  // a text without a bubble has no face to stand in
          const tools::Picture picture = tools::ReadPng((scenecontenttest::BuiltAssets() / (image + ".png")).string());
          ASSERT_GT(picture.width, 0) << image;
          // The picture's top-left corner in the cell, and the text box's
          // middle in the picture.
          const double left = bubble->GetNumber("x", 0) - bubble->GetNumber("xcenter", 0);
          const double top = bubble->GetNumber("y", 0) - bubble->GetNumber("ycenter", 0);
          const double boxX = bounds->GetNumber("x", 0) + bounds->GetNumber("w", 0) / 2 - left;
          const double boxY = bounds->GetNumber("y", 0) + bounds->GetNumber("h", 0) / 2 - top;
          ASSERT_TRUE(boxX >= 0 && boxX < picture.width && boxY >= 0 && boxY < picture.height) << boxX << ", " << boxY;
          // The white face along the box's middle column, then along the
          // face's middle row.
          int faceTop = picture.height, faceBottom = -1;
          for (int y = 0; y < picture.height; ++y) {
            if (picture.At(static_cast<int>(boxX), y) != 0xFFFFFFu) continue;
            faceTop = std::min(faceTop, y);
            faceBottom = std::max(faceBottom, y);
          }
          ASSERT_GE(faceBottom, faceTop) << "no face under the text of " << image;
          const int faceY = (faceTop + faceBottom) / 2;
          int faceLeft = picture.width, faceRight = -1;
          for (int x = 0; x < picture.width; ++x) {
            if (picture.At(x, faceY) != 0xFFFFFFu) continue;
            faceLeft = std::min(faceLeft, x);
            faceRight = std::max(faceRight, x);
          }
          EXPECT_NEAR(boxY, (faceTop + faceBottom) / 2.0, 2.0) << image << " face rows " << faceTop << ".." << faceBottom;
          EXPECT_NEAR(boxX, (faceLeft + faceRight) / 2.0, 2.0) << image << " face columns " << faceLeft << ".." << faceRight;
          ++bubbles;
        }
        std::unique_ptr<TLuaTable> next(progression->GetTable(cellName.c_str()));
        cellName = next ? next->GetString("nextcell", "").CStr() : "";
      }
    }
    EXPECT_GE(bubbles, 9);
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// The minigames' catalogue as the chooser loads it: every item of
// scripts/minigameitems.lua has its price, no price twice, and the prices
// let every game deal: the banded rounds of the match (prices under 100)
// and sort games, a price of two different digits for the builder and a
// multiple of 5 under 100 for the guess.
TEST_F(SceneContent, MinigameCatalogueLetsEveryGameDealItsRound) {
  Play([&](TPlatform* platform) {
    ASSERT_NE(OpenScene(platform, 1), nullptr);
    Minigame* chooser = Game(platform, "minigamemenu");
    ASSERT_NE(chooser, nullptr);
    const std::vector<int32_t> prices(chooser->GetItemPrices().begin(), chooser->GetItemPrices().end());
    EXPECT_GE(prices.size(), 20u);
    EXPECT_EQ(std::set<int32_t>(prices.begin(), prices.end()).size(), prices.size()) << "a price twice";
    for (const TStr& name : chooser->GetItemNames()) {
      EXPECT_EQ(platform->GetStringTable()->GetString(name).Find("#####"), -1) << name.CStr();
    }
    const std::vector<int> asInts(prices.begin(), prices.end());
    const int low = chooser->GetLowBand(), medium = chooser->GetMediumBand();
    EXPECT_LT(low, medium);
    EXPECT_TRUE(minigamerules::CanDealBands(asInts, low, medium, 4, true));
    EXPECT_TRUE(minigamerules::CanDealBands(asInts, low, medium, 5, false));
    EXPECT_TRUE(std::any_of(asInts.begin(), asInts.end(), minigamerules::FitsPriceBuilder));
    EXPECT_TRUE(std::any_of(asInts.begin(), asInts.end(), minigamerules::FitsPriceGuess));
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// From the scene, the HUD's minigame button opens the chooser; each of its
// buttons opens that game, which deals its round and comes to play; the
// game's close button brings the scene back.
// Each shop game opens from the scene's chooser with its lesson, whose box
// stays on the screen and clear of the instructions and the arrow's point.
TEST_F(SceneContent, EachMinigameOpensFromTheScenesChooser) {
  Play([&](TPlatform* platform) {
    PlayEachShopGame(platform, kShopGames, [&](Minigame* game, const std::string&) {
      // The first round's lesson box lies on the screen, clear of the
      // game's instruction line and of what its arrow points at.
      EXPECT_TRUE(game->IsTutorialShowing());
      Tutorial* tutorial = KindCast<Tutorial>(game->FindChild("tutorial", -1));
      TWindow* title = game->FindChild("title", -1);
      ASSERT_NE(tutorial, nullptr);
      ASSERT_NE(title, nullptr);
      const TRect local = tutorial->GetDialog()->GetRect(tutorial->GetDrawSpec());
      const TRect origin = tutorial->GetScreenRect();
      const TRect box(local.left + origin.left, local.top + origin.top, local.right + origin.left, local.bottom + origin.top);
      ASSERT_GT(box.Width(), 0);
      EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= 800 && box.bottom <= 600)
          << box.left << ", " << box.top << ", " << box.right << ", " << box.bottom;
      TRect both;
      both.Intersect(box, title->GetScreenRect());
      EXPECT_TRUE(both.Width() <= 0 || both.Height() <= 0) << "the lesson box covers the instruction line";
      TPoint arrow{static_cast<int>(tutorial->GetArrowPoint().x), static_cast<int>(tutorial->GetArrowPoint().y)};
      game->LocalToScreen(arrow);
      EXPECT_FALSE(box.Contains(arrow.x, arrow.y)) << "the lesson box covers what its arrow points at";
    });
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// Each shop game's status line ("Higher!", "2 items in place"...): its
// ink stands wholly on the game's board, centred across it, below the
// board's top and above its bottom.
TEST_F(SceneContent, EachMinigamesStatusLineIsCentredOnItsBoard) {
  Play([&](TPlatform* platform) {
    PlayEachShopGame(platform, kShopGames, [&](Minigame* game, const std::string&) {
      const TTextSpritePtr& status = game->GetStatusText();
      ASSERT_NE(status, nullptr);
      ASSERT_TRUE(game->GetBoard()->GetTexture());
      // Board and status text are both drawn in the game's own coordinates.
      const TRect board = game->GetBoard()->GetRect(TDrawSpec());
      for (const char* line : {"Higher!", "0 items in place", "A somewhat longer line of status text"}) {
        SCOPED_TRACE(line);
        status->SetText(line);
        const TMat3& place = status->GetSpec().matrix;
        const int boxLeft = static_cast<int>(place.Translation().x - status->GetAnchor().x);
        const int boxTop = static_cast<int>(place.Translation().y - status->GetAnchor().y);
        TRect ink = status->GetTextRect(TDrawSpec());
        ASSERT_GT(ink.Width(), 0);
        ink = TRect(ink.left + boxLeft, ink.top + boxTop, ink.right + boxLeft, ink.bottom + boxTop);
        EXPECT_GE(ink.left, board.left);
        EXPECT_LE(ink.right, board.right);
        EXPECT_GE(ink.top, board.top);
        EXPECT_LE(ink.bottom, board.bottom);
        EXPECT_NEAR((ink.left + ink.right) / 2.0, (board.left + board.right) / 2.0, 3.0)
            << "ink " << ink.left << ".." << ink.right << ", board " << board.left << ".." << board.right;
      }
    });
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// Each game's first round is a lesson whose arrow points, step by step, at
// what the lesson takes next: a player who clicks where it points (holds,
// on the guess's arrow buttons, which step while held) plays the lesson
// through. An arrow pointing elsewhere leaves the player stuck in it.
TEST_F(SceneContent, FollowingEachMinigameLessonsArrowPlaysItThrough) {
  // The guess's arrow buttons step while held; the others take a click.
  const std::set<std::string> held = {"priceguess"};
  Play([&](TPlatform* platform) {
    PlayEachShopGame(platform, {"priceguess", "pricematch", "sortitems"}, [&](Minigame* game, const std::string& name) {
      ASSERT_TRUE(game->IsTutorialShowing()) << "a first round with no lesson";
      Tutorial* tutorial = KindCast<Tutorial>(game->FindChild("tutorial", -1));
      ASSERT_NE(tutorial, nullptr);
      for (int step = 0; step < 3 && game->IsTutorialShowing(); ++step) {
        RunFor(platform, 500);  // the arrow has moved to this step's place
        const TVec2 arrow = tutorial->GetArrowPoint();
        TPoint at{static_cast<int>(arrow.x), static_cast<int>(arrow.y)};
        game->LocalToScreen(at);
        if (held.count(name)) {
          machine().MoveMouse(at.x, at.y);
          RunFor(platform, 100);
          machine().PressButton(win32::input::MouseButton::kLeft);
          RunFor(platform, 150);
          machine().ReleaseButton(win32::input::MouseButton::kLeft);
        } else {
          machine().Click(at.x, at.y);
        }
        RunFor(platform, 800);
      }
      EXPECT_FALSE(game->IsTutorialShowing()) << "stuck at lesson step " << game->GetTutorialStep();
    });
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

}  // namespace

namespace {

// The labels of the built string table that begin with `prefix`.
std::vector<std::string> StringLabels(const std::string& prefix) {
  std::ifstream file(scenecontenttest::BuiltAssets() / "strings.xml");
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  const std::string open = "<Data ss:Type=\"String\">" + prefix;
  std::vector<std::string> labels;
  for (size_t at = all.find(open); at != std::string::npos; at = all.find(open, at + 1)) {
    const size_t begin = at + open.size() - prefix.size();
    labels.push_back(all.substr(begin, all.find('<', begin) - begin));
  }
  return labels;
}

// Every text a tooltip of the game shows (the HUD's two, and the names the
// minigames give their items) is laid out whole in the tooltip's box: every
// line drawn, none cut at the box's edges, and the box on the screen.
TEST_F(SceneContent, EveryTooltipTextFitsItsBox) {
  Play([&](TPlatform* platform) {
    GamePlay* screen = OpenScene(platform, 1);
    ASSERT_NE(screen, nullptr);
    ToolTip* tip = screen->GetHud()->GetToolTip();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->HasText());
    std::vector<std::string> texts = {screen->GetHud()->GetMeterToolTip().CStr(),
                                      screen->GetHud()->GetMinigameToolTip().CStr()};
    for (const std::string& label : StringLabels("item_")) texts.push_back(Text(platform, label.c_str()));
    ASSERT_GT(texts.size(), 10u);
    TTextSprite& sprite = *tip->GetTextSprite();
    const int boxWidth = static_cast<int>(sprite.GetWidth()), boxHeight = static_cast<int>(sprite.GetHeight());
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      ASSERT_FALSE(text.empty());
      sprite.SetText(text.c_str());
      // No line skipped or cut: the ink lies inside the text box, which
      // the drawing cuts at its bottom.
      const TRect ink = sprite.GetTextRect(TDrawSpec());
      EXPECT_EQ(sprite.GetOverflowLineCount(TDrawSpec()), 0);
      EXPECT_GE(ink.left, 0);
      EXPECT_LE(ink.right, boxWidth);
      EXPECT_GE(ink.top, 0);
      EXPECT_LE(ink.bottom, boxHeight);
      EXPECT_GT(ink.Width(), 0);
    }
  });
}

}  // namespace
