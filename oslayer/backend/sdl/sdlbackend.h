// The SDL2 backend: one SDL window shows the main window's client area,
// windowed or full screen; SDL events become the Windows messages through
// oslayer/win32/input.h; sound plays through an SDL audio device.
//
// SDL is touched on the thread that created the backend only (the main
// thread). Calls from other threads are remembered and carried out at the
// next PumpEvents there; MarkFrameDirty from any thread makes the next pump
// show the last frame again.
//
// A script of input (oslayer/backend/inputscript.h) can drive the
// window in real time, for smoke tests on a real display: the mouse and the
// window events go through the same translation as SDL's own, and shots
// save what the window shows.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/backend/inputscript.h"
#include "oslayer/backend/sdl/windowplacement.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
union SDL_Event;

namespace backend {

class SdlBackend final : public Backend, public InputTarget {
 public:
  // Starts SDL's video; null (with the reason in *error) when there is no
  // display to show a window on. Any video driver SDL picks will do.
  static std::unique_ptr<SdlBackend> Create(std::string* error);
  // The same, but SDL's invisible drivers ("offscreen", "dummy") count as no
  // display: a program that means to be seen must not run unseen on them.
  static std::unique_ptr<SdlBackend> CreateOnDisplay(std::string* error);
  ~SdlBackend() override;

  const char* GetName() const override { return "sdl"; }

  void PresentFrame(const FrameView& frame) override;
  void MarkFrameDirty() override;
  void ForgetFrame() override;
  bool OpenAudio(int sampleRate, int channels, AudioSource* source) override;
  void CloseAudio() override;
  void PumpEvents() override;
  int IdleSliceMs() const override { return 5; }
  void OnWindowChanged(const WindowInfo& info) override;
  void SetFullScreen(bool on, int width, int height) override;
  bool IsFullScreen() const override;
  void RaiseWindow() override;
  void SetCursor(const CursorImage& cursor) override;
  void SetMouseCapture(bool captured) override;
  bool SetClipboardText(const std::string& utf8) override;
  bool GetClipboardText(std::string* utf8) override;
  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) override;
  bool OpenUrl(const std::string& url) override;

  // Plays a script of input in real time as the program looks at its
  // messages.
  void PlayInput(std::shared_ptr<InputScriptPlayer> player) override;
  // The script being played; null when none.
  const InputScriptPlayer* GetInputPlayer() const { return mInput.get(); }

  // What a script does to the window (main thread).
  void MoveMouse(int x, int y) override;
  void PressButton(MouseButton button) override;
  void ReleaseButton(MouseButton button) override;
  void Wheel(int notches) override;
  void KeyDown(int virtualKey, bool extended) override;
  void KeyUp(int virtualKey, bool extended) override;
  void Type(const std::u16string& text) override;
  void SetForeground(bool foreground) override;
  void Close() override;
  // What the window shows now, read back from the renderer.
  bool SaveFramePng(const std::string& path) const override;

 private:
  SdlBackend();
  static std::unique_ptr<SdlBackend> Start(std::string* error, bool visibleOnly);
  bool OnMainThread() const { return std::this_thread::get_id() == mMainThread; }
  // What other threads (or, for the mode, earlier calls) asked for; the
  // mode only with `withMode`.
  void ApplyPending(bool withMode);
  void ApplyWindow(const WindowInfo& info);
  void ApplyCursor();
  // After a size or mode change: puts the window on the work area now and
  // keeps checking for a while, as the window manager answers late.
  void StartPlacing();
  void PlaceOnDesktop();
  void NoteMoved();
  // The usable area of the window's display and its frame's borders (none
  // when SDL cannot tell them); false without the area.
  bool FindWorkArea(PlacementRect* area, FrameBorders* borders) const;
  void FollowWindowState();
  void KeepFullScreen();
  void Show(const FrameView& frame);
  // The "Window opened: " line on stderr, with the size the window shows at.
  void AnnounceWindow();
  void Translate(const SDL_Event& event, bool* closed);
  void TranslateKey(const SDL_Event& event);
  void Feed(SDL_Event event);
  void FeedButton(MouseButton button, bool down);

  std::thread::id mMainThread;
  SDL_Window* mWindow = nullptr;
  SDL_Renderer* mRenderer = nullptr;
  SDL_Texture* mTexture = nullptr;
  int mTextureWidth = 0;
  int mTextureHeight = 0;
  int mTextureFormat = 0;
  SDL_Cursor* mCursor = nullptr;
  bool mAnnounced = false;

  mutable std::mutex mLock;  // guards what other threads hand over
  FrameView mLastFrame;
  std::atomic<bool> mDirty{false};
  bool mWindowPending = false;
  WindowInfo mPendingWindow;
  WindowInfo mShownWindow;
  bool mFullScreen = false;
  int mModeWidth = 0;
  int mModeHeight = 0;
  bool mModePending = false;
  bool mCursorPending = false;
  CursorImage mCursorImage;
  bool mCapturePending = false;
  bool mCaptured = false;
  bool mAltGr = false;  // the right Alt held is AltGr: a Ctrl press stands with it
  bool mCentred = true;        // the window was made centred and not moved since
  uint32_t mPlaceUntil = 0;    // SDL ticks: placement is checked until then
  uint32_t mNextPlaceCheck = 0;
  uint32_t mFullScreenCheckAfter = 0;  // SDL ticks: full screen is checked from then
  bool mFullScreenRecheck = false;
  bool mManagerMinimized = false;  // what the window manager last said, through SDL's events

  std::shared_ptr<InputScriptPlayer> mInput;
  int mScriptMouseX = 0;
  int mScriptMouseY = 0;

  uint32_t mAudioDevice = 0;
  AudioSource* mAudioSource = nullptr;
  int mAudioChannels = 0;  // the callback's state lives beside the device
};

}  // namespace backend
