/*
 * Backs the platform facade with file-scope state: the one live instance, the registered shell and
 * hooks set by higher layers. Construction publishes the instance before the shell builds.
 * Destruction lets the shell tear down, deletes both task lists and clears the instance, and only
 * then lets the shell tear down the record before deleting it. Window, event and display calls
 * forward to the shell when one is registered, and otherwise answer a quit, false, null or an
 * empty value.
 */
#include "engine/platform/platform.h"

#include "engine/platform/files/filemap.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/machineid.h"
#include "engine/platform/platformshell.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window/window.h"

namespace {

// Set by the constructor and cleared by the destructor of the same object; GetInstance and
// GetTimer read it.
TPlatform* gInstance = nullptr;
TPlatformShell* gShell = nullptr;
std::function<void()> gOutOfVideoMemoryHook;
TPlatform::CursorSetter gCursorSetter;
TPlatform::SoundManagerFactory gSoundManagerFactory = nullptr;

// Without a pump the game's loop must end rather than spin.
void QuitEvent(TEvent* event) {
  *event = TEvent();
  event->type = kEventQuit;
}

}  // namespace

void SetPlatformShell(TPlatformShell* shell) { gShell = shell; }

TPlatformShell* GetPlatformShell() { return gShell; }

// The default pump for shells that do not override it: a quit, as with no shell.
void TPlatformShell::GetEvent(TPlatform*, TEvent* event) { QuitEvent(event); }

TPlatform::TPlatform(TPlatformRecord* record) : mRecord(record) {
  // Published before Build so the shell can reach the facade through GetInstance.
  gInstance = this;
  if (gShell) gShell->Build(this);
}

TPlatform::~TPlatform() {
  if (gShell) gShell->Teardown(this);
  // Restore tasks go before the per-frame tasks, both while the instance still answers.
  mRestoreTasks.DeleteAll();
  // Tasks go while the record is whole: their destructors may still reach
  // the facade (remove themselves, read the time or the title).
  mRecord->tasks.DeleteAll();
  // What goes after this sees no facade, so nothing recreates the bus or
  // reaches a record being taken apart.
  if (gInstance == this) gInstance = nullptr;
  if (gShell) gShell->TeardownRecord(this);
  delete mRecord;
  mRecord = nullptr;
}

TPlatform* TPlatform::GetInstance() { return gInstance; }

int TPlatform::GetTimer() {
  uint32_t now = win32::timeGetTime();
  // With no facade, the raw system time in ms.
  if (!gInstance) return static_cast<int>(now);
  // For example, a base of 1000, a time of 1350, an offset of 0 and 100 ms held by the host give
  // 250.
  const TPlatformRecord* r = gInstance->mRecord;
  // 32-bit wrap-around arithmetic, as the system time itself wraps.
  return static_cast<int>(now + static_cast<uint32_t>(r->timeOffset) - static_cast<uint32_t>(r->timeBase) -
                          static_cast<uint32_t>(HostPausedTime()));
}

// A negative wait becomes 0 rather than a huge unsigned count.
void TPlatform::Sleep(int ms) { win32::Sleep(ms < 0 ? 0 : static_cast<win32::DWORD>(ms)); }

void TPlatform::PostQuit(int exitCode) { win32::PostQuitMessage(exitCode); }

void TPlatform::CreateGuid(unsigned char out[16]) { ::CreateGuid(out); }

bool TPlatform::IsForeground() const {
  win32::HWND front = win32::GetForegroundWindow();
  // Standalone, the main window itself must be the foreground window.
  if (!IsHostControlled()) return front == mRecord->mainWindow;
  // Hosted, the walk goes from the main window up its parent chain until a null parent, so a
  // foreground host window counts.
  for (win32::HWND w = mRecord->mainWindow; w; w = win32::GetParent(w))
    if (w == front) return true;
  return false;
}

bool TPlatform::CreateSoundManager() {
  // False with no factory; otherwise the factory's own result, with the manager written into the
  // record.
  return gSoundManagerFactory && gSoundManagerFactory(&mRecord->soundManager);
}

void TPlatform::SetSoundManagerFactory(SoundManagerFactory factory) { gSoundManagerFactory = factory; }

void TPlatform::OutOfVideoMemory() {
  if (gOutOfVideoMemoryHook) gOutOfVideoMemoryHook();
}

void TPlatform::SetOutOfVideoMemoryHook(std::function<void()> hook) { gOutOfVideoMemoryHook = std::move(hook); }

void TPlatform::SetCursor(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct) {
  if (gCursorSetter) gCursorSetter(image, hotX, hotY, direct);
}

void TPlatform::SetCursorSetter(CursorSetter setter) { gCursorSetter = std::move(setter); }

// The forwarders: the shell answers, or nothing is there to answer.

bool TPlatform::CreateMainWindow() { return gShell && gShell->CreateMainWindow(this); }

void TPlatform::GetEvent(TEvent* event) {
  if (gShell) {
    gShell->GetEvent(this, event);
  } else {
    QuitEvent(event);
  }
}

void TPlatform::SetDisplay(int width, int height, bool fullScreen) {
  if (gShell) gShell->SetDisplay(this, width, height, fullScreen);
}

void TPlatform::SetWindowTitle(TStr text) {
  if (gShell) gShell->SetWindowTitle(this, text);
}

bool TPlatform::IsFullScreen() { return gShell && gShell->IsFullScreen(this); }

bool TPlatform::SetFullScreen(bool on) { return gShell && gShell->SetFullScreen(this, on); }

win32::HINSTANCE TPlatform::OpenUrl(const char* target) { return gShell ? gShell->OpenUrl(this, target) : nullptr; }

TStr TPlatform::GetClipboardText() { return gShell ? gShell->GetClipboardText(this) : TStr(); }

void TPlatform::ShowCustomCursor(bool on) {
  if (gShell) gShell->ShowCustomCursor(this, on);
}

// With no shell a frame counts as done, so a wait on it ends at once.
bool TPlatform::IsFrameDone() { return !gShell || gShell->IsFrameDone(this); }

// Forwards to the file-map layer, not to the shell.
void TPlatform::SetFolderRoots(TStr user, TStr common, TStr desktop) { SetFileFolderRoots(user, common, desktop); }

// Needs both a shell and a live facade, since the shell call takes the instance.
bool StringToClipboard(TStr text) { return gShell && gInstance && gShell->StringToClipboard(gInstance, text); }

bool IsDisplayValid() { return gShell && gShell->IsDisplayValid(); }
