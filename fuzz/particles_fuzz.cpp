// Particle effect scripts: loaded from a file into a particle system, then a
// few frames updated and drawn. Every script call runs under a step budget
// and the script state under a memory cap, so each run ends with a result
// whatever the script does; the drawing reads every float of every live
// particle the renderer is handed.
#include <cstdint>
#include <cstdlib>

#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/platform.h"
#include "engine/script/script.h"
#include "engine/script/vm/lstate.h"
#include "fuzz/fuzzutil.h"

namespace {

constexpr long kStepBudget = 20000;
constexpr size_t kMemoryCap = 64u << 20;

// The 2D renderer's members and defaults; drawing touches the particles
// instead of a device.
class TouchingRenderer : public T2dParticleRenderer {
 public:
  void Draw(const TVec3&, float, const TParticleList& live, int capacity) override {
    int count = 0;
    float sum = 0;
    for (float* block : live) {
      for (int i = 0; i < kOptionCount; ++i) sum += block[i];
      if (++count > capacity) std::abort();  // the live list loops
    }
    fuzz::Keep(sum);
  }
};

void* CappedAlloc(void* ud, void* block, size_t oldSize, size_t newSize, int, int) {
  global_State* g = static_cast<global_State*>(ud);
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  if (newSize > oldSize && g->nblocks + (newSize - oldSize) > kMemoryCap) return nullptr;
  return std::realloc(block, newSize);
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::Init();
  // The platform and asset cache a game has; they live as long as the process.
  TPlatformRecord* record = new TPlatformRecord;
  record->assetManager = new TAssetManager;
  new TPlatform(record);
  // A fixed seed: the same script gives the same particles every run.
  TLuaParticleSystem::SetSeedSource([](unsigned words[4]) {
    for (int i = 0; i < 4; ++i) words[i] = static_cast<unsigned>(i + 1);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  const char* name = "fuzz/effect.lua";
  fuzz::MapInput(name, data, size);
  TouchingRenderer renderer;
  TLuaParticleSystem system(&renderer);
  lua_State* L = system.GetScript()->GetState();
  G(L)->alloc = &CappedAlloc;
  G(L)->allocUserData = G(L);
  G(L)->stepbudget = kStepBudget;
  system.Load(name);
  for (int frame : {33, 0, 250, 16}) {
    G(L)->stepbudget = kStepBudget;
    system.Update(frame);
    system.Draw(TVec3(0, 0, 0));
  }
  // Finalisers run when the state closes: they get a budget of their own.
  G(L)->stepbudget = kStepBudget;
  return 0;
}
