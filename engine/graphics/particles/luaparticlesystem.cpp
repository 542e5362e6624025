/*
 * Joins a Lua script state to a particle collection and a renderer. Construction builds or joins a
 * script state, runs the built-in particle chunk and the renderer's layout script, and binds the
 * C++ functions that scripts call. Load runs a script string or a .lua file. Update calls the
 * script's Update, then runs the frame program over the live particles and removes the ones that
 * expired. The first live system creates the process-wide random generator and the last one
 * deletes it; with "lpsonescript" on, all systems share one script state, and each rebinds its
 * globals to itself before running its script.
 */
#include "engine/graphics/particles/luaparticlesystem.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/particles/particleblockprogram.h"
#include "engine/graphics/particles/particlerenderer.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/machineid.h"
#include "engine/platform/random.h"
#include "engine/platform/settings.h"
#include "engine/script/luastackguard.h"
#include "engine/script/luautil.h"
#include "engine/script/script.h"
#include "engine/script/scriptcode.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lualib.h"
#include "kParticlesChunk.h"

namespace {

// Shared by every system of the process.
int gLiveSystems = 0;
// Scripts' RandomRange and RandomFloat and every program run use this generator; it exists only
// while at least one system is alive.
TRandom* gRandom = nullptr;
// When set before the first system is built, this fills the four seed words in place of a fresh
// GUID.
TLuaParticleSystem::TSeedSource gSeedSource = nullptr;

// The shared script state of "lpsonescript", its users, the next number
// for a loaded script's Update, and the system whose closures its globals
// hold.
TScript* gSharedScript = nullptr;
int gSharedUsers = 0;
int gNextUpdateId = 0;
TLuaParticleSystem* gSharedCurrent = nullptr;

// The GUID's sixteen bytes are copied over the four seed words.
void SeedFromGuid(unsigned words[4]) {
  unsigned char guid[16];
  CreateGuid(guid);
  std::memcpy(words, guid, sizeof(guid));
}

// With no generator these return lo and 0.0 instead of random values.
int RandomRange(int lo, int hi) { return gRandom ? gRandom->RangeInt(lo, hi) : lo; }
double RandomFloat() { return gRandom ? gRandom->NextFloat() : 0.0; }

}  // namespace

TRandom* TLuaParticleSystem::GetRandom() { return gRandom; }

void TLuaParticleSystem::SetSeedSource(TSeedSource source) { gSeedSource = source; }

// A null renderer is replaced by a T2dParticleRenderer that this system owns and deletes in its
// destructor.
TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
    : mRenderer(renderer),
      mParticles(std::make_unique<TParticleCollection>()),
      mStack(std::make_unique<TParticleValueStack>()),
      mBlockProgram(std::make_unique<TParticleBlockProgram>()) {
  if (mRenderer == nullptr) {
    mRenderer = new T2dParticleRenderer;
    mOwnsRenderer = true;
  }
  // Only the first live system creates and seeds the generator, so a seed source set later has no
  // effect until every system is gone.
  if (gLiveSystems++ == 0) {
    gRandom = new TRandom;
    unsigned words[4];
    (gSeedSource ? gSeedSource : SeedFromGuid)(words);
    gRandom->SeedByArray(words, 4);
  }
  SetUpScript();
}

TLuaParticleSystem::~TLuaParticleSystem() {
  if (--gLiveSystems == 0) {
    delete gRandom;
    gRandom = nullptr;
  }
  // Globals that still hold our closures go back to nil, and copies that
  // scripts kept refuse to run, so nothing reaches this system once it is gone.
  mBindings.UnbindAll();
  // The last user of a shared state deletes it. Other users only clear this system's numbered
  // Update and force a collection by dropping the GC threshold to 0 and then back to 20.
  if (mShared) {
    if (gSharedCurrent == this) gSharedCurrent = nullptr;
    if (--gSharedUsers == 0) {
      delete gSharedScript;
      gSharedScript = nullptr;
      // The next shared state numbers its Updates afresh.
      gNextUpdateId = 0;
    } else {
      // A system that never loaded has no entry, and must not clear another's.
      if (mUpdateId >= 0) mScript->DoLuaString(TStr::Format("Update%d=nil", mUpdateId));
      lua_State* state = mScript->GetState();
      lua_setgcthreshold(state, 0);
      lua_setgcthreshold(state, 20);
    }
  } else {
    delete mScript;
  }
  mScript = nullptr;
  // The particles are released before an owned renderer is deleted.
  mParticles.reset();
  if (mOwnsRenderer) delete mRenderer;
}

// mParticles is cleared first, so any earlier particles are dropped.
void TLuaParticleSystem::SetUpScript() {
  mParticles->Clear();
  bool fresh = false;
  // A shared state is joined only if one already exists; otherwise the new state becomes the
  // shared one when the setting is on.
  if (IsEnabled("lpsonescript") && gSharedScript != nullptr) {
    mScript = gSharedScript;
    ++gSharedUsers;
    mShared = true;
  } else {
    mScript = new TScript;
    lua_State* state = mScript->GetState();
    TLuaStackGuard guard(state);
    luaopen_math(state);
    // Restores the stack that luaopen_math left values on.
    lua_settop(state, guard.SavedTop());
    lua_newtable(state);
    LuaSetGlobal(state, "ParticleMemberMT");
    // They use only the shared generator, so they never point at a system.
    LuaBindFunction(state, "RandomRange", &RandomRange);
    LuaBindFunction(state, "RandomFloat", &RandomFloat);
    if (IsEnabled("lpsonescript")) {
      gSharedScript = mScript;
      gSharedUsers = 1;
      mShared = true;
    }
    fresh = true;
  }
  lua_State* state = mScript->GetState();
  mBindings.SetState(state);
  RegisterBuiltInNodes();
  BindScriptFunctions();
  // The bindings were just pointed at this system, so it is now the one the shared globals serve.
  if (mShared) gSharedCurrent = this;
  TLuaStackGuard guard(state);
  // The built-in particles.lua chunk runs only in a new state, because a joined shared state
  // already holds its definitions.
  if (fresh) lua_dobuffer(state, reinterpret_cast<const char*>(kParticlesChunk), kParticlesChunk_size, "particles.lua");
  lua_settop(state, guard.SavedTop());
  // The count starts at zero before the renderer's layout script runs its Allocate calls.
  mMemberFloatCount = 0;
  TStr layout;
  mRenderer->GetInitScript(layout);
  lua_dobuffer(state, layout.CStr(), static_cast<size_t>(layout.Length()),
               "TLuaParticleSystem ParticleRenderer init string");
}

// UnbindAll comes first, so each name is bound to this system's closures and not to closures left
// from an earlier bind.
void TLuaParticleSystem::BindScriptFunctions() {
  mBindings.UnbindAll();
  mBindings.BindMember("SetRendererOption1", this, &TLuaParticleSystem::SetRendererOption<1>);
  mBindings.BindMember("SetRendererOption2", this, &TLuaParticleSystem::SetRendererOption<2>);
  mBindings.BindMember("SetRendererOption3", this, &TLuaParticleSystem::SetRendererOption<3>);
  mBindings.BindMember("SetRendererOption4", this, &TLuaParticleSystem::SetRendererOption<4>);
  mBindings.BindMember("SetNumParticles", this, &TLuaParticleSystem::SetNumParticles);
  mBindings.BindMember("_SetTexture", this, &TLuaParticleSystem::SetTextureByName);
  mBindings.BindMember("CreateParticles", this, &TLuaParticleSystem::CreateParticles);
  mBindings.BindMember("Allocate", this, &TLuaParticleSystem::Allocate);
  mBindings.BindMember("CompileParam", this, &TLuaParticleSystem::CompileParam);
  mBindings.BindMember("GetParticleMemberParts", this, &TLuaParticleSystem::GetParticleMemberParts);
  mBindings.BindMember("GetParticleCount", this, &TLuaParticleSystem::GetParticleCount);
  mBindings.BindMember("AccumulateInitStream", this, &TLuaParticleSystem::AccumulateInitStream);
  mBindings.BindMember("AccumulateAnimStream", this, &TLuaParticleSystem::AccumulateAnimStream);
  mBindings.BindMember("Done", this, &TLuaParticleSystem::SetDone);
}

// Non-shared states are bound to their own system once; in a shared state, rebinding is needed
// only when another system ran last.
void TLuaParticleSystem::MakeCurrent() {
  if (!mShared || gSharedCurrent == this) return;
  BindScriptFunctions();
  gSharedCurrent = this;
}

bool TLuaParticleSystem::Load(TStr name) {
  mSpawnAccumulator = 0;
  // A script loaded into a shared state compiles into the system loading it.
  MakeCurrent();
  bool ran;
  // A name without ".lua", in any case, is run as Lua source, e.g. "SetNumParticles(2)".
  if (name.Find(".lua", TStr::kIgnoreCase) < 0) {
    ran = mScript->DoLuaString(name);
  } else {
    lua_State* state = mScript->GetState();
    if (!FileExists(name)) {
      LuaReportToAlert(state, TStr::Format("cannot load %s", name.CStr()));
      return false;
    }
    // The folder keeps the name up to and including the last slash, e.g. "common:fx/effect.lua"
    // gives "common:fx/". It is searched before assets/ and assets/fx/, and SetTextureByName also
    // uses it.
    int slash = name.FindChar('/', TStr::kBackwards);
    mFolder = slash < 0 ? TStr() : name.SubStr(0, slash + 1);
    TStr errorText;
    mCode = TScriptCode::Get(name, mFolder + "?;assets/?;assets/fx/?", &errorText);
    if (!mCode) {
      LuaReportToAlert(state, errorText.IsEmpty() ? TStr::Format("cannot load %s", name.CStr()) : errorText);
      return false;
    }
    ran = mScript->DoLuaString(mCode->GetCode(), mCode->GetLength());
  }
  if (mShared) {
    // This system's Update lives on under its own number when the next
    // script loaded into the state defines another; a reload retires the
    // number it had.
    if (mUpdateId >= 0) mScript->DoLuaString(TStr::Format("Update%d=nil", mUpdateId));
    // The numbers rise across every system that loads into the shared state, and only restart when
    // the state is deleted.
    mUpdateId = gNextUpdateId++;
    mScript->DoLuaString(TStr::Format("Update%d=Update", mUpdateId));
  }
  // Reached after any run, even one whose script failed; the early returns for a missing file
  // leave mDone as it was.
  mDone = false;
  return ran;
}

void TLuaParticleSystem::Update(int milliseconds) {
  // For example, 16 ms gives 0.016000 in the formatted call.
  double seconds = milliseconds / 1000.0;
  if (mShared) {
    MakeCurrent();
    // Before its first Load a system has no Update of its own to call.
    if (mUpdateId >= 0) mScript->DoLuaString(TStr::Format("Update%d(%f);", mUpdateId, seconds));
  } else {
    mScript->DoLuaString(TStr::Format("Update(%f);", seconds));
  }
  // The programs run after the script even when a shared system has no Update yet.
  RunPrograms(milliseconds);
}

// Nothing is drawn and no render state is touched when no particle is live; the alpha factor is
// always 1.
void TLuaParticleSystem::Draw(const TVec3& offset) {
  if (mParticles->GetLiveCount() == 0) return;
  mRenderer->Draw(offset, 1.0f, mParticles->Live(), mParticles->GetCapacity());
}

void TLuaParticleSystem::BeginRun(TParticleState& state, TParticleEvalContext& context, uint32_t elapsedMs) {
  mStack->Clear();
  // Ties the state to the member widths and the elapsed time, then gives the context the value
  // stack, the bound nodes and the shared generator.
  SetParticleState(state, nullptr, mMemberWidths.data(), static_cast<int>(mMemberWidths.size()), elapsedMs);
  context.system = this;
  context.stack = mStack.get();
  context.boundNodes = mBoundNodes.data();
  context.boundCount = static_cast<int>(mBoundNodes.size());
  context.random = gRandom;
}

void TLuaParticleSystem::RunPrograms(int milliseconds) {
  if (mParticles->GetLiveCount() == 0) return;
  TParticleBlockProgram& block = *mBlockProgram;
  // When the frame program cannot be resolved into a block program, each particle runs it one at a
  // time.
  if (!block.Resolve(mFrameProgram, mMemberWidths.data(), static_cast<int>(mMemberWidths.size()),
                     static_cast<uint32_t>(milliseconds), gRandom)) {
    RunProgramsPerParticle(milliseconds);
    return;
  }
  // The particles in list order, a batch at a time; the sweep then takes out
  // the ones their program expired, visiting them in the same order.
  std::vector<uint8_t>& alive = mAlive;
  // One flag per live particle; each batch writes its flags at the offset given by the particles
  // already done.
  alive.resize(static_cast<size_t>(mParticles->GetLiveCount()));
  float* batch[TParticleBlockProgram::kLanes];
  int lanes = block.GetLanes();
  size_t done = 0;
  int n = 0;
  for (float* particle : mParticles->Live()) {
    batch[n++] = particle;
    if (n == lanes) {
      block.Run(batch, n, alive.data() + done);
      done += static_cast<size_t>(n);
      n = 0;
    }
  }
  // The last batch holds the remainder, e.g. 10 particles with 4 lanes run as 4, 4 and 2.
  if (n > 0) block.Run(batch, n, alive.data() + done);
  size_t visited = 0;
  // A zero flag removes that particle.
  mParticles->Sweep([&](float*) { return alive[visited++] != 0; });
}

void TLuaParticleSystem::RunProgramsPerParticle(int milliseconds) {
  if (mParticles->GetLiveCount() == 0) return;
  TParticleState state;
  TParticleEvalContext context;
  BeginRun(state, context, static_cast<uint32_t>(milliseconds));
  // The state's alive flag after the program decides whether the sweep keeps the block.
  mParticles->Sweep([&](float* block) {
    state.floats = block;
    RunParticleProgram(mFrameProgram, state, context);
    return state.alive != 0;
  });
}

// Fractional counts carry over. From zero, 2.5 spawns three and leaves -0.5, and 0.5 on each call
// spawns one every other call. When the collection is full the loop stops, and any positive
// remainder spawns on a later call.
void TLuaParticleSystem::CreateParticles(double count) {
  if (mParticles->GetCapacity() == 0) return;
  mSpawnAccumulator += static_cast<float>(count);
  TParticleState state;
  TParticleEvalContext context;
  BeginRun(state, context, 0);
  // Only the floats every block holds take the renderer's defaults.
  int defaults = std::min(mRenderer->GetOptionCount(), mMemberFloatCount);
  const float* options = mRenderer->GetOptionValues();
  while (mSpawnAccumulator > 0) {
    mSpawnAccumulator -= 1;
    float* block = mParticles->Spawn();
    if (block == nullptr) break;
    std::memset(block, 0, static_cast<size_t>(mMemberFloatCount) * sizeof(float));
    if (options != nullptr && defaults > 0) std::memcpy(block, options, static_cast<size_t>(defaults) * sizeof(float));
    state.floats = block;
    RunParticleProgram(mInitProgram, state, context);
  }
}

template <int N>
int TLuaParticleSystem::SetRendererOption(lua_State* state) {
  // The first argument names the option and the next N numbers are its values; entries past N stay
  // zero.
  float values[4] = {};
  for (int i = 0; i < N; ++i) values[i] = static_cast<float>(lua_tonumber(state, 2 + i));
  mRenderer->SetOption(LuaToString(state, 1), values);
  return 0;
}

int TLuaParticleSystem::SetNumParticles(lua_State* state) {
  // The collection is sized with the current float count, so the layout must be allocated before
  // this call.
  int count = luaL_numbertoint(lua_tonumber(state, 1));
  if (count <= 0) return luaL_error(state, "SetNumParticles: the count must be above 0, not %d", count);
  if (!mParticles->Init(count, mMemberFloatCount)) {
    return luaL_error(state, "SetNumParticles: %d particles of %d floats do not fit in memory", count,
                      mMemberFloatCount);
  }
  return 0;
}

// The texture of that name, or else the one of that name in the script's
// folder; a name that gives none leaves the renderer's texture as it is.
void TLuaParticleSystem::SetTextureByName(TStr name) {
  // The name is first looked up as an asset as given; only if that yields no texture is it loaded,
  // with auto-loading on, from the script's folder.
  TAssetMap assets;
  assets.AddAsset(name);
  TTexturePtr texture;
  if (assets.HasAsset(name)) texture = AssetCast<TTexture>(assets.GetAsset(name).get());
  if (!texture) {
    assets.autoLoad = true;
    texture = assets.GetTexture(mFolder + name);
  }
  if (texture) mRenderer->SetTexture(texture);
}

int TLuaParticleSystem::GetParticleCount() { return mParticles->GetLiveCount(); }

void TLuaParticleSystem::SetDone() { mDone = true; }
