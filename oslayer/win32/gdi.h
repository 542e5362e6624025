// The GDI calls the engine makes: device contexts as handle-table objects
// that carry a view of pixels, BitBlt/StretchBlt between them, DIB sections,
// monochrome bitmaps and icons. Colour conversion goes through the channel
// masks of each side, so a DirectDraw surface in any RGB format can be a DC.
#pragma once

#include <cstdint>
#include <vector>

#include "oslayer/win32/types.h"

namespace win32 {

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: bottom-up rows; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

// The fields past the info header that matter here are the channel masks.
struct BITMAPV5HEADER {
  DWORD bV5Size;
  LONG bV5Width;
  LONG bV5Height;
  WORD bV5Planes;
  WORD bV5BitCount;
  DWORD bV5Compression;
  DWORD bV5SizeImage;
  LONG bV5XPelsPerMeter;
  LONG bV5YPelsPerMeter;
  DWORD bV5ClrUsed;
  DWORD bV5ClrImportant;
  DWORD bV5RedMask;
  DWORD bV5GreenMask;
  DWORD bV5BlueMask;
  DWORD bV5AlphaMask;
  DWORD bV5CSType;
  BYTE bV5Endpoints[36];
  DWORD bV5GammaRed;
  DWORD bV5GammaGreen;
  DWORD bV5GammaBlue;
  DWORD bV5Intent;
  DWORD bV5ProfileData;
  DWORD bV5ProfileSize;
  DWORD bV5Reserved;
};

// With BI_BITFIELDS the three colour masks follow the header in bmiColors.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[3];
};

struct ICONINFO {
  BOOL fIcon;  // FALSE: a cursor, whose hot spot is used
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
inline constexpr DWORD LCS_sRGB = 0x73524742;

// GetDeviceCaps indices.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;

// The pixels behind a device context or bitmap. `pitch` may be negative
// (bottom-up rows, `bits` then points at the top row). Masks describe RGB
// formats of 15, 16, 24 and 32 bits; a zero alpha mask reads as opaque.
struct PixelView {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  int bitCount = 32;
  DWORD redMask = 0x00FF0000;
  DWORD greenMask = 0x0000FF00;
  DWORD blueMask = 0x000000FF;
  DWORD alphaMask = 0;
};

// What the screen device context reports. The windowing layer installs the
// virtual desktop's values; until then the default desktop is 1024x768x32.
struct ScreenInfo {
  int width = 1024;
  int height = 768;
  int bitsPerPixel = 32;
  int numColors = -1;  // -1: more than 256 colours
};
void SetScreenInfo(const ScreenInfo& info);
ScreenInfo GetScreenInfo();

// Device contexts.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// Bitmaps (and any other GDI handle) convert to HGDIOBJ as on Windows.
inline HGDIOBJ SelectObject(HDC dc, HBITMAP bitmap) {
  return SelectObject(dc, HandleFromValue<HGDIOBJ>(HandleValue(bitmap)));
}
inline BOOL DeleteObject(HBITMAP bitmap) { return DeleteObject(HandleFromValue<HGDIOBJ>(HandleValue(bitmap))); }
int GetDeviceCaps(HDC dc, int index);

// Stock brushes, which a window class names for its background. The same
// handle every time; DeleteObject leaves them alone, as on Windows.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
// Null for an index that names no brush.
HGDIOBJ GetStockObject(int index);
// The screen's device context (no pixels of its own); release with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// A device context over memory owned by someone else (DirectDraw's GetDC);
// the memory must outlive the context. Freed with DeleteDC.
HDC CreateViewDC(const PixelView& view);
// The pixels a context draws into; false for a context without pixels.
bool GetDCPixels(HDC dc, PixelView* view);

// Copies between contexts, converting through the masks. Only SRCCOPY,
// BLACKNESS and WHITENESS are raster operations of ours. StretchBlt samples
// the nearest source pixel; a negative width or height mirrors.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop);

// Bitmaps. CreateDIBSection accepts 16, 24 and 32 bits (BI_RGB or
// BI_BITFIELDS, BITMAPINFOHEADER or BITMAPV5HEADER) and hands out its memory.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// A device-dependent bitmap: 1 bit (rows padded to 16 bits) or 32 bits.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);

// Icons and cursors: the picture is copied at creation, as on Windows.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyIcon(HICON icon);

// An icon's picture as top-down 0xAARRGGBB pixels and its hot spot, for the
// backend that shows it as the mouse cursor. A colour bitmap with any alpha
// uses it; otherwise the mask decides (mask bit 1 = transparent).
struct IconImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  bool isIcon = false;
  std::vector<uint32_t> argb;
};
bool GetIconImage(HICON icon, IconImage* image);

}  // namespace win32
