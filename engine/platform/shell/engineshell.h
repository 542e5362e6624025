// The shell's side of the platform facade: what constructing TPlatform
// builds (start-up settings, the window script, the machine id, the
// settings file, the file roots and map, the string tables), what its
// forwarders reach (the main window, the event pump, the display) and the
// teardown in the engine's order. The engine main registers it before it
// makes the facade.
#pragma once

#include "engine/platform/platformshell.h"
#include "engine/platform/shell/mainwindow.h"

class TEngineShell : public TPlatformShell {
 public:
  void Build(TPlatform* platform) override;
  void Teardown(TPlatform* platform) override;
  void TeardownRecord(TPlatform* platform) override;

  bool CreateMainWindow(TPlatform* platform) override;
  void GetEvent(TPlatform* platform, TEvent* event) override;
  void SetDisplay(TPlatform* platform, int width, int height, bool fullScreen) override;
  void SetWindowTitle(TPlatform* platform, TStr text) override;
  bool IsFullScreen(TPlatform* platform) override;
  bool SetFullScreen(TPlatform* platform, bool on) override;
  win32::HINSTANCE OpenUrl(TPlatform* platform, const char* target) override;
  TStr GetClipboardText(TPlatform* platform) override;
  bool StringToClipboard(TPlatform* platform, TStr text) override;
  void ShowCustomCursor(TPlatform* platform, bool on) override;
  bool IsFrameDone(TPlatform* platform) override;
  bool IsDisplayValid() override;

 private:
  TRecordSettingHook mSettingHook;
};

// What a record holds that exists before the facade does (its managers,
// cursor thread, mutex and window) freed in the engine's order; what the
// engine main calls when it ends before making the facade, and the last of
// the facade's teardown.
void TearDownRecord(TPlatformRecord* record);
