// The real game's start-up and memory, under the headless backend on the
// built content (build/bin/assets), each measure in a process of its own so
// that nothing one leaves behind counts in the next:
// - start-up: this program started again as a child that runs the game's
//   own entry (configuration, window system, engine, the game's start-up
//   and loop) and reports the moment the first frame is presented; the time
//   counts from the child's spawn, so loading the program counts too;
// - memory: build/bin/merlafund itself played with a file of input into the
//   first shop, where it plays on for a while; the peak is the child's
//   resident high-water mark (wait4's ru_maxrss). The main menu's peak is
//   measured the same way, for comparison.
// Virtual time: the game's own waits (the splash, the tweens) cost nothing,
// so the times are the work the game does. Both figures print after the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratioreporter.h"
#include "engine/platform/platform.h"
#include "engine/platform/shell/programentry.h"
#include "engine/platform/windowsystem.h"
#include "engine/ui/enginewindowsystem.h"
#include "game/shell/gamemain.h"
#include "oslayer/backend/backend.h"
#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/tempfolder_testutil.h"
#include "tools/common/framefile_testutil.h"
#include "tools/common/toolrun_testutil.h"

namespace {

constexpr const char* kFirstFrameChild = "--first-frame-child";

// CLOCK_MONOTONIC in nanoseconds: the same clock in the child and here.
int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The resident high-water mark of this process, in kilobytes.
long OwnPeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// ---- The child: the game's entry, stopped at its first presented frame.

int64_t gChildStarted = 0;

int FirstFrameMain(TPlatform* platform, const char*) {
  GameStartUp(platform);
  auto* headless = dynamic_cast<backend::HeadlessBackend*>(&backend::GetBackend());
  if (!headless) return 3;
  TEvent event;
  while (headless->FrameCount() == 0) {
    platform->GetEvent(&event);
    if (!GameHandleEvent(platform, event)) return 4;
  }
  const int64_t now = MonotonicNs();
  // When, how long since main, and the peak so far; then straight out: the
  // teardown is not part of the measure.
  std::printf("%lld %lld %ld\n", static_cast<long long>(now), static_cast<long long>(now - gChildStarted),
              OwnPeakKb());
  std::fflush(stdout);
  _exit(0);
}

// As game/shell/merlafund.cpp, with the main function above.
int RunFirstFrameChild(int argc, char** argv) {
  gChildStarted = MonotonicNs();
  ConfigureGame();
  SetWindowSystem(GetEngineWindowSystem());
  return RunEngine(argc, argv, &FirstFrameMain);
}

// ---- The parent.

struct ChildRun {
  bool ok = false;
  std::string out;
  int64_t spawnedNs = 0;
  long peakKb = 0;        // ru_maxrss
  double cpuSeconds = 0;  // user and system time: fairer than the wall clock on a busy machine
  double systemSeconds = 0;  // the kernel's part of it: page faults, mappings, file reads
  long minorFaults = 0;      // pages first touched (ru_minflt)
  tools::Picture shot;
};

// Runs `program` with `argument` (if any) headless, with `input` as its
// input file and a fresh data folder; stdout is kept.
ChildRun RunHeadless(const std::string& program, const char* argument, const std::string& input) {
  win32::testing::TempFolder folder("qxbench-game");
  folder.Write("input.txt", input);
  tools::RunSettings settings;
  settings.env = {{"QX_BACKEND", "headless"},         {"QX_INPUT", folder.Path("input.txt")},
                  {"QX_FRAMES", folder.Root()},       {"XDG_DATA_HOME", folder.Path("data")},
                  {"XDG_RUNTIME_DIR", folder.Root()}, {"HOME", folder.Root()}};
  settings.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::string> envText = tools::toolrun_detail::Environment(settings);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  if (argument) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);

  ChildRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  std::fflush(nullptr);
  run.spawnedNs = MonotonicNs();
  pid_t child = fork();
  if (child == 0) {
    int none = open("/dev/null", O_RDWR);
    if (none >= 0) {
      dup2(none, 0);
      dup2(none, 2);
    }
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    if (chdir(folder.Root().c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  if (child < 0) {
    close(pipeFds[0]);
    return run;
  }
  char block[256];
  for (ssize_t got; (got = read(pipeFds[0], block, sizeof block)) > 0;) run.out.append(block, static_cast<size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) == child) {
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKb = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    run.minorFaults = usage.ru_minflt;
  }
  // The last frame the input asked for, if any: where the run got to.
  run.shot = tools::ReadPng(folder.Path("last.png"));
  return run;
}

std::string SelfPath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The middle value (the mean of the middle two): one slow run on a busy
// machine does not move it.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

double gFirstFrameMs = 0, gFirstFrameInMainMs = 0, gFirstFrameCpuMs = 0, gFirstFramePeakMb = 0;
double gFirstFrameSystemMs = 0, gFirstFrameFaults = 0;
double gMenuPeakMb = 0, gScenePeakMb = 0;

void BM_StartupToFirstFrame(benchmark::State& state) {
  const std::string self = SelfPath();
  double total = 0, inMain = 0, cpu = 0, peak = 0;
  std::vector<double> system, faults;
  for (auto _ : state) {
    ChildRun run = RunHeadless(self, kFirstFrameChild, "wait 60000\nexit\n");
    long long presentedNs = 0, sinceMainNs = 0;
    long peakKb = 0;
    if (!run.ok || std::sscanf(run.out.c_str(), "%lld %lld %ld", &presentedNs, &sinceMainNs, &peakKb) != 3) {
      state.SkipWithError("the game did not present a frame");
      return;
    }
    const double seconds = static_cast<double>(presentedNs - run.spawnedNs) / 1e9;
    state.SetIterationTime(seconds);
    total += seconds;
    inMain += static_cast<double>(sinceMainNs) / 1e9;
    cpu += run.cpuSeconds;
    system.push_back(run.systemSeconds);
    faults.push_back(static_cast<double>(run.minorFaults));
    peak = static_cast<double>(peakKb) / 1024;
  }
  const double n = static_cast<double>(state.iterations());
  gFirstFrameMs = total * 1000 / n;
  gFirstFrameInMainMs = inMain * 1000 / n;
  gFirstFrameCpuMs = cpu * 1000 / n;
  gFirstFrameSystemMs = Median(system) * 1000;
  gFirstFrameFaults = Median(faults);
  gFirstFramePeakMb = peak;
  state.counters["peak_MB"] = peak;
  state.counters["cpu_ms"] = gFirstFrameCpuMs;
  state.counters["sys_ms"] = gFirstFrameSystemMs;
  state.counters["minor_faults"] = gFirstFrameFaults;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The walkthrough's way to the first shop: the splash, the window, a new
// player, the story page skipped, the guide's welcome, "go shopping"; then
// the welcome in the shop, its tutorial closed, clicks about the room.
std::string IntoTheFirstShop() {
  std::string input =
      "wait 8300\nkey Alt+Return\nwait 1500\n"
      "move 670 328\nwait 100\nclick 670 328\nwait 1200\ntext Ann\nwait 200\nkey Return\nwait 2500\n"
      "move 720 562\nwait 100\nclick 720 562\nwait 4000\n"
      "click 400 200\nwait 1500\nclick 400 200\nwait 2500\n"
      "move 680 46\nwait 100\nclick 680 46\nwait 4000\n"
      "wait 7000\nclick 400 225\nwait 1000\nclick 400 445\nwait 1000\n";
  for (int i = 0; i < 12; ++i) {
    const int x = 80 + i * 57, y = 120 + (i * 97) % 300;
    input += "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 100\nclick " + std::to_string(x) + " " +
             std::to_string(y) + "\nwait 1500\n";
  }
  return input + "wait 10000\nshot last.png\nexit\n";
}

// The cream panel of the shop's list of names along the bottom.
bool InTheShop(const tools::Picture& frame) {
  int cream = 0;
  for (int y = 515; y < 590 && y < frame.height; ++y) {
    for (int x = 155; x < 645 && x < frame.width; ++x) {
      const uint32_t c = frame.At(x, y);
      cream += (c >> 16 & 0xFF) > 220 && (c >> 8 & 0xFF) > 205 && (c & 0xFF) > 180 && (c & 0xFF) < 215 ? 1 : 0;
    }
  }
  return cream > 25000;
}

// The main menu: its three big green buttons on the right.
bool AtTheMenu(const tools::Picture& frame) {
  int green = 0;
  for (int y = 300; y < 500 && y < frame.height; ++y) {
    for (int x = 570; x < 770 && x < frame.width; ++x) {
      const uint32_t c = frame.At(x, y);
      green += (c >> 8 & 0xFF) > (c >> 16 & 0xFF) + 30 && (c >> 8 & 0xFF) > (c & 0xFF) + 30 ? 1 : 0;
    }
  }
  return green > 10000;
}

// Peak memory of the game run with `input`, whose last frame `reached`
// must accept (where it got to).
void PeakMemory(benchmark::State& state, const std::string& input, bool (*reached)(const tools::Picture&),
                double* result) {
  const std::string game = tools::ToolPath("merlafund");
  double peak = 0;
  for (auto _ : state) {
    ChildRun run = RunHeadless(game, nullptr, input);
    if (!run.ok || !reached(run.shot)) {
      state.SkipWithError("the game did not get where the measure needs it");
      return;
    }
    peak = static_cast<double>(run.peakKb) / 1024;
  }
  *result = peak;
  state.counters["peak_MB"] = peak;
}

void BM_MenuPeakMemory(benchmark::State& state) {
  PeakMemory(state, "wait 8300\nkey Alt+Return\nwait 5000\nshot last.png\nexit\n", &AtTheMenu, &gMenuPeakMb);
}
BENCHMARK(BM_MenuPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScenePeakMemory(benchmark::State& state) {
  PeakMemory(state, IntoTheFirstShop(), &InTheShop, &gScenePeakMb);
}
BENCHMARK(BM_ScenePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kFirstFrameChild) return RunFirstFrameChild(1, argv);
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nStart-up to the first presented frame: %.1f ms from the spawn, %.1f ms from main (wall clock), "
              "%.1f ms of processor time; in the kernel %.1f ms, %.0f minor page faults (medians); peak %.1f MB\n",
              gFirstFrameMs, gFirstFrameInMainMs, gFirstFrameCpuMs, gFirstFrameSystemMs, gFirstFrameFaults,
              gFirstFramePeakMb);
  std::printf("Peak memory: %.1f MB at the main menu, %.1f MB while the first shop plays\n", gMenuPeakMb,
              gScenePeakMb);
  benchmark::Shutdown();
  return 0;
}
