// A display handler with a recording renderer front end linked, showing an
// 800x600 window: the common start of the render-state and render-target
// tests.
#pragma once

#include <gtest/gtest.h>

#include "engine/graphics/display/handlertest_testutil.h"
#include "engine/graphics/display/rendererlink.h"

namespace displaytest {

// A renderer front end that only reports the modes a test sets and counts
// the texture calls.
class RecordingRenderer : public TRendererLink {
 public:
  bool IsIn2d() const override { return in2d; }
  bool IsIn3d() const override { return in3d; }
  bool IsDrawing() const override { return drawing; }
  bool Begin2d() override { return in2d = true; }
  void End2d() override { in2d = false; }
  bool Begin3d() override { return in3d = true; }
  void End3d() override { in3d = false; }
  void ClearTexture() override { ++cleared; }
  void SaveTextureAndUnbind() override { ++saved; }
  void RestoreTexture() override { ++restored; }
  bool in2d = false, in3d = false, drawing = false;
  int cleared = 0, saved = 0, restored = 0;
};

class RendererTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    TDxDisplayHandler::SetRendererLink(&renderer);
    Make();
    handler->SetDisplay(800, 600, false, true, false, false);
    ASSERT_TRUE(handler->IsDisplayUsable());
  }
  void TearDown() override {
    TDxDisplayHandler::SetRendererLink(nullptr);
    HandlerTest::TearDown();
  }

  RecordingRenderer renderer;
};

}  // namespace displaytest
