#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/decoders/imageload.h"
#include "engine/graphics/texturedataflags.h"
#include "engine/graphics/text/vectorfont.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/sound/oggdatasource.h"
#include "tools/common/toolrun_testutil.h"
#include "tools/mkcontent/canvas.h"
#include "tools/mkcontent/items.h"

namespace {

using mkcontent::Canvas;
using mkcontent::Rgba;
using Files = std::map<std::string, std::string>;  // path below the output folder -> bytes

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Empty when the folder is missing.
Files ReadTree(const std::string& root) {
  Files files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    files[std::filesystem::relative(it->path(), root).generic_string()] = ReadWhole(it->path());
  }
  return files;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Stem(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

// Runs of the tool, each made only when a test asks for it: seed 1, seed 1
// again and seed 7. A run takes seconds (more under the sanitizers) and
// ctest starts a process per test, so a run is kept beside the build for
// the processes that follow, and made again only when the tool changed;
// the first process that needs it makes it while the others wait on the
// folder's lock.
class MkcontentTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { sRuns.clear(); }

  static const Files& Made(const std::string& name, const std::string& seed) {
    auto found = sRuns.find(name);
    if (found != sRuns.end()) return found->second;
    namespace fs = std::filesystem;
    const fs::path tool = tools::ToolPath("mkcontent");
    const fs::path kept = tool.parent_path().parent_path() / "mkcontent_test_runs";
    std::error_code ec;
    fs::create_directories(kept, ec);
    const int lock = open((kept / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    EXPECT_GE(lock, 0) << kept;
    if (lock >= 0) flock(lock, LOCK_EX);
    // What the kept run was made by: the tool as it was, and the seed.
    const std::string maker = std::to_string(fs::last_write_time(tool, ec).time_since_epoch().count()) + " " +
                              std::to_string(fs::file_size(tool, ec)) + " -s " + seed;
    const fs::path folder = kept / name;
    const fs::path stamp = kept / (name + ".stamp");
    if (ReadWhole(stamp) != maker || !fs::is_directory(folder)) {
      fs::remove(stamp, ec);
      fs::remove_all(folder, ec);
      const tools::ToolRun run = tools::RunTool("mkcontent", {"-s", seed, folder.string()}, {});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(run.err.empty()) << run.err;
      if (run.status == 0 && run.err.empty()) std::ofstream(stamp, std::ios::binary) << maker;
    }
    Files files = ReadTree(folder.string());
    if (lock >= 0) close(lock);  // which lets the lock go
    return sRuns[name] = std::move(files);
  }
  static const Files& First() { return Made("first", "1"); }
  static const Files& Again() { return Made("again", "1"); }
  static const Files& Other() { return Made("other", "7"); }

  // The first run's files as the assets of a program folder, read by the
  // engine's file layer.
  void InstallFirstRun() {
    for (const auto& [path, bytes] : First()) {
      const std::filesystem::path target = std::filesystem::path(mFolder.Path("assets")) / path;
      std::filesystem::create_directories(target.parent_path());
      std::ofstream(target, std::ios::binary) << bytes;
    }
    BuildFileMap();
  }

  std::vector<std::string> FirstRunNamesEndingWith(const std::string& end) const {
    std::vector<std::string> names;
    for (const auto& [path, bytes] : First())
      if (EndsWith(path, end)) names.push_back(path);
    return names;
  }

  static std::map<std::string, Files> sRuns;
  TTestFolder mFolder;
};

std::map<std::string, Files> MkcontentTest::sRuns;

TEST_F(MkcontentTest, TheSameSeedGivesTheSameFilesByteForByte) {
  ASSERT_FALSE(First().empty());
  EXPECT_EQ(First().size(), Again().size());
  for (const auto& [path, bytes] : First()) {
    auto again = Again().find(path);
    ASSERT_NE(again, Again().end()) << path;
    EXPECT_TRUE(again->second == bytes) << path;
  }
}

TEST_F(MkcontentTest, AnotherSeedChangesEveryScenesItemsButNotTheFixedPictures) {
  for (int scene = 1; scene <= 20; ++scene) {
    const std::string prefix = "scenes/" + std::to_string(scene) + "/";
    int differing = 0;
    for (const auto& [path, bytes] : First()) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      auto other = Other().find(path);
      ASSERT_NE(other, Other().end()) << path;  // the same names whatever the seed
      if (other->second != bytes) ++differing;
    }
    EXPECT_GE(differing, 6) << prefix;
  }
  for (const char* fixed : {"cursor/pointer.png", "dialogs/dialog.png", "numbers/digits_atlas.png", "sounds/click.ogg"})
    EXPECT_TRUE(First().at(fixed) == Other().at(fixed)) << fixed;
}

TEST_F(MkcontentTest, PicturesTheGameNamesLoadThroughTheTextureLoaderAtTheirSizes) {
  InstallFirstRun();
  struct Case {
    std::string name;
    unsigned width, height;
  };
  std::vector<Case> cases = {{"cursor/pointer", 32, 32},  {"cursor/pointer_soft", 32, 32},
                             {"dialogs/dialog", 600, 180}, {"screenbranding", 800, 600},
                             {"map/map", 800, 600},        {"ui/coin", 32, 32},
                             // Drawn at their own size over the whole screen.
                             {"map/land", 800, 600},       {"map/bar", 800, 600},
                             {"ui/scrim", 800, 600},       {"storyboard/bubble", 200, 90}};
  for (int page = 1; page <= 9; ++page) {
    for (int cell = 1; cell <= 3; ++cell) {
      const std::string stem = "storyboard/p" + std::to_string(page) + "c" + std::to_string(cell);
      cases.push_back({stem + "_colour", 240, 300});
      cases.push_back({stem + "_grey", 240, 300});
    }
  }
  for (int i = 1; i <= 20; ++i) {
    cases.push_back({"map/areas/" + std::to_string(i), 100, 90});
    cases.push_back({"map/entries/" + std::to_string(i) + "/tag", 34, 44});
    cases.push_back({"scenes/" + std::to_string(i) + "/room", 800, 600});
    cases.push_back({"scenes/" + std::to_string(i) + "/front", 800, 600});
  }
  for (const Case& c : cases) {
    uint8_t flags = kTextureAlphaFollowsImage;
    TImageLoadResult result;
    TDecodeError error;
    ASSERT_TRUE(LoadTextureImage(c.name.c_str(), nullptr, &flags, &result, &error)) << c.name << ": " << error.reason.CStr();
    EXPECT_EQ(result.image.Width(), c.width) << c.name;
    EXPECT_EQ(result.image.Height(), c.height) << c.name;
  }
}

TEST_F(MkcontentTest, EveryPictureLoadsAndCursorsHaveSeeThroughCorners) {
  InstallFirstRun();
  const std::vector<std::string> pictures = FirstRunNamesEndingWith(".png");
  ASSERT_GT(pictures.size(), 300u);
  for (const std::string& picture : pictures) {
    uint8_t flags = kTextureAlphaFollowsImage;
    TImageLoadResult result;
    EXPECT_TRUE(LoadTextureImage(picture.c_str(), nullptr, &flags, &result)) << picture;
  }
  for (const char* cursor : {"cursor/pointer", "cursor/pointer_soft"}) {
    uint8_t flags = kTextureAlphaFollowsImage;
    TImageLoadResult result;
    ASSERT_TRUE(LoadTextureImage(cursor, nullptr, &flags, &result));
    EXPECT_TRUE(flags & kTextureAlpha) << cursor;
  }
}

TEST_F(MkcontentTest, ItemsOfAScenePictureDistinctObjectsAndStandInsideTheRoom) {
  const std::string& placement = First().at("scripts/scenes/placement.lua");
  std::map<int, std::set<std::string>> kinds;
  std::map<int, std::set<std::pair<int, int>>> spots;
  int count = 0;
  std::istringstream lines(placement);
  for (std::string line; std::getline(lines, line);) {
    int scene = 0, number = 0, x = 0, y = 0, w = 0, h = 0;
    char colour[32], kind[32], image[64];
    if (std::sscanf(line.c_str(),
                    " { id = \"s%2di%2d\", name = \"%31[a-z] %31[a-z]\", image = \"%63[^\"]\", x = %d, y = %d, w = %d, h = %d",
                    &scene, &number, colour, kind, image, &x, &y, &w, &h) != 9)
      continue;
    ++count;
    const std::string id = line.substr(line.find('s'), 6);
    EXPECT_TRUE(kinds[scene].insert(kind).second) << id << ": a second " << kind;
    EXPECT_TRUE(spots[scene].insert({x, y}).second) << id << " shares its spot";
    // Inside the room and above the scene's list, which covers it from y = 490.
    EXPECT_TRUE(x - w / 2 >= 0 && x + w / 2 <= 800 && y - h >= 0 && y <= 490) << id;
    // The item and its highlight, as an animation.
    EXPECT_EQ(First().count(std::string(image) + ".xml"), 1u) << image;
    EXPECT_EQ(First().count(std::string(image) + "_atlas.png"), 1u) << image;
    EXPECT_NE(line.find("kind = \"" + std::string(kind) + "\""), std::string::npos) << id;
  }
  EXPECT_EQ(count, 20 * 12);
  for (int scene = 1; scene <= 20; ++scene) EXPECT_GE(kinds[scene].size(), 10u) << scene;
}

// A picture of the first run as RGBA, by its asset name without ".png".
Canvas LoadCanvas(const std::string& name) {
  uint8_t flags = kTextureAlphaFollowsImage;
  TImageLoadResult result;
  if (!LoadTextureImage(name.c_str(), nullptr, &flags, &result)) return Canvas(0, 0);
  Canvas canvas(static_cast<int>(result.image.Width()), static_cast<int>(result.image.Height()));
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const uint32_t p = result.image.Pixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
      const Rgba c{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)};
      if (c.a) canvas.Blend(x, y, c, 1.0f);
    }
  }
  return canvas;
}

// A shop's room as the scene draws it (the room, the items from the back
// of the depth order to the front, what stands in front of them) with, for
// each pixel, the item a click there would find (-1: none, or blocked by a
// fully opaque pixel in front).
struct RenderedRoom {
  Canvas picture{800, 600};
  std::vector<int> owner = std::vector<int>(800 * 600, -1);
  std::vector<int> pixels;   // each item's own pixels
  std::vector<int> visible;  // of those, where a click finds it
  std::vector<std::pair<int, int>> middles;
};

struct ItemLine {
  std::string image;
  int x, y, w, h;
};

std::map<int, std::vector<ItemLine>> ItemsByScene(const std::string& placement) {
  std::map<int, std::vector<ItemLine>> scenes;
  std::istringstream lines(placement);
  for (std::string line; std::getline(lines, line);) {
    int scene = 0, number = 0;
    char image[64];
    ItemLine item{};
    if (std::sscanf(line.c_str(), " { id = \"s%2di%2d\", name = \"%*[^\"]\", image = \"%63[^\"]\", x = %d, y = %d, w = %d, h = %d",
                    &scene, &number, image, &item.x, &item.y, &item.w, &item.h) != 7)
      continue;
    item.image = image;
    scenes[scene].push_back(item);
  }
  return scenes;
}

RenderedRoom RenderRoom(int scene, const std::vector<ItemLine>& items) {
  RenderedRoom room;
  const std::string folder = "scenes/" + std::to_string(scene) + "/";
  room.picture.Draw(LoadCanvas(folder + "room"), 0, 0);
  // Nearer the front is lower on the screen; equal depths keep their order.
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].y < items[b].y; });
  room.pixels.assign(items.size(), 0);
  room.visible.assign(items.size(), 0);
  for (const ItemLine& item : items) room.middles.push_back({item.x, item.y - item.h / 2});
  for (size_t i : order) {
    TAnimatedTexture animation{TStr(items[i].image.c_str())};
    if (!animation.Load(TStr(), TStr())) continue;
    const TAnimatedTexture::Animation& a = animation.GetAnimation();
    const Canvas atlas = LoadCanvas(items[i].image.substr(0, items[i].image.rfind('/') + 1) + a.image.CStr());
    const TAnimatedTexture::Frame& f = a.frames[0];
    const int left = items[i].x - items[i].w / 2, top = items[i].y - items[i].h;
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        const Rgba p = atlas.At(f.x + x, f.y + y);
        if (p.a == 0 || left + x < 0 || left + x >= 800 || top + y < 0 || top + y >= 600) continue;
        room.picture.Blend(left + x, top + y, p, 1.0f);
        room.owner[static_cast<size_t>((top + y) * 800 + left + x)] = static_cast<int>(i);
        ++room.pixels[i];
      }
    }
  }
  const Canvas front = LoadCanvas(folder + "front");
  room.picture.Draw(front, 0, 0);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (front.At(x, y).a == 255) room.owner[static_cast<size_t>(y * 800 + x)] = -1;
  for (int owner : room.owner)
    if (owner >= 0) ++room.visible[static_cast<size_t>(owner)];
  return room;
}

// Every shop's room hides its items without losing any: each item can be
// clicked where it stands (its middle) and shows most of itself, some stand
// partly behind things in front, and no two rooms look alike. Three rooms
// are written beside the kept runs as pictures to look at.
TEST_F(MkcontentTest, EveryShopsItemsShowThroughTheirCrowdedRoomAndEachRoomIsItsOwn) {
  InstallFirstRun();
  const std::map<int, std::vector<ItemLine>> scenes = ItemsByScene(First().at("scripts/scenes/placement.lua"));
  ASSERT_EQ(scenes.size(), 20u);
  std::vector<Canvas> backs;
  const std::filesystem::path shots = std::filesystem::path(tools::ToolPath("mkcontent")).parent_path().parent_path() / "mkcontent_test_runs" / "rooms";
  std::filesystem::create_directories(shots);
  for (const auto& [scene, items] : scenes) {
    SCOPED_TRACE("shop " + std::to_string(scene));
    const RenderedRoom room = RenderRoom(scene, items);
    int partlyHidden = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      ASSERT_GT(room.pixels[i], 0) << items[i].image;
      EXPECT_GE(room.visible[i] * 100, room.pixels[i] * 55) << items[i].image << " shows only " << room.visible[i] << " of " << room.pixels[i];
      const auto [mx, my] = room.middles[i];
      EXPECT_EQ(room.owner[static_cast<size_t>(my * 800 + mx)], static_cast<int>(i)) << items[i].image << " cannot be clicked at its middle";
      if (room.visible[i] * 100 < room.pixels[i] * 97) ++partlyHidden;
    }
    EXPECT_GE(partlyHidden, 3) << "too few items stand behind anything";
    // A crowded room: most of the shelves' length holds painted things, so
    // the wall shows through only here and there (many colours per row).
    std::set<uint32_t> colours;
    for (int y = 100; y < 480; y += 3)
      for (int x = 0; x < 800; x += 3) {
        const Rgba p = room.picture.At(x, y);
        colours.insert((p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4));
      }
    EXPECT_GE(colours.size(), 150u);
    if (scene == 1 || scene == 5 || scene == 14) {
      const std::string png = room.picture.EncodePng();
      std::ofstream(shots / ("shop" + std::to_string(scene) + ".png"), std::ios::binary) << png;
    }
    backs.push_back(LoadCanvas("scenes/" + std::to_string(scene) + "/room"));
  }
  for (size_t a = 0; a < backs.size(); ++a) {
    for (size_t b = a + 1; b < backs.size(); ++b) {
      int differing = 0;
      for (int y = 0; y < 600; y += 2)
        for (int x = 0; x < 800; x += 2) {
          const Rgba p = backs[a].At(x, y), q = backs[b].At(x, y);
          if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60) ++differing;
        }
      EXPECT_GE(differing * 100, 400 * 300 * 20) << "shops " << a + 1 << " and " << b + 1 << " look alike";
    }
  }
}

// Lessons point at an item's middle and a click there must find it: every
// kind of item, however squashed and at every size the game uses, is solid
// at its middle and a little around it.
TEST(MkcontentItemTest, EveryKindOfItemIsSolidAtItsMiddle) {
  for (int kind = 0; kind < mkcontent::ItemKindCount(); ++kind) {
    for (float squash : {0.8f, 1.0f, 1.2f}) {
      for (int size : {50, 60, 72, 120}) {
        mkcontent::ItemLook look;
        look.body = Rgba{200, 60, 50, 255};
        look.trim = Rgba{60, 120, 200, 255};
        look.squash = squash;
        const Canvas item = mkcontent::DrawItem(kind, look, size);
        const int middle = size / 2, reach = size / 20;
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx)
            EXPECT_GT(item.At(middle + dx, middle + dy).a, 0)
                << mkcontent::ItemKindName(kind) << " squash " << squash << " size " << size << " at " << dx << "," << dy;
      }
    }
  }
}

// The price guess's arrow buttons point up and down also when the board
// falls away tilted: each symbol is a head on a narrow shaft, not a bare
// triangle (which, turned a third of a right angle, points sideways).
TEST_F(MkcontentTest, ArrowButtonsHaveAHeadOnAShaft) {
  InstallFirstRun();
  for (const char* name : {"ui/arrowup_normal", "ui/arrowdown_normal"}) {
    SCOPED_TRACE(name);
    const Canvas picture = LoadCanvas(name);
    ASSERT_GT(picture.Height(), 0);
    // The symbol's ink (the cream of the symbol, not the ring or the face), row by row.
    std::vector<int> widths;
    for (int y = 0; y < picture.Height(); ++y) {
      int ink = 0;
      for (int x = 0; x < picture.Width(); ++x) {
        const Rgba p = picture.At(x, y);
        if (p.a > 200 && p.r > 235 && p.g > 225 && p.b > 195) ++ink;
      }
      if (ink > 0) widths.push_back(ink);
    }
    ASSERT_GT(widths.size(), 12u);
    if (std::string(name) == "ui/arrowdown_normal") std::reverse(widths.begin(), widths.end());
    // Head first: the widest row in the upper half, and the far end a shaft.
    const size_t widest = static_cast<size_t>(std::max_element(widths.begin(), widths.end()) - widths.begin());
    EXPECT_LT(widest, widths.size() / 2);
    EXPECT_LE(widths.back() * 2, widths[widest]);
  }
}

TEST_F(MkcontentTest, AnimationsReadWithFramesInsideTheirAtlas) {
  InstallFirstRun();
  const std::vector<std::string> descriptions = FirstRunNamesEndingWith(".xml");
  ASSERT_FALSE(descriptions.empty());
  std::map<std::string, int> frameCounts;
  for (const std::string& description : descriptions) {
    const std::string name = Stem(description);
    TAnimatedTexture animation{TStr(name.c_str())};
    ASSERT_TRUE(animation.Load(TStr(), TStr())) << name;
    const TAnimatedTexture::Animation& a = animation.GetAnimation();
    frameCounts[name] = a.FrameCount();
    EXPECT_GT(a.FrameCount(), 1) << name;  // one frame would be taken as a file-name prefix
    const std::string atlas = name.substr(0, name.rfind('/') + 1) + a.image.CStr();
    uint8_t flags = kTextureAlphaFollowsImage;
    TImageLoadResult result;
    ASSERT_TRUE(LoadTextureImage(atlas.c_str(), nullptr, &flags, &result)) << atlas;
    EXPECT_EQ(static_cast<int>(result.image.Width()), a.imageWidth) << name;
    EXPECT_EQ(static_cast<int>(result.image.Height()), a.imageHeight) << name;
    for (const TAnimatedTexture::Frame& f : a.frames) {
      EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.width > 0 && f.height > 0 && f.x + f.width <= a.imageWidth &&
                  f.y + f.height <= a.imageHeight)
          << name << " " << f.name.CStr();
    }
  }
  EXPECT_EQ(frameCounts["numbers/digits"], 10);
  EXPECT_EQ(frameCounts["numbers/digitssmall"], 10);
  EXPECT_EQ(frameCounts["numbers/pricetag"], 2);
  EXPECT_EQ(frameCounts["items/large"], frameCounts["items/small"]);
  EXPECT_EQ(frameCounts["scenes/1/item01"], 2);  // the item and its highlight
  EXPECT_EQ(frameCounts["scenes/20/item12"], 2);
}

TEST_F(MkcontentTest, SoundsOpenThroughTheOggSourceUnderNamesOfTheirOwn) {
  InstallFirstRun();
  const std::vector<std::string> sounds = FirstRunNamesEndingWith(".ogg");
  std::set<std::string> keys;
  for (const std::string& sound : sounds) {
    TOggDataSource source;
    ASSERT_TRUE(source.Open(TStr(sound.c_str()), false)) << sound;
    EXPECT_GT(source.GetDuration(), 0.02) << sound;
    EXPECT_EQ(source.GetChannels(), 1) << sound;
    EXPECT_EQ(source.GetRate(), 22050) << sound;
    // The game keys sounds by the file's base name.
    const std::string key = Stem(sound.substr(sound.rfind('/') + 1));
    EXPECT_TRUE(keys.insert(key).second) << "two sounds named " << key;
  }
  for (const char* wanted : {"click", "itemfound", "incorrect", "menu", "map", "scene", "voice1", "voice5"})
    EXPECT_EQ(keys.count(wanted), 1u) << wanted;
  for (int scene = 1; scene <= 20; ++scene) EXPECT_EQ(keys.count("ambient" + std::to_string(scene)), 1u) << scene;
}

TEST_F(MkcontentTest, FontsTheScreensNameAreVectorFonts) {
  InstallFirstRun();
  for (const char* name : {"fonts/default.mvec", "fonts/arial_black.mvec"}) {
    std::unique_ptr<TVectorFont> font = TVectorFont::Load(name);
    ASSERT_TRUE(font) << name;
    EXPECT_GE(font->FindGlyph('$'), 0) << name;
    EXPECT_GE(font->FindGlyph('%'), 0) << name;
  }
}

// A screen given a picture's name also takes every file that name begins
// with as further frames, so no single picture's name may begin another's.
TEST_F(MkcontentTest, NoPictureNameIsTheStartOfAnothersName) {
  // Names the game fixes, which it loads as textures only.
  const std::set<std::string> fixed = {"cursor/pointer", "map/areas/1", "map/areas/2"};
  std::vector<std::string> names;
  for (const auto& [path, bytes] : First()) names.push_back(path);
  for (const std::string& picture : FirstRunNamesEndingWith(".png")) {
    const std::string stem = Stem(picture);
    if (fixed.count(stem) || EndsWith(stem, "_atlas")) continue;
    for (const std::string& other : names) {
      if (other != picture && other.compare(0, stem.size(), stem) == 0) ADD_FAILURE() << other << " begins with " << stem;
    }
  }
}

TEST(MkcontentCommandTest, RefusesBadSeedsAndMissingFolders) {
  const std::vector<std::vector<std::string>> bad = {{}, {"-s", "x", "out"}, {"-s", "-1", "out"}, {"one", "two"},
                                                     {"-s", "99999999999", "out"}};
  for (const auto& arguments : bad) {
    const tools::ToolRun run = tools::RunTool("mkcontent", arguments, {});
    EXPECT_EQ(run.status, 2) << testing::PrintToString(arguments);
    EXPECT_NE(run.err.find("mkcontent:"), std::string::npos);
  }
}

}  // namespace
