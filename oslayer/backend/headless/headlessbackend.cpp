/*
 * Implements the headless backend: each presented frame is copied under mLock as packed bytes and
 * turned into 0x00RRGGBB only when a reader asks. Sound is rendered by a listener on the virtual
 * clock into an Audio block that the backend and the listener share through a shared_ptr. Window
 * state, clipboard, message boxes and URLs are only recorded, machine knobs go to the win32, dx
 * and dsound knob modules, and scripted input goes to the input layer. A process-wide count of
 * live backends sets the instance and GUID knobs when the first backend is built and resets every
 * knob when the last one goes.
 */
#include "oslayer/backend/headless/headlessbackend.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "oslayer/backend/pngwriter.h"
#include "oslayer/win32/clipboard.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/knobs.h"
#include "oslayer/win32/window/window.h"

namespace backend {

using namespace win32;

// The last frame presented is kept as its bytes and turned into RGB only
// when something reads it: a run presents thousands of frames and reads a
// few.
struct HeadlessBackend::Frame {
  // PresentFrame copies row by row and drops the source pitch, so here a row is exactly width *
  // BytesPerPixel(layout) bytes.
  std::vector<uint8_t> bytes;    // rows of width pixels in `layout`, no gaps
  PixelLayout layout = PixelLayout::kX8R8G8B8;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, once `converted`
  // Starts true so that Rgb on a backend that never got a frame returns the empty vector without
  // converting.
  bool converted = true;
  int width = 0;
  int height = 0;
  // Counts only frames that had pixels and a positive size; empty views leave it unchanged.
  int count = 0;
  // Holds the caller's pointer, not a copy of its pixels; PumpEvents presents it again when the
  // frame is marked dirty.
  FrameView last;  // read again when marked dirty
  // Atomic because MarkFrameDirty sets it without taking mLock.
  std::atomic<bool> dirty{false};

  // The pixels as RGB; the caller holds the backend's lock.
  const std::vector<uint32_t>& Rgb();
};

// Shared with the clock's listener, which may outlive a CloseAudio in flight.
struct HeadlessBackend::Audio {
  // Guards every field below; both the backend's methods and the clock listener take it.
  std::mutex lock;
  AudioSource* source = nullptr;
  int rate = 0;
  int channels = 0;
  // Virtual time of OpenAudio; the listener counts due frames from here, and framesDone is how
  // many of them are already rendered.
  uint64_t startMs = 0;
  uint64_t framesDone = 0;
  std::vector<int16_t> captured;
  bool keep = true;  // false: rendered into `captured` and dropped
  // The id from clock::AddAdvanceListener, which CloseAudio passes back to remove the listener.
  int listener = 0;
  bool open = false;
};

namespace {

// Converts one pixel to 0x00RRGGBB. For 16-bit layouts each channel is widened by repeating its
// top bits, so full scale maps to 255: R5G6B5 0xF800 gives r = 31, (31 << 3) | (31 >> 2) = 255,
// which is pure red 0xFF0000.
uint32_t ToRgb(const uint8_t* p, PixelLayout layout) {
  switch (layout) {
    // The bytes are little-endian blue, green, red, unused.
    case PixelLayout::kX8R8G8B8: return (p[2] << 16) | (p[1] << 8) | p[0];
    case PixelLayout::kR5G6B5: {
      unsigned v = p[0] | (p[1] << 8);
      unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    case PixelLayout::kX1R5G5B5: {
      unsigned v = p[0] | (p[1] << 8);
      unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
  }
  // Reached only for a layout value outside the three cases, which reads as black.
  return 0;
}


// Every layout except X8R8G8B8 is taken as two bytes per pixel.
int BytesPerPixel(PixelLayout layout) { return layout == PixelLayout::kX8R8G8B8 ? 4 : 2; }

// Headless backends alive; the first to come keeps instance claims in the
// process, the last to go puts every knob back. (Installing a new backend
// makes it before the old one goes.)
std::mutex gMachineLock;
// Guarded by gMachineLock.
int gMachines = 0;

std::mutex gHostLock;
// Messages received by host windows, shared by all backends and cleared by each constructor.
std::vector<HeadlessBackend::HostMessage> gHostMessages;

// The lock is held only for the push, so a message that DefWindowProcA sends back to this window
// can record itself without waiting on a lock this call still holds.
LRESULT HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> guard(gHostLock);
    gHostMessages.push_back({message, wParam, lParam});
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The other instance's window only gets default handling.
LRESULT OtherInstanceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// Clearing the host messages makes HostMessages show only what arrived since the newest backend
// was built. Only the backend that raises the count from zero sets the instance and GUID knobs.
HeadlessBackend::HeadlessBackend() : mFrame(std::make_unique<Frame>()), mAudio(std::make_shared<Audio>()) {
  {
    std::lock_guard<std::mutex> guard(gHostLock);
    gHostMessages.clear();
  }
  std::lock_guard<std::mutex> guard(gMachineLock);
  if (gMachines++ == 0) {
    knobs::SetInstanceLockPrivate(true);
    knobs::SetGuidSeed(kDefaultGuidSeed);
  }
}

// Audio is closed first so its clock listener is removed. The knobs are reset only when the count
// drops to zero, so a new backend built before the old one goes keeps them.
HeadlessBackend::~HeadlessBackend() {
  CloseAudio();
  std::lock_guard<std::mutex> guard(gMachineLock);
  if (--gMachines > 0) return;
  knobs::ResetAll();
  dx::ResetKnobs();
  dsound::ResetKnobs();
}

// ---------------------------------------------------------------------------
// Frames.

void HeadlessBackend::PresentFrame(const FrameView& view) {
  std::lock_guard<std::mutex> guard(mLock);
  Frame& frame = *mFrame;
  // Even an empty view replaces the stored one and clears the dirty mark.
  frame.last = view;
  frame.dirty = false;
  // On a null or empty view the previous size, bytes and count stay, so the last real frame
  // remains readable.
  if (view.pixels == nullptr || view.width <= 0 || view.height <= 0) return;
  frame.width = view.width;
  frame.height = view.height;
  frame.layout = view.layout;
  // For example, 640 pixels in R5G6B5 give 1280 bytes per row; any extra bytes in the source pitch
  // are not copied.
  const size_t rowBytes = static_cast<size_t>(view.width) * BytesPerPixel(view.layout);
  frame.bytes.resize(rowBytes * static_cast<size_t>(view.height));
  for (int y = 0; y < view.height; ++y) {
    std::memcpy(frame.bytes.data() + rowBytes * y, view.pixels + static_cast<ptrdiff_t>(y) * view.pitch, rowBytes);
  }
  // The next RGB read converts again.
  frame.converted = false;
  ++frame.count;
}

// Converts all pixels once per presented frame. Pixel i is at byte i * step because the stored
// rows have no gaps.
const std::vector<uint32_t>& HeadlessBackend::Frame::Rgb() {
  if (converted) return pixels;
  const int step = BytesPerPixel(layout);
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = ToRgb(bytes.data() + i * step, layout);
  converted = true;
  return pixels;
}

// Only the atomic flag is written, so no lock is needed.
void HeadlessBackend::MarkFrameDirty() { mFrame->dirty = true; }

// Drops the stored view pointer so a later PumpEvents does not read it; the copied pixels and
// count stay.
void HeadlessBackend::ForgetFrame() {
  std::lock_guard<std::mutex> guard(mLock);
  mFrame->last = FrameView{};
  mFrame->dirty = false;
}

void HeadlessBackend::PumpEvents() {
  // The input script is advanced to the current virtual time before any redraw.
  if (mInput) mInput->Advance(*this, clock::NowMs());
  // exchange reads and clears the mark in one step, so a mark set after this point is seen on the
  // next pump.
  if (!mFrame->dirty.exchange(false)) return;
  FrameMemoryGuard owner;
  FrameView last;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // The view is copied under the lock and the lock released before PresentFrame, which takes the
    // same non-recursive mutex.
    last = mFrame->last;
  }
  if (last.pixels) PresentFrame(last);
}

int HeadlessBackend::FrameCount() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFrame->count;
}

int HeadlessBackend::FrameWidth() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFrame->width;
}

int HeadlessBackend::FrameHeight() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFrame->height;
}

uint32_t HeadlessBackend::PixelAt(int x, int y) const {
  std::lock_guard<std::mutex> guard(mLock);
  Frame& frame = *mFrame;
  // Also returns 0 when no frame has been presented, since width and height are then 0.
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0;
  // May trigger the lazy conversion of the whole frame.
  return frame.Rgb()[static_cast<size_t>(y) * frame.width + x];
}

std::vector<uint32_t> HeadlessBackend::FramePixels() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFrame->Rgb();
}

bool HeadlessBackend::SaveFramePng(const std::string& path) const {
  std::vector<uint32_t> pixels;
  int width, height;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // The pixels are copied under the lock and the PNG is written after it is released, so writing
    // the file does not block presenting.
    pixels = mFrame->Rgb();
    width = mFrame->width;
    height = mFrame->height;
  }
  return WriteRgbPng(path, pixels, width, height);
}

// ---------------------------------------------------------------------------
// Sound.

bool HeadlessBackend::OpenAudio(int sampleRate, int channels, AudioSource* source) {
  // A rejected call returns false and leaves any stream that is already open as it is.
  if (mNoSoundDevice || source == nullptr || sampleRate <= 0 || channels <= 0) return false;
  // Removes the previous stream's listener before the fields are reused.
  CloseAudio();
  // The lambda captures this shared_ptr, so the Audio block stays alive for a listener call even
  // after the backend is gone.
  std::shared_ptr<Audio> audio = mAudio;
  {
    std::lock_guard<std::mutex> guard(audio->lock);
    audio->source = source;
    audio->rate = sampleRate;
    audio->channels = channels;
    audio->startMs = clock::NowMs();
    audio->framesDone = 0;
    audio->open = true;
  }
  // Renders the frames that became due as virtual time moved on.
  int id = clock::AddAdvanceListener([audio](uint64_t nowMs) {
    std::lock_guard<std::mutex> guard(audio->lock);
    if (!audio->open || nowMs < audio->startMs) return;
    // Due frames come from the total elapsed time, not from steps, so rounding down never adds up.
    // For example, 250 ms at 44100 Hz gives 11025 frames; in stereo that appends 22050 samples.
    const uint64_t due = (nowMs - audio->startMs) * static_cast<uint64_t>(audio->rate) / 1000;
    if (due <= audio->framesDone) return;
    const size_t frames = static_cast<size_t>(due - audio->framesDone);
    // When sound is not kept, only the frames of this step remain.
    if (!audio->keep) audio->captured.clear();
    const size_t at = audio->captured.size();
    audio->captured.resize(at + frames * static_cast<size_t>(audio->channels));
    audio->source->Render(audio->captured.data() + at, frames);
    audio->framesDone = due;
  });
  std::lock_guard<std::mutex> guard(audio->lock);
  // Stored under the lock after registration, because CloseAudio reads it under the same lock.
  audio->listener = id;
  return true;
}

void HeadlessBackend::CloseAudio() {
  int listener = 0;
  {
    std::lock_guard<std::mutex> guard(mAudio->lock);
    // Closing twice, or closing without opening, does nothing.
    if (!mAudio->open) return;
    // Once open is false, a listener call that takes the lock afterwards returns without rendering
    // or touching the source.
    mAudio->open = false;
    mAudio->source = nullptr;
    listener = mAudio->listener;
  }
  // Called after the lock is released; the listener itself takes that lock.
  clock::RemoveAdvanceListener(listener);
}

bool HeadlessBackend::IsAudioOpen() const {
  std::lock_guard<std::mutex> guard(mAudio->lock);
  return mAudio->open;
}

std::vector<int16_t> HeadlessBackend::CapturedAudio() const {
  std::lock_guard<std::mutex> guard(mAudio->lock);
  return mAudio->captured;
}

void HeadlessBackend::ClearCapturedAudio() {
  std::lock_guard<std::mutex> guard(mAudio->lock);
  mAudio->captured.clear();
}

void HeadlessBackend::SetKeepCapturedAudio(bool keep) {
  std::lock_guard<std::mutex> guard(mAudio->lock);
  mAudio->keep = keep;
  if (!keep) {
    mAudio->captured.clear();
    // Also gives the memory back, not just the samples.
    mAudio->captured.shrink_to_fit();
  }
}

// Read only by OpenAudio; streams that are already open keep playing.
void HeadlessBackend::SetNoSoundDevice(bool none) { mNoSoundDevice = none; }

dsound::Knobs& HeadlessBackend::Sound() { return dsound::GetKnobs(); }

void HeadlessBackend::ResetSound() { dsound::ResetKnobs(); }

void HeadlessBackend::LoseSoundBuffers() { dsound::LoseAllBuffers(); }

// ---------------------------------------------------------------------------
// Window, cursor, clipboard, boxes, links.

void HeadlessBackend::OnWindowChanged(const WindowInfo& info) {
  std::lock_guard<std::mutex> guard(mLock);
  mWindow = info;
}

WindowInfo HeadlessBackend::GetWindowInfo() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mWindow;
}

void HeadlessBackend::SetFullScreen(bool on, int, int) {
  std::lock_guard<std::mutex> guard(mLock);
  mFullScreen = on;
}

bool HeadlessBackend::IsFullScreen() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFullScreen;
}

void HeadlessBackend::SetCursor(const CursorImage& cursor) {
  std::lock_guard<std::mutex> guard(mLock);
  mCursor = cursor;
}

CursorImage HeadlessBackend::GetCursorImage() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mCursor;
}

void HeadlessBackend::SetMouseCapture(bool captured) {
  std::lock_guard<std::mutex> guard(mLock);
  mCaptured = captured;
}

bool HeadlessBackend::HasMouseCapture() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mCaptured;
}

bool HeadlessBackend::SetClipboardText(const std::string& utf8) {
  std::lock_guard<std::mutex> guard(mLock);
  mClipboard = utf8;
  // Empty text counts as no clipboard here, while SetClipboardContents marks even empty text as
  // present.
  mHasClipboard = !utf8.empty();
  return true;
}

bool HeadlessBackend::GetClipboardText(std::string* utf8) {
  std::lock_guard<std::mutex> guard(mLock);
  // A null pointer only asks whether there is text.
  if (!mHasClipboard) return false;
  if (utf8) *utf8 = mClipboard;
  return true;
}

void HeadlessBackend::SetClipboardContents(const std::string& utf8) {
  std::lock_guard<std::mutex> guard(mLock);
  mClipboard = utf8;
  mHasClipboard = true;
}

void HeadlessBackend::ClearClipboardContents() {
  std::lock_guard<std::mutex> guard(mLock);
  mClipboard.clear();
  mHasClipboard = false;
}

void HeadlessBackend::SetClipboardBusy(bool busy) { knobs::SetClipboardBusy(busy); }

int HeadlessBackend::ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  std::lock_guard<std::mutex> guard(mLock);
  int answer = DefaultMessageBoxAnswer(type);
  // Queued answers are used first in, first out, one per box; when none is queued,
  // DefaultMessageBoxAnswer(type) decides.
  if (!mAnswers.empty()) {
    answer = mAnswers.front();
    mAnswers.erase(mAnswers.begin());
  }
  mBoxes.push_back({text, caption, type, answer});
  return answer;
}

std::vector<HeadlessBackend::MessageBoxRecord> HeadlessBackend::MessageBoxes() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mBoxes;
}

void HeadlessBackend::QueueMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> guard(mLock);
  mAnswers.push_back(answer);
}

bool HeadlessBackend::OpenUrl(const std::string& url) {
  std::lock_guard<std::mutex> guard(mLock);
  mUrls.push_back(url);
  return true;
}

std::vector<std::string> HeadlessBackend::OpenedUrls() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mUrls;
}

// ---------------------------------------------------------------------------
// Knobs.

dx::Knobs& HeadlessBackend::Display() { return dx::GetKnobs(); }

void HeadlessBackend::ResetDisplay() { dx::ResetKnobs(); }

void HeadlessBackend::LoseAllSurfaces() { dx::LoseAllSurfaces(); }

void HeadlessBackend::SetDesktop(int width, int height, int bitsPerPixel) {
  desktop::Settings settings = desktop::GetSettings();
  settings.width = width;
  settings.height = height;
  settings.bitsPerPixel = bitsPerPixel;
  // The bottom 40 pixels are left out of the work area: 1024x768 gives the area 0,0 to 1024,728. A
  // height of 40 or less keeps the full height.
  settings.workArea = RECT{0, 0, width, height > 40 ? height - 40 : height};
  desktop::Configure(settings);
}

void HeadlessBackend::SetWorkArea(const RECT& area) {
  desktop::Settings settings = desktop::GetSettings();
  settings.workArea = area;
  desktop::Configure(settings);
}

void HeadlessBackend::SetForeground(bool foreground) { input::SetAppForeground(foreground); }

void HeadlessBackend::SetForegroundLocked(bool locked) { knobs::SetForegroundLocked(locked); }

void HeadlessBackend::SetGuidSeed(uint64_t seed) { knobs::SetGuidSeed(seed); }

void HeadlessBackend::SetInstanceRunning(bool running, const std::string& windowClass) {
  knobs::SetInstanceRunning(running);
  // The knob is always set, but the window is made only once per backend and only when running
  // with a class name.
  if (!running || windowClass.empty() || mOtherInstance) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = OtherInstanceProc;
  wc.lpszClassName = windowClass.c_str();
  RegisterClassA(&wc);
  HWND shown = input::GetShownWindow();
  mOtherInstance = CreateWindowExA(0, windowClass.c_str(), "", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 200, 100,
                                   nullptr, nullptr, nullptr, nullptr);
  // The other program's window is not the one this backend shows.
  if (input::GetShownWindow() != shown) input::SetShownWindow(shown);
  UnregisterClassA(windowClass.c_str(), nullptr);  // the program registers its own
  // The program then starts out of the foreground.
  input::SetAppForeground(false);
}

HWND HeadlessBackend::GetOtherInstanceWindow() const { return mOtherInstance; }

HWND HeadlessBackend::CreateHostWindow(int clientWidth, int clientHeight) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = "QxHeadlessHost";
  RegisterClassA(&wc);
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  RECT rect{0, 0, clientWidth, clientHeight};
  // Grows the rectangle by the caption and frame of the style, so the client area is the requested
  // size.
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  HWND host = CreateWindowExA(0, "QxHeadlessHost", "Host", style, 0, 0, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
  return host;
}

std::vector<HeadlessBackend::HostMessage> HeadlessBackend::HostMessages() const {
  std::lock_guard<std::mutex> guard(gHostLock);
  return gHostMessages;
}

void HeadlessBackend::SetSpecialFolder(int csidl, const std::string& path) { knobs::SetSpecialFolder(csidl, path); }

void HeadlessBackend::FailSpecialFolder(int csidl) { knobs::FailSpecialFolder(csidl); }

void HeadlessBackend::SetWindowsVersion(DWORD major, DWORD minor, DWORD build) {
  knobs::SetWindowsVersion(major, minor, build);
}

void HeadlessBackend::SetAdapterFolder(const std::string& folder) {
  knobs::SetAdapterFolder(folder.empty() ? nullptr : folder.c_str());
}

// ---------------------------------------------------------------------------
// Scripted input.

void HeadlessBackend::PlayInput(std::shared_ptr<InputScriptPlayer> player) { mInput = std::move(player); }

void HeadlessBackend::MoveMouse(int x, int y) { input::MouseMoveInClient(x, y); }

void HeadlessBackend::MoveMouseOutside() { input::MouseLeftWindow(); }

void HeadlessBackend::PressButton(MouseButton button) { input::MouseButtonEvent(button, true); }

void HeadlessBackend::ReleaseButton(MouseButton button) { input::MouseButtonEvent(button, false); }

// The press and release come at the same position with no virtual time between them.
void HeadlessBackend::Click(int x, int y, MouseButton button) {
  MoveMouse(x, y);
  PressButton(button);
  ReleaseButton(button);
}

void HeadlessBackend::Drag(int fromX, int fromY, int toX, int toY) {
  MoveMouse(fromX, fromY);
  PressButton(MouseButton::kLeft);
  MoveMouse(toX, toY);
  ReleaseButton(MouseButton::kLeft);
}

// One notch is WHEEL_DELTA, so 2 notches send a delta of 240 and -1 sends -120.
void HeadlessBackend::Wheel(int notches) { input::MouseWheel(notches * WHEEL_DELTA); }

void HeadlessBackend::KeyDown(int virtualKey, bool extended) { input::Key(virtualKey, true, extended); }

void HeadlessBackend::KeyUp(int virtualKey, bool extended) { input::Key(virtualKey, false, extended); }

void HeadlessBackend::PressKey(int virtualKey, bool extended) {
  KeyDown(virtualKey, extended);
  KeyUp(virtualKey, extended);
}

void HeadlessBackend::PressKeyWith(std::initializer_list<int> modifiers, int virtualKey, bool extended) {
  for (int modifier : modifiers) KeyDown(modifier);
  PressKey(virtualKey, extended);
  // Modifiers are released in reverse order: {VK_CONTROL, VK_SHIFT} gives Ctrl down, Shift down,
  // the key, Shift up, Ctrl up.
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) KeyUp(*it);
}

void HeadlessBackend::Type(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Find the key that types c on the US layout, plain or shifted.
    int key = 0;
    bool shifted = false;
    // Keys are tried from 1 upward, unshifted before shifted for each key, and the first match
    // wins. The loop stops as soon as a key is found.
    for (int vk = 1; vk < 256 && key == 0; ++vk) {
      if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) continue;  // prefer the main keys
      if (input::LayoutChars(vk, false, false) == std::u16string(1, c)) key = vk;
      else if (input::LayoutChars(vk, true, false) == std::u16string(1, c)) key = vk, shifted = true;
    }
    // Control characters and characters with no key go through TypeText. A high surrogate takes
    // the next unit along, so a character outside the BMP is sent whole.
    if (key == 0 || c < 0x20) {
      std::u16string units(1, c);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) units.push_back(text[++i]);
      input::TypeText(units);
      continue;
    }
    if (shifted) KeyDown(VK_SHIFT);
    PressKey(key);
    if (shifted) KeyUp(VK_SHIFT);
  }
}

void HeadlessBackend::Minimize() { input::MinimizeShownWindow(); }

void HeadlessBackend::Restore() { input::RestoreShownWindow(); }

void HeadlessBackend::RaiseWindow() {
  {
    std::lock_guard<std::mutex> guard(mLock);
    // Counted even when there is no shown window to raise.
    ++mRaises;
  }
  HWND shown = input::GetShownWindow();
  if (!shown) return;
  if (IsIconic(shown)) input::RestoreShownWindow();
  input::SetAppForeground(true);
}

int HeadlessBackend::WindowRaises() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mRaises;
}

void HeadlessBackend::Close() { input::CloseShownWindow(); }

}  // namespace backend
