#include "oslayer/backend/backend.h"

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

std::unique_ptr<Backend>& Installed() {
  static std::unique_ptr<Backend> installed = std::make_unique<NullBackend>();
  return installed;
}

}  // namespace

Backend& GetBackend() { return *Installed(); }

void SetBackend(std::unique_ptr<Backend> backend) {
  Installed() = backend ? std::move(backend) : std::make_unique<NullBackend>();
}

}  // namespace backend
