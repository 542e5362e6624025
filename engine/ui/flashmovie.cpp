#include "engine/ui/flashmovie.h"

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "oslayer/win32/input.h"

namespace {

bool DisplayBroken() { return GetConfig("dxbroken", "").ToInt() != 0; }

// The movie control's host. Movies need a control-hosting library that does
// not exist here; nothing is loaded in its place, since a file of that name
// next to the program could only be something else.
bool MovieHostAvailable() { return false; }

}  // namespace

FlashMovie::FlashMovie(TStr name) : mName(name) {
  if (TPlatform* platform = TPlatform::GetInstance()) mControl.savedCursor = platform->GetRecord()->customCursor;
}

FlashMovie::~FlashMovie() { Close(); }

bool FlashMovie::Start(bool loop, bool setup, bool interactive) {
  (void)loop;
  (void)setup;
  if (interactive) win32::ReleaseCapture();
  if (DisplayBroken()) return false;
  if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCustomCursor(false);
  if (!MovieHostAvailable() || DisplayBroken()) {
    RestoreCursor();
    return false;
  }
  // Never reached on this platform: a started movie would set the window
  // manager's movie flag here and hand its control the input when
  // interactive.
  mControl.interactive = interactive;
  return false;
}

bool FlashMovie::IsPlaying() { return mControl.window != nullptr; }

void FlashMovie::Close() {
  TWindowManager* manager = GetWindowManager();
  if (mControl.window) {
    mControl.window = nullptr;
    if (manager) manager->SetMoviePlaying(false);
  }
  mControl.interactive = false;
  TDxDisplayHandler* handler = TDxDisplayHandler::Instance();
  if (handler) handler->ResetCursor();
  TRenderer* renderer = TRenderer::Existing();
  TScreen* root = manager ? KindCast<TScreen>(manager->GetRootWindow()) : nullptr;
  if (root && renderer && !renderer->IsDrawing() && renderer->BeginDraw(false)) {
    renderer->FillRect(root->GetRect(), root->GetFillColor());
    renderer->EndDraw(true);
  }
  if (handler) handler->ResetCursor();
  // The windows come back on the next paced frame.
  if (manager) manager->Invalidate();
  RestoreCursor();
}

void FlashMovie::RestoreCursor() {
  if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCustomCursor(mControl.savedCursor);
}
