#include "oslayer/backend/backend.h"

#include <atomic>
#include <cstdio>

namespace backend {
namespace {

// Stands in until start-up installs a real backend: frames go nowhere and
// there is no sound device.
class NullBackend final : public Backend {
 public:
  const char* GetName() const override { return "null"; }
  void PresentFrame(const FrameView&) override {}
  void MarkFrameDirty() override {}
  bool OpenAudio(int, int, AudioSource*) override { return false; }
  void CloseAudio() override {}
};

std::atomic<FrameMemoryLock*> gFrameMemoryLock{nullptr};

// Never torn down by exit handlers: a library that ends the process with
// exit() (Xlib when the display goes away) would have the SDL backend close a
// window on a dead connection, which waits for ever. Start-up and shut-down
// install and remove the backend themselves.
std::unique_ptr<Backend>& Installed() {
  static auto* installed = new std::unique_ptr<Backend>(std::make_unique<NullBackend>());
  return *installed;
}

}  // namespace

int DefaultMessageBoxAnswer(unsigned type) {
  // The button group is the low four bits of the type.
  switch (type & 0xFu) {
    case 2: return 3;  // abort, retry, ignore: IDABORT
    case 3:            // yes, no, cancel
    case 4: return 6;  // yes, no: IDYES
    case 5: return 4;  // retry, cancel: IDRETRY
    default: return 1;  // ok, ok/cancel: IDOK
  }
}

int Backend::ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  // Without a screen the box still must not vanish unseen.
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return DefaultMessageBoxAnswer(type);
}

void SetFrameMemoryLock(FrameMemoryLock* lock) { gFrameMemoryLock = lock; }

FrameMemoryGuard::FrameMemoryGuard() : mLock(gFrameMemoryLock.load()) {
  if (mLock) mLock->lock();
}

FrameMemoryGuard::~FrameMemoryGuard() {
  if (mLock) mLock->unlock();
}

Backend& GetBackend() { return *Installed(); }

void SetBackend(std::unique_ptr<Backend> backend) {
  Installed() = backend ? std::move(backend) : std::make_unique<NullBackend>();
}

}  // namespace backend
