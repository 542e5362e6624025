/*
 * Installs an Xlib error handler that reports errors from windows destroyed before a request
 * reached them, then returns. Every other error goes to the handler it displaced, or is dropped
 * when there was none.
 */
#include "oslayer/backend/sdl/xerrors.h"

#include <X11/Xproto.h>

#include <cstdio>

namespace backend {
namespace {

XErrorHandler gPrevious = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (IsVanishedWindowError(*error)) {
    std::fprintf(stderr, "X error %d of request %d for 0x%lx let pass: the window is gone\n", error->error_code,
                 error->request_code, error->resourceid);
    return 0;
  }
  return gPrevious ? gPrevious(display, error) : 0;
}

}  // namespace

bool IsVanishedWindowError(const XErrorEvent& error) {
  switch (error.error_code) {
    case BadWindow:
    case BadDrawable:
      return true;
    case BadMatch:
      return error.request_code == X_SetInputFocus;
    default:
      return false;
  }
}

void OutliveVanishedWindows() {
  const XErrorHandler previous = XSetErrorHandler(OnXError);
  // A repeat call gets OnXError back as the previous handler. Storing that would make OnXError
  // forward to itself without end.
  if (previous != OnXError) gPrevious = previous;
}

}  // namespace backend
