// What keeping a find costs: the save the scene makes when an item is
// clicked (the player record and the visit, stored in one rewrite of the
// preferences file through a temporary file, flushed to the disk and
// renamed over the old one). Measured in wall time, since the flush to the
// disk is the cost, on a folder of a real disk: /var/tmp unless
// QX_BENCH_FOLDER names another (a tmpfs folder would hide the flush).
// Beside it, the two rewrites the same save took before, and both with a
// file that holds more profiles. Each line also gives the bytes written.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Framework/src/settings.h"
#include "bench/ratioreporter.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/prefs/prefs.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/playerdata.h"
#include "game/shell/gamemain.h"

namespace {

std::string gFolder;

long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// A store of `profiles` players, the last one current and in a scene.
struct Store {
  explicit Store(int profiles) {
    std::remove((gFolder + "/user/prefs.dat").c_str());
    settings = new TSettings;
    for (int n = 0; n < profiles; ++n) settings->CreateNewUser(("Player " + std::to_string(n)).c_str());
    player = new PlayerData;
    player->NewGame();
    visit.sceneMode = 0;
    for (int k = 0; k < SceneProgressRecord::kMaxItems; ++k) visit.itemStates[k] = k < 3 ? '0' : '1';
  }
  ~Store() {
    delete player;
    delete settings;
  }
  TSettings* settings;
  PlayerData* player;
  SceneProgressRecord visit{};
};

void BM_SaveAfterFind(benchmark::State& state) {
  Store store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ++store.visit.clicks;
    if (!store.player->SaveWithVisit(&store.visit, sizeof store.visit)) state.SkipWithError("the save failed");
  }
  state.counters["bytes_per_save"] = static_cast<double>(FileSize(gFolder + "/user/prefs.dat"));
}
BENCHMARK(BM_SaveAfterFind)->Arg(1)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The record and the visit as two rewrites of the file, one after the other.
void BM_SaveAfterFindTwoWrites(benchmark::State& state) {
  Store store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ++store.visit.clicks;
    store.player->SaveProfile();
    store.settings->SetUserData("gamedata", &store.visit, sizeof store.visit);
  }
  state.counters["bytes_per_save"] = 2.0 * static_cast<double>(FileSize(gFolder + "/user/prefs.dat"));
}
BENCHMARK(BM_SaveAfterFindTwoWrites)->Arg(1)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* base = std::getenv("QX_BENCH_FOLDER");
  std::string pattern = std::string(base ? base : "/var/tmp") + "/qx-bench-saves-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a folder in %s\n", base ? base : "/var/tmp");
    return 1;
  }
  gFolder = pattern;
  for (const char* sub : {"/assets", "/user", "/common", "/desktop"}) mkdir((gFolder + sub).c_str(), 0700);
  if (chdir(gFolder.c_str()) != 0) return 1;
  SetFileFolderRoots((gFolder + "/user").c_str(), (gFolder + "/common").c_str(), (gFolder + "/desktop").c_str());
  BuildFileMap();
  ConfigureGame();
  std::printf("Saves written under %s\n", gFolder.c_str());

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* file : {"/user/prefs.dat", "/user/prefs.dat.tmp", "/user/logfile.txt"}) {
    std::remove((gFolder + file).c_str());
  }
  for (const char* sub : {"/assets", "/user", "/common", "/desktop", ""}) rmdir((gFolder + sub).c_str());
  return 0;
}
