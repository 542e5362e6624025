/*
 * Thin forwarding layer from the shell to the display handler singleton, the renderer, the cursor
 * thread and the text rasterizer. Each display call fetches TDxDisplayHandler::Instance() afresh
 * and falls back when it is null, so the shell may call these before the handler exists and after
 * it is gone. The renderer helpers use Existing() and skip their work when it is null; only
 * RendererCreate calls Instance().
 */
#include "engine/platform/shell/displaylink.h"

#include "engine/graphics/cursorthread.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/text/fontmap.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/systemcursor.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/window/window.h"

namespace {

// Looked up on every call, not cached, so a handler made or destroyed later is seen at once.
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

// With no handler this answers true (done), unlike the other queries, which answer false.
bool DisplayIsPresentDone() { return !Handler() || Handler()->IsPresentDone(); }

void DisplaySetVSync(bool on) {
  if (Handler()) Handler()->SetVSync(on);
}

void DisplayUpdateDesktopMode() {
  if (Handler()) Handler()->UpdateDesktopMode();
}

void DisplaySetMode(int width, int height, bool fullScreen, bool embedded) {
  // The two false arguments are fixed here; callers choose only the size, full screen and
  // embedding.
  if (Handler()) Handler()->SetDisplay(width, height, fullScreen, false, false, embedded);
}

void DisplayCalibratePixelOffset() {
  if (Handler()) Handler()->CalibratePixelOffset();
}

TRect DisplayViewport() {
  TRect viewport;
  // The handler fills the rectangle through four out-parameters; without a handler the default
  // all-zero rectangle is returned.
  if (Handler()) Handler()->GetViewport(&viewport.left, &viewport.top, &viewport.right, &viewport.bottom);
  return viewport;
}

// Without a display the position is the mouse's in the main window's
// client area.
win32::POINT DisplayCursorPosition() {
  if (Handler()) return Handler()->GetCursorPosition();
  win32::POINT point{-1, -1};
  TPlatform* platform = TPlatform::GetInstance();
  // A missing platform and a failed GetCursorPos both give (-1, -1).
  if (!platform || !win32::GetCursorPos(&point)) return win32::POINT{-1, -1};
  // Turns screen coordinates into client coordinates of the main window.
  win32::ScreenToClient(platform->GetRecord()->mainWindow, &point);
  return point;
}

win32::POINT DisplayUpdateCursor(int x, int y) {
  if (Handler()) return Handler()->UpdateCursor(x, y);
  // (-1, -1) asks for the current mouse position; any other pair is returned as given, without
  // scaling.
  if (x == -1 && y == -1) return DisplayCursorPosition();
  return win32::POINT{x, y};
}

void DisplayUpdateWindowBounds() {
  if (Handler()) Handler()->UpdateWindowBounds();
}

void DisplayEraseCursor() {
  if (Handler()) Handler()->EraseCursor();
}

// The handler always sets the system cursor's shape itself (the icon or
// none), so the default handling must not set the class cursor over it.
bool DisplayApplySystemCursor() {
  // False tells the caller that nobody set the shape, so its default handling applies.
  if (!Handler()) return false;
  Handler()->ApplySystemCursor();
  return true;
}

void DisplayShowCursor(bool show) {
  if (Handler()) Handler()->ShowCursor(show);
}

void DisplaySetCursorImage(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct) {
  if (Handler()) Handler()->SetCursorImage(image, hotX, hotY, direct);
}

boost::shared_ptr<TTexture> DisplaySystemCursorImage() { return TTexture::GetPlainSurface(kSystemCursorName); }

void CursorThreadStart(TPlatformRecord* record) { StartCursorThread(record); }

void CursorThreadStop(TPlatformRecord* record) { StopCursorThread(record); }

void RendererCreate() { TRenderer::Instance(); }

void RendererDestroy() { TRenderer::Destroy(); }

void RendererToggleDebugInfo() {
  if (TRenderer* renderer = TRenderer::Existing()) renderer->ToggleDebugInfo();
}

void RendererResetClip(int width, int height) {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  // Replaces the top clip rectangle with one that covers 0,0 to width,height.
  renderer->PopClipRect();
  renderer->PushClipRect(TRect(0, 0, width, height));
}

void RendererFillRect(const TRect& rect) {
  if (TRenderer* renderer = TRenderer::Existing()) renderer->FillRect(rect, TColor{0, 0, 0, 0});
}

void TextCreateRasterizer() { TQxMiniVecDraw::CreatePlatformVectorDraw(); }

void TextDestroyRasterizer() { TQxMiniVecDraw::DestroyPlatformVectorDraw(); }

void TextFreeFonts() { FreeAllFonts(); }
