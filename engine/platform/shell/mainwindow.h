// The program's one window: its class and creation (top-level, or a child
// of a host window), its window procedure, the activation bookkeeping the
// event pump turns into events, keeping a full-screen window in front, the
// window side of display-mode changes, the cursor image, the clipboard, the
// title, links and the reactions to changed settings. Main thread only;
// everything acts on the platform record.
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/platform/settings.h"
#include "engine/platform/str.h"
#include "oslayer/win32/message.h"

class TPlatform;
class TTexture;
struct TPlatformRecord;

// The window class's name, made by the record's set-up from the program's
// path; it also finds a running instance's window.
void SetWindowClassName(TStr name);
TStr GetWindowClassName();

// Registers the class and creates the window; false (after the log line)
// when the host window it was to live in has gone, and the program must end
// with -1.
bool CreateMainWindow(TPlatform* platform);
win32::LRESULT PlatformWndProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
// The host window's parent kept at creation: it receives full-screen
// requests and the forwarded WM_USER + 2.
win32::HWND GetHostParent();

// Activation: the window restored and usable, and the application in front.
void SetActive(TPlatformRecord* record, bool on);
void OnAppActivate(TPlatformRecord* record, bool on);
// Run on idle while full screen: keeps the window in front of everything.
void KeepInFront(TPlatformRecord* record);

// The window side of TPlatform::SetDisplay.
void SetDisplayMode(TPlatformRecord* record, int width, int height, bool fullScreen);
bool IsFullScreen(TPlatformRecord* record);
bool SetFullScreen(TPlatformRecord* record, bool on);

void SetCursorImage(TPlatformRecord* record, const boost::shared_ptr<TTexture>& image, int hotX, int hotY,
                    bool direct);
void ShowCustomCursor(TPlatformRecord* record, bool on);

void SetWindowTitle(TPlatformRecord* record, TStr text);
win32::HINSTANCE OpenUrl(TPlatformRecord* record, const char* target);
bool StringToClipboard(TPlatformRecord* record, TStr text);
TStr GetClipboardText(TPlatformRecord* record);

// The reactions to changed settings: "vsync" and "viewportscale".
void OnSettingChanged(TPlatformRecord* record, TStr key, TStr value);
// Setting "buildtag" = the version block's internal name.
void PublishBuildTag(TPlatformRecord* record);

// The settings store's change hook while the facade exists.
class TRecordSettingHook : public TSettingChangeHook {
 public:
  void OnSettingChanged(TStr key, TStr value) override;
};

// The window's globals back to their start (a new run of the engine main).
void ResetMainWindowState();
