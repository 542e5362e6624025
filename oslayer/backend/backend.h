// Where pixels, input and sound go. One backend is chosen at start-up (SDL2
// for a real display, headless for tests and automation); nothing above
// oslayer/ asks which one runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace backend {

// Pixel layouts a frame can arrive in (the display's format).
enum class PixelLayout { kX8R8G8B8, kR5G6B5, kX1R5G5B5 };

// A view of a frame in memory: the client part of the primary surface.
struct FrameView {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes per row
  PixelLayout layout = PixelLayout::kX8R8G8B8;
};

// Pulled by the backend for mixed sound: fills `frames` interleaved 16-bit
// frames of the opened channel count. Called on the audio thread (SDL) or on
// the thread that advances the virtual clock (headless); it must never wait on
// the engine's locks.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Render(int16_t* interleaved, size_t frames) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* GetName() const = 0;

  // Frames. Present copies the frame out (main thread only); MarkFrameDirty may
  // be called from any thread and asks the main thread to present again at its
  // next idle wait.
  virtual void PresentFrame(const FrameView& frame) = 0;
  virtual void MarkFrameDirty() = 0;

  // Sound. Open starts pulling from `source` at the given format; false when
  // there is no sound device.
  virtual bool OpenAudio(int sampleRate, int channels, AudioSource* source) = 0;
  virtual void CloseAudio() = 0;
};

// The running backend; a null one (no frames shown, no sound device) until
// start-up installs one.
Backend& GetBackend();
void SetBackend(std::unique_ptr<Backend> backend);

}  // namespace backend
