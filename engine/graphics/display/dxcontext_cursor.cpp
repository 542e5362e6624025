// The engine-drawn mouse cursor of TDXContext. Any image with soft edges can
// be a cursor: it is turned into runs of visible pixels once, and blended
// over a copy of the background in a compose surface whenever it is drawn.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/platformlinks.h"
#include "engine/graphics/texture.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "engine/platform/machineid.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/task.h"
#include "engine/platform/windowmanagerlink.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/window/window.h"

using namespace dx;

// Re-applies the cursor images after the display was rebuilt (a restore task).
class MouseTextureListener : public TTask {
 public:
  // Keeps a plain pointer to the context. ReleaseCursor calls Detach, and this task's destructor
  // clears the context's mRestoreTask, so each side stops using the other once the other goes.
  explicit MouseTextureListener(TDXContext* context) : mContext(context) {}
  ~MouseTextureListener() override {
    if (mContext) mContext->DetachRestoreTask();
  }
  // Answers false once detached. Otherwise it sets the context's cursor images again and answers
  // true.
  bool DoTask() override {
    if (!mContext) return false;
    mContext->RestoreMouseImage();
    return true;
  }
  void Detach() { mContext = nullptr; }

 private:
  TDXContext* mContext;
};

namespace {

constexpr const char* kFile = "directx";
// Indexes into mCursorSurfaces. The two save surfaces are kSave0 and kSave0 + 1, and they take
// turns through mCursorSlot; kCompose is the third.
constexpr int kSave0 = 0, kCompose = 2;

// Without a platform record the scale is 1, so game units and pixels match.
float HostScale() {
  TPlatformRecord* record = PlatformRecord();
  return record ? record->viewportScaleX.load() : 1.0f;
}

// Game units to pixels, rounded to nearest: with scale 1.5, 7 gives 10.5 + 0.5 = 11.
int Scaled(int v) { return static_cast<int>(static_cast<float>(v) * HostScale() + 0.5f); }

void AskForRedraw() {
  if (TWindowManagerLink* manager = GetWindowManagerLink()) manager->Invalidate();
}

bool IsMoviePlaying() {
  TWindowManagerLink* manager = GetWindowManagerLink();
  return manager && manager->IsMoviePlaying();
}

bool IsHiddenFromFullScreen() {
  TPlatformRecord* record = PlatformRecord();
  return record && record->hiddenFromFullScreen;
}

// Rectangles are right- and bottom-exclusive. The result is written even when empty, and an empty
// result answers false.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  *out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  return out->right > out->left && out->bottom > out->top;
}

// An 8-bit channel times alpha, prepared for a channel under `mask`.
uint16_t Premultiply(int channel, int alpha, DWORD mask, int bits) {
  // The largest product is 255 * 255 = 65025, so it fits in 16 bits. BlendRuns adds it to
  // background * (255 - alpha) and shifts right by 8.
  int product = channel * alpha;  // 0..65025
  // On 24- and 32-bit displays the whole product is kept, because BlendRuns blends each byte
  // separately.
  if (bits > 16) return static_cast<uint16_t>(product);
  int n = std::popcount(mask);
  int low = mask ? std::countr_zero(mask) : 0;
  // Keeps the top n bits of the 16-bit product and moves them to the mask's position. For red
  // under 0xF800 (n 5, low 11), 248 at alpha 255 gives 63240 >> 11 = 30, and 30 << 11 = 0xF000.
  return static_cast<uint16_t>((static_cast<uint32_t>(product) >> (16 - n)) << low);
}

}  // namespace

bool TDXContext::LockMouse(win32::DWORD timeoutMs) {
  win32::DWORD r = win32::WaitForSingleObject(mMouseMutex, timeoutMs);
  // An abandoned mutex still belongs to the caller once the wait returns, so it counts as locked.
  // A timeout or a failure answers false.
  return r == win32::WAIT_OBJECT_0 || r == win32::WAIT_ABANDONED;
}

void TDXContext::UnlockMouse() { win32::ReleaseMutex(mMouseMutex); }

void TDXContext::ReleaseCursor() {
  // exchange takes the icon out atomically, so only one caller destroys it.
  if (win32::HCURSOR icon = mSystemCursor.exchange(nullptr)) win32::DestroyIcon(icon);
  if (mRestoreTask) mRestoreTask->Detach();
  mRestoreTask = nullptr;
}

// The Windows cursor stands in for the engine's only in a window and only once an icon has been
// made.
bool TDXContext::IsWindowsCursorInUse() const { return mSystemCursor.load() && mDisplay.IsWindowed(); }

bool TDXContext::MakeRuns(const boost::shared_ptr<TTexture>& image, bool byAlpha,
                          std::vector<CursorRun>* runs) const {
  // Cleared first, so a null image gives no runs and true, and a lock failure leaves the runs
  // empty.
  runs->clear();
  if (!image) return true;
  uint8_t* pixels = nullptr;
  unsigned pitch = 0;
  if (!image->Lock(&pixels, &pitch)) return false;
  const DDPIXELFORMAT& f = mDisplayMode.ddpfPixelFormat;
  int bits = static_cast<int>(f.dwRGBBitCount);
  // Clamped because a run's x and y are 16-bit.
  int width = std::min(image->GetWidth(), 0xFFFF), height = std::min(image->GetHeight(), 0xFFFF);
  for (int y = 0; y < height; ++y) {
    CursorRun* run = nullptr;
    for (int x = 0; x < width; ++x) {
      // The source is 4 bytes per pixel, with bytes in blue, green, red, alpha order. pitch is
      // scaled by 4 together with x.
      const uint8_t* p = pixels + (static_cast<size_t>(y) * pitch + x) * 4;
      int blue = p[0], green = p[1], red = p[2], alpha = p[3];
      // The colour key hides red and blue above 247 with green 0. So (248, 0, 248) is hidden,
      // while (247, 0, 255) is drawn.
      bool visible = byAlpha ? alpha != 0 : !(red > 247 && green == 0 && blue > 247);
      if (!visible) {
        // A hidden pixel ends the current run, and the next visible pixel starts a new run at its
        // own x. A run never spans rows.
        run = nullptr;
        continue;
      }
      // Standard images are opaque whatever their alpha: inverseAlpha becomes 0.
      if (!byAlpha) alpha = 255;
      if (!run) {
        runs->push_back(CursorRun{static_cast<uint16_t>(x), static_cast<uint16_t>(y), {}});
        run = &runs->back();
      }
      run->pixels.push_back(CursorPixel{Premultiply(red, alpha, f.dwRBitMask, bits),
                                        Premultiply(green, alpha, f.dwGBitMask, bits),
                                        Premultiply(blue, alpha, f.dwBBitMask, bits),
                                        static_cast<uint8_t>(255 - alpha)});
    }
  }
  image->Unlock();
  return true;
}

bool TDXContext::SetMouseImage(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct) {
  // Without a device nothing is stored and HasCursorImage stays false.
  if (!mDevice) return false;
  LockMouse(win32::INFINITE);
  // EraseCursor takes the same mutex again. A Win32 mutex may be re-entered by the thread that
  // owns it.
  EraseCursor();
  // With this setting a direct image becomes a Windows cursor icon and gets no runs.
  if (direct && GetConfig("activex") == TStr("1")) {
    bool made = CreateSystemCursor(image, hotX, hotY);
    UnlockMouse();
    return made;
  }
  bool redraw;
  bool locked;
  if (direct) {
    // A redraw is needed when the cursor showing before came from the slot being replaced.
    redraw = mDirectActive || mStandardImage;
    mDirectImage = image;
    locked = MakeRuns(image, true, &mDirectRuns);
    // The direct image is in use exactly while it is non-null.
    mDirectActive = static_cast<bool>(image);
  } else {
    redraw = mStandardImage && !mDirectActive;
    mStandardImage = image;
    locked = MakeRuns(image, false, &mStandardRuns);
  }
  // Dropping through here returns false with the images already stored. RestoreMouseImage can then
  // set them again.
  if (!locked) {
    // Not a success: the cursor stays lost, so every frame tries again
    // (and is shown without the cursor meanwhile).
    mCursorLost = true;
    mCursorRecreate = true;
    mCursorWidth = mCursorHeight = 0;
    UnlockMouse();
    return false;
  }
  // A non-null direct image is always in use. A standard image is in use only while no direct
  // image is active.
  bool inUse = mDirectActive == direct;
  // Setting the image that is not in use leaves the cursor as it is; an
  // empty direct image puts the cursor away.
  if (inUse || (direct && !image)) mCursorWidth = mCursorHeight = 0;
  // With no standard image the size stays 0, so DrawCursor draws nothing, even when a direct image
  // is set.
  if (!mStandardImage) {
    mCursorWidth = mCursorHeight = 0;
    UnlockMouse();
    return true;
  }
  // The restore task is added once per context and kept until ReleaseCursor detaches it.
  if (!mRestoreTask) {
    if (TPlatform* platform = TPlatform::GetInstance()) {
      mRestoreTask = new MouseTextureListener(this);
      platform->AddRestoreTask(mRestoreTask);
    }
  }
  if (inUse && image) {
    // The hot spot becomes a negative offset. With hot spot (2, 3) and the mouse at (100, 100),
    // the image's top-left lands on (98, 97).
    mCursorOffset = POINT{-hotX, -hotY};
    TTexture::Size size = image->GetPaddedSize();
    mCursorWidth = size.width;
    mCursorHeight = size.height;
    if (!CreateCursorSurfaces()) {
      mCursorLost = true;
      mCursorRecreate = true;
      UnlockMouse();
      return false;
    }
    mDisplay.UpdateBounds();
    // The front buffer gets the new image at the mouse at once. The state is reset first, so no
    // old background is put back at the old size.
    if (redraw) {
      ResetCursorStateLocked();
      ReadMousePosition();
      DrawCursor(mMousePos.x, mMousePos.y, false);
    }
  }
  UnlockMouse();
  return true;
}

bool TDXContext::CreateSystemCursor(const boost::shared_ptr<TTexture>& image, int hotX, int hotY) {
  // Before XP this answers false and stores nothing.
  if (!IsXpOrLater()) return false;
  mDirectImage = image;
  mSystemHotX = hotX;
  mSystemHotY = hotY;
  win32::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  // A 32x32, 32-bit top-down DIB whose bitfield masks put red, green and blue at the same byte
  // positions as the texture.
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = -32;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = win32::BI_BITFIELDS;
  const DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF};
  std::memcpy(info.bmiColors, masks, sizeof(masks));
  void* bits = nullptr;
  win32::HBITMAP colour = win32::CreateDIBSection(nullptr, &info, win32::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour || !bits) return false;
  // Zeroed, so the part of the icon the image does not cover stays all-zero. Images larger than
  // 32x32 are cut to their top-left corner.
  std::memset(bits, 0, 32 * 32 * 4);
  uint8_t* pixels = nullptr;
  unsigned pitch = 0;
  if (image && image->Lock(&pixels, &pitch)) {
    int w = std::min(image->GetWidth(), 32), h = std::min(image->GetHeight(), 32);
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(bits) + y * 32 * 4, pixels + static_cast<size_t>(y) * pitch * 4,
                  static_cast<size_t>(w) * 4);
    image->Unlock();
  }
  // 32 rows of 32 one-bit pixels take 4 bytes each. The mask is all clear.
  const uint8_t blank[32 * 4] = {};
  win32::HBITMAP mask = win32::CreateBitmap(32, 32, 1, 1, blank);
  win32::ICONINFO icon{};
  icon.fIcon = win32::FALSE;
  icon.xHotspot = static_cast<DWORD>(mSystemHotX);
  icon.yHotspot = static_cast<DWORD>(mSystemHotY);
  icon.hbmMask = mask;
  icon.hbmColor = colour;
  win32::HCURSOR made = win32::CreateIconIndirect(&icon);
  // CreateIconIndirect copies the bitmaps, so they are deleted whether or not it worked.
  win32::DeleteObject(colour);
  if (mask) win32::DeleteObject(mask);
  if (!made) return false;
  // Swapped in atomically so the cursor thread never reads a destroyed icon.
  if (win32::HCURSOR old = mSystemCursor.exchange(made)) win32::DestroyIcon(old);
  win32::SetCursor(made);
  return true;
}

void TDXContext::ReleaseCursorSurfaces() {
  for (CSurface*& s : mCursorSurfaces) {
    delete s;
    s = nullptr;
  }
}

bool TDXContext::CreateCursorSurfaces() {
  ReleaseCursorSurfaces();
  // When video memory has already run out, no surfaces are made and success is answered. Drawing
  // then skips the blend.
  if (mCursorNoMemory) return true;
  if (mCursorWidth <= 0 || mCursorHeight <= 0) return true;
  for (CSurface*& s : mCursorSurfaces) {
    HRESULT hr = mDisplay.CreateSurface(&s, mCursorWidth, mCursorHeight, &mDisplayMode.ddpfPixelFormat);
    // One retry after evicting managed textures. A second shortage marks the cursor as out of
    // memory rather than as a failure.
    if (hr == DDERR_OUTOFVIDEOMEMORY) {
      if (mDirect3D) mDirect3D->EvictManagedTextures();
      hr = mDisplay.CreateSurface(&s, mCursorWidth, mCursorHeight, &mDisplayMode.ddpfPixelFormat);
      if (hr == DDERR_OUTOFVIDEOMEMORY) {
        ReleaseCursorSurfaces();
        mCursorNoMemory = true;
        mCursorRecreate = false;
        return true;
      }
    }
    // Any other failure leaves no surfaces at all, since each earlier surface is released.
    // mCursorRecreate asks for another try.
    if (FAILED(hr)) {
      ReportDxError(hr, kFile, 320);
      ReleaseCursorSurfaces();
      mCursorRecreate = true;
      return false;
    }
  }
  mCursorRecreate = false;
  return true;
}

void TDXContext::ReadMousePosition() {
  POINT p{0, 0};
  win32::GetCursorPos(&p);
  const RECT& bounds = mDisplay.GetBounds();
  float scale = HostScale();
  if (scale == 0) scale = 1.0f;
  // Screen pixels to game units relative to the window: at screen x 300, with a left edge at 100
  // and scale 2, x becomes 100.
  mMousePos = POINT{static_cast<LONG>(static_cast<float>(p.x - bounds.left) / scale),
                    static_cast<LONG>(static_cast<float>(p.y - bounds.top) / scale)};
}

POINT TDXContext::GetCursorPosition() {
  LockMouse(win32::INFINITE);
  ReadMousePosition();
  POINT p = mMousePos;
  UnlockMouse();
  return p;
}

void TDXContext::UpdateWindowBounds() {
  LockMouse(win32::INFINITE);
  RECT before = mDisplay.GetBounds();
  mDisplay.UpdateBounds();
  const RECT& after = mDisplay.GetBounds();
  // A moved window makes the saved background's place stale. Marking the cursor not drawn stops it
  // being put back there.
  if (before.left != after.left || before.top != after.top || before.right != after.right ||
      before.bottom != after.bottom) {
    mCursorDrawn = false;
    ReadMousePosition();
  }
  UnlockMouse();
}

void TDXContext::ResetCursorStateLocked() {
  mMousePos = mLastCursorPos = POINT{-1, -1};
  mCursorSeen = false;
  mCursorDrawn = false;
  // Slot 0 again. With mCursorDrawn false, neither save is read before the next draw writes one.
  mCursorSlot = 0;
  mDisplay.UpdateBounds();
}

void TDXContext::ResetCursorState() {
  LockMouse(win32::INFINITE);
  ResetCursorStateLocked();
  UnlockMouse();
}

bool TDXContext::ShouldDrawCursor(const RECT& bounds, bool explicitPosition) {
  // The Windows cursor draws itself; the position is only kept current.
  if (IsWindowsCursorInUse()) {
    ReadMousePosition();
    return false;
  }
  if (!mCursorSeen) {
    // Until an explicit position has come in, polls draw nothing.
    if (!explicitPosition) return false;
    ReadMousePosition();
    mCursorSeen = true;
  }
  uint32_t now = static_cast<uint32_t>(TPlatform::GetTimer());
  // Polls move the cursor at most once every 16 ms. The unsigned subtraction stays right across a
  // timer wrap.
  if (!explicitPosition && now - mCursorTime < 16) return false;
  LONG left = mMousePos.x + bounds.left, top = mMousePos.y + bounds.top;
  // The whole cursor must lie on the desktop, in screen pixels.
  bool inside = left >= 0 && top >= 0 && left + mCursorWidth <= mDesktopWidth && top + mCursorHeight <= mDesktopHeight;
  if (!mCursorNoMemory && inside) {
    // On Vista or later, explicit positions are drawn directly only in full screen and only when
    // the host does not control the display.
    if (!explicitPosition || !IsVistaOrLater()) return true;
    return !mDisplay.IsWindowed() && !IsHostControlled();
  }
  // Anything not drawn here is left to the next frame.
  AskForRedraw();
  return false;
}

bool TDXContext::IsPresentComplete() {
  IDirectDrawSurface7* back = GetBackBuffer();
  if (!back) return false;
  // A window is presented by a blit, which is finished on return. In full screen, a lost
  // cooperative level or a flip still pending both answer false.
  if (mDisplay.IsWindowed()) return true;
  IDirectDraw7* directDraw = GetDirectDraw();
  if (!directDraw || FAILED(directDraw->TestCooperativeLevel())) return false;
  return back->GetFlipStatus(DDGFS_ISFLIPDONE) != DDERR_WASSTILLDRAWING;
}

bool TDXContext::CursorRects(POINT pos, const RECT& bounds, RECT* dest, RECT* source) const {
  LONG x = Scaled(pos.x) + bounds.left + mCursorOffset.x;
  LONG y = Scaled(pos.y) + bounds.top + mCursorOffset.y;
  *dest = RECT{x, y, x + mCursorWidth, y + mCursorHeight};
  *source = RECT{0, 0, mCursorWidth, mCursorHeight};
  // Clipped to the bounds; the source loses what the destination lost.
  LONG cut = std::max<LONG>(bounds.left - dest->left, 0);
  source->left += cut, dest->left += cut;
  cut = std::max<LONG>(bounds.top - dest->top, 0);
  source->top += cut, dest->top += cut;
  cut = std::max<LONG>(dest->right - bounds.right, 0);
  source->right -= cut, dest->right -= cut;
  cut = std::max<LONG>(dest->bottom - bounds.bottom, 0);
  source->bottom -= cut, dest->bottom -= cut;
  return dest->right > dest->left && dest->bottom > dest->top;
}

RECT TDXContext::FrameBounds() const {
  TWindowManagerLink* manager = GetWindowManagerLink();
  TRect root;
  if (manager && manager->GetRootWindowRect(&root)) return RECT{0, 0, Scaled(root.right), Scaled(root.bottom)};
  // No root window to measure: the back buffer's own area (its origin is the
  // window's client origin, not the screen's).
  const RECT& b = mDisplay.GetBounds();
  // The same width and height as the window bounds, moved to the origin.
  return RECT{0, 0, b.right - b.left, b.bottom - b.top};
}

void TDXContext::BlendRuns() {
  IDirectDrawSurface7* compose = mCursorSurfaces[kCompose]->GetSurface();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  if (FAILED(compose->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return;
  const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
  int bits = static_cast<int>(f.dwRGBBitCount);
  // Only the image in use is blended. The compose surface already holds a copy of the background.
  const std::vector<CursorRun>& runs = mDirectActive ? mDirectRuns : mStandardRuns;
  int width = static_cast<int>(desc.dwWidth), height = static_cast<int>(desc.dwHeight);
  for (const CursorRun& run : runs) {
    if (run.y >= height) continue;
    uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + static_cast<size_t>(run.y) * desc.lPitch;
    // Runs that start beyond the compose surface's width get a count of 0 or less and draw
    // nothing.
    int count = std::min(static_cast<int>(run.pixels.size()), width - run.x);
    for (int i = 0; i < count; ++i) {
      const CursorPixel& c = run.pixels[i];
      int x = run.x + i;
      if (bits == 24 || bits == 32) {
        uint8_t* p = row + x * (bits / 8);
        // Alpha 128 with red 200 over black: (0 * 127 + 25600) >> 8 = 100. Opaque 255 gives 65025
        // >> 8 = 254.
        p[0] = static_cast<uint8_t>((p[0] * c.inverseAlpha + c.blue) >> 8);
        p[1] = static_cast<uint8_t>((p[1] * c.inverseAlpha + c.green) >> 8);
        p[2] = static_cast<uint8_t>((p[2] * c.inverseAlpha + c.red) >> 8);
      } else if (bits == 15 || bits == 16) {
        uint16_t* p = reinterpret_cast<uint16_t*>(row) + x;
        auto channel = [&](DWORD mask, uint16_t colour) {
          // Each channel is scaled in place under its mask and added to the prepared colour. The
          // final mask keeps a carry from reaching the next channel.
          return ((((*p & mask) * c.inverseAlpha) >> 8) + colour) & mask;
        };
        *p = static_cast<uint16_t>(channel(f.dwRBitMask, c.red) | channel(f.dwGBitMask, c.green) |
                                   channel(f.dwBBitMask, c.blue));
      }
    }
  }
  compose->Unlock(nullptr);
}

bool TDXContext::RestoreCursorBackground(const RECT& bounds) {
  if (!mCursorDrawn) return true;
  // After each draw mCursorSlot names the save holding the background under mLastCursorPos.
  CSurface* saved = mCursorSurfaces[kSave0 + mCursorSlot];
  IDirectDrawSurface7* surface = mCursorOnBackBuffer ? GetBackBuffer() : GetFrontBuffer();
  RECT dest, source;
  if (!saved || !surface || !CursorRects(mLastCursorPos, bounds, &dest, &source)) return true;
  HRESULT hr = surface->Blt(&dest, saved->GetSurface(), &source, DDBLT_WAIT, nullptr);
  // A lost surface marks the cursor lost and answers false, so callers ask for a redraw. Other
  // failures are only reported.
  if (hr == DDERR_SURFACELOST) {
    mCursorLost = true;
    mCursorDrawn = false;
    return false;
  }
  if (FAILED(hr)) ReportDxError(hr, kFile, 321);
  return true;
}

POINT TDXContext::DrawCursor(int x, int y, bool fromFrame) {
  bool explicitPosition = x != -1;
  // While lost or hidden, the position is answered without drawing or locking.
  if (mCursorLost || IsHiddenFromFullScreen()) return explicitPosition ? POINT{x, y} : mMousePos;
  if (IsWindowsCursorInUse()) return GetCursorPosition();
  if (!mCursorShown) return explicitPosition ? POINT{x, y} : mMousePos;
  // The cursor thread waits a little for the mutex and skips a turn when
  // the main thread holds it; frames and mouse messages wait for it.
  if (!LockMouse(fromFrame || explicitPosition ? win32::INFINITE : 5)) return POINT{-1, -1};
  const RECT& windowBounds = mDisplay.GetBounds();
  if (!fromFrame && !ShouldDrawCursor(windowBounds, explicitPosition)) {
    POINT p = explicitPosition ? POINT{x, y} : mMousePos;
    UnlockMouse();
    return p;
  }
  // No image size: nothing to draw. (-1, -1) may come back unchanged.
  if (mCursorWidth <= 0 || mCursorHeight <= 0) {
    UnlockMouse();
    return POINT{x, y};
  }
  if (explicitPosition) {
    mMousePos = POINT{x, y};
  } else {
    ReadMousePosition();
  }
  POINT answer = mMousePos;
  auto stop = [&] {
    UnlockMouse();
    return answer;
  };
  // Polls wait while a flip is pending, so they do not draw on a buffer about to be replaced.
  if (!fromFrame && !IsPresentComplete() && mCursorSeen) return stop();
  if (!mCursorSurfaces[kSave0] || !mCursorSurfaces[kSave0 + 1]) return stop();
  // A frame's back buffer has no drawn cursor, so no old background is put back into it.
  if (fromFrame) mCursorDrawn = false;
  IDirectDrawSurface7* surface = fromFrame ? GetBackBuffer() : GetFrontBuffer();
  if (!surface) return stop();
  // A poll skips the drawing when the mouse has not moved since the last draw.
  if (!fromFrame && mMousePos.x == mLastCursorPos.x && mMousePos.y == mLastCursorPos.y && mCursorDrawn && mCursorSeen)
    return stop();
  // In a window the cursor is drawn only over the client area.
  POINT screen{Scaled(mMousePos.x), Scaled(mMousePos.y)};
  if (mDisplay.IsWindowed() && (screen.x < 0 || screen.y < 0 || screen.x >= windowBounds.right - windowBounds.left ||
                                screen.y >= windowBounds.bottom - windowBounds.top)) {
    // EraseCursor re-enters the mutex this thread already holds.
    EraseCursor();
    ReadMousePosition();
    answer = mMousePos;
    return stop();
  }
  RECT bounds = fromFrame ? FrameBounds() : windowBounds;
  RECT dest, source;
  bool visible = CursorRects(mMousePos, bounds, &dest, &source);
  bool usable = !mCursorNoMemory;
  CSurface* saved = mCursorSurfaces[kSave0 + mCursorSlot];
  // saved holds the background under the old cursor. save receives the background under the new
  // one.
  CSurface* save = mCursorSurfaces[kSave0 + 1 - mCursorSlot];
  if (usable && visible) {
    // Read before anything is drawn at the new place. Where the old cursor still shows, the read
    // picks up cursor pixels; the overlap copy below replaces them.
    HRESULT hr = save->GetSurface()->Blt(&source, surface, &dest, DDBLT_WAIT, nullptr);
    if (hr == DDERR_SURFACELOST) {
      mCursorLost = true;
      mCursorDrawn = false;
      return stop();
    }
    if (FAILED(hr)) ReportDxError(hr, kFile, 322);
  }
  RECT oldDest{}, oldSource{};
  bool oldVisible = mCursorDrawn && CursorRects(mLastCursorPos, bounds, &oldDest, &oldSource);
  // Set before the restore, so the restore uses the surface drawn on now.
  mCursorOnBackBuffer = fromFrame;
  if (usable && visible) {
    // The background saved where the old cursor still shows is the old save.
    RECT overlap;
    if (oldVisible && Intersect(oldDest, dest, &overlap)) {
      // The overlap moved into each save's own coordinates. Old dest (100,100)-(106,106) and new
      // dest (103,102)-(109,108) give from (3,2)-(6,6) and to (0,0)-(3,4).
      RECT from{overlap.left - oldDest.left + oldSource.left, overlap.top - oldDest.top + oldSource.top,
                overlap.right - oldDest.left + oldSource.left, overlap.bottom - oldDest.top + oldSource.top};
      RECT to{overlap.left - dest.left + source.left, overlap.top - dest.top + source.top,
              overlap.right - dest.left + source.left, overlap.bottom - dest.top + source.top};
      HRESULT hr = save->GetSurface()->Blt(&to, saved->GetSurface(), &from, DDBLT_WAIT, nullptr);
      if (FAILED(hr)) ReportDxError(hr, kFile, 323);
    }
    IDirectDrawSurface7* compose = mCursorSurfaces[kCompose]->GetSurface();
    HRESULT hr = compose->Blt(nullptr, save->GetSurface(), nullptr, DDBLT_WAIT, nullptr);
    if (FAILED(hr)) ReportDxError(hr, kFile, 324);
    BlendRuns();
    // The old background goes back before the new cursor is drawn, so the new cursor covers any
    // part of it that overlaps.
    if (!RestoreCursorBackground(bounds)) {
      AskForRedraw();
      return stop();
    }
    hr = surface->Blt(&dest, compose, &source, DDBLT_WAIT, nullptr);
    if (FAILED(hr)) ReportDxError(hr, kFile, 325);
  } else if (!RestoreCursorBackground(bounds)) {
    AskForRedraw();
    return stop();
  }
  mCursorOnBackBuffer = fromFrame;
  mLastCursorPos = mMousePos;
  // The slot flips to the save just written, which RestoreCursorBackground reads next.
  mCursorSlot = 1 - mCursorSlot;
  mCursorDrawn = usable && visible;
  mCursorTime = static_cast<uint32_t>(TPlatform::GetTimer());
  return stop();
}

void TDXContext::EraseCursor() {
  LockMouse(win32::INFINITE);
  // The bounds match the surface the cursor was last drawn on.
  RestoreCursorBackground(mCursorOnBackBuffer ? FrameBounds() : mDisplay.GetBounds());
  mCursorDrawn = false;
  if (mCursorSeen) {
    // After an erase, polls wait for an explicit position again, and a redraw is asked for.
    ResetCursorStateLocked();
    AskForRedraw();
  }
  UnlockMouse();
}

void TDXContext::EraseCursorFromBackBuffer() {
  LockMouse(win32::INFINITE);
  if (mCursorWidth > 0 && mCursorHeight > 0) {
    bool wasOnBackBuffer = mCursorOnBackBuffer;
    // The restore is aimed at the back buffer for this call only; the recorded surface is put back
    // afterwards.
    mCursorOnBackBuffer = true;
    RestoreCursorBackground(FrameBounds());
    mCursorOnBackBuffer = wasOnBackBuffer;
  }
  mCursorDrawn = false;
  UnlockMouse();
}

void TDXContext::ApplySystemCursor() {
  TPlatformRecord* record = PlatformRecord();
  bool custom = record && record->customCursor;
  // The custom cursor setting must be on and the icon in use; otherwise the Windows cursor is
  // hidden.
  win32::SetCursor(custom && IsWindowsCursorInUse() ? mSystemCursor.load() : nullptr);
}

void TDXContext::ShowCursor(bool show) {
  ApplySystemCursor();
  // In Windows cursor mode the window class cursor changes too, and the state below is always
  // written.
  if (IsWindowsCursorInUse()) {
    TPlatformRecord* record = PlatformRecord();
    if (record && record->mainWindow)
      win32::SetClassLongPtrA(record->mainWindow, win32::GCL_HCURSOR,
                              show ? static_cast<win32::LONG_PTR>(win32::HandleValue(mSystemCursor.load())) : 0);
  } else if (mCursorShown == show) {
    return;
  }
  mCursorShown = show;
  if (show)
    DrawCursor(-1, -1, true);
  else
    EraseCursor();
}

void TDXContext::RestoreMouseImage() {
  // A nested call is logged and skipped.
  if (mInRestoreMouseImage) {
    LogPrintf("Second concurrent call to RestoreMouseImage");
    return;
  }
  // While a movie plays, the images are not set again; the cursor is only marked not drawn.
  if (IsMoviePlaying()) {
    mCursorDrawn = false;
    return;
  }
  mInRestoreMouseImage = true;
  bool windowsCursor = IsWindowsCursorInUse();
  if (mStandardImage && !windowsCursor) {
    // Both images get the hot spot from mCursorOffset, which belongs to the image in use. Success
    // clears the lost flag, so frames stop retrying.
    if (SetMouseImage(mStandardImage, -mCursorOffset.x, -mCursorOffset.y, false)) mCursorLost = false;
    // Once the engine cursor has a size, the Windows cursor is hidden.
    if (mCursorWidth > 0) win32::SetCursor(nullptr);
  }
  if (mDirectImage) {
    if (windowsCursor) {
      // In Windows cursor mode the direct image is already an icon, so only the lost flag is
      // cleared.
      mCursorLost = false;
    } else {
      if (SetMouseImage(mDirectImage, -mCursorOffset.x, -mCursorOffset.y, true)) mCursorLost = false;
      if (mCursorWidth > 0) win32::SetCursor(nullptr);
    }
  }
  mInRestoreMouseImage = false;
}
