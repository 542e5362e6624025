// The renderer front end over a display handler showing an 800x600 window,
// with an asset cache on the platform record: the common start of the
// renderer, texture, animation and cursor tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/display/handlertest_testutil.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"

namespace displaytest {

class FrontEndTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    record()->assetManager = &assets;
    renderer = TRenderer::Instance();
    handler = renderer->GetDisplayHandler();
    handler->SetDisplay(800, 600, false, true, false, false);
    ASSERT_TRUE(handler->IsDisplayUsable());
    scenario().ClearLog();
  }
  void TearDown() override {
    TRenderer::Destroy();
    handler = nullptr;
    record()->assetManager = nullptr;
    HandlerTest::TearDown();
  }

  dx::IDirectDrawSurface7* Back() { return handler->GetContext()->GetBackBuffer(); }
  uint32_t BackPixel(int x, int y) { return SurfacePixel(Back(), x, y) & 0xFFFFFF; }

  // Every pixel of the texture's image set to `argb` (0xAARRGGBB), or, with
  // `paint`, to what it answers for (x, y).
  template <class Painter>
  static void Paint(const TTexturePtr& texture, Painter paint) {
    uint8_t* pixels = nullptr;
    unsigned pitch = 0;
    ASSERT_TRUE(texture->Lock(&pixels, &pitch));
    for (int y = 0; y < texture->GetHeight(); ++y)
      for (int x = 0; x < texture->GetWidth(); ++x) {
        uint32_t v = paint(x, y);
        std::memcpy(pixels + (static_cast<size_t>(y) * pitch + x) * 4, &v, 4);
      }
    texture->Unlock();
  }
  static void Fill(const TTexturePtr& texture, uint32_t argb) {
    Paint(texture, [argb](int, int) { return argb; });
  }
  // One pixel of the texture as 0xAARRGGBB.
  static uint32_t TexturePixel(const TTexturePtr& texture, int x, int y) {
    uint8_t* pixels = nullptr;
    unsigned pitch = 0;
    if (!texture->Lock(&pixels, &pitch)) return 0xDEADBEEF;
    uint32_t v;
    std::memcpy(&v, pixels + (static_cast<size_t>(y) * pitch + x) * 4, 4);
    texture->Unlock();
    return v;
  }

  // Draws in one 2D block of a presented frame over black.
  template <class Draw>
  void DrawFrame(Draw draw) {
    ASSERT_TRUE(renderer->BeginDraw(true));
    ASSERT_TRUE(renderer->Begin2d());
    renderer->FillRect(TRect(0, 0, 800, 600), TColor{0, 0, 0, 1});
    draw();
    renderer->End2d();
    renderer->EndDraw(true);
  }

  // Writes a file the "common:" root finds: common:<name>.
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(scenario().TempFolder() + "/" + name, std::ios::binary) << bytes;
  }

  // Writes common:<name> as a PNG picture whose pixels `paint` gives as
  // 0xAARRGGBB.
  template <class Painter>
  void WritePicture(const std::string& name, int width, int height, Painter paint) {
    WritePictureFile(scenario().TempFolder() + "/" + name, width, height, paint);
  }

  TAssetManager assets;
  TRenderer* renderer = nullptr;
};

}  // namespace displaytest
