// The game run as a player runs it: build/bin/merlafund with the content
// beside it, under the headless backend, a file of input and a data folder
// of the test's own (so saves and the log start fresh and survive between
// the runs of one test). What a run leaves is read back here: the log, the
// current player's saved record and the frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/files/filemap.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/testfolder_testutil.h"
#include "game/scenes/playerdata.h"
#include "game/shell/gamemain.h"
#include "tools/common/framefile_testutil.h"
#include "tools/common/toolrun_testutil.h"

namespace gametest {

// The screen's size and the places the content puts its controls (their
// middles, in screen pixels).
struct Spot {
  int x, y;
};
inline constexpr Spot kMenuPlay{670, 328};
inline constexpr Spot kMenuOptions{670, 398};
inline constexpr Spot kMenuExit{670, 468};
inline constexpr Spot kMenuProfileText{160, 318};
inline constexpr Spot kOptionsDone{400, 417};
inline constexpr Spot kPlayersClose{615, 452};
inline constexpr Spot kStorySkip{720, 562};
inline constexpr Spot kMapGo{680, 46};
inline constexpr Spot kMapMenu{78, 46};
inline constexpr Spot kPauseResume{310, 332};
inline constexpr Spot kPauseMainMenu{490, 332};
inline constexpr Spot kQuitYes{310, 332};
inline constexpr Spot kSummaryContinue{400, 448};
inline constexpr int kSummaryContinueTop = 420;
// The scene's bar: the button that opens the minigames' chooser
// (gameplay.lua's "earnahint", 60 wide at 530, 27 in the bar at 0, 490) and
// the middles of the hint meters (45 apart from 620, 57 in the bar).
inline constexpr Spot kEarnAHint{560, 547};
inline constexpr Spot kHintMeter[4] = {{620, 547}, {665, 547}, {710, 547}, {755, 547}};
// The minigames (scripts/scene/minigames.lua): the chooser's 160 by 120
// buttons in their order (price builder, price guess, price match, sort
// items), and each game's controls. Round buttons are 48 wide, placed by
// their corner.
inline constexpr Spot kChooserGame[4] = {{270, 220}, {530, 220}, {270, 380}, {530, 380}};
inline constexpr Spot kBuilderTile[3] = {{340, 350}, {400, 350}, {460, 350}};
inline constexpr Spot kGuessUp{474, 354};
inline constexpr Spot kGuessCheck{544, 381};
// Rows 60 high, 70 apart, centred on 190 + 70 * row.
inline constexpr Spot kMatchRow[4] = {{400, 190}, {400, 260}, {400, 330}, {400, 400}};
inline constexpr Spot kMatchCheck{654, 300};
// Slots 112 apart from 176, their pictures centred on them.
inline constexpr Spot kSortSlot[5] = {{176, 300}, {288, 300}, {400, 300}, {512, 300}, {624, 300}};
inline constexpr Spot kSortCheck{400, 370};

// An item where the generator put it in a scene's room: the middle of its
// picture and the middle of its bottom edge, on the screen.
struct PlacedItem {
  std::string id;
  Spot middle;
  Spot bottom;
};

// The items of scene `scene` (1 to 20) as the built content places them
// (scripts/scenes/placement.lua beside the game), in their order there.
inline std::vector<PlacedItem> PlacedItems(int scene) {
  std::ifstream file(std::string(QX_TOOL_DIR) + "/assets/scripts/scenes/placement.lua");
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  const size_t begin = all.find("[" + std::to_string(scene) + "] = {");
  if (begin == std::string::npos) return {};
  const size_t end = all.find("[" + std::to_string(scene + 1) + "] = {", begin);
  const std::string block = all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  // One item a line: { id = "...", ..., x = N, y = N, w = N, h = N, ... }.
  auto number = [](const std::string& line, const char* key) {
    const size_t at = line.find(std::string(", ") + key + " = ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + std::strlen(key) + 5);
  };
  std::vector<PlacedItem> items;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    const size_t id = line.find("id = \"");
    if (id == std::string::npos) continue;
    const size_t quote = line.find('"', id + 6);
    const int x = number(line, "x"), y = number(line, "y"), h = number(line, "h");
    items.push_back(PlacedItem{line.substr(id + 6, quote - id - 6), Spot{x, y - h / 2}, Spot{x, y}});
  }
  return items;
}

// What the current player's profile holds.
struct SavedPlayer {
  int users = 0;
  int current = -1;
  std::string name;
  bool hasRecord = false;
  PlayerDataRecord record{};
};

// How long one run of the game may take before it counts as hung, within
// the time limits of make test: the whole-game runs take minutes on a slow
// machine, and several times longer under the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kPlayTimeoutMs = 1750 * 1000;
#else
inline constexpr int kPlayTimeoutMs = 850 * 1000;
#endif

class GameRunTest : public tools::ToolFolderTest {
 protected:
  // One run of the game with `input` as its input file; its frames go to
  // "frames/". The data folder is kept from run to run. `program` is the
  // build's game or a path to another copy.
  tools::ToolRun Play(const std::string& input, int timeoutMs = kPlayTimeoutMs, const std::string& program = "merlafund") {
    Write("input.txt", input);
    tools::RunSettings settings;
    settings.folder = Folder();
    settings.env = {{"QX_BACKEND", "headless"},   {"QX_INPUT", Path("input.txt")},
                    {"QX_FRAMES", Path("frames")}, {"XDG_DATA_HOME", Path("data")},
                    {"XDG_RUNTIME_DIR", Folder()}, {"HOME", Folder()}};
    settings.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    settings.timeoutMs = timeoutMs;
    Write("frames/.keep", "");
    return tools::RunTool(program, {}, settings);
  }

  std::string Log() const { return Read("data/Wendak/Merlafund/logfile.txt"); }
  tools::Picture Frame(const std::string& name) const { return tools::ReadPng(Path("frames/" + name)); }
  bool HasFrame(const std::string& name) const { return Exists("frames/" + name); }

  // The log's lines that say something went wrong: errors (the first
  // start's notice that older profiles were cleared aside), script
  // failures, missing strings and missing files.
  static std::vector<std::string> BadLines(const std::string& log) {
    static const char* const kBad[] = {"ERROR",   "Lua error", "Lua Error", "Failed to run script",
                                       "#####",   "not found", "did not load", "cannot open"};
    std::vector<std::string> bad;
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      start = end + 1;
      if (line.find("Different version of profile data found.  Clearing profiles...") != std::string::npos) continue;
      for (const char* text : kBad) {
        if (line.find(text) != std::string::npos) {
          bad.push_back(line);
          break;
        }
      }
    }
    return bad;
  }

  // Hands `use` the saved profile, opened with the game's own key in a
  // folder of its own; false when the game saved nothing.
  template <class Use>
  bool WithSavedPrefs(Use use) const {
    const std::string bytes = Read("data/Wendak/Merlafund/prefs.dat");
    if (bytes.empty()) return false;
    TTestFolder folder;
    folder.Write("user/prefs.dat", bytes);
    // An empty install key file: the store takes the install the file holds.
    folder.Write("assets/install.txt", "");
    BuildFileMap();
    ConfigureGame();
    TPrefs prefs(false);
    use(prefs);
    return true;
  }

  // The saved profile's players and the current one's record.
  SavedPlayer Saved() const {
    SavedPlayer saved;
    WithSavedPrefs([&saved](TPrefs& prefs) {
      saved.users = prefs.GetUserCount();
      saved.current = prefs.GetInt("curuser", -1, -1);
      if (saved.current < 0) return;
      saved.name = prefs.GetString("name", "", saved.current).CStr();
      saved.hasRecord = prefs.GetData("playerdata", &saved.record, sizeof saved.record, saved.current) == 0;
    });
    return saved;
  }

  // Input lines.
  static std::string Click(Spot at) {
    return "move " + std::to_string(at.x) + " " + std::to_string(at.y) + "\nwait 100\nclick " + std::to_string(at.x) +
           " " + std::to_string(at.y) + "\n";
  }
  static std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }
  static std::string Shot(const std::string& name) { return "shot " + name + "\n"; }

  // The way to the first shop. The splash cut short by two clicks, then
  // "play" (with a name asked first for a new player).
  static std::string Start(bool newPlayer) {
    std::string input = Wait(300) + "click 10 10\n" + Wait(1000) + "click 10 10\n" + Wait(3500) + Click(kMenuPlay);
    if (newPlayer) input += Wait(1200) + "text Ann\n" + Wait(200) + "key Return\n";
    return input + Wait(2500);
  }
  static std::string SkipStory() { return Click(kStorySkip) + Wait(1500); }
  // The map the first time: the guide's two lines cut short.
  static std::string FirstMap() { return Wait(2500) + "click 400 200\n" + Wait(1500) + "click 400 200\n" + Wait(2500); }
  static std::string Go() { return Click(kMapGo) + Wait(4000); }
};

// Counts the pixels of the rectangle for which `test` holds.
template <class Test>
int CountPixels(const tools::Picture& picture, int left, int top, int right, int bottom, Test test) {
  int count = 0;
  for (int y = top; y < bottom && y < picture.height; ++y) {
    for (int x = left; x < right && x < picture.width; ++x) count += test(picture.At(x, y)) ? 1 : 0;
  }
  return count;
}

inline int Red(uint32_t rgb) { return static_cast<int>(rgb >> 16 & 0xFF); }
inline int Green(uint32_t rgb) { return static_cast<int>(rgb >> 8 & 0xFF); }
inline int Blue(uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

}  // namespace gametest
