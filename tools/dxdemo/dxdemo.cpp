// Draws the display stand-in's demo scene. With --png FILE (or without a
// display) it runs headless and saves the presented frame as a PNG;
// otherwise it shows the scene in a window through the SDL backend until the
// window is closed (Escape) or --seconds N have passed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "oslayer/backend/default/defaultbackend.h"
#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window.h"
#include "tools/dxdemo/demoscene.h"
#include "tools/common/toolcli.h"
#include "tools/dxdemo/demowindow.h"

namespace {

const tools::ToolSpec kSpec{
    "dxdemo",
    {"[--headless] [--png FILE] [--frames N] [--seconds N]"},
    "Draws textured, tinted and blended quads through the display device, in a window or headless.",
    {{"--png", "FILE", "draw headless and save the last frame as a PNG file"},
     {"--headless", nullptr, "draw without a window, even where a display exists"},
     {"--frames", "N", "headless: the number of frames to draw (default 1)"},
     {"--seconds", "N", "in a window: close it by itself after N seconds (default: when Escape is pressed)"}},
    {"Without --png or --headless it needs a display: DISPLAY or WAYLAND_DISPLAY naming one that can be opened."}};

struct Options {
  std::string png;
  int frames = 1;
  int seconds = 0;
  bool headless = false;
};

// True to run; otherwise *status holds the exit status.
bool ParseOptions(int argc, char** argv, Options* options, int* status) {
  tools::ToolArgs args;
  if (!tools::ParseCommandLine(kSpec, argc, argv, &args, status)) return false;
  *status = tools::kExitUsage;
  if (!args.Positionals().empty()) {
    tools::UsageError(kSpec, "unexpected argument %s", args.Positionals()[0].c_str());
    return false;
  }
  if (args.Has("--frames") && !tools::ParseCount(args.Value("--frames"), 1, &options->frames)) {
    tools::UsageError(kSpec, "--frames needs a whole number from 1 up");
    return false;
  }
  if (args.Has("--seconds") && !tools::ParseCount(args.Value("--seconds"), 1, &options->seconds)) {
    tools::UsageError(kSpec, "--seconds needs a whole number of seconds from 1 up");
    return false;
  }
  if (args.Has("--png")) options->png = args.Value("--png");
  options->headless = args.Has("--headless") || args.Has("--png");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int status = 0;
  if (!ParseOptions(argc, argv, &options, &status)) return status;
  const backend::InstallResult installed =
      backend::InstallDefault(options.headless ? backend::BackendChoice::kHeadless : backend::BackendChoice::kAuto);
  if (installed.reason == backend::InstallResult::Reason::kDisplayNotOpened) {
    std::fprintf(stderr, "dxdemo: %s\n", installed.Describe().c_str());
    return 0;  // nothing to show on
  }
  if (installed.reason == backend::InstallResult::Reason::kNoDisplay) {
    std::printf("dxdemo: %s, running headless\n", installed.Describe().c_str());
    options.headless = true;
  }
  backend::HeadlessBackend* headless = installed.headless;
  win32::HWND window = dxdemo::CreateDemoWindow();
  if (!window) return 1;
  dxdemo::DemoScene scene;
  if (!scene.Create(window)) return 1;
  win32::DWORD start = win32::GetTickCount();
  for (int frame = 0; options.headless ? frame < options.frames : dxdemo::PumpDemoWindow(15); ++frame) {
    if (!scene.Draw(frame) || !scene.Present(dxdemo::ClientRectOnScreen(window))) return 1;
    if (options.seconds > 0 && win32::GetTickCount() - start >= static_cast<win32::DWORD>(options.seconds) * 1000)
      break;
  }
  if (headless && !options.png.empty()) {
    if (!headless->SaveFramePng(options.png)) {
      std::fprintf(stderr, "dxdemo: cannot write %s\n", options.png.c_str());
      return 1;
    }
    std::printf("dxdemo: wrote %s (%dx%d)\n", options.png.c_str(), headless->FrameWidth(), headless->FrameHeight());
  }
  return 0;
}
