// The headless backend: no screen, no sound card, no user. Frames are kept as
// pixels (readable, savable as PNG), sound is rendered on the virtual clock
// into a capture buffer, input comes from a script, and the conditions of the
// machine are knobs. Scripted input goes through the same entry points as SDL
// events (oslayer/win32/input.h), so it produces the same messages.
//
// Every knob of the machine is set through this class: the windowing layer's
// (oslayer/win32/knobs.h), the display's (oslayer/directx/knobs.h) and the
// sound device's (oslayer/dsound/knobs.h). While a headless backend lives,
// single-instance claims stay in the process and GUIDs come from a generator
// seeded with kDefaultGuidSeed, so runs repeat; when the last one goes, every
// knob is back at the real machine's value. (Calendar time follows the
// virtual clock on its own: oslayer/win32/clock.h.)
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/backend/inputscript.h"
#include "oslayer/directx/knobs.h"
#include "oslayer/dsound/knobs.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/types.h"

namespace backend {

class HeadlessBackend final : public Backend, public InputTarget {
 public:
  struct MessageBoxRecord {
    std::string text;
    std::string caption;
    unsigned type = 0;
    int answer = 0;
  };
  struct HostMessage {
    win32::UINT message;
    win32::WPARAM wParam;
    win32::LPARAM lParam;
  };
  static constexpr uint64_t kDefaultGuidSeed = 0x4D65726C61ull;

  HeadlessBackend();
  ~HeadlessBackend() override;

  const char* GetName() const override { return "headless"; }

  // Frames.
  void PresentFrame(const FrameView& frame) override;
  void MarkFrameDirty() override;
  void ForgetFrame() override;
  void PumpEvents() override;
  int FrameCount() const;
  int FrameWidth() const;
  int FrameHeight() const;
  // 0x00RRGGBB; 0 outside the frame.
  uint32_t PixelAt(int x, int y) const;
  std::vector<uint32_t> FramePixels() const;
  bool SaveFramePng(const std::string& path) const override;

  // Sound.
  bool OpenAudio(int sampleRate, int channels, AudioSource* source) override;
  void CloseAudio() override;
  bool IsAudioOpen() const;
  // Interleaved samples rendered so far on the virtual clock.
  std::vector<int16_t> CapturedAudio() const;
  void ClearCapturedAudio();
  // Whether rendered sound is kept (the default) or dropped once rendered,
  // for runs that never read it: a long run would otherwise grow by the
  // device's rate (176 KB a second of virtual time at 44.1 kHz stereo).
  // CapturedAudio then holds at most the last step's frames.
  void SetKeepCapturedAudio(bool keep);
  // No audio output at all: OpenAudio fails.
  void SetNoSoundDevice(bool none);
  // The sound device as DirectSound sees it (failures, no driver); reset to
  // a working device; every live buffer lost, as when another program takes
  // the device.
  dsound::Knobs& Sound();
  void ResetSound();
  void LoseSoundBuffers();

  // The shown window and the display mode as the windowing layer reports it.
  void OnWindowChanged(const WindowInfo& info) override;
  WindowInfo GetWindowInfo() const;
  void SetFullScreen(bool on, int width, int height) override;
  bool IsFullScreen() const override;
  void SetCursor(const CursorImage& cursor) override;
  CursorImage GetCursorImage() const;
  void SetMouseCapture(bool captured) override;
  bool HasMouseCapture() const;

  // Clipboard: what the program put there, or what a test put there.
  bool SetClipboardText(const std::string& utf8) override;
  bool GetClipboardText(std::string* utf8) override;
  void SetClipboardContents(const std::string& utf8);
  void ClearClipboardContents();
  // Another program holds the clipboard open: OpenClipboard fails.
  void SetClipboardBusy(bool busy);

  // Message boxes are recorded and answered: queued answers first, then the
  // box's first button.
  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) override;
  std::vector<MessageBoxRecord> MessageBoxes() const;
  void QueueMessageBoxAnswer(int answer);

  bool OpenUrl(const std::string& url) override;
  std::vector<std::string> OpenedUrls() const;

  // The display as DirectDraw and Direct3D see it (modes, video memory, the
  // device, failures, surface loss); reset to a capable machine; every
  // surface lost, as when another program takes the screen.
  dx::Knobs& Display();
  void ResetDisplay();
  void LoseAllSurfaces();

  // Knobs of the machine.
  void SetDesktop(int width, int height, int bitsPerPixel);
  void SetWorkArea(const win32::RECT& area);
  void SetForeground(bool foreground) override;
  void SetForegroundLocked(bool locked);
  // Restarts the GUID sequence from `seed`.
  void SetGuidSeed(uint64_t seed);
  // Another instance holds the single-instance lock; with a class name, that
  // instance also has a top-level window of the class (FindWindowA finds it).
  void SetInstanceRunning(bool running, const std::string& windowClass = std::string());
  win32::HWND GetOtherInstanceWindow() const;
  // A host window in this process (for "-wnd="): a top-level window whose
  // client area is width x height; it records what it receives.
  win32::HWND CreateHostWindow(int clientWidth, int clientHeight);
  std::vector<HostMessage> HostMessages() const;
  void SetSpecialFolder(int csidl, const std::string& path);
  void FailSpecialFolder(int csidl);
  void SetWindowsVersion(win32::DWORD major, win32::DWORD minor, win32::DWORD build);
  // The network adapters as a folder laid out like /sys/class/net; empty for
  // the system's own.
  void SetAdapterFolder(const std::string& folder);

  // Scripted input, in client coordinates of the shown window.
  void MoveMouse(int x, int y) override;
  void MoveMouseOutside();
  void PressButton(MouseButton button) override;
  void ReleaseButton(MouseButton button) override;
  void Click(int x, int y, MouseButton button = MouseButton::kLeft);
  void Drag(int fromX, int fromY, int toX, int toY);
  // Positive notches turn the wheel away from the user.
  void Wheel(int notches) override;
  void KeyDown(int virtualKey, bool extended = false) override;
  void KeyUp(int virtualKey, bool extended = false) override;
  void PressKey(int virtualKey, bool extended = false);
  // Holds the modifiers (VK_SHIFT, VK_CONTROL, VK_MENU) around one key press.
  void PressKeyWith(std::initializer_list<int> modifiers, int virtualKey, bool extended = false);
  // Types text: characters on the US layout as key presses (with Shift as
  // needed), others as characters without a key.
  void Type(const std::u16string& text) override;
  void Minimize();
  void Restore();
  void Close() override;
  // A desktop that grants every request: the shown window is restored and
  // the program gets the foreground. Counted.
  void RaiseWindow() override;
  int WindowRaises() const;

  // Nobody is here: a program run plays scripted input on the virtual clock
  // as the program looks at its messages, and keeps no captured sound.
  bool IsUnattended() const override { return true; }
  void PlayInput(std::shared_ptr<InputScriptPlayer> player) override;
  void StartProgramRun() override { SetKeepCapturedAudio(false); }
  // The script being played; null when none.
  const InputScriptPlayer* GetInputPlayer() const { return mInput.get(); }

 private:
  struct Audio;
  struct Frame;
  mutable std::mutex mLock;
  std::unique_ptr<Frame> mFrame;
  std::shared_ptr<Audio> mAudio;
  bool mNoSoundDevice = false;
  WindowInfo mWindow;
  bool mFullScreen = false;
  CursorImage mCursor;
  bool mCaptured = false;
  bool mHasClipboard = false;
  std::string mClipboard;
  std::vector<MessageBoxRecord> mBoxes;
  std::vector<int> mAnswers;
  std::vector<std::string> mUrls;
  std::shared_ptr<InputScriptPlayer> mInput;
  win32::HWND mOtherInstance = nullptr;
  int mRaises = 0;
};

}  // namespace backend
