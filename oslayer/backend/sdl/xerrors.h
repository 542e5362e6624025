// X errors the game outlives. The server answers requests on its own time,
// and another client, above all a window manager that ends, can destroy a
// window between the moment SDL or the backend learns its id and the moment
// a request names it (SDL asks where a moved window's frame stands, for
// one). Xlib's default handler ends the process on any error.
#pragma once

#include <X11/Xlib.h>

namespace backend {

// Whether the error is one such a race causes: a window or drawable that
// is gone, or the focus given to a window no longer on the screen.
bool IsVanishedWindowError(const XErrorEvent& error);

// Lets the errors above pass (written to standard error) and hands every
// other to the handler that was in place before the first call (SDL's, which
// gives the desktop its mode back and ends the process). Calling it again
// changes nothing.
void OutliveVanishedWindows();

}  // namespace backend
