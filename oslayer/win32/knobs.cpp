#include "oslayer/win32/knobs.h"

namespace win32::knobs {

void ResetAll() {
  // Each setter lives beside what it changes; this puts them all back.
  ResetSpecialFolders();
  SetWindowsVersion(6, 1, 7601);
  SetAdapterFolder(nullptr);
  SetInstanceRunning(false);
  SetInstanceLockPrivate(false);
  SetClipboardBusy(false);
  SetForegroundLocked(false);
  UseSystemGuids();
}

}  // namespace win32::knobs
