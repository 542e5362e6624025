// Draws the display stand-in's demo scene. With --png FILE (or without a
// display) it runs headless and saves the presented frame as a PNG;
// otherwise it shows the scene in a window through the SDL backend until the
// window is closed (Escape) or --seconds N have passed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "oslayer/backend/backend.h"
#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window.h"
#include "tools/dxdemo/demoscene.h"
#include "tools/dxdemo/demowindow.h"

namespace {

struct Options {
  std::string png;
  int frames = 1;
  int seconds = 0;
  bool headless = false;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--png" && i + 1 < argc) {
      options->png = argv[++i];
      options->headless = true;
    } else if (arg == "--frames" && i + 1 < argc) {
      options->frames = std::atoi(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      options->seconds = std::atoi(argv[++i]);
    } else if (arg == "--headless") {
      options->headless = true;
    } else {
      std::fprintf(stderr, "usage: dxdemo [--headless] [--png FILE] [--frames N] [--seconds N]\n");
      return false;
    }
  }
  return options->frames > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  if (!options.headless && !dxdemo::HaveDisplay()) {
    std::printf("dxdemo: no display, running headless\n");
    options.headless = true;
  }
  backend::HeadlessBackend* headless = nullptr;
  if (options.headless) {
    auto owned = std::make_unique<backend::HeadlessBackend>();
    headless = owned.get();
    backend::SetBackend(std::move(owned));
  } else if (!dxdemo::InstallWindowedBackend()) {
    return 0;  // nothing to show on
  }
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
