// The shell's part of the facade: the shell, a higher layer, registers it
// at start-up so that constructing TPlatform builds the rest of the facade
// (settings, file roots, managers), the facade's forwarders reach the main
// window, the event pump and the display, and destroying it tears all that
// down in the engine's order.
#pragma once

#include "engine/platform/str.h"
#include "oslayer/win32/types.h"

class TPlatform;
struct TEvent;

class TPlatformShell {
 public:
  virtual ~TPlatformShell() = default;
  // Runs once the instance pointer is set.
  virtual void Build(TPlatform* platform) = 0;
  // Runs first in the destructor, with the record still there and the
  // instance still set: tears down the managers the record points at, in
  // the engine's order.
  virtual void Teardown(TPlatform* platform) = 0;
  // Runs once the instance is cleared and the tasks are gone, before the
  // record is freed: the bus, the string table, the asset cache and the
  // record's own window, thread and handles.
  virtual void TeardownRecord(TPlatform*) {}

  // The facade's forwarders (TPlatform's operations of the same names).
  // Without a shell there is no window: nothing happens and the answers
  // are empty.
  virtual bool CreateMainWindow(TPlatform*) { return false; }
  virtual void GetEvent(TPlatform* platform, TEvent* event);
  virtual void SetDisplay(TPlatform*, int /*width*/, int /*height*/, bool /*fullScreen*/) {}
  virtual void SetWindowTitle(TPlatform*, TStr) {}
  virtual bool IsFullScreen(TPlatform*) { return false; }
  virtual bool SetFullScreen(TPlatform*, bool) { return false; }
  virtual win32::HINSTANCE OpenUrl(TPlatform*, const char*) { return nullptr; }
  virtual TStr GetClipboardText(TPlatform*) { return TStr(); }
  virtual bool StringToClipboard(TPlatform*, TStr) { return false; }
  virtual void ShowCustomCursor(TPlatform*, bool) {}
  virtual bool IsFrameDone(TPlatform*) { return true; }
  virtual bool IsDisplayValid() { return false; }
};
// Registered by the shell at start-up, before the facade is made.
void SetPlatformShell(TPlatformShell* shell);
TPlatformShell* GetPlatformShell();
