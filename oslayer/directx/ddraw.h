// DirectDraw 7 as the engine uses it: surfaces in memory with their pixel
// formats, blits and colour fills, the flip chain, clippers, display modes,
// cooperative levels and the lost-surface model. Names and values are the
// documented ones; the objects are reference counted as COM objects are.
#pragma once

#include <cstdint>

#include "oslayer/win32/guid.h"
#include "oslayer/win32/types.h"

namespace dx {

using win32::BOOL;
using win32::BYTE;
using win32::DWORD;
using win32::GUID;
using win32::HANDLE;
using win32::HDC;
using win32::HMONITOR;
using win32::HRESULT;
using win32::HWND;
using win32::LONG;
using win32::LONGLONG;
using win32::POINT;
using win32::RECT;
using win32::ULONG;
using win32::WORD;
using win32::FAILED;
using win32::SUCCEEDED;

using REFIID = const GUID&;
using REFCLSID = const GUID&;

// Two 32-bit halves overlaid on one 64-bit value through an anonymous union and struct. LowPart
// comes first in memory, so it holds QuadPart's low bits on a little-endian machine.
struct LARGE_INTEGER {
  union {
    struct {
      DWORD LowPart;
      LONG HighPart;
    };
    LONGLONG QuadPart;
  };
};

// Two GUIDs are equal only when the three leading fields and all eight Data4 bytes match.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
// Function form of the operator above, for callers that use the name.
bool IsEqualGUID(const GUID& a, const GUID& b);

// Interface ids passed as REFIID and compared through operator== above. DirectDrawCreateEx accepts
// only IID_IDirectDraw7.
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
inline constexpr GUID IID_IDirectDrawSurface7 = {
    0x06675a80, 0x3b9b, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
inline constexpr GUID IID_IDirectDrawClipper = {
    0x6C14DB85, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// Results. DirectDraw's own codes are 0x8876xxxx.
constexpr HRESULT MakeDdHResult(DWORD code) { return static_cast<HRESULT>(0x88760000u | code); }
// DD_FALSE is non-negative, so SUCCEEDED holds for it as for DD_OK. The MakeDdHResult codes set
// the top bit and read as FAILED; for example, code 450 gives 0x887601C2 for DDERR_SURFACELOST.
inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DD_FALSE = 1;
// These four reuse the common Win32 error codes rather than the 0x8876 range.
inline constexpr HRESULT DDERR_GENERIC = win32::E_FAIL;
inline constexpr HRESULT DDERR_INVALIDPARAMS = win32::E_INVALIDARG;
inline constexpr HRESULT DDERR_OUTOFMEMORY = win32::E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_UNSUPPORTED = win32::E_NOTIMPL;
inline constexpr HRESULT DDERR_CANNOTATTACHSURFACE = MakeDdHResult(10);
inline constexpr HRESULT DDERR_CANNOTDETACHSURFACE = MakeDdHResult(20);
inline constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = MakeDdHResult(40);
inline constexpr HRESULT DDERR_INVALIDCAPS = MakeDdHResult(100);
inline constexpr HRESULT DDERR_INVALIDMODE = MakeDdHResult(120);
inline constexpr HRESULT DDERR_INVALIDOBJECT = MakeDdHResult(130);
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDdHResult(145);
inline constexpr HRESULT DDERR_INVALIDRECT = MakeDdHResult(150);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDdHResult(212);
inline constexpr HRESULT DDERR_NOCOLORKEY = MakeDdHResult(215);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDdHResult(225);
inline constexpr HRESULT DDERR_NOFLIPHW = MakeDdHResult(230);
inline constexpr HRESULT DDERR_NOTFOUND = MakeDdHResult(255);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDdHResult(380);
inline constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDdHResult(410);
inline constexpr HRESULT DDERR_SURFACEBUSY = MakeDdHResult(430);
inline constexpr HRESULT DDERR_SURFACELOST = MakeDdHResult(450);
inline constexpr HRESULT DDERR_SURFACENOTATTACHED = MakeDdHResult(460);
inline constexpr HRESULT DDERR_TOOBIGSIZE = MakeDdHResult(480);
inline constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDdHResult(540);
inline constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = MakeDdHResult(561);
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDdHResult(563);
inline constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDdHResult(564);
inline constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDdHResult(568);
inline constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDdHResult(572);
inline constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDdHResult(581);
inline constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDdHResult(582);
inline constexpr HRESULT DDERR_NOTLOCKED = MakeDdHResult(584);
inline constexpr HRESULT DDERR_CANTCREATEDC = MakeDdHResult(585);
inline constexpr HRESULT DDERR_NODC = MakeDdHResult(586);
inline constexpr HRESULT DDERR_WRONGMODE = MakeDdHResult(587);
inline constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDdHResult(590);
inline constexpr HRESULT DDERR_DCALREADYCREATED = MakeDdHResult(620);
// Built from a literal outside the 0x8876 range; its top bit is still set, so FAILED holds for it.
inline constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// Surface description flags.
inline constexpr DWORD DDSD_CAPS = 0x00000001;
// Each DDSD_ bit marks a DDSURFACEDESC2 field as holding a value. D3DXCreateTexture sets caps,
// width, height and pixel format, and adds DDSD_MIPMAPCOUNT only when it wants more than one
// level.
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
inline constexpr DWORD DDSD_PITCH = 0x00000008;
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
inline constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
inline constexpr DWORD DDSD_ALPHABITDEPTH = 0x00000080;
inline constexpr DWORD DDSD_LPSURFACE = 0x00000800;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
inline constexpr DWORD DDSD_CKSRCBLT = 0x00010000;
// dwMipMapCount and dwRefreshRate share storage, so which of these two bits is set says how that
// field is read.
inline constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
inline constexpr DWORD DDSD_REFRESHRATE = 0x00040000;
inline constexpr DWORD DDSD_TEXTURESTAGE = 0x00100000;

// Pixel format flags.
inline constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
// FormatOf checks DDPF_ZBUFFER first, then requires DDPF_RGB, and counts the alpha mask only when
// DDPF_ALPHAPIXELS is set. A description with neither ZBUFFER nor RGB gives kUnknown.
inline constexpr DWORD DDPF_ALPHA = 0x00000002;
inline constexpr DWORD DDPF_FOURCC = 0x00000004;
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
inline constexpr DWORD DDPF_RGB = 0x00000040;
inline constexpr DWORD DDPF_ZBUFFER = 0x00000400;
// A 16-bit depth format that also sets DDPF_STENCILBUFFER is not taken as kD16.
inline constexpr DWORD DDPF_STENCILBUFFER = 0x00004000;
inline constexpr DWORD DDPF_LUMINANCE = 0x00020000;

// Surface capabilities.
inline constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
// These bits go in DDSCAPS2.dwCaps. A mipmapped texture is TEXTURE | MIPMAP | COMPLEX, as
// D3DXCreateTexture builds it.
inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
inline constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
inline constexpr DWORD DDSCAPS_FLIP = 0x00000010;
inline constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
inline constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
inline constexpr DWORD DDSCAPS_VISIBLE = 0x00008000;
inline constexpr DWORD DDSCAPS_WRITEONLY = 0x00010000;
inline constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
inline constexpr DWORD DDSCAPS_OWNDC = 0x00040000;
inline constexpr DWORD DDSCAPS_MIPMAP = 0x00400000;
inline constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
inline constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;
// The DDSCAPS2_ values belong in dwCaps2 only, since several share bits with DDSCAPS_ values. For
// example, 0x00000004 is both DDSCAPS_BACKBUFFER and DDSCAPS2_HINTDYNAMIC.
inline constexpr DWORD DDSCAPS2_HINTDYNAMIC = 0x00000004;
inline constexpr DWORD DDSCAPS2_HINTSTATIC = 0x00000008;
inline constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x00000010;
inline constexpr DWORD DDSCAPS2_OPAQUE = 0x00000080;
inline constexpr DWORD DDSCAPS2_HINTANTIALIASING = 0x00000100;
inline constexpr DWORD DDSCAPS2_D3DTEXTUREMANAGE = 0x00020000;
inline constexpr DWORD DDSCAPS2_ENABLEALPHACHANNEL = 0x20000000;

// Blits.
inline constexpr DWORD DDBLT_ASYNC = 0x00000200;
// DDBLT_ bits go in Blt's flags argument; the DDBLTFAST_ bits go in BltFast's trans argument.
inline constexpr DWORD DDBLT_COLORFILL = 0x00000400;
inline constexpr DWORD DDBLT_DDFX = 0x00000800;
inline constexpr DWORD DDBLT_KEYDEST = 0x00002000;
inline constexpr DWORD DDBLT_KEYSRC = 0x00008000;
inline constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x00010000;
inline constexpr DWORD DDBLT_ROP = 0x00020000;
inline constexpr DWORD DDBLT_WAIT = 0x01000000;
inline constexpr DWORD DDBLT_DEPTHFILL = 0x02000000;
inline constexpr DWORD DDBLT_DONOTWAIT = 0x08000000;
// DDBLTFAST_NOCOLORKEY is zero, so it means the absence of both key bits rather than a bit that
// can be tested.
inline constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x00000000;
inline constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x00000001;
inline constexpr DWORD DDBLTFAST_DESTCOLORKEY = 0x00000002;
inline constexpr DWORD DDBLTFAST_WAIT = 0x00000010;
inline constexpr DWORD DDBLTFAST_DONOTWAIT = 0x00000020;
inline constexpr DWORD DDBLTFX_NOTEARING = 0x00000008;
// DDFLIP_ bits go to Flip, DDGBS_ to GetBltStatus, DDGFS_ to GetFlipStatus, and DDCKEY_ to
// GetColorKey and SetColorKey.
inline constexpr DWORD DDFLIP_WAIT = 0x00000001;
inline constexpr DWORD DDFLIP_NOVSYNC = 0x00000008;
inline constexpr DWORD DDFLIP_DONOTWAIT = 0x00000020;
inline constexpr DWORD DDGBS_CANBLT = 0x00000001;
inline constexpr DWORD DDGBS_ISBLTDONE = 0x00000002;
inline constexpr DWORD DDGFS_CANFLIP = 0x00000001;
inline constexpr DWORD DDGFS_ISFLIPDONE = 0x00000002;
inline constexpr DWORD DDCKEY_SRCBLT = 0x00000008;
inline constexpr DWORD DDCKEY_DESTBLT = 0x00000002;

// Locks.
inline constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
// Lock flags are OR-ed bits. DDLOCK_SURFACEMEMORYPTR is zero and so the default, while
// D3DXLoadTextureFromMemory passes DDLOCK_WAIT.
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;
inline constexpr DWORD DDLOCK_READONLY = 0x00000010;
inline constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
inline constexpr DWORD DDLOCK_NOSYSLOCK = 0x00000800;
inline constexpr DWORD DDLOCK_DISCARDCONTENTS = 0x00002000;
inline constexpr DWORD DDLOCK_DONOTWAIT = 0x00004000;

// Cooperative levels, enumeration and vertical blank.
inline constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
// DDSCL_ bits are SetCooperativeLevel's flags, DDENUM_ bits DirectDrawEnumerateExA's, DDEDM_ bits
// EnumDisplayModes', and DDWAITVB_ bits WaitForVerticalBlank's.
inline constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
inline constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
inline constexpr DWORD DDSCL_MULTITHREADED = 0x00000400;
inline constexpr DWORD DDSCL_FPUSETUP = 0x00000800;
inline constexpr DWORD DDSCL_FPUPRESERVE = 0x00001000;
inline constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
inline constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002;
inline constexpr DWORD DDENUM_NONDISPLAYDEVICES = 0x00000004;
// Returned by an enumeration callback: DDENUMRET_OK (1) asks for the next entry and
// DDENUMRET_CANCEL (0) stops the walk.
inline constexpr HRESULT DDENUMRET_CANCEL = 0;
inline constexpr HRESULT DDENUMRET_OK = 1;
inline constexpr DWORD DDEDM_REFRESHRATES = 0x00000001;
inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;
inline constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x00000002;
inline constexpr DWORD DDWAITVB_BLOCKEND = 0x00000004;
inline constexpr DWORD DDCREATE_HARDWAREONLY = 0x00000001;
inline constexpr DWORD DDCREATE_EMULATIONONLY = 0x00000002;

// Driver capabilities (DDCAPS.dwCaps).
inline constexpr DWORD DDCAPS_3D = 0x00000001;
// DDCAPS_ bits describe the driver in DDCAPS.dwCaps and are separate from the surface DDSCAPS_
// values.
inline constexpr DWORD DDCAPS_BLT = 0x00000040;
inline constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;
inline constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
inline constexpr DWORD DDCAPS_COLORKEY = 0x00400000;
inline constexpr DWORD DDCAPS_CANBLTSYSMEM = 0x80000000;

// Bit depths (render and depth buffers).
inline constexpr DWORD DDBD_1 = 0x00004000;
// Each depth gets one bit, and the bit shrinks as the depth grows, so a set of depths is an OR.
// For example, 16 and 32 together give 0x00000500.
inline constexpr DWORD DDBD_2 = 0x00002000;
inline constexpr DWORD DDBD_4 = 0x00001000;
inline constexpr DWORD DDBD_8 = 0x00000800;
inline constexpr DWORD DDBD_16 = 0x00000400;
inline constexpr DWORD DDBD_24 = 0x00000200;
inline constexpr DWORD DDBD_32 = 0x00000100;

// FillPixelFormat zeroes the whole struct and sets dwSize to its own size before anything else.
// dwFlags then says which names in the unions below are meaningful.
struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  union {
    // Each union holds one DWORD under several names. FillPixelFormat writes a 16-bit depth format
    // as dwZBufferBitDepth 16 and dwZBitMask 0xFFFF, which also read back as dwRGBBitCount and
    // dwGBitMask. So dwFlags, not the name, decides the reading.
    DWORD dwRGBBitCount;
    DWORD dwZBufferBitDepth;
    DWORD dwAlphaBitDepth;
    DWORD dwLuminanceBitCount;
  };
  union {
    DWORD dwRBitMask;
    DWORD dwStencilBitDepth;
    DWORD dwLuminanceBitMask;
  };
  union {
    DWORD dwGBitMask;
    DWORD dwZBitMask;
  };
  union {
    DWORD dwBBitMask;
    DWORD dwStencilBitMask;
  };
  union {
    DWORD dwRGBAlphaBitMask;
    DWORD dwRGBZBitMask;
    DWORD dwLuminanceAlphaBitMask;
  };
};

// Four capability words: the DDSCAPS_ values go in dwCaps and the DDSCAPS2_ values in dwCaps2.
struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

// The DDSD_ bits in dwFlags mark which fields hold values. The D3DX calls zero the struct and set
// dwSize to its size before handing it to CreateSurface or Lock.
struct DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  union {
    // After Lock, D3DXLoadTextureFromMemory reads lPitch as the row step in bytes and lpSurface as
    // the first pixel. lPitch is signed, and dwLinearSize shares its storage.
    LONG lPitch;
    DWORD dwLinearSize;
  };
  union {
    DWORD dwBackBufferCount;
    DWORD dwDepth;
  };
  union {
    DWORD dwMipMapCount;
    DWORD dwRefreshRate;
    DWORD dwSrcVBHandle;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  void* lpSurface;
  union {
    DDCOLORKEY ddckCKDestOverlay;
    DWORD dwEmptyFaceColor;
  };
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  union {
    // dwFVF overlays the pixel format, so a description carries one or the other.
    DDPIXELFORMAT ddpfPixelFormat;
    DWORD dwFVF;
  };
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
};

// Declared ahead because DDBLTFX names it as a pattern pointer before the class body appears.
class IDirectDrawSurface7;

struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwDDROP;
  DWORD dwRotationAngle;
  DWORD dwZBufferOpCode;
  DWORD dwZBufferLow;
  DWORD dwZBufferHigh;
  DWORD dwZBufferBaseDest;
  DWORD dwZDestConstBitDepth;
  DWORD dwZDestConst;
  DWORD dwZSrcConstBitDepth;
  DWORD dwZSrcConst;
  DWORD dwAlphaEdgeBlendBitDepth;
  DWORD dwAlphaEdgeBlend;
  DWORD dwReserved;
  DWORD dwAlphaDestConstBitDepth;
  DWORD dwAlphaDestConst;
  DWORD dwAlphaSrcConstBitDepth;
  DWORD dwAlphaSrcConst;
  union {
    // Fill colour, fill depth, fill pixel and pattern surface share storage, so a DDBLTFX carries
    // only one of them at a time.
    DWORD dwFillColor;
    DWORD dwFillDepth;
    DWORD dwFillPixel;
    IDirectDrawSurface7* lpDDSPattern;
  };
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};

// The driver's capabilities; the memory fields are what callers read.
struct DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCKeyCaps;
  DWORD dwFXCaps;
  DWORD dwFXAlphaCaps;
  DWORD dwPalCaps;
  DWORD dwSVCaps;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  DWORD dwMaxVisibleOverlays;
  DWORD dwCurrVisibleOverlays;
  DWORD dwNumFourCCCodes;
  DDSCAPS2 ddsCaps;
};
using DDCAPS_DX7 = DDCAPS;

struct DDDEVICEIDENTIFIER2 {
  // Fixed 512-byte character arrays, so the whole identifier copies by value with no heap memory.
  char szDriver[512];
  char szDescription[512];
  LARGE_INTEGER liDriverVersion;
  DWORD dwVendorId;
  DWORD dwDeviceId;
  DWORD dwSubSysId;
  DWORD dwRevision;
  GUID guidDeviceIdentifier;
  DWORD dwWHQLLevel;
};
inline constexpr DWORD DDGDI_GETHOSTIDENTIFIER = 0x00000001;

// The protected destructor means code outside the hierarchy cannot delete an object through an
// IUnknown pointer; objects go away through Release.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IDirectDrawClipper : public IUnknown {
 public:
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
  virtual HRESULT GetHWnd(HWND* window) = 0;
};

class IDirectDrawSurface7 : public IUnknown {
 public:
  virtual HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) = 0;
  virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) = 0;
  virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD trans) = 0;
  virtual HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) = 0;
  virtual HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) = 0;
  virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) = 0;
  virtual HRESULT GetBltStatus(DWORD flags) = 0;
  virtual HRESULT GetCaps(DDSCAPS2* caps) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;
  virtual HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT GetFlipStatus(DWORD flags) = 0;
  virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
  virtual HRESULT IsLost() = 0;
  // Fills desc with the pointer, pitch and pixel format of the locked area.
  // D3DXLoadTextureFromMemory pairs each successful Lock with an Unlock of the same rectangle.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
  // Writes an IDirectDraw7 through a void pointer. D3DXCreateTexture casts it and releases it
  // once, treating it as a reference it owns.
  virtual HRESULT GetDDInterface(void** directDraw) = 0;
};

using LPDDENUMMODESCALLBACK2 = HRESULT (*)(DDSURFACEDESC2* mode, void* context);
using LPDDENUMCALLBACKEXA = BOOL (*)(GUID* guid, char* description, char* driverName, void* context,
                                     HMONITOR monitor);

class IDirectDraw7 : public IUnknown {
 public:
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
  // D3DXCreateTexture passes a description whose dwFlags name the fields to read, and returns this
  // call's result unchanged when it fails.
  virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) = 0;
  virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                                   LPDDENUMMODESCALLBACK2 callback) = 0;
  virtual HRESULT FlipToGDISurface() = 0;
  virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) = 0;
  // Fills a description whose ddpfPixelFormat D3DXCreateTexture turns into a raster format for
  // texture requests with no format of their own.
  virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
  virtual HRESULT GetMonitorFrequency(DWORD* frequency) = 0;
  virtual HRESULT GetVerticalBlankStatus(BOOL* inBlank) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) = 0;
  virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
  virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
  virtual HRESULT RestoreAllSurfaces() = 0;
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* identifier, DWORD flags) = 0;
};

// guid null: the default display device. iid must be IID_IDirectDraw7.
HRESULT DirectDrawCreateEx(GUID* guid, void** directDraw, REFIID iid, IUnknown* outer);
// Lists the display devices: first the default one (null GUID), then the
// secondary adapters the flags ask for.
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);

}  // namespace dx
