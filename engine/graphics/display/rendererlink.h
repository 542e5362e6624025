// What the display handler asks of the renderer front end above it (its
// 2D/3D modes, whether a frame is open, its bound texture). The renderer
// registers itself with TDxDisplayHandler::SetRendererLink; without one the
// handler behaves as if nothing were open and no texture bound.
#pragma once

class TRendererLink {
 public:
  virtual ~TRendererLink() = default;
  virtual bool IsIn2d() const = 0;
  virtual bool IsIn3d() const = 0;
  virtual bool IsDrawing() const = 0;
  virtual bool Begin2d() = 0;
  virtual void End2d() = 0;
  virtual bool Begin3d() = 0;
  virtual void End3d() = 0;
  // The renderer's current texture is set to none (End2d asks this).
  virtual void ClearTexture() = 0;
  // Remembers the bound texture and binds none, then puts it back (fills).
  virtual void SaveTextureAndUnbind() = 0;
  virtual void RestoreTexture() = 0;
};
