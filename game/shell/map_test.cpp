#include "game/shell/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Framework/src/button.h"
#include "Framework/src/characterdialogcontroller.h"
#include "Framework/src/audio/playlist.h"
#include "engine/script/message.h"
#include "game/scenes/scenetest_testutil.h"

namespace {

// The bar's geometry: entries of 30 x 40 pictures in slots 34 wide from
// x 20, 4 pixels of extra width, top at y 540.
constexpr int kXStart = 20;
constexpr int kYStart = 540;
constexpr int kSlot = 34;
constexpr int kExtra = 4;
constexpr int kEntryWidth = 30;
constexpr int kEntryHeight = 40;

// The parts of the description, by key, so that a test can leave one out.
const std::vector<std::pair<std::string, std::string>> kParts = {
    {"scenes",
     "(function() local t = {} for i = 1, 20 do t['scene' .. i] = { x = 30 * i, y = 200 } end return t end)()"},
    {"scene", "{ introsound = 'sounds/intro.ogg', underlay = 'map/underlay', underlayx = 0, underlayy = 0 }"},
    {"modifiers",
     "{ scenetimeanimate = 200, scenetimescale = 0.5, scenescalemax = 1.2, progressbartimeslide = 150, "
     "  timeprogressbargrow = 100, timeprogressbardelay = 10, scaleprogressbarhilight = 1.3, pathduration = 500 }"},
    {"vehicletable",
     "{ { vehicles = 3, minduration = 1000, maxduration = 2000, path = 'map/road.path' }, "
     "  { vehicles = 0, minduration = 1, maxduration = 2, path = 'map/road.path' } }"},
    {"clouds", "{ { speed = 1000, image = 'map/cloud', alpha = 0.5 } }"},
    {"water", "{ image = 'map/water', x = 400, y = 450 }"},
    {"progressbar",
     "{ progressbar = 'map/bar', hilight = 'map/hilight', hilightxoffset = 0, hilightyoffset = 0, extrawidth = 4, "
     "  scenewidth = 34, xstart = 20, ystart = 540, scene = 'map/entry%d', sceneinactive = 'map/off', "
     "  check = 'map/check', checkx = 2, checky = 2 }"},
    {"playlist", "{ timefadeout = 100, timecrossfade = 100 }"},
    {"playlisttrack", "'music/map.ogg'"},
    {"playlistfadetime", "200"},
    {"playlistfadevolume", "0.4"},
    {"vehicles", "'map/cars'"},
    {"foreground", "'map/land'"},
    {"dialogs", "{ intro = { image = 'merla', text = 'MAP_INTRO' } }"},
    {"dialoginfo",
     "{ scrim = { maxalpha = 0.5, fadetime = 100 }, "
     "  info = { bounds = { x = 7, y = 9, w = 140, h = 60 }, timeslide = 100, distanceslide = 200, "
     "           timebubblefade = 100, maxbubblefade = 0.9, image = 'map/bubble', textx = 70, texty = 30 }, "
     "  merla = { font = { '', 14, { 0, 0, 0, 1 } }, left = true, y = 560, image = 'map/portrait', "
     "            bubblex = 60, bubbley = 20 } }"},
};

class MapTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Strings({{"MAP_INTRO", "Here is the map."}});
    for (int i = 1; i <= Map::kEntryCount; ++i) {
      WriteSolid("map/areas/" + std::to_string(i) + ".png", 100, 80, 0xFF00A000u + static_cast<uint32_t>(i));
      WriteSolid("map/entry" + std::to_string(i) + ".png", kEntryWidth, kEntryHeight, 0xFF0000F0u);
    }
    WriteSolid("map/off.png", kEntryWidth, kEntryHeight, 0xFF404040u);
    WriteSolid("map/check.png", 10, 10, 0xFFFFFFFFu);
    WriteSolid("map/bar.png", 800, 60, 0xFF101010u);
    WriteSolid("map/hilight.png", 30, 30, 0xFFFFFF00u);
    WriteSolid("map/underlay.png", 120, 100, 0xFF303030u);
    WriteSolid("map/cloud.png", 300, 200, 0xFFFFFFFFu);
    WriteSolid("map/water.png", 800, 100, 0xFF0000FFu);
    WriteSolid("map/land.png", 800, 600, 0x00000000u);
    WriteSolid("map/bubble.png", 160, 80, 0xFF00FF00u);
    WriteSolid("map/portrait.png", 100, 200, 0xFFFF0000u);
    // Four looks of the vehicles in one strip.
    WritePicture("map/cars.png", 40, 10, [](int x, int) { return 0xFF000000u + static_cast<uint32_t>(x / 10); });
    std::string frames;
    for (int i = 0; i < 4; ++i) {
      frames += "<frame x=\"" + std::to_string(10 * i) + "\" y=\"0\" w=\"10\" h=\"10\" regx=\"5\" regy=\"5\"/>";
    }
    mFolder.Write("assets/map/cars.xml",
                  "<sequence><img name=\"map/cars.png\"/><framelist>" + frames + "</framelist></sequence>");
    mFolder.Write("assets/map/road.path", "0,0,100,0,100,100");
    BuildFileMap();
    WriteSteady("sounds/intro.ogg", 0.1);
    WriteSteady("music/map.ogg", 2.0);
    // The library's swap, as far as the map can tell.
    mScript->DoLuaString("swaps = {} function SwapToModal( name ) table.insert( swaps, name ) end");
  }

  // The map of the description without the parts named in `without`, for
  // the player record as it stands.
  Map* Build(const std::vector<std::string>& without = {}, const std::vector<std::pair<std::string, std::string>>& with = {},
             const std::function<void(Map*)>& children = nullptr) {
    std::string description = "{ w = 800, h = 600";
    auto parts = kParts;
    for (const auto& part : with) {
      bool replaced = false;
      for (auto& p : parts) {
        if (p.first == part.first) {
          p.second = part.second;
          replaced = true;
        }
      }
      if (!replaced) parts.push_back(part);
    }
    for (const auto& [key, value] : parts) {
      if (std::find(without.begin(), without.end(), key) != without.end()) continue;
      description += ", " + key + " = " + value;
    }
    return Make<Map>(mRoot, description + " }", children);
  }
  void Record(int currentScene, bool complete, bool dialogShown) {
    mPlayer->record.currentScene = static_cast<uint8_t>(currentScene);
    mPlayer->record.gameComplete = complete ? 1 : 0;
    mPlayer->record.mapDialogShown = dialogShown ? 1 : 0;
  }
  void MouseAt(int x, int y) {
    mSettings->mouseX = x;
    mSettings->mouseY = y;
  }
  void Click(int x, int y) {
    MouseAt(x, y);
    for (int type : {kEventMouseDown, kEventMouseUp}) {
      TEvent event;
      event.type = type;
      event.x = x;
      event.y = y;
      mWindows->HandleEvent(event);
    }
  }
  // The screen point in the middle of entry i (1..20).
  static std::pair<int, int> EntryPoint(int i) { return {kXStart + (i - 1) * kSlot + kSlot / 2, kYStart + 20}; }
  static TVec2 PositionOf(const TSpritePtr& sprite) { return sprite->GetSpec().Position(); }
  // Frames until the map rests with its hilight on entry i and that entry's
  // area fully shown.
  bool SettlesOn(Map* map, int i, int limit = 400) {
    return FramesUntil(
        [&] {
          Map::Scene* area = map->GetCurrentArea();
          return map->GetMapState() == Map::kInteractive && map->GetHilightEntry()->index == i && area &&
                 area->index == i && area->shown && area->spec.alpha == 1.0f;
        },
        limit);
  }
  std::string Swaps() { return frameworktest::Eval(*mScript, "result = table.concat( swaps, ',' )"); }
  int Index(Map::ProgressBarScene* entry) { return entry ? entry->index : 0; }
};

// The entries stand at their places in the bar whatever the visit: their
// pictures, hit rectangles and check marks follow the bar's table.
TEST_F(MapTest, ProgressBarEntriesAreLaidOutFromTheirTable) {
  Record(4, false, true);
  Map* map = Build();
  ASSERT_EQ(map->GetEntries().size(), 20u);
  for (int i = 1; i <= 20; ++i) {
    SCOPED_TRACE(i);
    Map::ProgressBarScene* entry = map->GetEntries()[static_cast<size_t>(i) - 1].get();
    EXPECT_EQ(entry->index, i);
    EXPECT_EQ(entry->active, i <= 5);
    EXPECT_EQ(entry->marked, i < 5);
    EXPECT_EQ(static_cast<bool>(entry->check), i < 5);
    const int left = kXStart + (i - 1) * kSlot;
    EXPECT_EQ(entry->rect, TRect(left, kYStart, left + kSlot, kYStart + kEntryHeight));
    const TVec2 at = PositionOf(entry->sprite);
    EXPECT_FLOAT_EQ(at.x, static_cast<float>(left + kExtra / 2 + kEntryWidth / 2));
    EXPECT_FLOAT_EQ(at.y, static_cast<float>(kYStart + kEntryHeight / 2));
    EXPECT_FLOAT_EQ(entry->scale, Map::kHiddenScale);
    EXPECT_TRUE(entry->Contains(left, kYStart));
    EXPECT_FALSE(entry->Contains(left + kSlot, kYStart));
    EXPECT_FALSE(entry->Contains(left, kYStart + kEntryHeight));
  }
  EXPECT_EQ(map->GetSceneCount(), 5);
  EXPECT_EQ(mPlayer->record.gameState, PlayerData::kAtMap);
}

// A new game: one scene reached, the hilight on the first entry and no
// area shown; after the bar has grown the opening dialog speaks over ducked
// music, and when it ends the first area is revealed without a slide.
TEST_F(MapTest, FirstVisitGrowsTheBarThenTheDialogThenRevealsTheFirstScene) {
  Record(0, false, false);
  Map* map = Build();
  EXPECT_EQ(map->GetSceneCount(), 1);
  EXPECT_EQ(Index(map->GetHilightEntry()), 1);
  EXPECT_EQ(Index(map->GetNextEntry()), 1);
  ASSERT_NE(map->GetCurrentArea(), nullptr);
  EXPECT_FALSE(map->GetCurrentArea()->shown);
  ASSERT_NE(map->GetDialog(), nullptr);
  EXPECT_EQ(mPlayer->record.mapDialogShown, 1);  // set at once

  Frame();
  EXPECT_EQ(map->GetMapState(), Map::kIntro);
  ASSERT_TRUE(FramesUntil([&] { return map->GetMapState() != Map::kIntro; }));
  for (const auto& entry : map->GetEntries()) EXPECT_FLOAT_EQ(entry->scale, 1.0f);
  EXPECT_EQ(map->GetMapState(), Map::kDialog);
  Frame();
  EXPECT_TRUE(map->IsDialogStarted());
  EXPECT_TRUE(map->GetDialog()->IsRunning());
  EXPECT_FALSE(map->GetCurrentArea()->shown);

  // A click skips the speech; the dialog then leaves.
  for (int i = 0; i < 2000 && map->GetMapState() == Map::kDialog; ++i) {
    if (i % 50 == 0) Click(400, 300);
    Frame();
  }
  EXPECT_NE(map->GetMapState(), Map::kDialog);
  EXPECT_TRUE(SettlesOn(map, 1));
  EXPECT_EQ(Index(map->GetHilightEntry()), 1);
}

// A returning player: the hilight starts on the scene just played and
// slides to the next one, whose area is then revealed.
TEST_F(MapTest, ReturningPlayerSlidesFromThePreviousSceneToTheNext) {
  Record(5, false, true);
  Map* map = Build();
  EXPECT_EQ(map->GetSceneCount(), 6);
  EXPECT_EQ(map->GetDialog(), nullptr);
  EXPECT_EQ(Index(map->GetHilightEntry()), 5);
  EXPECT_EQ(Index(map->GetNextEntry()), 6);
  EXPECT_EQ(map->GetCurrentArea()->index, 5);
  EXPECT_TRUE(map->GetCurrentArea()->shown);
  const TVec2 start = PositionOf(map->GetHilight());
  EXPECT_EQ(start, PositionOf(map->GetEntries()[4]->sprite));

  ASSERT_TRUE(FramesUntil([&] { return map->GetMapState() == Map::kSliding; }));
  Map::Scene* previous = map->GetScene(5);
  ASSERT_TRUE(SettlesOn(map, 6));
  EXPECT_FALSE(previous->shown);
  EXPECT_FLOAT_EQ(previous->spec.alpha, 0.0f);
  EXPECT_EQ(PositionOf(map->GetHilight()), PositionOf(map->GetEntries()[5]->sprite));

  // Pointing at an earlier entry shows its area; leaving the bar goes back.
  const auto [x, y] = EntryPoint(3);
  MouseAt(x, y);
  ASSERT_TRUE(SettlesOn(map, 3));
  EXPECT_EQ(PositionOf(map->GetHilight()), PositionOf(map->GetEntries()[2]->sprite));
  MouseAt(400, 100);
  ASSERT_TRUE(SettlesOn(map, 6));
  // An inactive entry is no target: the hilight stays.
  const auto [far, farY] = EntryPoint(15);
  MouseAt(far, farY);
  EXPECT_TRUE(SettlesOn(map, 6));

  // Sweeping over the bar cuts slides short again and again; what is left
  // of them goes, and only the traffic's callbacks stay.
  for (int round = 0; round < 5; ++round) {
    for (int i = 1; i <= 6; ++i) {
      const auto [sx, sy] = EntryPoint(i);
      MouseAt(sx, sy);
      Frame();
    }
  }
  MouseAt(400, 100);
  ASSERT_TRUE(SettlesOn(map, 6));
  Frame();
  EXPECT_EQ(map->GetCallbackCount(), static_cast<int>(map->GetVehicles().size() + map->GetClouds().size()));
}

// The record is outside data: a current scene at or past the bar's end is
// taken as the last scene, so nothing reads past the twenty entries.
TEST_F(MapTest, CurrentScenePastTheBarIsClampedToTheLastEntry) {
  for (int current : {19, 20, 21, 255}) {
    SCOPED_TRACE(current);
    Record(current, false, true);
    Map* map = Build();
    EXPECT_EQ(mPlayer->record.currentScene, 19);
    EXPECT_EQ(map->GetSceneCount(), 20);
    int active = 0, marked = 0;
    for (const auto& entry : map->GetEntries()) {
      active += entry->active;
      marked += entry->marked;
    }
    EXPECT_EQ(active, 20);
    EXPECT_EQ(marked, 19);
    EXPECT_EQ(Index(map->GetHilightEntry()), 19);
    EXPECT_EQ(Index(map->GetNextEntry()), 20);
    EXPECT_TRUE(SettlesOn(map, 20));
    mWindows->ScheduleDelete(map);
    Collect();
  }
}

// After the last scene any entry replays its scene: the in-scene save is
// kept only for the scene it belongs to.
TEST_F(MapTest, CompletedGameReplaysTheClickedScene) {
  const struct {
    int clicked;
    bool saveKept;
  } cases[] = {{7, true}, {3, false}};
  mSettings->CreateNewUser("Ann");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clicked);
    const char save[4] = {1, 2, 3, 4};
    mSettings->SetUserData(mPlayer->GetGameDataKey(), save, sizeof save);
    Record(6, true, true);
    Map* map = Build();
    EXPECT_EQ(map->GetSceneCount(), 20);
    EXPECT_EQ(Index(map->GetHilightEntry()), 7);
    EXPECT_EQ(Index(map->GetNextEntry()), 7);
    EXPECT_EQ(map->GetCurrentArea()->index, 7);
    EXPECT_TRUE(map->GetCurrentArea()->shown);
    for (const auto& entry : map->GetEntries()) EXPECT_TRUE(entry->active && entry->marked);
    ASSERT_TRUE(FramesUntil([&] { return map->GetMapState() == Map::kInteractive; }));

    const auto [x, y] = EntryPoint(c.clicked);
    Click(x, y);
    EXPECT_EQ(mPlayer->record.currentScene, c.clicked - 1);
    EXPECT_EQ(mSettings->HasPlayerData(mPlayer->GetGameDataKey()), c.saveKept);
    EXPECT_TRUE(map->IsPaused());
    ASSERT_TRUE(FramesUntil([&] { return Swaps() != ""; }));
    EXPECT_EQ(Swaps(), "scripts/gameplay.lua");
    mScript->DoLuaString("swaps = {}");
    mWindows->ScheduleDelete(map);
    Collect();
  }
}

// Content without the dialog tables, or without an opening line, still
// leaves the dialog state and reveals the first scene.
TEST_F(MapTest, FirstVisitWithoutAnOpeningDialogGoesOnToTheScene) {
  const struct {
    const char* what;
    std::vector<std::string> without;
    std::vector<std::pair<std::string, std::string>> with;
    bool hasDialog;
  } cases[] = {
      {"no dialogs", {"dialogs"}, {}, false},
      {"no dialog info", {"dialoginfo"}, {}, false},
      {"no intro line", {}, {{"dialogs", "{ other = { image = 'merla', text = 'MAP_INTRO' } }"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Record(0, false, false);
    Map* map = Build(c.without, c.with);
    EXPECT_EQ(map->GetDialog() != nullptr, c.hasDialog);
    EXPECT_TRUE(SettlesOn(map, 1));
    EXPECT_EQ(mPlayer->record.mapDialogShown, 1);
    mWindows->ScheduleDelete(map);
    Collect();
  }
}

// A cloud whose picture does not load is left out with a log line (its
// tiling would divide by its width); the others tile the screen and drift.
TEST_F(MapTest, CloudsTileTheScreenAndAnUnloadablePictureIsSkipped) {
  Record(3, false, true);
  Map* map = Build({}, {{"clouds",
                         "{ { speed = 1000, image = 'map/nothing', alpha = 1 }, "
                         "  { speed = 1000, image = 'map/cloud', alpha = 0.5 } }"}});
  EXPECT_TRUE(LogHas("map/nothing"));
  ASSERT_EQ(map->GetClouds().size(), 1u);
  Map::Cloud* cloud = map->GetClouds()[0].get();
  // A 300 x 200 picture: columns 0..2 and rows 0..3, one of them the cloud.
  EXPECT_EQ(cloud->sprite->GetChildren().size(), 11u);
  EXPECT_FLOAT_EQ(cloud->sprite->GetSpec().alpha, 0.5f);
  Frame();
  const float before = PositionOf(cloud->sprite).x;
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_GT(PositionOf(cloud->sprite).x, before);
  EXPECT_LE(PositionOf(cloud->sprite).x, 300.0f);
}

// The traffic is drawn from a fixed seed: the same looks and times on
// every visit, within the table's bounds.
TEST_F(MapTest, VehiclesAreTheSameOnEveryVisit) {
  Record(2, false, true);
  std::vector<std::pair<int, int>> visits[2];
  for (auto& visit : visits) {
    Map* map = Build();
    EXPECT_EQ(map->GetVehicles().size(), 3u);
    for (const auto& vehicle : map->GetVehicles()) {
      visit.push_back({vehicle->sprite->GetFrame(), vehicle->duration});
      EXPECT_GE(vehicle->duration, 1000 + 500);
      EXPECT_LE(vehicle->duration, 2000 + 500);
      EXPECT_GE(vehicle->sprite->GetFrame(), 0);
      EXPECT_LT(vehicle->sprite->GetFrame(), 4);
    }
    mWindows->ScheduleDelete(map);
    Collect();
  }
  EXPECT_EQ(visits[0], visits[1]);
}

// Each required table missing ends the game with its own report.
TEST_F(MapTest, MissingRequiredTablesAreFatalReports) {
  const struct {
    const char* key;
    const char* logged;
  } cases[] = {
      {"scenes", "ERROR:scenesTable   FILE:map LINE:434"},
      {"scene", "ERROR:sceneTable   FILE:map LINE:439"},
      {"modifiers", "ERROR:modifierTable   FILE:map LINE:444"},
      {"vehicletable", "ERROR:vehicleTable   FILE:map LINE:449"},
      {"clouds", "ERROR:cloudTable   FILE:map LINE:454"},
      {"water", "ERROR:waterTable   FILE:map LINE:459"},
      {"progressbar", "ERROR:progressBarTable   FILE:map LINE:464"},
      {"playlist", "ERROR:playlistTable   FILE:map LINE:469"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Record(0, false, true);
    Map* map = Build({c.key});
    EXPECT_TRUE(LogHas(c.logged));
    EXPECT_TRUE(map->GetEntries().empty());
    Frame();  // a map that stopped half-way still runs its frames
    mWindows->ScheduleDelete(map);
    Collect();
  }
}

// Losing the focus presses the screen's "menu" button once; coming back
// while the pause menu is up keeps the map paused.
TEST_F(MapTest, FocusMessagesOpenThePauseMenuAndKeepTheMapPaused) {
  Record(2, false, true);
  mScript->DoLuaString("presses = 0 gMessageQueue = {} gCommandQueue = {}");
  // The screen loop runs the commands the buttons queued.
  auto presses = [&] {
    return frameworktest::Eval(*mScript, "for _, f in ipairs( gCommandQueue ) do f() end gCommandQueue = {} result = presses");
  };
  Map* map = Build({}, {}, [&](Map* parent) {
    Button* menu = Make<Button>(parent, "{ x = 700, y = 10, w = 60, h = 30, command = function() presses = presses + 1 end }");
    menu->SetName("menu");
  });
  TMessage lost(Map::kFocusLost, "", nullptr);
  TMessage back(Map::kFocusBack, "", nullptr);
  EXPECT_TRUE(map->OnMessage(&lost));
  EXPECT_EQ(presses(), "1");
  EXPECT_FALSE(map->OnMessage(&back));  // not paused: nothing to keep

  mScript->DoLuaString("PauseMap()");
  EXPECT_TRUE(map->IsPaused());
  EXPECT_FALSE(map->OnMessage(&lost));
  EXPECT_EQ(presses(), "1");
  EXPECT_TRUE(map->OnMessage(&back));
  EXPECT_TRUE(map->IsPaused());
  const int state = map->GetMapState();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(map->GetMapState(), state);  // paused: the intro does not move
  mScript->DoLuaString("ResumeMap()");
  EXPECT_FALSE(map->IsPaused());
  EXPECT_TRUE(SettlesOn(map, 3));
}

// The play button's function leaves for the scene only from a shown
// screen; the map's functions go with the map.
TEST_F(MapTest, ScriptFunctionsLeaveForTheSceneAndGoWithTheMap) {
  Record(1, false, true);
  Map* map = Build({}, {{"fade", "true"}, {"fadetime", "100"}});
  ASSERT_NE(map->GetState(), GameWindow::kShown);
  mScript->DoLuaString("MapButtonPress()");
  EXPECT_FALSE(map->IsPaused());
  ASSERT_TRUE(FramesUntil([&] { return map->GetState() == GameWindow::kShown; }));
  mScript->DoLuaString("MapButtonPress()");
  EXPECT_TRUE(map->IsPaused());
  EXPECT_TRUE(map->GetPlaylist()->IsFadedOut() || !map->GetPlaylist()->IsPlaying());
  ASSERT_TRUE(FramesUntil([&] { return Swaps() != ""; }));
  EXPECT_EQ(Swaps(), "scripts/gameplay.lua");
  mWindows->ScheduleDelete(map);
  Collect();
  for (const char* name : {"MapButtonPress", "PauseMap", "ResumeMap"}) {
    EXPECT_EQ(frameworktest::Eval(*mScript, std::string("result = type(") + name + ")"), "nil") << name;
  }
}

}  // namespace
