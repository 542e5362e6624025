// Draws the display stand-in's demo scene. With --png FILE it runs headless
// and saves the presented frame as a PNG; otherwise it shows the scene in a
// window through the SDL backend until the window is closed (Escape) or
// --seconds N have passed. A display that is named but cannot be opened ends
// the run with status 1; without any display it draws headless and says so.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "oslayer/backend/default/defaultbackend.h"
#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window/window.h"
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
    {"Without --png or --headless it opens a window on the display DISPLAY or WAYLAND_DISPLAY names, and exits",
     "with status 1 when that display cannot be opened; with neither set it draws headless and says so."}};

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

// What a run without a window did, so that it never reads as a silent
// success: why it drew headless, and how to see the frames.
void SayWhatWasDrawnHeadless(const Options& options, const backend::InstallResult& installed) {
  const std::string why = installed.reason == backend::InstallResult::Reason::kNoDisplay
                              ? installed.Describe() + ": "
                              : std::string();
  std::printf("dxdemo: %sdrew %d %s headless and showed nothing; --png FILE saves the last one\n", why.c_str(),
              options.frames, options.frames == 1 ? "frame" : "frames");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int status = 0;
  if (!ParseOptions(argc, argv, &options, &status)) return status;
  const backend::InstallResult installed =
      backend::InstallDefault(options.headless ? backend::BackendChoice::kHeadless : backend::BackendChoice::kAuto);
  // A display that was named but cannot be opened is a failure: the user
  // asked for a window. Only a machine without any display draws headless.
  if (installed.reason == backend::InstallResult::Reason::kDisplayNotOpened)
    return tools::Fail(kSpec, "%s; nothing shown (--png FILE draws the scene into a file)", installed.Describe().c_str());
  if (!installed.OnDisplay()) options.headless = true;
  backend::HeadlessBackend* headless = installed.headless;
  win32::HWND window = dxdemo::CreateDemoWindow();
  if (!window) return tools::Fail(kSpec, "cannot create the demo window");
  dxdemo::DemoScene scene;
  if (!scene.Create(window)) return tools::kExitFailure;  // it said why
  win32::DWORD start = win32::GetTickCount();
  for (int frame = 0; options.headless ? frame < options.frames : dxdemo::PumpDemoWindow(15); ++frame) {
    if (!scene.Draw(frame) || !scene.Present(dxdemo::ClientRectOnScreen(window)))
      return tools::kExitFailure;  // the scene said why
    if (options.seconds > 0 && win32::GetTickCount() - start >= static_cast<win32::DWORD>(options.seconds) * 1000)
      break;
  }
  if (headless && !options.png.empty()) {
    if (!headless->SaveFramePng(options.png)) return tools::Fail(kSpec, "%s: cannot write the PNG file", options.png.c_str());
    std::printf("dxdemo: wrote %s (%dx%d)\n", options.png.c_str(), headless->FrameWidth(), headless->FrameHeight());
  }
  if (headless && options.png.empty()) SayWhatWasDrawnHeadless(options, installed);
  return tools::kExitOk;
}
