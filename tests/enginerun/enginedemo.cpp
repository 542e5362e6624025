// A small game of the tests' own, run end to end through the program entry:
// it opens a 320x240 display, draws a square where the mouse is (a click
// turns it from white to red), and ends on Escape, a close or a quit.
#include "engine/graphics/renderer.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/shell/programentry.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kSide = 20;

void Draw(int x, int y, bool red) {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer || !renderer->BeginDraw(true)) return;
  renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor{0, 0, 1, 1});
  renderer->FillRect(TRect(x, y, x + kSide, y + kSide), red ? TColor{1, 0, 0, 1} : TColor{1, 1, 1, 1});
  renderer->EndDraw(true);
}

int DemoMain(TPlatform* platform, const char*) {
  platform->SetDisplay(kWidth, kHeight, false);
  platform->SetWindowTitle("Engine demo");
  int x = 0, y = 0;
  bool red = false;
  TEvent event;
  for (;;) {
    platform->GetEvent(&event);
    if (event.type == kEventQuit || event.type == kEventClose) break;
    if (event.type == kEventKeyDown && event.code == kKeyEscape) break;
    if (event.type == kEventMouseMove) {
      x = event.x;
      y = event.y;
    }
    if (event.type == kEventMouseDown) red = !red;
    if (event.type == kEventIdle) Draw(x, y, red);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetConfig("gamename", "Engine Demo");
  SetConfig("publisher", "Qx Tests");
  return RunEngine(argc, argv, DemoMain);
}
