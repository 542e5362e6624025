#include "oslayer/backend/sdl/windowrequests.h"

namespace backend {

WindowRequests RequestsFor(const WindowInfo& was, const WindowInfo& now, bool managerMinimized,
                           const SdlWindowState& sdl) {
  WindowRequests requests;
  const bool minimizeChanged = now.minimized != was.minimized;
  const bool followsManager = minimizeChanged && now.minimized == managerMinimized;
  // The window manager hides a minimised window: shown again, it would come
  // back at once.
  const bool minimizedThere = now.minimized && sdl.minimized;
  requests.show = now.visible && sdl.hidden && !minimizedThere && !followsManager;
  requests.hide = !now.visible && !sdl.hidden;
  if (now.visible && minimizeChanged && !followsManager) {
    requests.minimize = now.minimized && !sdl.minimized;
    requests.restore = !now.minimized && sdl.minimized;
  }
  return requests;
}

}  // namespace backend
