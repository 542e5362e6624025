/*
 * Checks the viewport code on an 800x600 display. Each test sets viewports, clips or projections
 * through the handler, then reads back what the device holds, the stored rectangle, the projection
 * matrix or the pixels a drawn quad leaves on the render target. The fixture caches the device
 * after SetUp so tests can query it directly. Table-driven tests tag each failure with the case's
 * left edge or scale, so the failing row can be found.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/display/handlertest_testutil.h"

using namespace dx;
using displaytest::HandlerTest;

namespace {

class ViewportTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    Make();
    handler->SetDisplay(800, 600, false, true, false, false);
    ASSERT_TRUE(handler->IsDisplayUsable());
    device = data()->device.mDevice;
  }
  // Gives what the device actually holds, clamped and scaled, as opposed to the stored rectangle
  // that GetViewport returns.
  D3DVIEWPORT7 DeviceViewport() {
    D3DVIEWPORT7 vp{};
    device->GetViewport(&vp);
    return vp;
  }
  // Draws an untextured quad in game units through the 2D projection.
  void DrawQuad(float l, float t, float r, float b, DWORD colour) {
    handler->SetProjectionMatrix(handler->Build2dProjection());
    // Lighting, depth test, culling and texturing are turned off, so each covered pixel gets
    // exactly the vertex colour.
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, nullptr);
    D3DLVERTEX v[4] = {{l, t, 1, 0, colour, 0, 0, 0},
                       {r, t, 1, 0, colour, 0, 1, 0},
                       {r, b, 1, 0, colour, 0, 1, 1},
                       {l, b, 1, 0, colour, 0, 0, 1}};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
  }
  // Only the colour bits are compared; the top byte is masked off.
  uint32_t Pixel(int x, int y) { return displaytest::SurfacePixel(data()->device.mRenderTarget, x, y) & 0xFFFFFF; }

  IDirect3DDevice7* device = nullptr;
};

// Traces on 800x600: {-5,-7,50,60} has its origin raised to 0. {790,10,900,20} keeps x and is cut
// at 800, giving width 10. {30,40,20,10} is inverted and gets 0x0. The stored rectangle comes back
// unchanged in each case.
TEST_F(ViewportTest, ViewportRuleClampsToTheSurface) {
  struct Case {
    TRect r;
    DWORD x, y, w, h;
  } cases[] = {
      {{10, 20, 110, 220}, 10, 20, 100, 200}, {{-5, -7, 50, 60}, 0, 0, 50, 60},
      {{900, 700, 1000, 800}, 799, 599, 1, 1}, {{790, 10, 900, 20}, 790, 10, 10, 10},
      {{30, 40, 20, 10}, 30, 40, 0, 0},
  };
  for (const Case& c : cases) {
    handler->SetViewport(c.r.left, c.r.top, c.r.right, c.r.bottom);
    D3DVIEWPORT7 vp = DeviceViewport();
    EXPECT_EQ(vp.dwX, c.x) << c.r.left;
    EXPECT_EQ(vp.dwY, c.y) << c.r.left;
    EXPECT_EQ(vp.dwWidth, c.w) << c.r.left;
    EXPECT_EQ(vp.dwHeight, c.h) << c.r.left;
    EXPECT_EQ(vp.dvMinZ, 0.0f);
    EXPECT_EQ(vp.dvMaxZ, 1.0f);
    int l, t, r, b;
    handler->GetViewport(&l, &t, &r, &b);
    EXPECT_TRUE(TRect(l, t, r, b) == c.r);
  }
}

TEST_F(ViewportTest, EmbeddedViewportIsScaledToDevicePixels) {
  record()->embedded = true;
  record()->viewportScaleX = 0.5f;
  handler->SetViewport(10, 21, 111, 221);
  D3DVIEWPORT7 vp = DeviceViewport();
  // trunc(10*0.5+0.5)=5, trunc(21*0.5+0.5)=11, trunc(101*0.5+0.5)=51, trunc(200*0.5+0.5)=100
  EXPECT_EQ(vp.dwX, 5u);
  EXPECT_EQ(vp.dwY, 11u);
  EXPECT_EQ(vp.dwWidth, 51u);
  EXPECT_EQ(vp.dwHeight, 100u);
  // Reaching the surface's far edge: the width is cut at the scaled edge.
  handler->SetViewport(0, 0, 801, 600);
  vp = DeviceViewport();
  // 801 is clamped to the 800 edge before scaling, so the width is trunc(800*0.5+0.5)=400 and no
  // later cut is needed.
  EXPECT_EQ(vp.dwWidth, 400u);
  EXPECT_EQ(vp.dwHeight, 300u);
}

// Rounding each scaled value up can carry the viewport past the surface's
// scaled edge; it is then cut back to that edge.
TEST_F(ViewportTest, EmbeddedViewportIsCutAtTheScaledEdge) {
  record()->embedded = true;
  struct Case {
    float scale;
    TRect r;
    DWORD x, y, w, h;
  } cases[] = {
      // x: trunc(2*0.75+0.5)=2, width trunc(798*0.75+0.5)=599; 601/0.75 > 800: width = trunc(600.5)-2.
      {0.75f, {2, 2, 800, 600}, 2, 2, 598, 448},
      // Only the height overflows: y trunc(1.5+0.5)=2, height trunc(448.5+0.5)=449.
      {0.75f, {0, 2, 400, 600}, 0, 2, 300, 448},
      {1.0f, {10, 20, 110, 220}, 10, 20, 100, 200},
      {2.0f, {10, 20, 110, 220}, 20, 40, 200, 400},
  };
  // At 2.0 the values are only doubled, since (20+200)/2 = 110 stays far inside 800.
  for (const Case& c : cases) {
    record()->viewportScaleX = c.scale;
    handler->SetViewport(c.r.left, c.r.top, c.r.right, c.r.bottom);
    D3DVIEWPORT7 vp = DeviceViewport();
    EXPECT_EQ(vp.dwX, c.x) << c.scale;
    EXPECT_EQ(vp.dwY, c.y) << c.scale;
    EXPECT_EQ(vp.dwWidth, c.w) << c.scale;
    EXPECT_EQ(vp.dwHeight, c.h) << c.scale;
  }
}

// The 2D projection maps the clipped area's corners, moved by the pixel
// offset and by how far the clip cuts into the viewport, onto the corners of
// clip space (screen y grows downwards).
TEST_F(ViewportTest, TwoDimensionalProjectionMapsTheClippedAreaWithTheOffset) {
  struct Case {
    TRect viewport, clip;
    float offset;
    float left, top, right, bottom;  // game units landing on the clip-space corners
  } cases[] = {
      {{0, 0, 800, 600}, {0, 0, 800, 600}, -0.5f, 0.5f, 0.5f, 800.5f, 600.5f},
      {{100, 50, 300, 250}, {110, 70, 800, 600}, -0.5f, 10.5f, 20.5f, 200.5f, 200.5f},
      {{100, 50, 300, 250}, {0, 0, 200, 150}, 0.0f, 0.0f, 0.0f, 100.0f, 100.0f},
      {{0, 0, 1000, 1000}, {0, 0, 1000, 1000}, -0.3f, 0.3f, 0.3f, 800.3f, 600.3f},
  };
  // In the third case the clip starts before the viewport, so dx and dy are 0 and the overlap
  // {100,50,200,150} is 100x100. In the fourth, the oversize viewport is cut to the 800x600
  // target.
  for (const Case& c : cases) {
    data()->rects.mViewport = c.viewport;
    data()->rects.mClipRect = c.clip;
    data()->render.mPixelOffset = c.offset;
    TMat4 m = handler->Build2dProjection();
    // Multiplies a point with z 0.5 as a row vector by the matrix and divides by w.
    auto project = [&m](float x, float y, int axis) {
      float v = x * m.At(0, axis) + y * m.At(1, axis) + 0.5f * m.At(2, axis) + m.At(3, axis);
      float w = x * m.At(0, 3) + y * m.At(1, 3) + 0.5f * m.At(2, 3) + m.At(3, 3);
      return v / w;
    };
    EXPECT_NEAR(project(c.left, c.top, 0), -1.0f, 1e-4) << c.clip.left;
    EXPECT_NEAR(project(c.left, c.top, 1), 1.0f, 1e-4) << c.clip.left;
    EXPECT_NEAR(project(c.right, c.bottom, 0), 1.0f, 1e-4) << c.clip.left;
    EXPECT_NEAR(project(c.right, c.bottom, 1), -1.0f, 1e-4) << c.clip.left;
    // Depth runs from the near plane (0) to the far plane (1).
    float zNear = data()->render.mNearPlane * m.At(2, 2) + m.At(3, 2);
    float zFar = data()->render.mFarPlane * m.At(2, 2) + m.At(3, 2);
    EXPECT_NEAR(zNear, 0.0f, 1e-5);
    EXPECT_NEAR(zFar, 1.0f, 1e-5);
  }
}

// A clip that cuts the viewport narrows the field of view and shifts the
// centre by the cut's share of the viewport on each side.
TEST_F(ViewportTest, PerspectiveShiftsItsCentreByTheClippedSides) {
  struct Case {
    TRect clip;
    float shiftX, shiftY, e;
  } cases[] = {
      {{200, 0, 800, 450}, 0.25f, -0.25f, 0.75f},
      {{0, 150, 400, 600}, -0.5f, 0.25f, 0.75f},
      {{0, 0, 800, 600}, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    // An aspect of 0 makes SetPerspective derive it from the clip. In the second case shift.x =
    // (400-800)/800 = -0.5, shift.y = 150/600 = 0.25 and e = 450/600.
    handler->SetViewport(0, 0, 800, 600);
    handler->SetClipRect(c.clip);
    handler->SetPerspective(0.1f, 1000.0f, 0.7853982f, 0.0f);
    TMat4 expected;
    float fov = c.e == 1.0f ? 0.7853982f : 2 * std::atan(std::tan(0.7853982f / 2) * c.e);
    float aspect = static_cast<float>(c.clip.Height()) / static_cast<float>(c.clip.Width());
    expected.SetPerspective(0.1f, 1000.0f, fov, aspect, TVec2(c.shiftX, c.shiftY));
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        EXPECT_NEAR(data()->render.mProjection.At(row, col), expected.At(row, col), 1e-5)
            << c.clip.left << "," << c.clip.top << " [" << row << "][" << col << "]";
  }
}

TEST_F(ViewportTest, RefusedViewportKeepsThePreviousOne) {
  handler->SetViewport(10, 10, 100, 100);
  // The device's next SetViewport is made to fail with DDERR_INVALIDPARAMS.
  Fail(Call::kSetViewport, DDERR_INVALIDPARAMS);
  handler->SetViewport(20, 30, 40, 50);
  EXPECT_TRUE(scenario().LogContains("Bad viewport: 20, 30, 40, 50"));
  int l, t, r, b;
  handler->GetViewport(&l, &t, &r, &b);
  EXPECT_TRUE(TRect(l, t, r, b) == TRect(10, 10, 100, 100));
  // The device still holds the earlier viewport, since the refused call changed nothing there.
  EXPECT_EQ(DeviceViewport().dwX, 10u);
}

TEST_F(ViewportTest, QuadLandsOnItsPixelsInsideTheViewport) {
  handler->SetViewport(100, 50, 300, 250);
  DrawQuad(20, 30, 24, 33, 0xFF00FF00);
  // Game (20,30) in a viewport at (100,50) is the screen's (120,80).
  for (int y = 78; y < 86; ++y)
    for (int x = 118; x < 126; ++x) {
      // Exactly 4x3 pixels are lit, and a border of unlit pixels is checked around them.
      bool inside = x >= 120 && x < 124 && y >= 80 && y < 83;
      EXPECT_EQ(Pixel(x, y), inside ? 0x00FF00u : 0u) << x << "," << y;
    }
}

TEST_F(ViewportTest, ClipRectangleKeepsDrawingAtItsScreenPositions) {
  handler->SetViewport(0, 0, 800, 600);
  ASSERT_TRUE(handler->SetClipRect(TRect(10, 0, 800, 600)));
  // The device viewport moves to x 10 and Build2dProjection moves game x by the same 10, so the
  // quad's 5..15 still lands on screen 5..15 and only 10..14 shows.
  EXPECT_EQ(DeviceViewport().dwX, 10u);
  DrawQuad(5, 5, 15, 8, 0xFFFF0000);
  for (int x = 3; x < 18; ++x) EXPECT_EQ(Pixel(x, 6), x >= 10 && x < 15 ? 0xFF0000u : 0u) << x;
}

TEST_F(ViewportTest, PopAppliesTheViewportWithoutTheClip) {
  handler->SetViewport(0, 0, 800, 600);
  handler->SetClipRect(TRect(50, 60, 800, 600));
  // The first push, cut by the clip, stays {100,100,200,200}, and the second puts the device
  // origin at the clip's corner (50,60). The pops apply the saved rectangles without the clip, so
  // the last one shows the full 0..800 until SetClipRect applies the clip again. A third pop meets
  // an empty stack.
  handler->PushViewport(100, 100, 200, 200);
  EXPECT_EQ(DeviceViewport().dwX, 100u);
  handler->PushViewport(10, 20, 30, 40);
  D3DVIEWPORT7 vp = DeviceViewport();
  EXPECT_EQ(vp.dwX, 50u);  // clipped
  EXPECT_EQ(vp.dwY, 60u);
  EXPECT_EQ(handler->PopViewport(), D3D_OK);
  vp = DeviceViewport();
  EXPECT_EQ(vp.dwX, 100u);
  EXPECT_EQ(vp.dwWidth, 100u);
  EXPECT_EQ(handler->PopViewport(), D3D_OK);
  vp = DeviceViewport();
  EXPECT_EQ(vp.dwX, 0u);  // the clip is not applied on a pop
  EXPECT_EQ(vp.dwWidth, 800u);
  handler->SetClipRect(TRect(50, 60, 800, 600));
  EXPECT_EQ(DeviceViewport().dwX, 50u);
  EXPECT_EQ(handler->PopViewport(), win32::E_FAIL);
}

TEST_F(ViewportTest, PerspectiveFollowsTheClippedArea) {
  handler->SetViewport(0, 0, 800, 600);
  handler->SetClipRect(TRect(0, 0, 800, 300));
  handler->SetPerspective(0.5f, 100.0f, 1.0f, 0.0f);
  const TMat4& p = data()->render.mProjection;
  // A clip height of 300 out of 600 gives e = 0.5 and aspect 300/800. The checks expect the
  // cotangent of half the field of view at [1][1], that value times the aspect at [0][0],
  // far/(far-near) at [2][2], -near·far/(far-near) at [3][2], and the device's projection to
  // match.
  float fov = 2 * std::atan(std::tan(0.5f) * 0.5f);
  float c = std::cos(fov / 2) / std::sin(fov / 2);
  EXPECT_FLOAT_EQ(p.At(1, 1), c);
  EXPECT_FLOAT_EQ(p.At(0, 0), c * 300.0f / 800.0f);
  EXPECT_FLOAT_EQ(p.At(2, 2), 100.0f / 99.5f);
  EXPECT_FLOAT_EQ(p.At(3, 2), -0.5f * 100.0f / 99.5f);
  EXPECT_EQ(data()->render.mNearPlane, 0.5f);
  EXPECT_EQ(data()->render.mFarPlane, 100.0f);
  D3DMATRIX m{};
  device->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
  EXPECT_FLOAT_EQ(m._11, p.At(0, 0));
}

}  // namespace
