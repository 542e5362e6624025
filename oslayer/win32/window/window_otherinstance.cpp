// Another instance's window: the one window of another process the stand-in
// can reach, through the instance lock's announcement (instancelock.h).
// Finding it and bringing it to the front are all a second start does with
// it, so that is all its handle answers to.
#include <atomic>

#include "oslayer/backend/backend.h"
#include "oslayer/win32/instancelock.h"
#include "oslayer/win32/userstate.h"

namespace win32::user {
namespace {

// Never a handle of the table, which hands out multiples of four.
constexpr uintptr_t kOtherInstanceWindow = 0x10016;
std::atomic<int> gOtherInstance{0};  // its process

}  // namespace

HWND FindOtherInstanceWindow(const char* className) {
  if (className == nullptr) return nullptr;
  const int pid = instancelock::OtherInstanceWithClass(className);
  if (pid == 0) return nullptr;
  gOtherInstance = pid;
  return HandleFromValue<HWND>(kOtherInstanceWindow);
}

bool IsOtherInstanceWindow(HWND hwnd) {
  return hwnd != nullptr && HandleValue(hwnd) == kOtherInstanceWindow && gOtherInstance != 0;
}

BOOL AskOtherInstanceToFront() { return instancelock::AskToFront(gOtherInstance) ? TRUE : FALSE; }

void ServeFrontRequest() {
  if (instancelock::TakeFrontRequest()) backend::GetBackend().RaiseWindow();
}

}  // namespace win32::user
