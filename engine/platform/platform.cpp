#include "engine/platform/platform.h"

#include "engine/platform/hoststate.h"
#include "engine/platform/machineid.h"
#include "engine/platform/platformshell.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window.h"

namespace {

TPlatform* gInstance = nullptr;
TPlatformShell* gShell = nullptr;
std::function<void()> gOutOfVideoMemoryHook;
TPlatform::CursorSetter gCursorSetter;
TPlatform::SoundManagerFactory gSoundManagerFactory = nullptr;

}  // namespace

void SetPlatformShell(TPlatformShell* shell) { gShell = shell; }

TPlatform::TPlatform(TPlatformRecord* record) : mRecord(record) {
  gInstance = this;
  if (gShell) gShell->Build(this);
}

TPlatform::~TPlatform() {
  if (gShell) gShell->Teardown(this);
  mRestoreTasks.DeleteAll();
  // Tasks go while the record is whole: their destructors may still reach
  // the facade (remove themselves, read the time or the title).
  mRecord->tasks.DeleteAll();
  delete mRecord;
  mRecord = nullptr;
  if (gInstance == this) gInstance = nullptr;
}

TPlatform* TPlatform::GetInstance() { return gInstance; }

int TPlatform::GetTimer() {
  uint32_t now = win32::timeGetTime();
  if (!gInstance) return static_cast<int>(now);
  const TPlatformRecord* r = gInstance->mRecord;
  // 32-bit wrap-around arithmetic, as the system time itself wraps.
  return static_cast<int>(now + static_cast<uint32_t>(r->timeOffset) - static_cast<uint32_t>(r->timeBase) -
                          static_cast<uint32_t>(HostPausedTime()));
}

void TPlatform::Sleep(int ms) { win32::Sleep(ms < 0 ? 0 : static_cast<win32::DWORD>(ms)); }

void TPlatform::PostQuit(int exitCode) { win32::PostQuitMessage(exitCode); }

void TPlatform::CreateGuid(unsigned char out[16]) { ::CreateGuid(out); }

bool TPlatform::IsForeground() const {
  win32::HWND front = win32::GetForegroundWindow();
  if (!IsHostControlled()) return front == mRecord->mainWindow;
  for (win32::HWND w = mRecord->mainWindow; w; w = win32::GetParent(w))
    if (w == front) return true;
  return false;
}

bool TPlatform::CreateSoundManager() {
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
