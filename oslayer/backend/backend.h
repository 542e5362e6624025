// Where pixels, input and sound go. One backend is chosen at start-up (SDL2
// for a real display, headless for tests and automation); nothing above
// oslayer/ asks which one runs.
//
// The windowing layer (oslayer/win32) calls the backend for what leaves the
// process (frames, sound, cursor, clipboard, message boxes, links) and the
// backend calls the windowing layer's input functions (oslayer/win32/input.h)
// for what comes in, so that both backends produce the same messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace backend {

class InputScriptPlayer;  // oslayer/backend/inputscript.h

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

// The window the backend shows: the main window's client area, as the
// windowing layer reports it whenever it changes.
struct WindowInfo {
  bool exists = false;
  bool visible = false;
  bool minimized = false;
  int screenX = 0;  // client area's top-left in desktop coordinates
  int screenY = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  std::string title;  // UTF-8
};

// The mouse cursor over the shown window.
struct CursorImage {
  enum class Kind { kNone, kStandard, kCustom };
  Kind kind = Kind::kStandard;
  int standardId = 32512;  // the IDC_* number (IDC_ARROW by default)
  // kCustom: top-down 0xAARRGGBB pixels and the hot spot.
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<uint32_t> argb;
};

// Whoever presents a view owns the memory it points into, and other threads
// may write into that memory between presents (the cursor thread draws into
// DirectDraw's primary surface) under the owner's lock. The owner registers
// that lock here; a backend reading a view again for a dirty present holds it
// meanwhile (FrameMemoryGuard), so it never copies a half-drawn picture.
class FrameMemoryLock {
 public:
  virtual ~FrameMemoryLock() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
};

// Null: no owner lock (the memory is written on the presenting thread only).
void SetFrameMemoryLock(FrameMemoryLock* lock);

// Holds the registered frame memory lock, if any, for its lifetime.
class FrameMemoryGuard {
 public:
  FrameMemoryGuard();
  ~FrameMemoryGuard();
  FrameMemoryGuard(const FrameMemoryGuard&) = delete;
  FrameMemoryGuard& operator=(const FrameMemoryGuard&) = delete;

 private:
  FrameMemoryLock* mLock;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* GetName() const = 0;

  // Frames. Present copies the frame out (main thread only); MarkFrameDirty may
  // be called from any thread and asks the main thread to present again at its
  // next idle wait: the backend then reads the memory of the last presented
  // view once more, under the frame memory lock, so whoever presents must call
  // ForgetFrame (main thread) before that memory goes away.
  virtual void PresentFrame(const FrameView& frame) = 0;
  virtual void MarkFrameDirty() = 0;
  virtual void ForgetFrame() {}

  // Sound. Open starts pulling from `source` at the given format; false when
  // there is no sound device.
  virtual bool OpenAudio(int sampleRate, int channels, AudioSource* source) = 0;
  virtual void CloseAudio() = 0;

  // Events. The windowing layer calls PumpEvents from the thread that owns the
  // windows whenever it looks at its message queue; the backend turns what
  // arrived into input (oslayer/win32/input.h) and presents a dirty frame.
  // IdleSliceMs is how long an idle wait may block before pumping again
  // (negative: the backend has no outside events and never needs a poll).
  virtual void PumpEvents() {}
  virtual int IdleSliceMs() const { return -1; }

  // The shown window and the display mode. Full screen shows the frame over
  // the whole screen at width x height (the display mode DirectDraw set).
  virtual void OnWindowChanged(const WindowInfo&) {}
  virtual void SetFullScreen(bool /*on*/, int /*width*/, int /*height*/) {}
  virtual bool IsFullScreen() const { return false; }
  // Another start of the program asked for the shown window: the desktop is
  // asked to restore it and bring it to the front, as far as it allows (main
  // thread; what it does comes back as input).
  virtual void RaiseWindow() {}

  // Mouse: the cursor shape over the window, and whether the window holds the
  // capture (so the pointer keeps reporting outside it).
  virtual void SetCursor(const CursorImage&) {}
  virtual void SetMouseCapture(bool) {}

  // The system clipboard, as UTF-8 text. Get answers false when it holds none.
  virtual bool SetClipboardText(const std::string& /*utf8*/) { return false; }
  virtual bool GetClipboardText(std::string* /*utf8*/) { return false; }

  // A message box (texts in UTF-8, `type` the MB_* flags); answers the
  // Windows button id (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, ...).
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type);

  // Opens an http(s) or mailto link in the user's browser or mail program.
  virtual bool OpenUrl(const std::string& /*url*/) { return false; }

  // A whole program run. A backend with nobody at it (headless) runs the
  // program on the virtual clock and must be given scripted input; the others
  // may be given a script, played in real time against what they show.
  virtual bool IsUnattended() const { return false; }
  // Plays `player`'s script as the program looks at its messages; the caller
  // may keep the player to read its problems when the run is over.
  virtual void PlayInput(std::shared_ptr<InputScriptPlayer> /*player*/) {}
  // A program, not a test, is about to run: what only tests read back (the
  // captured sound) need not be kept.
  virtual void StartProgramRun() {}
};

// The running backend; a null one (no frames shown, no sound device) until
// start-up installs one.
Backend& GetBackend();
void SetBackend(std::unique_ptr<Backend> backend);

// The first button of a message box of this MB_* type (what a box answers
// when nobody is there to press one).
int DefaultMessageBoxAnswer(unsigned type);

}  // namespace backend
