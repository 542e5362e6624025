#include "oslayer/backend/sdl/sdlbackend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "oslayer/backend/pngwriter.h"
#include "oslayer/backend/sdl/windowplacement.h"
#include "oslayer/backend/sdl/windowrequests.h"
#include "oslayer/backend/sdl/xerrors.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/codepage.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/window/window.h"

extern char** environ;

namespace backend {

using namespace win32;

namespace {

int SdlFormat(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kR5G6B5: return SDL_PIXELFORMAT_RGB565;
    case PixelLayout::kX1R5G5B5: return SDL_PIXELFORMAT_RGB555;
    default: return SDL_PIXELFORMAT_RGB888;
  }
}

SDL_SystemCursor SystemCursorFor(int id) {
  switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

struct KeyMap {
  int vk = 0;
  bool extended = false;
};

// The virtual key of an SDL key: letters and digits by what the key types,
// everything else by its position. A letter or digit key that types no Latin
// letter or digit (a Cyrillic layout, the French digit row) keeps the letter
// or digit of its position, as Windows layouts give those keys.
KeyMap VirtualKeyOf(const SDL_Keysym& sym) {
  if (sym.sym >= SDLK_a && sym.sym <= SDLK_z) return {static_cast<int>('A' + sym.sym - SDLK_a)};
  if (sym.sym >= SDLK_0 && sym.sym <= SDLK_9) return {static_cast<int>('0' + sym.sym - SDLK_0)};
  const SDL_Scancode sc = sym.scancode;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return {static_cast<int>('A' + (sc - SDL_SCANCODE_A))};
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return {static_cast<int>('1' + (sc - SDL_SCANCODE_1))};
  if (sc == SDL_SCANCODE_0) return {'0'};
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return {VK_F1 + (sc - SDL_SCANCODE_F1)};
  const bool numLock = (SDL_GetModState() & KMOD_NUM) != 0;
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) {
    static constexpr int kDigits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    static constexpr int kNavigation[] = {VK_END, VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR,
                                          VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR, VK_INSERT};
    const int index = sc - SDL_SCANCODE_KP_1;
    return {numLock ? VK_NUMPAD0 + kDigits[index] : kNavigation[index]};
  }
  switch (sc) {
    case SDL_SCANCODE_RETURN: return {VK_RETURN};
    case SDL_SCANCODE_ESCAPE: return {VK_ESCAPE};
    case SDL_SCANCODE_BACKSPACE: return {VK_BACK};
    case SDL_SCANCODE_TAB: return {VK_TAB};
    case SDL_SCANCODE_SPACE: return {VK_SPACE};
    case SDL_SCANCODE_MINUS: return {VK_OEM_MINUS};
    case SDL_SCANCODE_EQUALS: return {VK_OEM_PLUS};
    case SDL_SCANCODE_LEFTBRACKET: return {VK_OEM_4};
    case SDL_SCANCODE_RIGHTBRACKET: return {VK_OEM_6};
    case SDL_SCANCODE_BACKSLASH: return {VK_OEM_5};
    case SDL_SCANCODE_SEMICOLON: return {VK_OEM_1};
    case SDL_SCANCODE_APOSTROPHE: return {VK_OEM_7};
    case SDL_SCANCODE_GRAVE: return {VK_OEM_3};
    case SDL_SCANCODE_COMMA: return {VK_OEM_COMMA};
    case SDL_SCANCODE_PERIOD: return {VK_OEM_PERIOD};
    case SDL_SCANCODE_SLASH: return {VK_OEM_2};
    case SDL_SCANCODE_NONUSBACKSLASH: return {VK_OEM_102};
    case SDL_SCANCODE_CAPSLOCK: return {VK_CAPITAL};
    case SDL_SCANCODE_PRINTSCREEN: return {VK_SNAPSHOT, true};
    case SDL_SCANCODE_SCROLLLOCK: return {VK_SCROLL};
    case SDL_SCANCODE_PAUSE: return {VK_PAUSE};
    case SDL_SCANCODE_INSERT: return {VK_INSERT, true};
    case SDL_SCANCODE_HOME: return {VK_HOME, true};
    case SDL_SCANCODE_PAGEUP: return {VK_PRIOR, true};
    case SDL_SCANCODE_DELETE: return {VK_DELETE, true};
    case SDL_SCANCODE_END: return {VK_END, true};
    case SDL_SCANCODE_PAGEDOWN: return {VK_NEXT, true};
    case SDL_SCANCODE_RIGHT: return {VK_RIGHT, true};
    case SDL_SCANCODE_LEFT: return {VK_LEFT, true};
    case SDL_SCANCODE_DOWN: return {VK_DOWN, true};
    case SDL_SCANCODE_UP: return {VK_UP, true};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {VK_NUMLOCK, true};
    case SDL_SCANCODE_KP_DIVIDE: return {VK_DIVIDE, true};
    case SDL_SCANCODE_KP_MULTIPLY: return {VK_MULTIPLY};
    case SDL_SCANCODE_KP_MINUS: return {VK_SUBTRACT};
    case SDL_SCANCODE_KP_PLUS: return {VK_ADD};
    case SDL_SCANCODE_KP_ENTER: return {VK_RETURN, true};
    case SDL_SCANCODE_KP_PERIOD: return {numLock ? VK_DECIMAL : VK_DELETE};
    case SDL_SCANCODE_LCTRL: return {VK_CONTROL};
    case SDL_SCANCODE_RCTRL: return {VK_CONTROL, true};
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return {VK_SHIFT};
    case SDL_SCANCODE_LALT: return {VK_MENU};
    case SDL_SCANCODE_RALT: return {VK_MENU, true};
    case SDL_SCANCODE_LGUI: return {VK_LWIN, true};
    case SDL_SCANCODE_RGUI: return {VK_RWIN, true};
    case SDL_SCANCODE_APPLICATION: return {VK_APPS, true};
    default: return {};
  }
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::Create(std::string* error) { return Start(error, false); }

std::unique_ptr<SdlBackend> SdlBackend::CreateOnDisplay(std::string* error) { return Start(error, true); }

std::unique_ptr<SdlBackend> SdlBackend::Start(std::string* error, bool visibleOnly) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (visibleOnly && driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    if (error) *error = std::string("SDL found only its invisible \"") + driver + "\" video driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) OutliveVanishedWindows();
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    desktop::Settings settings;
    settings.width = mode.w;
    settings.height = mode.h;
    settings.bitsPerPixel = 32;
    SDL_Rect usable;
    settings.workArea = RECT{0, 0, mode.w, mode.h};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      settings.workArea = RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    }
    desktop::Configure(settings);
  }
  SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
  SDL_StartTextInput();
  return std::unique_ptr<SdlBackend>(new SdlBackend());
}

SdlBackend::SdlBackend() : mMainThread(std::this_thread::get_id()) {}

SdlBackend::~SdlBackend() {
  CloseAudio();
  if (mCursor) SDL_FreeCursor(mCursor);
  if (mTexture) SDL_DestroyTexture(mTexture);
  if (mRenderer) SDL_DestroyRenderer(mRenderer);
  if (mWindow) SDL_DestroyWindow(mWindow);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------------------
// Frames.

void SdlBackend::PresentFrame(const FrameView& frame) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mLastFrame = frame;
  }
  if (OnMainThread()) {
    mDirty = false;
    Show(frame);
  } else {
    mDirty = true;  // shown by the main thread at its next pump
  }
}

void SdlBackend::MarkFrameDirty() { mDirty = true; }

void SdlBackend::ForgetFrame() {
  std::lock_guard<std::mutex> guard(mLock);
  mLastFrame = FrameView{};
}

void SdlBackend::Show(const FrameView& frame) {
  if (!mRenderer || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return;
  const int format = SdlFormat(frame.layout);
  if (!mTexture || mTextureWidth != frame.width || mTextureHeight != frame.height || mTextureFormat != format) {
    if (mTexture) SDL_DestroyTexture(mTexture);
    mTexture = SDL_CreateTexture(mRenderer, static_cast<Uint32>(format), SDL_TEXTUREACCESS_STREAMING, frame.width,
                                 frame.height);
    mTextureWidth = frame.width;
    mTextureHeight = frame.height;
    mTextureFormat = format;
    if (!mTexture) return;
  }
  SDL_UpdateTexture(mTexture, nullptr, frame.pixels, frame.pitch);
  SDL_RenderSetLogicalSize(mRenderer, frame.width, frame.height);
  SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
  SDL_RenderClear(mRenderer);
  SDL_RenderCopy(mRenderer, mTexture, nullptr, nullptr);
  SDL_RenderPresent(mRenderer);
  if (!mAnnounced) AnnounceWindow();
}

// Said once the first frame shows: by then the program has set its window's
// size and mode (the window is made at a size of the moment). Full screen,
// the window covers its display, whatever the program's mode.
void SdlBackend::AnnounceWindow() {
  mAnnounced = true;
  int width = mShownWindow.clientWidth, height = mShownWindow.clientHeight;
  const bool full = IsFullScreen();
  SDL_Rect screen;
  if (full && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(mWindow)), &screen) == 0) {
    width = screen.w;
    height = screen.h;
  }
  SDL_RendererInfo renderer{};
  const bool drawn = mRenderer && SDL_GetRendererInfo(mRenderer, &renderer) == 0 && renderer.name;
  const char* video = SDL_GetCurrentVideoDriver();
  std::fprintf(stderr, "Window opened: %dx%d%s on SDL's %s video driver, %s renderer.\n", width, height,
               full ? " full screen" : "", video ? video : "unknown", drawn ? renderer.name : "no");
}

// ---------------------------------------------------------------------------
// Sound.

namespace {

struct AudioUser {
  AudioSource* source;
  int channels;
};

void RenderInto(void* user, Uint8* stream, int length) {
  auto* audio = static_cast<AudioUser*>(user);
  const size_t frames = static_cast<size_t>(length) / (2u * static_cast<size_t>(audio->channels));
  audio->source->Render(reinterpret_cast<int16_t*>(stream), frames);
}

AudioUser gAudioUser{nullptr, 0};

}  // namespace

bool SdlBackend::OpenAudio(int sampleRate, int channels, AudioSource* source) {
  if (source == nullptr || sampleRate <= 0 || channels <= 0) return false;
  CloseAudio();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  gAudioUser = AudioUser{source, channels};
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  want.callback = RenderInto;
  want.userdata = &gAudioUser;
  SDL_AudioSpec have{};
  mAudioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // the format is ours exactly
  if (mAudioDevice == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  mAudioSource = source;
  mAudioChannels = channels;
  SDL_PauseAudioDevice(mAudioDevice, 0);
  return true;
}

void SdlBackend::CloseAudio() {
  if (mAudioDevice == 0) return;
  SDL_CloseAudioDevice(mAudioDevice);  // waits for a callback in flight
  mAudioDevice = 0;
  mAudioSource = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---------------------------------------------------------------------------
// Window state handed over from the windowing layer.

void SdlBackend::OnWindowChanged(const WindowInfo& info) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mPendingWindow = info;
    mWindowPending = true;
  }
  if (OnMainThread()) ApplyPending(false);
}

void SdlBackend::SetFullScreen(bool on, int width, int height) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mFullScreen = on;
    mModeWidth = width;
    mModeHeight = height;
    mModePending = true;
  }
  // Applied at the next pump, not at once: a display rebuilt in full screen
  // gives the screen back and takes it again within one call, and SDL would
  // make the window a window and full screen again (without a window
  // manager, not covering the screen until it is asked again).
}

bool SdlBackend::IsFullScreen() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFullScreen;
}

void SdlBackend::SetCursor(const CursorImage& cursor) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mCursorImage = cursor;
    mCursorPending = true;
  }
  if (OnMainThread()) ApplyPending(false);
}

void SdlBackend::SetMouseCapture(bool captured) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mCaptured = captured;
    mCapturePending = true;
  }
  if (OnMainThread()) ApplyPending(false);
}

void SdlBackend::ApplyPending(bool withMode) {
  WindowInfo window;
  bool windowPending, modePending, cursorPending, capturePending, full, captured;
  {
    std::lock_guard<std::mutex> guard(mLock);
    window = mPendingWindow;
    windowPending = mWindowPending;
    modePending = withMode && mModePending;
    cursorPending = mCursorPending;
    capturePending = mCapturePending;
    full = mFullScreen;
    captured = mCaptured;
    mWindowPending = mCursorPending = mCapturePending = false;
    if (withMode) mModePending = false;
  }
  if (windowPending) ApplyWindow(window);
  const bool wasFull = mWindow && (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (modePending && mWindow && wasFull != full) {
    SDL_SetWindowFullscreen(mWindow, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    mFullScreenCheckAfter = SDL_GetTicks() + 1000;
    // Back in a window: its size, asked for while it still covered the
    // screen, is asked for again, and the window manager puts it where it
    // stood before full screen, which may no longer be on the desktop.
    if (wasFull && !full) {
      if (mShownWindow.clientWidth > 0 && mShownWindow.clientHeight > 0)
        SDL_SetWindowSize(mWindow, mShownWindow.clientWidth, mShownWindow.clientHeight);
      StartPlacing();
    }
  }
  if (cursorPending) ApplyCursor();
  if (capturePending) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::ApplyWindow(const WindowInfo& info) {
  if (!info.exists) {
    if (mWindow) SDL_HideWindow(mWindow);
    mShownWindow = info;
    return;
  }
  const int width = info.clientWidth > 0 ? info.clientWidth : 1;
  const int height = info.clientHeight > 0 ? info.clientHeight : 1;
  if (!mWindow) {
    mWindow = SDL_CreateWindow(info.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_HIDDEN);
    if (!mWindow) return;
    mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_ACCELERATED);
    if (!mRenderer) mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
  }
  if (info.title != mShownWindow.title) SDL_SetWindowTitle(mWindow, info.title.c_str());
  const bool full = IsFullScreen();
  bool place = false;
  if (!full && !info.minimized && (info.clientWidth != mShownWindow.clientWidth ||
                                   info.clientHeight != mShownWindow.clientHeight)) {
    SDL_SetWindowSize(mWindow, width, height);
    place = true;
  }
  const Uint32 flags = SDL_GetWindowFlags(mWindow);
  const WindowRequests requests =
      RequestsFor(mShownWindow, info, mManagerMinimized,
                  SdlWindowState{(flags & SDL_WINDOW_HIDDEN) != 0, (flags & SDL_WINDOW_MINIMIZED) != 0});
  if (requests.show) {
    SDL_ShowWindow(mWindow);
    place = true;
  }
  if (requests.hide) SDL_HideWindow(mWindow);
  if (requests.minimize) SDL_MinimizeWindow(mWindow);
  if (requests.restore) SDL_RestoreWindow(mWindow);
  mShownWindow = info;
  if (place) StartPlacing();
}

void SdlBackend::StartPlacing() {
  mPlaceUntil = SDL_GetTicks() + 2000;
  mNextPlaceCheck = 0;
  PlaceOnDesktop();
}

bool SdlBackend::FindWorkArea(PlacementRect* area, FrameBorders* borders) const {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(mWindow)), &usable) != 0) return false;
  *area = PlacementRect{usable.x, usable.y, usable.w, usable.h};
  if (SDL_GetWindowBordersSize(mWindow, &borders->top, &borders->left, &borders->bottom, &borders->right) != 0) {
    *borders = FrameBorders{};
  }
  return true;
}

// The framed window wholly on the work area of its display: centred when it
// was centred, else moved in as little as needed.
void SdlBackend::PlaceOnDesktop() {
  if (!mWindow || IsFullScreen()) return;
  const Uint32 flags = SDL_GetWindowFlags(mWindow);
  if (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)) return;
  PlacementRect area;
  FrameBorders borders;
  if (!FindWorkArea(&area, &borders)) return;
  int w = mShownWindow.clientWidth, h = mShownWindow.clientHeight;
  if (w <= 0 || h <= 0) SDL_GetWindowSize(mWindow, &w, &h);
  int x = 0, y = 0;
  SDL_GetWindowPosition(mWindow, &x, &y);
  int toX = x, toY = y;
  PlaceOnWorkArea(w, h, borders, area, mCentred, &toX, &toY);
  if (toX != x || toY != y) SDL_SetWindowPosition(mWindow, toX, toY);
}

// A window manager that ends or starts under the window may report it
// minimised and then show it again without a word of its restoring (SDL
// sends "shown", never "restored"): a window shown on the screen again is
// restored for the program too, or the program would stay minimised (and
// draw nothing) in a window that is on the screen.
void SdlBackend::FollowWindowState() {
  HWND shown = input::GetShownWindow();
  if (!mWindow || !shown || !IsIconic(shown)) return;
  const Uint32 flags = SDL_GetWindowFlags(mWindow);
  if (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return;
  mManagerMinimized = false;
  input::RestoreShownWindow();
}

namespace {

// Without a window manager nobody hands the focus on: one that ends leaves
// it with nobody (or with whatever window the pointer is over, of which SDL
// says nothing), and the game, whose full-screen window is all there is to
// see, would wait in the background showing whatever it last drew. Its
// window takes a focus that no other window holds.
void TakeFreeFocus(SDL_Window* sdlWindow, Display* display, Window window, const XWindowAttributes& attributes) {
  // Only a window on the screen can have the focus (the server refuses it
  // to any other).
  if (attributes.map_state != IsViewable || (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_INPUT_FOCUS)) return;
  const std::string manager = "WM_S" + std::to_string(DefaultScreen(display));
  if (XGetSelectionOwner(display, XInternAtom(display, manager.c_str(), False)) != None) return;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus != None && focus != PointerRoot && focus != DefaultRootWindow(display)) return;
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XFlush(display);
}

}  // namespace

// A window manager that ends gives a full-screen window back its earlier
// size, and one that starts keeps that, while SDL still counts the window
// as covering its display: the server is asked where the window really
// stands, and full screen is asked for again when it does not cover the
// display (by the window manager when one runs, else directly). Without a
// window manager the window also takes the focus when nobody holds it.
void SdlBackend::KeepFullScreen() {
  if (!mWindow || !IsFullScreen()) {
    mFullScreenRecheck = false;
    return;
  }
  // A change under way (ours, or an earlier asking again) is given time,
  // and what happened meanwhile is looked at when that time is up: a window
  // manager ending now sends no later event to look again for.
  if (!SDL_TICKS_PASSED(SDL_GetTicks(), mFullScreenCheckAfter)) {
    mFullScreenRecheck = true;
    return;
  }
  mFullScreenRecheck = false;
  const Uint32 flags = SDL_GetWindowFlags(mWindow);
  if (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return;
  SDL_Rect screen;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(mWindow)), &screen) != 0) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(mWindow, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  if (x == screen.x && y == screen.y && attributes.width == screen.w && attributes.height == screen.h) {
    TakeFreeFocus(mWindow, display, window, attributes);
    return;
  }
  // Asked of both: the window manager when one runs, the server itself
  // when none does.
  mFullScreenCheckAfter = SDL_GetTicks() + 1000;
  mFullScreenRecheck = true;  // looked at again then, events or not
  SDL_SetWindowFullscreen(mWindow, 0);
  SDL_SetWindowFullscreen(mWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
  XMoveResizeWindow(display, window, screen.x, screen.y, static_cast<unsigned>(screen.w),
                    static_cast<unsigned>(screen.h));
  TakeFreeFocus(mWindow, display, window, attributes);
  XFlush(display);
}

// A move while no placement of ours is settling is the player's: a window
// moved off the middle stays where it was put at the next change.
void SdlBackend::NoteMoved() {
  if (!mWindow || IsFullScreen() || !SDL_TICKS_PASSED(SDL_GetTicks(), mPlaceUntil)) return;
  if (SDL_GetWindowFlags(mWindow) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
  PlacementRect area;
  FrameBorders borders;
  if (!FindWorkArea(&area, &borders)) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(mWindow, &x, &y);
  SDL_GetWindowSize(mWindow, &w, &h);
  mCentred = IsCentredOn(x, y, w, h, borders, area);
}

void SdlBackend::ApplyCursor() {
  CursorImage image;
  {
    std::lock_guard<std::mutex> guard(mLock);
    image = mCursorImage;
  }
  SDL_Cursor* cursor = nullptr;
  if (image.kind == CursorImage::Kind::kStandard) {
    cursor = SDL_CreateSystemCursor(SystemCursorFor(image.standardId));
  } else if (image.kind == CursorImage::Kind::kCustom && image.width > 0 && image.height > 0 &&
             image.argb.size() >= static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.argb.data(), image.width, image.height, 32,
                                                              image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
      cursor = SDL_CreateColorCursor(surface, image.hotX, image.hotY);
      SDL_FreeSurface(surface);
    }
  }
  if (cursor) {
    SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
  } else {
    SDL_ShowCursor(SDL_DISABLE);  // the engine draws its own cursor into the frame
  }
  if (mCursor) SDL_FreeCursor(mCursor);
  mCursor = cursor;
}

// ---------------------------------------------------------------------------
// Events.

void SdlBackend::PumpEvents() {
  if (!OnMainThread()) return;
  ApplyPending(true);
  if (mInput) mInput->Advance(*this, clock::NowMs());
  SDL_Event event;
  bool closed = false;
  bool shownAgain = false, reshaped = false, focusLost = false;
  while (SDL_PollEvent(&event)) {
    shownAgain = shownAgain || (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SHOWN ||
                                                                  event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                                                  event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED));
    reshaped = reshaped || (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_MOVED ||
                                                              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED));
    focusLost = focusLost || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST);
    Translate(event, &closed);
  }
  if (shownAgain && !closed) FollowWindowState();
  if ((shownAgain || reshaped || focusLost || mFullScreenRecheck) && !closed) KeepFullScreen();
  const Uint32 now = SDL_GetTicks();
  if (!SDL_TICKS_PASSED(now, mPlaceUntil) && SDL_TICKS_PASSED(now, mNextPlaceCheck)) {
    mNextPlaceCheck = now + 100;
    PlaceOnDesktop();
  }
  if (mDirty.exchange(false)) {
    FrameMemoryGuard owner;
    FrameView last;
    {
      std::lock_guard<std::mutex> guard(mLock);
      last = mLastFrame;
    }
    Show(last);
  }
}

void SdlBackend::TranslateKey(const SDL_Event& event) {
  const KeyMap key = VirtualKeyOf(event.key.keysym);
  if (key.vk == 0) return;
  const bool down = event.type == SDL_KEYDOWN;
  if (!down) {
    input::Key(key.vk, false, key.extended);
    if (mAltGr && event.key.keysym.scancode == SDL_SCANCODE_RALT) {
      mAltGr = false;
      input::Key(VK_CONTROL, false);
    }
    return;
  }
  // The characters the press types come as a text event right behind it;
  // keys SDL types nothing for (Enter, Tab, Ctrl+letters) type what Windows
  // would: the layout's control characters.
  std::u16string chars;
  const SDL_Keymod mods = SDL_GetModState();
  bool shift = (mods & KMOD_SHIFT) != 0;
  if (key.vk >= 'A' && key.vk <= 'Z' && (mods & KMOD_CAPS)) shift = !shift;
  const std::u16string plain = input::LayoutChars(key.vk, false, false);
  const bool printable = plain.size() == 1 && plain[0] >= 0x20 && plain[0] != 0x7F;
  SDL_Event text;
  if (printable && SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      text.type == SDL_TEXTINPUT &&
      SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
    chars = codepage::Utf8To16(text.text.text);
    // AltGr: a right Alt that makes the key type another character than it
    // types alone. Windows holds Ctrl with it, so the press is an ordinary one
    // (WM_KEYDOWN, WM_CHAR), not an Alt combination that types nothing.
    if (!mAltGr && (mods & KMOD_RALT) && !(mods & (KMOD_LALT | KMOD_CTRL)) &&
        chars != input::LayoutChars(key.vk, shift, false)) {
      mAltGr = true;
      input::Key(VK_CONTROL, true);
    }
  } else {
    std::u16string layout = input::LayoutChars(key.vk, shift, (mods & KMOD_CTRL) != 0 && !(mods & KMOD_ALT));
    if (layout.size() == 1 && (layout[0] < 0x20 || layout[0] == 0x7F)) chars = layout;
    if (mods & KMOD_ALT) chars = layout;  // Alt+key types a WM_SYSCHAR
  }
  input::Key(key.vk, true, key.extended, &chars);
}

void SdlBackend::Translate(const SDL_Event& event, bool* closed) {
  using input::MouseButton;
  switch (event.type) {
    case SDL_MOUSEMOTION: input::MouseMoveInClient(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseButton button;
      switch (event.button.button) {
        case SDL_BUTTON_LEFT: button = MouseButton::kLeft; break;
        case SDL_BUTTON_RIGHT: button = MouseButton::kRight; break;
        case SDL_BUTTON_MIDDLE: button = MouseButton::kMiddle; break;
        case SDL_BUTTON_X1: button = MouseButton::kX1; break;
        case SDL_BUTTON_X2: button = MouseButton::kX2; break;
        default: return;
      }
      input::MouseMoveInClient(event.button.x, event.button.y);
      input::MouseButtonEvent(button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int notches = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches != 0) input::MouseWheel(notches * WHEEL_DELTA);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(event); break;
    case SDL_TEXTINPUT: input::TypeText(codepage::Utf8To16(event.text.text)); break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
          // A click that brings the window forward activates it itself
          // (WM_MOUSEACTIVATE first), as on Windows.
          SDL_Event click;
          if (SDL_PeepEvents(&click, 1, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN) != 1) {
            input::SetAppForeground(true);
          }
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST: input::SetAppForeground(false); break;
        case SDL_WINDOWEVENT_MINIMIZED:
          mManagerMinimized = true;
          input::MinimizeShownWindow();
          break;
        case SDL_WINDOWEVENT_RESTORED:
          mManagerMinimized = false;
          input::RestoreShownWindow();
          break;
        case SDL_WINDOWEVENT_LEAVE: input::MouseLeftWindow(); break;
        case SDL_WINDOWEVENT_MOVED: NoteMoved(); break;
        case SDL_WINDOWEVENT_EXPOSED: {
          if (HWND shown = input::GetShownWindow()) InvalidateRect(shown, nullptr, FALSE);
          MarkFrameDirty();
          break;
        }
        case SDL_WINDOWEVENT_CLOSE:
          *closed = true;
          input::CloseShownWindow();
          break;
        default: break;
      }
      break;
    case SDL_QUIT:
      if (!*closed) input::CloseShownWindow();  // e.g. Ctrl+C in the terminal
      *closed = true;
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Scripted input.

void SdlBackend::PlayInput(std::shared_ptr<InputScriptPlayer> player) { mInput = std::move(player); }

// A scripted event goes through the translation SDL's own events take, at
// once, so it keeps its place among the keys and characters a script sends.
void SdlBackend::Feed(SDL_Event event) {
  event.common.timestamp = SDL_GetTicks();
  bool closed = false;
  Translate(event, &closed);
}

void SdlBackend::MoveMouse(int x, int y) {
  mScriptMouseX = x;
  mScriptMouseY = y;
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  Feed(event);
}

namespace {

Uint8 SdlButton(input::MouseButton button) {
  switch (button) {
    case input::MouseButton::kRight: return SDL_BUTTON_RIGHT;
    case input::MouseButton::kMiddle: return SDL_BUTTON_MIDDLE;
    case input::MouseButton::kX1: return SDL_BUTTON_X1;
    case input::MouseButton::kX2: return SDL_BUTTON_X2;
    case input::MouseButton::kLeft: break;
  }
  return SDL_BUTTON_LEFT;
}

}  // namespace

void SdlBackend::FeedButton(MouseButton button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = SdlButton(button);
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = mScriptMouseX;
  event.button.y = mScriptMouseY;
  Feed(event);
}

void SdlBackend::PressButton(MouseButton button) { FeedButton(button, true); }

void SdlBackend::ReleaseButton(MouseButton button) { FeedButton(button, false); }

void SdlBackend::Wheel(int notches) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = notches;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Feed(event);
}

// Keys arrive by their virtual key: an SDL key event would need the layout's
// key for it, which the script does not name.
void SdlBackend::KeyDown(int virtualKey, bool extended) { input::Key(virtualKey, true, extended); }

void SdlBackend::KeyUp(int virtualKey, bool extended) { input::Key(virtualKey, false, extended); }

void SdlBackend::Type(const std::u16string& text) { input::TypeText(text); }

void SdlBackend::SetForeground(bool foreground) { input::SetAppForeground(foreground); }

void SdlBackend::Close() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  Feed(event);
}

bool SdlBackend::SaveFramePng(const std::string& path) const {
  if (!mRenderer || !mTexture) return false;
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(mRenderer, &width, &height) != 0 || width <= 0 || height <= 0) return false;
  // The picture after a present is the driver's; draw the last frame again
  // and read it before presenting it.
  SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
  SDL_RenderClear(mRenderer);
  SDL_RenderCopy(mRenderer, mTexture, nullptr, nullptr);
  // The frame fills the viewport (letterboxed on a full screen of another
  // shape); the read covers the viewport only.
  SDL_Rect viewport{};
  float scaleX = 1, scaleY = 1;
  SDL_RenderGetViewport(mRenderer, &viewport);
  SDL_RenderGetScale(mRenderer, &scaleX, &scaleY);
  const int shownWidth = std::clamp(static_cast<int>(static_cast<float>(viewport.w) * scaleX + 0.5f), 1, width);
  const int shownHeight = std::clamp(static_cast<int>(static_cast<float>(viewport.h) * scaleY + 0.5f), 1, height);
  std::vector<uint32_t> read(static_cast<size_t>(width) * static_cast<size_t>(height));
  const bool ok = SDL_RenderReadPixels(mRenderer, nullptr, SDL_PIXELFORMAT_RGB888, read.data(), width * 4) == 0;
  SDL_RenderPresent(mRenderer);
  if (!ok) return false;
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(shownWidth) * static_cast<size_t>(shownHeight));
  for (int y = 0; y < shownHeight; ++y) {
    const auto row = read.begin() + static_cast<ptrdiff_t>(y) * width;
    pixels.insert(pixels.end(), row, row + shownWidth);
  }
  return WriteRgbPng(path, pixels, shownWidth, shownHeight);
}

// ---------------------------------------------------------------------------
// Clipboard, message boxes, links.

bool SdlBackend::SetClipboardText(const std::string& utf8) { return SDL_SetClipboardText(utf8.c_str()) == 0; }

bool SdlBackend::GetClipboardText(std::string* utf8) {
  if (!SDL_HasClipboardText()) return false;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return false;
  if (utf8) *utf8 = text;
  SDL_free(text);
  return true;
}

int SdlBackend::ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  struct Choice {
    int id;
    const char* label;
  };
  std::vector<Choice> choices;
  switch (type & 0xFu) {
    case 1: choices = {{1, "OK"}, {2, "Cancel"}}; break;
    case 2: choices = {{3, "Abort"}, {4, "Retry"}, {5, "Ignore"}}; break;
    case 3: choices = {{6, "Yes"}, {7, "No"}, {2, "Cancel"}}; break;
    case 4: choices = {{6, "Yes"}, {7, "No"}}; break;
    case 5: choices = {{4, "Retry"}, {2, "Cancel"}}; break;
    default: choices = {{1, "OK"}}; break;
  }
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < choices.size(); ++i) {
    Uint32 flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    if (choices[i].id == 2 || (choices.size() == 1)) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back({flags, choices[i].id, choices[i].label});
  }
  const unsigned icon = type & 0xF0u;
  SDL_MessageBoxData data{};
  data.flags = icon == 0x10 ? SDL_MESSAGEBOX_ERROR : icon == 0x30 ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  data.window = OnMainThread() ? mWindow : nullptr;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) {
    return Backend::ShowMessageBox(text, caption, type);  // no dialog possible: report and take the default
  }
  return pressed;
}

// ---------------------------------------------------------------------------
// Another start of the program.

namespace {

// Window managers that keep a program from taking the focus by itself
// (openbox, KWin, Mutter) grant it to a request made for the user, as a
// task bar makes one: the player did ask, by starting the game again.
void ActivateForUser(SDL_Window* sdlWindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = info.info.x11.window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // the source: a pager, acting for the user
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace

void SdlBackend::RaiseWindow() {
  if (!OnMainThread() || !mWindow) return;
  const Uint32 flags = SDL_GetWindowFlags(mWindow);
  // Minimised, the window manager hides it too; hidden alone, the program did.
  if ((flags & SDL_WINDOW_HIDDEN) && !(flags & SDL_WINDOW_MINIMIZED)) return;
  if (flags & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(mWindow);
  SDL_RaiseWindow(mWindow);
  ActivateForUser(mWindow);
}

bool SdlBackend::OpenUrl(const std::string& url) {
  // The link is one argument of the opener; no shell sees it.
  char program[] = "xdg-open";
  std::vector<char> argument(url.begin(), url.end());
  argument.push_back(0);
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace backend
