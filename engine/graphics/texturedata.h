// TTextureData: what a texture shows (file and mask names, image and surface
// sizes, centring offsets, option flags) plus the device surface holding its
// pixels. The device-independent half; TDxTextureData implements the surface
// operations over DirectDraw. Pixels above the device are 32-bit, bytes
// blue, green, red, alpha in memory.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>

#include "engine/graphics/decoders/decodedimage.h"
#include "engine/graphics/texturedataflags.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"

class TTexture;

class TTextureData {
 public:
  TTextureData() = default;
  virtual ~TTextureData() = default;
  TTextureData(const TTextureData&) = delete;
  TTextureData& operator=(const TTextureData&) = delete;

  // Frees the surface (device loss); nothing without one.
  virtual void ReleaseSurface() = 0;
  // Rebuilds the surface after a device loss: from the file, or blank.
  virtual bool Restore() = 0;
  // Copies the image area of `pixels` (rows of sourceRowPixels pixels) into
  // the surface.
  virtual bool Upload(int sourceRowPixels, int rows, const uint8_t* pixels) = 0;
  // Makes a new surface (any earlier one is released); its pixels start at 0.
  virtual bool CreateSurface(unsigned width, unsigned height, bool clear) = 0;
  // Copies `rect` (null: the image) to (x, y) of the target's surface, or of
  // the screen's back buffer without a target.
  virtual void BltTo(int x, int y, const TRect* rect, const boost::shared_ptr<TTexture>& target) = 0;
  // Fills the whole surface with 0.
  virtual void Clear() = 0;
  // 32-bit pixels for reading and writing; `pitch` in pixels. Either output
  // may be null.
  virtual bool Lock(uint8_t** pixels, unsigned* pitch) = 0;
  virtual void Unlock() = 0;
  // The surface's own memory for a decoder to write into, where its bits
  // are exactly what Upload would store there (32-bit pixels kept as they
  // are): `rows` rows of `pitch` bytes, `width` pixels wide. False otherwise.
  virtual bool LockForDecode(uint8_t** pixels, size_t* pitch, unsigned* width, unsigned* rows) = 0;
  virtual void UnlockForDecode() = 0;

  // Finds, decodes and uploads an image (name with optional "?" option
  // words, optional alpha mask). True also when the surface could not be
  // made: the data keeps its names and can be restored later.
  bool Load(const char* name, const char* mask);
  // Why the last Load answered false, for the caller's log line, and what
  // kind of failure it was (kCannotOpen: the file was not there).
  const TStr& GetLoadError() const { return mLoadError.reason; }
  TDecodeStatus GetLoadStatus() const { return mLoadError.status; }

  bool HasFlag(uint8_t flag) const { return (mFlags & flag) != 0; }
  void SetFlag(uint8_t flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

  TStr mFileName;  // with its options; empty for a blank texture
  TStr mMaskName;
  uint32_t mWidth = 0;  // the image
  uint32_t mHeight = 0;
  uint32_t mSurfaceWidth = 0;
  uint32_t mSurfaceHeight = 0;
  int32_t mOffsetX = 0;  // half the padding between image and surface
  int32_t mOffsetY = 0;
  uint8_t mFlags = 0;

 private:
  TDecodeError mLoadError;
};
