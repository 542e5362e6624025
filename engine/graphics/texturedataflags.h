// The option bits a texture's data carries (TTextureData's 8-bit flags), and
// the image sizes that loading accepts. Texture factories set the bits, the
// loader adds the option words' bits and the decoders' alpha result, and the
// surface code reads them.
#pragma once

#include <cstdint>

// A render-target surface with its own depth buffer (never set by the engine).
inline constexpr uint8_t kTextureRenderTarget = 0x01;
// The surface keeps an alpha channel.
inline constexpr uint8_t kTextureAlpha = 0x02;
// The decoder decides kTextureAlpha (set for pictures loaded without an
// explicit alpha request).
inline constexpr uint8_t kTextureAlphaFollowsImage = 0x04;
inline constexpr uint8_t kTextureMipmap = 0x08;
// A plain off-screen surface rather than a 3D texture.
inline constexpr uint8_t kTexturePlainSurface = 0x10;
// Larger than kMaxTextureSide allowed; plain surfaces with it live in system memory.
inline constexpr uint8_t kTextureLargeAllowed = 0x20;
// A blank texture: made in code, no file behind it.
inline constexpr uint8_t kTextureBlank = 0x80;

// The largest surface side without kTextureLargeAllowed.
inline constexpr unsigned kMaxTextureSide = 1024;
// The largest surface side at all: the display layer makes no larger surface,
// so a bigger picture is refused before it is decoded.
inline constexpr unsigned kMaxLargeTextureSide = 16384;

// The largest decoded-buffer side a texture with these flags may have.
inline constexpr unsigned MaxTextureSideFor(uint8_t flags) {
  return (flags & kTextureLargeAllowed) ? kMaxLargeTextureSide : kMaxTextureSide;
}
