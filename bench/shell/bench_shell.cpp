// The engine shell's costs under the headless backend (virtual time, so the
// start-up's and the pump's own waits cost nothing): start-up from the
// engine main's call to the first presented frame, and one idle pass of the
// event pump with nothing waiting. Both print after the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratioreporter.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/platform/platform.h"
#include "engine/platform/shell/enginemain.h"
#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/shell.h"
#include "oslayer/win32/tempfolder_testutil.h"
#include "oslayer/win32/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// The machine of one benchmark: headless, virtual time, data folders of its own.
class Machine {
 public:
  Machine() {
    win32::clock::UseVirtual(10000);
    auto headless = std::make_unique<backend::HeadlessBackend>();
    headless->SetSpecialFolder(win32::CSIDL_APPDATA, mFolder.Path("appdata"));
    headless->SetSpecialFolder(win32::CSIDL_COMMON_APPDATA, mFolder.Path("common"));
    headless->SetSpecialFolder(win32::CSIDL_DESKTOP, mFolder.Path("desktop"));
    backend::SetBackend(std::move(headless));
    mLine = "-wd=" + mFolder.Root();
  }
  ~Machine() {
    win32::user::ResetAll();
    backend::SetBackend(nullptr);
    win32::clock::UseReal();
  }
  const char* CommandLine() const { return mLine.c_str(); }

 private:
  win32::testing::TempFolder mFolder{"qxbench-shell"};
  std::string mLine;
};

// What the game mains below report back.
Clock::time_point gStarted;
double gFirstFrameSeconds = 0;
double gFirstFrameMeanMs = 0;  // of the last run of the benchmark
benchmark::State* gState = nullptr;

void DrawFrame() {
  TDxDisplayHandler* display = TDxDisplayHandler::Instance();
  if (!display || !display->BeginDraw(true)) return;
  display->FillRect(TRect(0, 0, 800, 600), TColor{0, 0, 1, 1});
  display->EndDraw(true);
}

// Sets up the display as a game does and takes the events that brings.
void SetUpDisplay(TPlatform* platform) {
  platform->SetDisplay(800, 600, false);
  TEvent event;
  do {
    platform->GetEvent(&event);
  } while (event.type != kEventIdle && event.type != kEventQuit);
}

int FirstFrameMain(TPlatform* platform, const char*) {
  SetUpDisplay(platform);
  DrawFrame();
  gFirstFrameSeconds = std::chrono::duration<double>(Clock::now() - gStarted).count();
  return 0;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  Machine machine;
  double total = 0;
  for (auto _ : state) {
    gStarted = Clock::now();
    EngineMain(nullptr, nullptr, machine.CommandLine(), 1, &FirstFrameMain, true);
    state.SetIterationTime(gFirstFrameSeconds);
    total += gFirstFrameSeconds;
  }
  gFirstFrameMeanMs = total * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

int IdleMain(TPlatform* platform, const char*) {
  SetUpDisplay(platform);
  TEvent event;
  for (auto _ : *gState) {
    platform->GetEvent(&event);
    benchmark::DoNotOptimize(event.type);
  }
  return 0;
}

void BM_IdlePass(benchmark::State& state) {
  Machine machine;
  gState = &state;
  EngineMain(nullptr, nullptr, machine.CommandLine(), 1, &IdleMain, true);
  gState = nullptr;
}
BENCHMARK(BM_IdlePass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto time = [&](const char* name) {
    for (const auto& [key, value] : reporter.times) {
      if (key.rfind(name, 0) == 0) return value;
    }
    return 0.0;
  };
  std::printf("\nStart-up to the first presented frame: %.2f ms (wall clock)\n", gFirstFrameMeanMs);
  std::printf("One idle pass of the event pump: %.2f us (processor time)\n", time("BM_IdlePass"));
  benchmark::Shutdown();
  return 0;
}
