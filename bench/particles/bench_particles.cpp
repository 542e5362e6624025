// 10,000 particles a frame: a scripted particle system (its frame program of
// compiled expression nodes) against the same update written in C++ over the
// same float blocks, each on its own and each followed by drawing all quads
// through the 2D particle renderer on the headless device. Before anything is
// timed both updates run from the same particles and must agree, so a broken
// program is not measured as fast. Prints the scripted / C++ time ratios: the
// cost of the compiled expressions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratioreporter.h"
#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "tests/harness/scenario.h"

namespace {

constexpr int kParticles = 10000;
constexpr int kFrameMs = 16;

// Members after the renderer's ten floats: velocity (10, 11) and age (12).
constexpr int kFloats = 13;
constexpr const char* kEffect = R"(
pVelocity = Allocate(2)
pAge = Allocate(1)
pPosition:Init(Vec2(fRange(Value(0), Value(800)), fRange(Value(0), Value(600))))
pVelocity:Init(fRange(Vec2(-5, -5), Vec2(5, 5)))
pColor:Init(Color(1, 0.5, 0.25, 1))
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 0.5)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 100000, 0)))
SetNumParticles(10000)
CreateParticles(10000)
)";

// The frame program above, written directly.
void NativeUpdate(TParticleCollection& particles, int ms) {
  const float seconds = static_cast<float>(ms) / 1000.0f;
  for (float* p : particles.Live()) {
    p[11] += 0.5f * seconds;
    p[0] += p[10] * seconds;
    p[1] += p[11] * seconds;
    p[12] += static_cast<float>(ms);
    float age = p[12] < 0 ? 0 : p[12];
    p[8] = age < 100000.0f ? 1.0f - age / 100000.0f : 0.0f;
  }
}

// A headless 800 x 600 display with the renderer front end, one scripted
// system and a C++ copy of its particles, both drawn with an 8 x 8 texture.
// Each benchmark starts both from the same particles, which drift slowly
// enough to stay on the screen, so both draw the same amount.
class Stage {
 public:
  Stage() {
    mWindow = std::make_unique<harness::RecordingWindow>(800, 600, 100, 50);
    auto* record = new TPlatformRecord;
    record->mainWindow = mWindow->Handle();
    mPlatform = std::make_unique<TPlatform>(record);
    TRenderer* renderer = TRenderer::Instance();
    renderer->GetDisplayHandler()->SetDisplay(800, 600, false, true, false, false);
    mTexture = TTexture::Create(8, 8, true);
    uint8_t* pixels = nullptr;
    unsigned pitch = 0;
    if (mTexture && mTexture->Lock(&pixels, &pitch)) {
      for (int y = 0; y < 8; ++y) std::memset(pixels + static_cast<size_t>(y) * pitch * 4, 0xFF, 8 * 4);
      mTexture->Unlock();
    }
    mSystem = std::make_unique<TLuaParticleSystem>();
    mSystem->Load(kEffect);
    mSystem->GetRenderer()->SetTexture(mTexture);
    mNativeRenderer.SetTexture(mTexture);
    for (float* block : mSystem->GetParticles().Live()) mStart.insert(mStart.end(), block, block + kFloats);
    mNative.Init(kParticles, kFloats);
    for (int i = 0; i < mSystem->GetParticles().GetLiveCount(); ++i) mNative.Spawn();
  }
  ~Stage() {
    mSystem.reset();
    mTexture.reset();
    TRenderer::Destroy();
    TDxDisplayHandler::Destroy();
    mPlatform.reset();
  }

  // Empty when the scripted and the C++ update agree over some frames.
  std::string Check() {
    if (mSystem->GetParticles().GetLiveCount() != kParticles || mSystem->GetMemberFloatCount() != kFloats) {
      return "the effect did not make its particles";
    }
    Restart();
    for (int frame = 0; frame < 20; ++frame) {
      mSystem->Update(kFrameMs);
      NativeUpdate(mNative, kFrameMs);
    }
    TParticleList scripted = mSystem->GetParticles().Live();
    auto s = scripted.begin();
    for (float* n : mNative.Live()) {
      for (int i = 0; i < kFloats; ++i) {
        if (std::fabs((*s)[i] - n[i]) > 1e-3f * (1 + std::fabs(n[i]))) {
          return "the scripted update and the C++ one differ at float " + std::to_string(i);
        }
      }
      ++s;
    }
    return std::string();
  }

  // Both particle sets back to the first frame's, in list order.
  void Restart() {
    const float* from = mStart.data();
    for (float* block : mSystem->GetParticles().Live()) std::memcpy(block, from, kFloats * sizeof(float)), from += kFloats;
    from = mStart.data();
    for (float* block : mNative.Live()) std::memcpy(block, from, kFloats * sizeof(float)), from += kFloats;
  }

  void ScriptedUpdate() { mSystem->Update(kFrameMs); }
  void NativeUpdateOnly() { NativeUpdate(mNative, kFrameMs); }

  template <class Update>
  void Frame(Update update, bool scripted) {
    TRenderer* renderer = TRenderer::Instance();
    renderer->BeginDraw(true);
    renderer->Begin2d();
    update();
    if (scripted) {
      mSystem->Draw(TVec3(0, 0, 0));
    } else {
      mNativeRenderer.Draw(TVec3(0, 0, 0), 1.0f, mNative.Live(), mNative.GetCapacity());
    }
    renderer->End2d();
    renderer->EndDraw(true);
  }

 private:
  harness::Scenario mScenario;
  std::unique_ptr<harness::RecordingWindow> mWindow;
  std::unique_ptr<TPlatform> mPlatform;
  TTexturePtr mTexture;
  std::unique_ptr<TLuaParticleSystem> mSystem;
  TParticleCollection mNative;
  T2dParticleRenderer mNativeRenderer;
  std::vector<float> mStart;
};

Stage* gStage = nullptr;

bool Ready(benchmark::State& state) {
  static std::string error = gStage->Check();
  if (!error.empty()) state.SkipWithError(error.c_str());
  gStage->Restart();
  return error.empty();
}

void BM_ScriptedUpdate(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) gStage->ScriptedUpdate();
}

void BM_NativeUpdate(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) gStage->NativeUpdateOnly();
}

void BM_ScriptedFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) gStage->Frame([] { gStage->ScriptedUpdate(); }, true);
}

void BM_NativeFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) gStage->Frame([] { gStage->NativeUpdateOnly(); }, false);
}

BENCHMARK(BM_ScriptedUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeFrame)->Unit(benchmark::kMicrosecond);

void PrintRatio(RatioReporter& reporter, const char* what, const char* scripted, const char* native) {
  auto& t = reporter.times;
  if (!t.count(scripted) || !t.count(native)) return;
  std::printf("%-22s scripted %9.1f us, C++ %9.1f us, scripted / C++ = %.1f\n", what, t[scripted], t[native],
              t[scripted] / t[native]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Stage stage;
  gStage = &stage;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%d particles per frame (processor time):\n", kParticles);
  PrintRatio(reporter, "update", "BM_ScriptedUpdate", "BM_NativeUpdate");
  PrintRatio(reporter, "update and draw", "BM_ScriptedFrame", "BM_NativeFrame");
  gStage = nullptr;
  benchmark::Shutdown();
  return 0;
}
