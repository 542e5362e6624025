#include "engine/graphics/particles/2dparticlerenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/texturedataflags.h"
#include "engine/graphics/texturetest_testutil.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/settings.h"
#include "engine/script/script.h"

using displaytest::FrontEndTest;

namespace {

// Particle systems with their own 2D renderer, drawn on the headless device.
class ParticleDrawTest : public FrontEndTest {
 protected:
  void TearDown() override {
    systems.clear();
    FrontEndTest::TearDown();
  }

  // A system that ran `script`; its renderer is a T2dParticleRenderer.
  TLuaParticleSystem* Make(const std::string& script) {
    systems.push_back(std::make_unique<TLuaParticleSystem>());
    TLuaParticleSystem* system = systems.back().get();
    EXPECT_TRUE(system->Load(script.c_str()));
    return system;
  }
  static T2dParticleRenderer* RendererOf(TLuaParticleSystem* system) {
    return static_cast<T2dParticleRenderer*>(system->GetRenderer());
  }
  // The live particles' blocks, newest first.
  static std::vector<float*> Blocks(TLuaParticleSystem* system) {
    std::vector<float*> blocks;
    for (float* block : system->GetParticles().Live()) blocks.push_back(block);
    return blocks;
  }
  static TTexturePtr Solid(int width, int height, uint32_t argb) {
    TTexturePtr texture = TTexture::Create(width, height, true);
    if (texture) Fill(texture, argb);
    return texture;
  }
  uint32_t Pixel(int x, int y) { return machine().PixelAt(x, y) & 0xFFFFFF; }

  std::vector<std::unique_ptr<TLuaParticleSystem>> systems;
};

TEST_F(ParticleDrawTest, QuadsAreScaledAndTurnedByTheirMembers) {
  TLuaParticleSystem* system = Make("SetNumParticles(2) pPosition:Init(Vec2(100, 100)) pScale:Init(2)");
  RendererOf(system)->SetTexture(Solid(32, 16, 0xFFFF0000u));
  EXPECT_EQ(RendererOf(system)->GetSize(), TVec2(32, 16));
  system->GetScript()->DoLuaString("CreateParticles(1)");
  // 32 x 16 at scale 2: 64 x 32 around (100, 100).
  DrawFrame([&] { system->Draw(TVec3(0, 0, 0)); });
  EXPECT_EQ(Pixel(70, 86), 0xFF0000u);
  EXPECT_EQ(Pixel(129, 113), 0xFF0000u);
  EXPECT_EQ(Pixel(66, 100), 0u);
  EXPECT_EQ(Pixel(134, 100), 0u);
  EXPECT_EQ(Pixel(100, 82), 0u);
  EXPECT_EQ(Pixel(100, 118), 0u);
  // pUp (1, 0): a quarter turn clockwise, the right axis pointing down.
  Blocks(system)[0][2] = 1;
  Blocks(system)[0][3] = 0;
  DrawFrame([&] { system->Draw(TVec3(0, 0, 0)); });
  EXPECT_EQ(Pixel(86, 70), 0xFF0000u);
  EXPECT_EQ(Pixel(113, 129), 0xFF0000u);
  EXPECT_EQ(Pixel(100, 66), 0u);
  EXPECT_EQ(Pixel(100, 134), 0u);
  EXPECT_EQ(Pixel(82, 100), 0u);
  EXPECT_EQ(Pixel(118, 100), 0u);
  // The offset moves every quad.
  DrawFrame([&] { system->Draw(TVec3(300, 50, 0)); });
  EXPECT_EQ(Pixel(400, 150), 0xFF0000u);
  EXPECT_EQ(Pixel(100, 100), 0u);
}

TEST_F(ParticleDrawTest, OlderParticlesCoverNewerOnes) {
  TLuaParticleSystem* system = Make(
      "SetNumParticles(2) pPosition:Init(Vec2(200, 200)) "
      "pColor:Init(Color(fClosedCycle(1, 0, 2), fClosedCycle(0, 1, 2), 0, 1)) CreateParticles(2)");
  RendererOf(system)->SetTexture(Solid(16, 16, 0xFFFFFFFFu));
  DrawFrame([&] { system->Draw(TVec3(0, 0, 0)); });
  // The first (red) is drawn last.
  EXPECT_EQ(Pixel(200, 200), 0xFF0000u);
}

// Over a grey background, a white opaque texture tinted (1, 0.5, 0) with
// alpha 0.5 under each blend kind.
TEST_F(ParticleDrawTest, EachBlendKindMixesWithWhatIsBelow) {
  struct TCase {
    int kind;
    double (*mix)(double source, double alpha, double below);
  } cases[] = {
      {0, [](double s, double a, double b) { return s * a + b * (1 - a); }},
      {1, [](double s, double, double) { return s; }},
      {2, [](double s, double a, double b) { return s * a + b; }},
      {3, [](double s, double, double b) { return b * (1 - s); }},
      {4, [](double s, double, double b) { return b * s; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    systems.clear();
    TLuaParticleSystem* system = Make("SetNumParticles(1) pPosition:Init(Vec2(400, 300)) pScale:Init(4) "
                                      "pColor:Init(Color(1, 0.5, 0, 0.5)) CreateParticles(1) SetBlendMode(" +
                                      std::to_string(c.kind) + ")");
    EXPECT_EQ(RendererOf(system)->GetBlendMode(), c.kind);
    RendererOf(system)->SetTexture(Solid(16, 16, 0xFFFFFFFFu));
    DrawFrame([&] {
      renderer->FillRect(TRect(0, 0, 800, 600), TColor{0.5f, 0.5f, 0.5f, 1});
      system->Draw(TVec3(0, 0, 0));
    });
    uint32_t below = Pixel(10, 10);
    uint32_t drawn = Pixel(400, 300);
    const double source[3] = {1, 0.5, 0};
    for (int channel = 0; channel < 3; ++channel) {
      int shift = 16 - 8 * channel;
      double b = ((below >> shift) & 255) / 255.0;
      double expected = std::min(1.0, c.mix(source[channel], 0.5, b)) * 255;
      EXPECT_NEAR((drawn >> shift) & 255, expected, 3) << "channel " << channel;
    }
    // The blend kind goes back to normal after the draw.
    EXPECT_EQ(data()->render.mBlendKind, 0);
  }
}

TEST_F(ParticleDrawTest, AlphaFactorAndColourReachTheVertices) {
  // Half-transparent white over black: about half grey.
  TLuaParticleSystem* system =
      Make("SetNumParticles(1) pPosition:Init(Vec2(50, 50)) pColor:Init(Color(1, 1, 1, 0.5)) CreateParticles(1)");
  RendererOf(system)->SetTexture(Solid(16, 16, 0xFFFFFFFFu));
  DrawFrame([&] { system->Draw(TVec3(0, 0, 0)); });
  EXPECT_NEAR(static_cast<int>(Pixel(50, 50) & 255), 127, 2);
}

TEST_F(ParticleDrawTest, NoLiveParticleDrawsNothingAndSetsNoState) {
  TLuaParticleSystem* system = Make("SetNumParticles(4) SetBlendMode(kBlendAdditiveAlpha)");
  RendererOf(system)->SetTexture(Solid(16, 16, 0xFFFFFFFFu));
  TTexturePtr other = Solid(8, 8, 0xFF00FF00u);
  DrawFrame([&] {
    renderer->SetTexture(other);
    renderer->SetBlendMode(4);
    system->Draw(TVec3(0, 0, 0));
    EXPECT_EQ(renderer->GetTexture(), other);
    EXPECT_EQ(data()->render.mBlendKind, 4);
    renderer->SetBlendMode(0);
  });
}

// An atlas of four 16 x 16 frames: red, green, blue, white.
class ParticleFrameTest : public ParticleDrawTest {
 protected:
  // Puts the live particles in a row at y = 100, 100 pixels apart from
  // x = 100, each showing the frame given for it.
  static void PlaceInRow(TLuaParticleSystem* system, const std::vector<float>& frames) {
    std::vector<float*> blocks = Blocks(system);
    ASSERT_EQ(blocks.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      blocks[i][0] = 100.0f + 100.0f * static_cast<float>(i);
      blocks[i][1] = 100;
      blocks[i][9] = frames[i];
    }
  }
  TAnimatedTexturePtr Atlas(const std::string& frames) {
    WriteFile("sparks.xml", "<sequence><img/><framelist>" + frames + "</framelist></sequence>");
    TAnimatedTexturePtr animation(new TAnimatedTexture("common:sparks"));
    if (!animation->Load(TStr(), TStr())) return TAnimatedTexturePtr();
    TTextureData* d = animation->GetData();
    d->SetFlag(kTextureAlpha, true);
    EXPECT_TRUE(d->CreateSurface(64, 16, true));
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    uint8_t* pixels = nullptr;
    unsigned pitch = 0;
    EXPECT_TRUE(animation->Lock(&pixels, &pitch));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) std::memcpy(pixels + (static_cast<size_t>(y) * pitch + x) * 4, &colours[x / 16], 4);
    animation->Unlock();
    return animation;
  }
  static constexpr const char* kFourFrames =
      "<frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
      "<frame x=\"16\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
      "<frame x=\"32\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
      "<frame x=\"48\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>";
};

TEST_F(ParticleFrameTest, EachParticleShowsTheFrameItNames) {
  TAnimatedTexturePtr atlas = Atlas(kFourFrames);
  ASSERT_TRUE(atlas);
  TLuaParticleSystem* system = Make("SetNumParticles(4) pScale:Init(2) CreateParticles(4)");
  RendererOf(system)->SetTexture(atlas);
  EXPECT_EQ(RendererOf(system)->GetSize(), TVec2(16, 16));
  PlaceInRow(system, {0, 1, 2.7f, 3});
  DrawFrame([&] { system->Draw(TVec3(0, 0, 0)); });
  EXPECT_EQ(Pixel(100, 100), 0xFF0000u);
  EXPECT_EQ(Pixel(200, 100), 0x00FF00u);
  EXPECT_EQ(Pixel(300, 100), 0x0000FFu);  // frame 2.7 shows frame 2
  EXPECT_EQ(Pixel(400, 100), 0xFFFFFFu);
  // Every quad is 16 x 16 at scale 2, whatever its frame.
  EXPECT_EQ(Pixel(286, 86), 0x0000FFu);
  EXPECT_EQ(Pixel(313, 113), 0x0000FFu);
  EXPECT_EQ(Pixel(318, 100), 0u);
}

TEST_F(ParticleFrameTest, AnimatedParticlesTakeTheirFramesSizeAndRegistration) {
  // Frame 1 is 8 x 8 with its registration point at its corner: it lies
  // where frame 0's centre is, shifted by (8 - 0) + (8 - 16) div 2 = 4.
  TAnimatedTexturePtr atlas = Atlas(
      "<frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
      "<frame x=\"16\" y=\"0\" w=\"8\" h=\"8\" regx=\"0\" regy=\"0\"/>");
  ASSERT_TRUE(atlas);
  SetConfig("animatedparticles", "1");
  TLuaParticleSystem* system = Make("SetNumParticles(3) pScale:Init(2) CreateParticles(3)");
  RendererOf(system)->SetTexture(atlas);
  PlaceInRow(system, {0, 1, 5});
  DrawFrame([&] { system->Draw(TVec3(0, 0, 0)); });
  // Frame 0: 32 x 32 around (100, 100).
  EXPECT_EQ(Pixel(86, 86), 0xFF0000u);
  EXPECT_EQ(Pixel(113, 113), 0xFF0000u);
  // Frame 1: 16 x 16 around (208, 108).
  EXPECT_EQ(Pixel(202, 102), 0x00FF00u);
  EXPECT_EQ(Pixel(214, 114), 0x00FF00u);
  EXPECT_EQ(Pixel(198, 104), 0u);
  EXPECT_EQ(Pixel(104, 98), 0xFF0000u);
  EXPECT_EQ(Pixel(204, 98), 0u);
  // A frame outside the animation has no size.
  EXPECT_EQ(Pixel(300, 100), 0u);
}

// 20,000 particles, 2 x 2 each on a 4-pixel grid: more than one draw's
// 16-bit indices reach, with indices or without.
TEST_F(ParticleDrawTest, ManyParticlesAreDrawnInBatches) {
  for (const char* broken : {"0", "1"}) {
    SCOPED_TRACE(broken);
    SetConfig("brokenindexedverts", broken);
    systems.clear();
    TLuaParticleSystem* system = Make("SetNumParticles(20000) CreateParticles(20000)");
    EXPECT_EQ(RendererOf(system)->UsesIndexedVertices(), *broken == '0');
    RendererOf(system)->SetTexture(Solid(2, 2, 0xFFFFFFFFu));
    std::vector<float*> blocks = Blocks(system);
    ASSERT_EQ(blocks.size(), 20000u);
    for (int i = 0; i < 20000; ++i) {
      blocks[i][0] = 4.0f * (i % 200) + 2;
      blocks[i][1] = 4.0f * (i / 200) + 2;
    }
    DrawFrame([&] { system->Draw(TVec3(0, 0, 0)); });
    int missing = 0;
    // Particle i covers pixels 4 (i % 200) and one more across, and the
    // same down; the fourth column and row stay clear.
    for (int i = 0; i < 20000; ++i) missing += Pixel(4 * (i % 200) + 1, 4 * (i / 200) + 1) != 0xFFFFFFu;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(Pixel(3, 3), 0u);
    EXPECT_EQ(Pixel(799, 399), 0u);
  }
}

TEST_F(ParticleDrawTest, OptionsAndLayout) {
  T2dParticleRenderer renderer2d;
  const float values[4] = {2.9f, 7, 7, 7};
  renderer2d.SetOption("blendmode", values);
  EXPECT_EQ(renderer2d.GetBlendMode(), 2);
  renderer2d.SetOption("other", values);
  EXPECT_EQ(renderer2d.GetBlendMode(), 2);
  EXPECT_EQ(std::vector<float>(renderer2d.GetOptionValues(), renderer2d.GetOptionValues() + 10),
            (std::vector<float>{0, 0, 0, -1, 1, 1, 1, 1, 1, 0}));
  TStr layout;
  renderer2d.GetInitScript(layout);
  EXPECT_EQ(layout, TStr("pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\n"
                         "pColor = Allocate(4);\npFrame = Allocate(1);\n"));
  EXPECT_TRUE(renderer2d.UsesIndexedVertices());
  // An empty texture keeps the size.
  renderer2d.SetTexture(TTexturePtr());
  EXPECT_EQ(renderer2d.GetSize(), TVec2(1, 1));
}

// Textures are found by name through the asset loaders, or in the folder of
// the script that asks.
TEST_F(ParticleDrawTest, ScriptsSetTheirTextureByName) {
  TTexturePtr spark = Solid(16, 8, 0xFFFFFFFFu);
  TAssetLoader loader;
  loader.kind = TTexture::ClassId();
  loader.load = [spark](TStr) -> TAssetPtr { return spark; };
  RegisterAssetLoader("tex", loader);
  WriteFile("spark.tex", "");
  scenario().ClearLog();
  TLuaParticleSystem* system = Make("SetTexture('common:spark.tex')");
  EXPECT_EQ(RendererOf(system)->GetTexture(), spark);
  EXPECT_EQ(RendererOf(system)->GetSize(), TVec2(16, 8));
  // A name that gives nothing leaves the texture as it was.
  EXPECT_TRUE(system->Load("SetTexture('nothing.tex')"));
  EXPECT_EQ(RendererOf(system)->GetTexture(), spark);
  // A bare name is looked for beside the script too.
  std::filesystem::create_directories(scenario().TempFolder() + "/fx");
  WriteFile("fx/effect.lua", "SetTexture('ember.tex')");
  WriteFile("fx/ember.tex", "");
  TTexturePtr ember = Solid(4, 4, 0xFFFFFFFFu);
  loader.load = [spark, ember](TStr name) -> TAssetPtr { return name.Find("ember") >= 0 ? ember : spark; };
  RegisterAssetLoader("tex", loader);
  EXPECT_TRUE(system->Load("common:fx/effect.lua"));
  EXPECT_EQ(RendererOf(system)->GetTexture(), ember);
  UnregisterAssetLoader("tex");
}

}  // namespace
