/*
 * Implements the GDI calls over a handle table. Bitmaps, device contexts, icons and stock brushes
 * are HandleObject subclasses registered with handles::Add and looked up by type with
 * handles::GetAs, so a call given a handle of the wrong kind fails. A device context holds a copy
 * of a PixelView, taken from a selected bitmap or from memory passed to CreateViewDC. Transfer
 * moves pixels between two such views: it reads each pixel as 0xAARRGGBB through one view's masks
 * and writes it through the other's. CreateIconIndirect turns mask and colour bitmaps into a
 * standalone ARGB picture, and the screen's figures live in a global guarded by one mutex.
 */
#include "oslayer/win32/gdi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "oslayer/win32/handles.h"

namespace win32 {
namespace {

// Bitmaps own their pixels (DIB sections, CreateBitmap).
class Bitmap : public HandleObject {
 public:
  // Backs view.bits; for a bottom-up DIB the view points at the last row of this storage.
  std::vector<uint8_t> storage;
  PixelView view;
};

class DeviceContext : public HandleObject {
 public:
  // False for a compatible DC until a bitmap is selected, and for a view DC over null memory; such
  // contexts report the screen in GetDeviceCaps and fail as blit endpoints.
  bool hasPixels = false;
  bool isScreen = false;
  PixelView view;
  std::shared_ptr<Bitmap> selected;  // keeps a selected bitmap's memory alive
  // Handed back by the next SelectObject as the previous selection.
  HGDIOBJ selectedHandle = nullptr;
};

class Icon : public HandleObject {
 public:
  IconImage image;
};

// Guards gScreen, which SetScreenInfo and GetScreenInfo copy in and out whole.
std::mutex gScreenLock;
ScreenInfo gScreen;

// One channel of a pixel as 8 bits, by bit replication, through its mask.
inline uint32_t ReadChannel(uint32_t pixel, DWORD mask, uint32_t missing) {
  // A zero mask means the format lacks the channel, so the caller's default is used: 255 for
  // alpha, 0 for colours.
  if (mask == 0) return missing;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  uint32_t v = (pixel & mask) >> shift;
  // Wider channels keep their top 8 bits.
  if (bits >= 8) return v >> (bits - 8);
  uint32_t out = 0;
  // Narrower channels are repeated until they fill at least 8 bits, and the surplus low bits are
  // cut. A 5-bit 31 becomes 1023 over 10 bits, shifted right by 2 to 255; a 6-bit 32 becomes 2080
  // over 12 bits, shifted right by 4 to 130.
  for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | v;
  int total = ((8 + bits - 1) / bits) * bits;
  return out >> (total - 8);
}

// Truncates rather than rounds: 255 into a 5-bit field is 31, and into a 10-bit field it is 1020
// with the low bits zero. The final mask drops anything shifted past the field.
inline uint32_t WriteChannel(uint32_t value8, DWORD mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  uint32_t v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
  return (v << shift) & mask;
}

// 24-bit pixels are assembled byte by byte, little-endian; 16 and 32 bits go through memcpy, so
// rows need no alignment. Any other depth reads as 0.
inline uint32_t LoadRaw(const uint8_t* p, int bitCount) {
  switch (bitCount) {
    case 16: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 24:
      return p[0] | (p[1] << 8) | (p[2] << 16);
    case 32: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default:
      return 0;
  }
}

// Writes only the pixel's own bytes; for other depths nothing is written.
inline void StoreRaw(uint8_t* p, int bitCount, uint32_t v) {
  switch (bitCount) {
    case 16: {
      uint16_t s = static_cast<uint16_t>(v);
      std::memcpy(p, &s, 2);
      break;
    }
    case 24:
      p[0] = v & 0xFF;
      p[1] = (v >> 8) & 0xFF;
      p[2] = (v >> 16) & 0xFF;
      break;
    case 32:
      std::memcpy(p, &v, 4);
      break;
    default:
      break;
  }
}

// A pixel of the view as 0xAARRGGBB; 1-bit views read black or white.
uint32_t ReadArgb(const PixelView& v, int x, int y) {
  // The pitch is negative for bottom-up views, so the row offset is a signed product.
  const uint8_t* row = v.bits + static_cast<ptrdiff_t>(y) * v.pitch;
  if (v.bitCount == 1) {
    // The leftmost pixel is the byte's high bit; a set bit reads as white.
    bool set = (row[x >> 3] >> (7 - (x & 7))) & 1;
    return set ? 0xFFFFFFFFu : 0xFF000000u;
  }
  uint32_t raw = LoadRaw(row + x * (v.bitCount / 8), v.bitCount);
  return (ReadChannel(raw, v.alphaMask, 255) << 24) | (ReadChannel(raw, v.redMask, 0) << 16) |
         (ReadChannel(raw, v.greenMask, 0) << 8) | ReadChannel(raw, v.blueMask, 0);
}

void WriteArgb(const PixelView& v, int x, int y, uint32_t argb) {
  uint8_t* row = v.bits + static_cast<ptrdiff_t>(y) * v.pitch;
  if (v.bitCount == 1) {
    // An R+G+B of 384 or more, an average of at least 128, sets the bit: 0x808080 gives 384 and
    // white, and 0x7F7F7F gives 381 and black.
    uint32_t luma = ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF);
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    if (luma >= 384) {
      row[x >> 3] |= bit;
    } else {
      row[x >> 3] &= static_cast<uint8_t>(~bit);
    }
    return;
  }
  uint32_t raw = WriteChannel(argb >> 24, v.alphaMask) | WriteChannel((argb >> 16) & 0xFF, v.redMask) |
                 WriteChannel((argb >> 8) & 0xFF, v.greenMask) | WriteChannel(argb & 0xFF, v.blueMask);
  StoreRaw(row + x * (v.bitCount / 8), v.bitCount, raw);
}

// 1-bit views never count as the same format, so they always take the per-pixel path; the bytewise
// copy would use bitCount / 8, which is 0 for them.
bool SameFormat(const PixelView& a, const PixelView& b) {
  return a.bitCount == b.bitCount && a.redMask == b.redMask && a.greenMask == b.greenMask &&
         a.blueMask == b.blueMask && a.alphaMask == b.alphaMask && a.bitCount != 1;
}

std::shared_ptr<DeviceContext> GetDcObject(HDC dc) { return handles::GetAs<DeviceContext>(dc); }

// Copies the view out, so the caller can change bits and pitch without touching the context.
bool ViewOf(HDC dc, PixelView* view) {
  auto object = GetDcObject(dc);
  if (!object || !object->hasPixels) return false;
  *view = object->view;
  return true;
}

// Copies (or fills, for rop != SRCCOPY) with nearest sampling, clipping
// each destination pixel to both views.
BOOL Transfer(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  PixelView d;
  if (!ViewOf(dest, &d)) return FALSE;
  // The fills ignore the source handle and clip to the destination only.
  if (rop == BLACKNESS || rop == WHITENESS) {
    uint32_t colour = rop == BLACKNESS ? 0xFF000000u : 0xFFFFFFFFu;
    for (int row = std::max(0, y); row < std::min(d.height, y + height); ++row)
      for (int col = std::max(0, x); col < std::min(d.width, x + width); ++col) WriteArgb(d, col, row, colour);
    return TRUE;
  }
  if (rop != SRCCOPY) return FALSE;
  PixelView s;
  if (!ViewOf(source, &s)) return FALSE;
  // A zero extent on either side copies nothing but still succeeds.
  if (width == 0 || height == 0 || sw == 0 || sh == 0) return TRUE;
  // A copy within one bitmap reads the source as it was before the copy, as
  // on Windows: rows written first could otherwise be read again.
  std::vector<uint8_t> before;
  if (s.bits == d.bits) {
    // The snapshot packs rows tightly, top row first, whatever the sign of the original pitch, and
    // s is pointed at it. Without it, mirroring A B C D in place would give D C C D, because
    // columns already written would be read again.
    size_t rowBytes = (static_cast<size_t>(s.width) * s.bitCount + 7) / 8;
    try {
      before.resize(rowBytes * s.height);
    } catch (const std::bad_alloc&) {
      return FALSE;
    }
    for (int row = 0; row < s.height; ++row)
      std::memcpy(before.data() + row * rowBytes, s.bits + static_cast<ptrdiff_t>(row) * s.pitch, rowBytes);
    s.bits = before.data();
    s.pitch = static_cast<int>(rowBytes);
  }
  // Mirroring: a negative extent on one side only flips the copy.
  bool flipX = (width < 0) != (sw < 0);
  bool flipY = (height < 0) != (sh < 0);
  // Each negative extent moves its origin to the low edge, so the loops below run over positive
  // sizes: x = 4 with width = -4 becomes x = 0 with width = 4.
  if (width < 0) { x += width; width = -width; }
  if (height < 0) { y += height; height = -height; }
  if (sw < 0) { sx += sw; sw = -sw; }
  if (sh < 0) { sy += sh; sh = -sh; }
  // Same size, no mirroring and a matching format let whole row segments be copied as bytes.
  bool oneToOne = width == sw && height == sh && !flipX && !flipY && SameFormat(s, d);
  int bpp = d.bitCount / 8;
  for (int row = 0; row < height; ++row) {
    int dy = y + row;
    if (dy < 0 || dy >= d.height) continue;
    int srow = flipY ? height - 1 - row : row;
    // Nearest sampling by integer scaling, done in 64 bits so srow * sh cannot overflow.
    // Stretching 2 rows over 4 maps destination rows 0..3 to source rows 0, 0, 1, 1.
    int syy = sy + static_cast<int>((static_cast<int64_t>(srow) * sh) / height);
    if (syy < 0 || syy >= s.height) continue;
    if (oneToOne) {
      // Clips columns to the destination and to the source's width. For x = 3, width = 2 and sx =
      // 0, from a 2-wide source into a 4-wide destination, c0 = 3 and c1 = 4, so one column is
      // copied.
      int c0 = std::max({0, x, x + (0 - sx)});
      int c1 = std::min({d.width, x + width, x + (s.width - sx)});
      if (c1 > c0)
        std::memmove(d.bits + static_cast<ptrdiff_t>(dy) * d.pitch + c0 * bpp,
                     s.bits + static_cast<ptrdiff_t>(syy) * s.pitch + (sx + c0 - x) * bpp,
                     static_cast<size_t>(c1 - c0) * bpp);
      continue;
    }
    for (int col = 0; col < width; ++col) {
      int dx = x + col;
      if (dx < 0 || dx >= d.width) continue;
      // With flipX the last destination column reads the first source column.
      int scol = flipX ? width - 1 - col : col;
      int sxx = sx + static_cast<int>((static_cast<int64_t>(scol) * sw) / width);
      if (sxx < 0 || sxx >= s.width) continue;
      WriteArgb(d, dx, dy, ReadArgb(s, sxx, syy));
    }
  }
  return TRUE;
}

// Reads the masks a DIB header asks for; false for an unsupported layout.
bool DibMasks(const BITMAPINFO* info, PixelView* view) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  view->bitCount = h.biBitCount;
  view->alphaMask = 0;
  // BI_RGB fixes the layout by depth: 16 bits is 5-5-5, and 24 and 32 bits are 8-8-8.
  if (h.biCompression == BI_RGB) {
    if (h.biBitCount == 16) {
      view->redMask = 0x7C00;
      view->greenMask = 0x03E0;
      view->blueMask = 0x001F;
    } else if (h.biBitCount == 24 || h.biBitCount == 32) {
      view->redMask = 0xFF0000;
      view->greenMask = 0xFF00;
      view->blueMask = 0xFF;
      // A 32-bit DIB keeps its fourth byte; icons read it as alpha.
      if (h.biBitCount == 32) view->alphaMask = 0xFF000000u;
    } else {
      return false;
    }
    return true;
  }
  if (h.biCompression != BI_BITFIELDS || (h.biBitCount != 16 && h.biBitCount != 32)) return false;
  if (h.biSize >= 52) {  // V2 and later headers carry the masks themselves
    const auto* v5 = reinterpret_cast<const BITMAPV5HEADER*>(info);
    view->redMask = v5->bV5RedMask;
    view->greenMask = v5->bV5GreenMask;
    view->blueMask = v5->bV5BlueMask;
    // The 40-byte header plus three masks is 52 bytes; the alpha mask is read only when the header
    // reaches 56.
    view->alphaMask = h.biSize >= 56 ? v5->bV5AlphaMask : 0;
  } else {
    DWORD masks[3];
    // A plain info header keeps the three masks in bmiColors, read as DWORDs.
    std::memcpy(masks, info->bmiColors, sizeof(masks));
    view->redMask = masks[0];
    view->greenMask = masks[1];
    view->blueMask = masks[2];
  }
  // A zero colour mask makes the layout unsupported.
  return view->redMask && view->greenMask && view->blueMask;
}

HBITMAP AddBitmap(std::shared_ptr<Bitmap> bitmap) {
  return HandleFromValue<HBITMAP>(handles::Add(std::move(bitmap)));
}

}  // namespace

void SetScreenInfo(const ScreenInfo& info) {
  std::lock_guard<std::mutex> guard(gScreenLock);
  gScreen = info;
}

ScreenInfo GetScreenInfo() {
  std::lock_guard<std::mutex> guard(gScreenLock);
  return gScreen;
}

// The argument is ignored; the new context has no pixels until SelectObject gives it a bitmap.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<DeviceContext>();
  return HandleFromValue<HDC>(handles::Add(dc));
}

BOOL DeleteDC(HDC dc) {
  // Checked first so that a live handle of another kind is not removed from the table.
  if (!GetDcObject(dc)) return FALSE;
  return handles::Remove(HandleValue(dc)) ? TRUE : FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto context = GetDcObject(dc);
  auto bitmap = handles::GetAs<Bitmap>(object);
  // Only bitmaps can be selected; any other object, or an unknown DC, gives null.
  if (!context || !bitmap) return nullptr;
  HGDIOBJ previous = context->selectedHandle;
  // The shared pointer keeps the bitmap's storage alive even if its handle is deleted while it is
  // selected.
  context->selected = bitmap;
  context->selectedHandle = object;
  context->view = bitmap->view;
  context->hasPixels = true;
  // Windows answers the DC's stock 1x1 bitmap the first time; any non-null
  // value serves callers that only test for failure.
  return previous ? previous : object;
}

BOOL DeleteObject(HGDIOBJ object) {
  // Only bitmaps are deleted; brushes, the stock ones included, return FALSE and stay.
  if (!handles::GetAs<Bitmap>(object)) return FALSE;
  return handles::Remove(HandleValue(object)) ? TRUE : FALSE;
}

namespace {

// A solid brush (0x00BBGGRR); only the stock ones exist.
struct Brush : HandleObject {
  explicit Brush(COLORREF c) : colour(c) {}
  COLORREF colour;
};

}  // namespace

HGDIOBJ GetStockObject(int index) {
  // Indexed by the WHITE_BRUSH to NULL_BRUSH constants, 0 to 5; NULL_BRUSH carries black.
  static const COLORREF kColours[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0x000000};
  static HGDIOBJ stock[std::size(kColours)] = {};
  static std::mutex lock;
  if (index < 0 || index >= static_cast<int>(std::size(kColours))) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  // Created on the first request, under the lock; after that the same handle is returned every
  // time.
  if (!stock[index]) {
    stock[index] = HandleFromValue<HGDIOBJ>(handles::Add(std::make_shared<Brush>(kColours[index])));
  }
  return stock[index];
}

int GetDeviceCaps(HDC dc, int index) {
  auto context = GetDcObject(dc);
  if (!context) return 0;
  ScreenInfo screen = GetScreenInfo();
  // A context without pixels, such as a compatible DC before SelectObject, reports the screen's
  // figures.
  bool screenLike = context->isScreen || !context->hasPixels;
  switch (index) {
    case HORZRES:
      return screenLike ? screen.width : context->view.width;
    case VERTRES:
      return screenLike ? screen.height : context->view.height;
    case BITSPIXEL:
      return screenLike ? screen.bitsPerPixel : context->view.bitCount;
    case PLANES:
      return 1;
    case NUMCOLORS:
      // A context with pixels always answers -1.
      return screenLike ? screen.numColors : -1;
    default:
      return 0;
  }
}

HDC GetDC(HWND) {
  auto dc = std::make_shared<DeviceContext>();
  dc->isScreen = true;
  return HandleFromValue<HDC>(handles::Add(dc));
}

// Frees the context GetDC made: 1 on success, 0 for a handle that is not a DC.
int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HDC CreateViewDC(const PixelView& view) {
  auto dc = std::make_shared<DeviceContext>();
  // A null bits pointer gives a context that fails as a blit endpoint.
  dc->hasPixels = view.bits != nullptr;
  dc->view = view;
  return HandleFromValue<HDC>(handles::Add(dc));
}

bool GetDCPixels(HDC dc, PixelView* view) { return ViewOf(dc, view); }

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  // Source extents equal destination extents, so same-format copies take the bytewise path.
  return Transfer(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop) {
  return Transfer(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  // Cleared first, so every failure leaves *bits null.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Width must be positive; height may be negative for top-down rows, up to 32768 in either sign.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32768 || h.biHeight > 32768 || h.biHeight < -32768) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  if (!DibMasks(info, &bitmap->view)) return nullptr;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Each row rounds up to whole 32-bit units: 3 pixels at 24 bits is 72 bits, so 12 bytes.
  int stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;  // DWORD-aligned rows
  try {
    bitmap->storage.assign(static_cast<size_t>(stride) * height, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  PixelView& v = bitmap->view;
  v.width = h.biWidth;
  v.height = height;
  // Top-down storage reads forward. Bottom-up storage keeps the top row last, so the view starts
  // there and steps back by the stride.
  if (h.biHeight < 0) {
    v.bits = bitmap->storage.data();
    v.pitch = stride;
  } else {
    v.bits = bitmap->storage.data() + static_cast<size_t>(stride) * (height - 1);
    v.pitch = -stride;
  }
  // The caller gets the start of the storage, which for a bottom-up DIB is the bottom row.
  if (bits) *bits = bitmap->storage.data();
  return AddBitmap(std::move(bitmap));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || planes != 1) return nullptr;
  if (bitCount != 1 && bitCount != 32) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  // 1-bit rows round up to 16 bits: width 2 gives 2 bytes, width 17 gives 4.
  int stride = bitCount == 1 ? ((width + 15) / 16) * 2 : width * 4;  // WORD-aligned rows
  try {
    bitmap->storage.assign(static_cast<size_t>(stride) * height, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The caller's buffer must hold the full padded size, stride times height.
  if (bits) std::memcpy(bitmap->storage.data(), bits, bitmap->storage.size());
  PixelView& v = bitmap->view;
  v.bits = bitmap->storage.data();
  v.width = width;
  v.height = height;
  v.pitch = stride;
  v.bitCount = static_cast<int>(bitCount);
  // 1-bit reads ignore the masks; 32-bit bitmaps keep PixelView's default 8-8-8 masks with no
  // alpha.
  if (bitCount == 1) v.redMask = v.greenMask = v.blueMask = 0;
  return AddBitmap(std::move(bitmap));
}

HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  auto mask = handles::GetAs<Bitmap>(info->hbmMask);
  if (!mask) return nullptr;  // the mask is required, as on Windows
  auto colour = handles::GetAs<Bitmap>(info->hbmColor);
  auto icon = std::make_shared<Icon>();
  IconImage& image = icon->image;
  image.isIcon = info->fIcon != FALSE;
  // Width comes from the mask unless there is a colour bitmap.
  image.width = mask->view.width;
  // Without a colour bitmap the mask is twice as high: AND mask over XOR mask.
  image.height = colour ? colour->view.height : mask->view.height / 2;
  if (colour) image.width = colour->view.width;
  if (image.width <= 0 || image.height <= 0) return nullptr;
  // Icons centre the hot spot; cursors take the one given.
  image.hotX = image.isIcon ? image.width / 2 : static_cast<int>(info->xHotspot);
  image.hotY = image.isIcon ? image.height / 2 : static_cast<int>(info->yHotspot);
  image.argb.resize(static_cast<size_t>(image.width) * image.height);
  // A 32-bit colour bitmap's fourth byte is the icon's alpha, whether or not
  // its header named an alpha mask.
  PixelView colourView;
  if (colour) {
    colourView = colour->view;
    // Promoted only when the colour masks cover exactly the low 24 bits.
    if (colourView.bitCount == 32 && colourView.alphaMask == 0 &&
        (colourView.redMask | colourView.greenMask | colourView.blueMask) == 0x00FFFFFFu)
      colourView.alphaMask = 0xFF000000u;
  }
  bool anyAlpha = false;
  // One pixel with nonzero alpha makes the colour bitmap's alpha decide for every pixel, and the
  // mask is ignored. Otherwise pixels are opaque unless the mask marks them transparent.
  if (colour && colourView.alphaMask) {
    for (int y = 0; y < image.height && !anyAlpha; ++y)
      for (int x = 0; x < image.width; ++x)
        if (ReadArgb(colourView, x, y) >> 24) {
          anyAlpha = true;
          break;
        }
  }
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Guards against a colour bitmap larger than the mask; pixels past the mask stay opaque.
      bool inMask = x < mask->view.width && y < mask->view.height;
      // A 1-bit mask reads white for a set bit, so any non-black mask pixel means transparent:
      // mask byte 0x40 on row 0 makes x = 1 transparent.
      bool transparent = inMask && (ReadArgb(mask->view, x, y) & 0xFFFFFF) != 0;
      uint32_t pixel;
      if (colour) {
        pixel = ReadArgb(colourView, x, y);
        if (!anyAlpha) pixel = transparent ? 0 : (pixel | 0xFF000000u);
      } else {
        // The lower half of the double-height mask, at y + height, picks white or black.
        bool white = mask->view.height > y + image.height &&
                     (ReadArgb(mask->view, x, y + image.height) & 0xFFFFFF) != 0;
        pixel = transparent ? 0 : (white ? 0xFFFFFFFFu : 0xFF000000u);
      }
      image.argb[static_cast<size_t>(y) * image.width + x] = pixel;
    }
  }
  return HandleFromValue<HICON>(handles::Add(std::move(icon)));
}

BOOL DestroyIcon(HICON icon) {
  if (!handles::GetAs<Icon>(icon)) return FALSE;
  return handles::Remove(HandleValue(icon)) ? TRUE : FALSE;
}

bool GetIconImage(HICON icon, IconImage* image) {
  auto object = handles::GetAs<Icon>(icon);
  if (!object || !image) return false;
  *image = object->image;
  return true;
}

}  // namespace win32
