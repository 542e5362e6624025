#include "oslayer/dsound/notifyevents.h"

#include <mutex>

namespace dsound {
namespace {

struct Signaller {
  std::mutex lock;
  EventSignaller signal;
};

Signaller& GetSignaller() {
  static Signaller* signaller = new Signaller;  // used from the audio thread
  return *signaller;
}

// Until the stand-in has kernel events, nobody can wait on a handle, so the
// default has nothing to signal.
void SignalNothing(win32::HANDLE) {}

}  // namespace

void SetEventSignaller(EventSignaller signaller) {
  Signaller& s = GetSignaller();
  std::lock_guard<std::mutex> guard(s.lock);
  s.signal = std::move(signaller);
}

void SignalNotifyEvent(win32::HANDLE event) {
  if (event == nullptr) return;
  EventSignaller signal;
  {
    Signaller& s = GetSignaller();
    std::lock_guard<std::mutex> guard(s.lock);
    signal = s.signal;
  }
  if (signal) {
    signal(event);
  } else {
    SignalNothing(event);
  }
}

}  // namespace dsound
