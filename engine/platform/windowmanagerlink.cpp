/*
 * Stores the registered window manager link in one pointer; null means none.
 */
#include "engine/platform/windowmanagerlink.h"

namespace {

TWindowManagerLink* gLink = nullptr;

}  // namespace

void SetWindowManagerLink(TWindowManagerLink* link) { gLink = link; }

TWindowManagerLink* GetWindowManagerLink() { return gLink; }
