#include "engine/platform/shell/displaylink.h"

#include "engine/graphics/dxdisplayhandler.h"
#include "engine/platform/platform.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/window.h"

namespace {

TDxDisplayHandler* Handler() { return TDxDisplayHandler::Instance(); }

}  // namespace

bool DisplayExists() { return Handler() != nullptr; }

bool DisplayIsReady() { return Handler() && Handler()->IsReady(); }

bool DisplayIsFullScreen() { return Handler() && Handler()->IsFullScreen(); }

bool DisplaySetFullScreen(bool on) { return Handler() && Handler()->SetFullScreen(on); }

void DisplayRestore() {
  if (Handler()) Handler()->Restore();
}

void DisplayResetWorkingCount() {
  if (Handler()) Handler()->ResetWorkingCount();
}

bool DisplayIsPresentDone() { return !Handler() || Handler()->IsPresentDone(); }

void DisplaySetVSync(bool on) {
  if (Handler()) Handler()->SetVSync(on);
}

void DisplayUpdateDesktopMode() {
  if (Handler()) Handler()->UpdateDesktopMode();
}

void DisplaySetMode(int width, int height, bool fullScreen, bool embedded) {
  if (Handler()) Handler()->SetDisplay(width, height, fullScreen, false, false, embedded);
}

void DisplayCalibratePixelOffset() {
  if (Handler()) Handler()->CalibratePixelOffset();
}

TRect DisplayViewport() {
  TRect viewport;
  if (Handler()) Handler()->GetViewport(&viewport.left, &viewport.top, &viewport.right, &viewport.bottom);
  return viewport;
}

// Until the engine draws its own cursor, the position is the mouse's in the
// main window's client area.
win32::POINT DisplayCursorPosition() {
  win32::POINT point{-1, -1};
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform || !win32::GetCursorPos(&point)) return win32::POINT{-1, -1};
  win32::ScreenToClient(platform->GetRecord()->mainWindow, &point);
  return point;
}

win32::POINT DisplayUpdateCursor(int x, int y) {
  if (x == -1 && y == -1) return DisplayCursorPosition();
  return win32::POINT{x, y};
}

void DisplayUpdateWindowBounds() {}

void DisplayEraseCursor() {}

bool DisplayApplySystemCursor() { return false; }

void DisplayShowCursor(bool) {}

void DisplaySetCursorImage(const boost::shared_ptr<TTexture>&, int, int, bool) {}

void CursorThreadStart(TPlatformRecord*) {}

void CursorThreadStop(TPlatformRecord*) {}

void RendererCreate() {
  if (!Handler()) TDxDisplayHandler::Create();
}

void RendererDestroy() { TDxDisplayHandler::Destroy(); }

void RendererToggleDebugInfo() {}

void RendererResetClip(int width, int height) {
  if (Handler()) Handler()->SetClipRect(TRect(0, 0, width, height));
}

void RendererFillRect(const TRect& rect) {
  if (Handler()) Handler()->FillRect(rect, TColor{0, 0, 0, 0});
}
