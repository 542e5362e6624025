#include "game/shell/currencymouseoverlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/text/textgraphic_testutil.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "game/scenes/scenetest_testutil.h"

namespace {

// One particle a frame where the pointer is, while the overlay says it
// moved.
constexpr const char* kTrail =
    "pPosition:Init(dMouse)\n"
    "SetNumParticles(50)\n"
    "function Update(seconds)\n"
    "  if gActive then CreateParticles(1) end\n"
    "  gActive = false\n"
    "end\n";

class CurrencyMouseOverlayTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Strings({{"currencysymbol", "ZW"}});
    WriteAsset("particles/mouse.lua", kTrail);
    // The symbol's font: two glyphs, each a filled square.
    mFont = mvectest::BuildFont(texttest::FallbackGlyphs());
    RegisterMemoryFile("fonts/arial_black.mvec", mFont.data(), static_cast<unsigned>(mFont.size()));
    ASSERT_NE(TQxMiniVecDraw::CreatePlatformVectorDraw(), nullptr);
    mRoot->SetFillColor(TColor{0, 0, 0, 1});
    // A scene below the cursor.
    mScene = Child(mRoot, "scene", TRect(0, 0, 800, 600));
    mSettings->mouseX = 10;
    mSettings->mouseY = 10;
    mOverlay = new CurrencyMouseOverlay;
    mSettings->namedWindows["mouse"] = mOverlay;
    mWindows->AddOverlayWindow(mOverlay);  // the window manager deletes it
  }
  void TearDown() override {
    // The overlay goes with the window manager; the vector draw after it,
    // while the platform record that holds it still exists.
    delete mWindows;
    mWindows = nullptr;
    mRecord->windowManager = nullptr;
    TQxMiniVecDraw::DestroyPlatformVectorDraw();
    SceneTest::TearDown();
  }
  void MoveTo(int x, int y) {
    mSettings->mouseX = x;
    mSettings->mouseY = y;
    Frame();
  }
  // The columns of the symbol texture that hold a lit pixel.
  std::vector<int> LitColumns() {
    std::vector<int> columns;
    TTexturePtr texture = mOverlay->GetTexture();
    uint8_t* pixels = nullptr;
    unsigned pitch = 0;  // in pixels
    if (!texture || !texture->Lock(&pixels, &pitch)) return columns;
    for (int x = 0; x < CurrencyMouseOverlay::kSymbolSize; ++x) {
      for (int y = 0; y < CurrencyMouseOverlay::kSymbolSize; ++y) {
        uint32_t value = 0;
        std::memcpy(&value, pixels + (static_cast<size_t>(y) * pitch + static_cast<size_t>(x)) * 4, 4);
        if ((value & 0xFFFFFF) == 0xFFFFFF) {
          columns.push_back(x);
          break;
        }
      }
    }
    texture->Unlock();
    return columns;
  }

  std::string mFont;
  TWindow* mScene = nullptr;
  CurrencyMouseOverlay* mOverlay = nullptr;
};

// Nothing is rendered before the pointer moves; then the two-character
// symbol is drawn, centred, into the particles' texture, and the trail
// follows the pointer over the scene.
TEST_F(CurrencyMouseOverlayTest, TheCurrencyTrailFollowsTheMouseOverTheScene) {
  Frame();
  EXPECT_FALSE(mOverlay->IsLoaded());
  EXPECT_FALSE(mOverlay->GetTexture());
  for (int i = 0; i < 5; ++i) MoveTo(200 + 30 * i, 300 - 20 * i);
  EXPECT_TRUE(mOverlay->IsLoaded());
  EXPECT_FALSE(mOverlay->IsTextureDirty());
  ASSERT_TRUE(mOverlay->GetTexture());
  EXPECT_EQ(mOverlay->GetTexture()->GetWidth(), 32);
  const std::vector<int> lit = LitColumns();
  ASSERT_FALSE(lit.empty());
  // Both characters, centred: as much room on the left as on the right.
  EXPECT_NEAR(lit.front(), 31 - lit.back(), 2);
  EXPECT_GT(lit.back() - lit.front(), 8);

  std::vector<TVec2> trail;
  for (float* block : mOverlay->GetParticleSystem()->GetParticles().Live()) {
    trail.insert(trail.begin(), TVec2(block[0], block[1]));
  }
  ASSERT_EQ(trail.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(trail[static_cast<size_t>(i)].x, 200 + 30 * i);
    EXPECT_EQ(trail[static_cast<size_t>(i)].y, 300 - 20 * i);
  }
}

// A display restore asks for the symbol again at the next step.
TEST_F(CurrencyMouseOverlayTest, ARestoreRendersTheSymbolAgain) {
  MoveTo(100, 100);
  MoveTo(120, 110);
  ASSERT_TRUE(mOverlay->GetTexture());
  const TTexturePtr first = mOverlay->GetTexture();
  TPlatform::GetInstance()->GetRestoreTasks()->RunAll(0);
  EXPECT_TRUE(mOverlay->IsTextureDirty());
  MoveTo(140, 120);
  EXPECT_FALSE(mOverlay->IsTextureDirty());
  EXPECT_NE(mOverlay->GetTexture(), first);
  EXPECT_FALSE(LitColumns().empty());
}

// The display is lost (another program, a mode change or a focus loss took
// the screen) while the symbol waits to be rendered again: the refused
// render target is waited for without an error, and the symbol is rendered
// once the display has been restored.
TEST_F(CurrencyMouseOverlayTest, ALostDisplayIsWaitedForQuietly) {
  MoveTo(100, 100);
  MoveTo(120, 110);
  ASSERT_TRUE(mOverlay->GetTexture());
  const TTexturePtr first = mOverlay->GetTexture();
  Machine().Display().loseAfterPresents = 1;
  MoveTo(140, 120);
  TPlatform::GetInstance()->GetRestoreTasks()->RunAll(0);
  MoveTo(160, 130);
  TDxDisplayHandler* display = TRenderer::Existing()->GetDisplayHandler();
  EXPECT_TRUE(display->IsDeviceLost());
  EXPECT_TRUE(mOverlay->IsTextureDirty());
  EXPECT_EQ(mOverlay->GetTexture(), first);
  EXPECT_FALSE(LogHas("BeginRenderTarget")) << "a lost display is no error";
  // The event pump's turn.
  display->Restore();
  EXPECT_FALSE(display->IsDeviceLost());
  // A drawn frame, then the step after it.
  MoveTo(180, 140);
  MoveTo(200, 150);
  EXPECT_FALSE(mOverlay->IsTextureDirty());
  EXPECT_NE(mOverlay->GetTexture(), first);
  EXPECT_FALSE(LitColumns().empty());
}

}  // namespace
