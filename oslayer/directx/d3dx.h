// The D3DX utility calls the engine makes: start-up, texture creation and
// upload, and the off-centre orthographic matrix.
#pragma once

#include "oslayer/directx/d3d.h"

namespace dx {

enum D3DX_SURFACEFORMAT : DWORD {
  D3DX_SF_UNKNOWN = 0,
  D3DX_SF_R8G8B8 = 1,
  D3DX_SF_A8R8G8B8 = 2,
  D3DX_SF_X8R8G8B8 = 3,
  D3DX_SF_R5G6B5 = 4,
  D3DX_SF_R5G5B5 = 5,
  D3DX_SF_PALETTE4 = 6,
  D3DX_SF_PALETTE8 = 7,
  D3DX_SF_A1R5G5B5 = 8,
  D3DX_SF_X4R4G4B4 = 9,
  D3DX_SF_A4R4G4B4 = 10,
};

enum D3DX_FILTERTYPE : DWORD {
  D3DX_FT_POINT = 0x01,
  D3DX_FT_LINEAR = 0x02,
  D3DX_FT_DEFAULT = 0xFFFFFFFF,
};

inline constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFF;
inline constexpr DWORD D3DX_TEXTURE_NOMIPMAP = 1 << 8;

struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};

struct D3DXMATRIX : D3DMATRIX {};

HRESULT D3DXInitialize();
HRESULT D3DXUninitialize();

// Creates a texture surface on the device's DirectDraw object. Width, height
// and format are in/out: the size is raised to what the device accepts
// (square on square-only devices, at most the maximum texture size) and the
// format to the closest one the device offers. Mipmaps go down to 1x1
// unless flags hold D3DX_TEXTURE_NOMIPMAP or *mipLevels asks for fewer; the
// smaller levels are rebuilt from the top one whenever it is written.
HRESULT D3DXCreateTexture(IDirect3DDevice7* device, DWORD* flags, DWORD* width, DWORD* height,
                          D3DX_SURFACEFORMAT* format, PALETTEENTRY* palette, IDirectDrawSurface7** texture,
                          DWORD* mipLevels);

// Converts pixels of `sourceFormat` into the texture over destRect (null: the
// whole surface). The source has the rectangle's size; a pitch of 0 or
// D3DX_DEFAULT means tightly packed rows.
HRESULT D3DXLoadTextureFromMemory(IDirect3DDevice7* device, IDirectDrawSurface7* texture, DWORD mipLevel,
                                  void* source, PALETTEENTRY* palette, D3DX_SURFACEFORMAT sourceFormat,
                                  DWORD sourcePitch, RECT* destRect, D3DX_FILTERTYPE filter);

D3DXMATRIX* D3DXMatrixOrthoOffCenter(D3DXMATRIX* out, float left, float right, float bottom, float top,
                                     float zNear, float zFar);

}  // namespace dx
