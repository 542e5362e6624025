#include "engine/graphics/particles/luaparticlesystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/particles/luaparticlesystem_testutil.h"
#include "engine/platform/random.h"
#include "engine/platform/settings.h"

namespace {

using TFloats = std::vector<std::vector<float>>;

// Sparks: random positions, speeds and colours, a frame program that moves
// and fades them, and an Update that spawns 40 a second and expires each
// after 300 ms.
constexpr const char* kSparks = R"(
pVelocity = Allocate(2)
pAge = Allocate(1)
pPosition:Init(f2dRadius(fRange(Value(5), Value(20))))
pVelocity:Init(fRange(Vec2(-50, -80), Vec2(50, -20)))
pColor:Init(fAlpha(fPick(Vec3(1, 0.5, 0), Vec3(1, 1, 0.2), Vec3(1, 1, 1)), 1))
pScale:Init(RandomFloat() + 0.5)
SetUpGravity(100)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 300, 0)))
Anim(fExpire(fGreaterEqual(pAge, 300)))
SetNumParticles(30)
local generate = NewParticleGenerator()
function Update(seconds)
  CreateParticles(generate(40, seconds * 1000))
end
)";

TFloats RunSparks(TLuaParticleSystem* system, int frames) {
  TFloats trace;
  for (int i = 0; i < frames; ++i) {
    system->Update(33);
    for (float* block : system->GetParticles().Live()) {
      trace.emplace_back(block, block + system->GetMemberFloatCount());
    }
    trace.push_back({-1});  // frame mark
  }
  return trace;
}

TEST_F(ParticleSystemTest, ASeededGeneratorGivesTheSameParticlesEveryRun) {
  TFloats runs[2];
  for (TFloats& run : runs) {
    systems.clear();  // the next system makes the shared generator afresh
    TLuaParticleSystem* system = NewSystem();
    ASSERT_TRUE(system->Load(kSparks));
    run = RunSparks(system, 40);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_GT(runs[0].size(), 200u);
  // Another seed gives other particles.
  gParticleTestSeed[0] = 99;
  systems.clear();
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load(kSparks));
  EXPECT_NE(RunSparks(system, 40), runs[0]);
  gParticleTestSeed[0] = 1;
  EXPECT_FALSE(mLog.Contains("rror"));
}

TEST_F(ParticleSystemTest, SparksMoveFadeAndExpire) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load(kSparks));
  system->Update(100);  // 4 sparks, moved once: 100 ms old
  ASSERT_EQ(system->GetParticles().GetLiveCount(), 4);
  TFloats start = LiveFloats(system, 13);
  system->Update(100);  // 4 more; the first 4 are 200 ms old
  ASSERT_EQ(system->GetParticles().GetLiveCount(), 8);
  TFloats later = LiveFloats(system, 13);
  for (int i = 0; i < 4; ++i) {
    const std::vector<float>& before = start[i];
    const std::vector<float>& after = later[i + 4];  // newest first
    // Velocity (floats 10, 11) grew by gravity 100/s for 0.1 s; the
    // position moved by the grown velocity.
    EXPECT_NEAR(after[10], before[10], 1e-4);
    EXPECT_NEAR(after[11], before[11] + 10, 1e-4);
    EXPECT_NEAR(after[0], before[0] + after[10] * 0.1f, 1e-3);
    EXPECT_NEAR(after[1], before[1] + after[11] * 0.1f, 1e-3);
    EXPECT_FLOAT_EQ(after[12], 200);                   // age
    EXPECT_NEAR(after[8], 1 - 200.0f / 300.0f, 1e-5);  // alpha fades over 300 ms
    EXPECT_GE(before[4], 0.5f);
    EXPECT_LT(before[4], 1.5f);
  }
  system->Update(100);  // 4 more; the first four reach 300 ms and expire
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 8);
}

// One particle per CreateParticles unit, expiring when pKill is set.
constexpr const char* kPool = R"(
pKill = Allocate(1)
pId = Allocate(1)
pId:Init(fOpenCycle(0, 1000, 1000))
Anim(fExpire(pKill))
SetNumParticles(4)
)";

TEST_F(ParticleSystemTest, BlocksArePooledAndReused) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load(kPool));
  const TParticleCollection& pool = system->GetParticles();
  ASSERT_EQ(pool.GetCapacity(), 4);
  EXPECT_EQ(pool.GetStrideFloats(), 12);
  Run(system, "CreateParticles(3)");
  // The free list starts at the last block; the live list is newest first.
  std::vector<int> blocks;
  for (float* block : pool.Live()) blocks.push_back(pool.IndexOf(block));
  EXPECT_EQ(blocks, (std::vector<int>{1, 2, 3}));
  TFloats live = LiveFloats(system, 12);
  EXPECT_EQ(live[0][11], 2);
  EXPECT_EQ(live[2][11], 0);
  // Renderer defaults start every particle.
  EXPECT_EQ(std::vector<float>(live[0].begin(), live[0].begin() + 10),
            std::vector<float>(RendererOf(0)->GetOptionValues(), RendererOf(0)->GetOptionValues() + 10));

  // The middle particle (block 2) expires in this frame's program, and is
  // the next block handed out.
  pool.GetBlocks()[2 * 12 + 10] = 1;
  system->Update(10);
  EXPECT_EQ(pool.GetLiveCount(), 2);
  Run(system, "CreateParticles(1)");
  blocks.clear();
  for (float* block : pool.Live()) blocks.push_back(pool.IndexOf(block));
  EXPECT_EQ(blocks, (std::vector<int>{2, 1, 3}));
  // Reused blocks start clean: pKill is 0 again and the id is the next one.
  EXPECT_EQ(LiveFloats(system, 12)[0][10], 0);
  EXPECT_EQ(LiveFloats(system, 12)[0][11], 3);
  EXPECT_EQ(Eval(system, "return GetParticleCount()"), "3");
}

TEST_F(ParticleSystemTest, SpawningWaitsForRoomAndCarriesTheRest) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load("pKill = Allocate(1) Anim(fExpire(pKill))"));
  // Before SetNumParticles nothing is created and nothing is owed.
  Run(system, "CreateParticles(10)");
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 0);
  Run(system, "SetNumParticles(50)");
  Run(system, "CreateParticles(0)");
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 0);
  // 80: 50 fit, one unit is spent finding the pool full, 29 wait.
  Run(system, "CreateParticles(80)");
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 50);
  for (float* block : system->GetParticles().Live()) block[10] = 1;
  system->Update(16);
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 0);
  Run(system, "CreateParticles(0)");
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 29);
}

TEST_F(ParticleSystemTest, FractionalCountsCreateOneParticleInSeveralCalls) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load("SetNumParticles(10)"));
  std::vector<int> counts;
  for (int i = 0; i < 9; ++i) {
    Run(system, "CreateParticles(0.25)");
    counts.push_back(system->GetParticles().GetLiveCount());
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 3}));
}

TEST_F(ParticleSystemTest, ParticleCountsOutsideTheirRangeAreRefused) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load("SetNumParticles(5) CreateParticles(2)"));
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"SetNumParticles(0)", "SetNumParticles: the count must be above 0, not 0"},
      {"SetNumParticles(-3)", "SetNumParticles: the count must be above 0, not -3"},
      {"SetNumParticles(0.5)", "SetNumParticles: the count must be above 0, not 0"},
      {"SetNumParticles(1e9)", "SetNumParticles: 1000000000 particles of 10 floats do not fit in memory"},
      {"SetNumParticles(7000000)", "SetNumParticles: 7000000 particles of 10 floats do not fit in memory"},
  };
  for (const auto& c : cases) {
    mLog.Clear();
    EXPECT_FALSE(Run(system, c.code)) << c.code;
    EXPECT_TRUE(mLog.Contains(c.error)) << c.code;
    // The pool and its particles stay as they were.
    EXPECT_EQ(system->GetParticles().GetCapacity(), 5) << c.code;
    EXPECT_EQ(system->GetParticles().GetLiveCount(), 2) << c.code;
  }
  // A new count drops every particle.
  EXPECT_TRUE(Run(system, "SetNumParticles(6)"));
  EXPECT_EQ(system->GetParticles().GetCapacity(), 6);
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 0);
}

TEST_F(ParticleSystemTest, MembersAddedAfterTheCountGrowEveryParticle) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load("SetNumParticles(3) pScale:Init(fOpenCycle(1, 4, 3)) CreateParticles(3)"));
  ASSERT_EQ(system->GetParticles().GetStrideFloats(), 10);
  TFloats before = LiveFloats(system, 10);
  // A member of 4 floats after the pool was sized, written every frame.
  ASSERT_TRUE(system->Load("pExtra = Allocate(4) pExtra:Anim(Color(5, 6, 7, 8))"));
  EXPECT_EQ(system->GetParticles().GetStrideFloats(), 14);
  EXPECT_EQ(LiveFloats(system, 10), before);
  system->Update(16);
  for (const std::vector<float>& p : LiveFloats(system, 14)) {
    EXPECT_EQ(std::vector<float>(p.begin() + 10, p.end()), (std::vector<float>{5, 6, 7, 8}));
  }
  EXPECT_EQ(LiveFloats(system, 10), before);
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 3);
  // New particles get the wider block too.
  ASSERT_TRUE(system->Load("pExtra:Init(Color(1, 2, 3, 4)) SetNumParticles(2) CreateParticles(1)"));
  EXPECT_EQ(LiveFloats(system, 14)[0][13], 4);
}

TEST_F(ParticleSystemTest, UpdateCallsTheScriptWithSecondsThenRunsTheFrameProgram) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load(R"(
    calls = 0
    pAge = Allocate(1)
    pAge:Anim(pAge + fAge())
    SetNumParticles(2)
    function Update(seconds)
      calls = calls + 1
      last = seconds
      if calls == 1 then CreateParticles(1) end
    end
  )"));
  system->Update(250);
  system->Update(40);
  EXPECT_EQ(Eval(system, "return calls"), "2");
  EXPECT_EQ(Eval(system, "return last"), "0.04");
  // Created in the first Update, then aged by both frames' programs.
  EXPECT_EQ(LiveFloats(system, 11)[0][10], 290);
  // A script error in Update is logged and the frame still runs.
  ASSERT_TRUE(system->Load("function Update() error('broken') end"));
  system->Update(10);
  EXPECT_TRUE(mLog.Contains("broken"));
  EXPECT_EQ(LiveFloats(system, 11)[0][10], 300);
}

TEST_F(ParticleSystemTest, DoneIsSetByTheScriptAndClearedByLoad) {
  TLuaParticleSystem* system = NewSystem();
  EXPECT_FALSE(system->IsDone());
  ASSERT_TRUE(system->Load("function Update() Done() end"));
  EXPECT_FALSE(system->IsDone());
  system->Update(16);
  EXPECT_TRUE(system->IsDone());
  ASSERT_TRUE(system->Load("x = 1"));
  EXPECT_FALSE(system->IsDone());
}

TEST_F(ParticleSystemTest, DrawHandsTheLiveParticlesToTheRenderer) {
  TLuaParticleSystem* system = NewSystem();
  TRecordingParticleRenderer* renderer = RendererOf(0);
  ASSERT_TRUE(system->Load("SetNumParticles(8) pPosition:Init(Vec2(fOpenCycle(0, 3, 3), 7))"));
  system->Draw(TVec3(1, 2, 3));
  EXPECT_TRUE(renderer->draws.empty());
  Run(system, "CreateParticles(3)");
  system->Draw(TVec3(1, 2, 3));
  ASSERT_EQ(renderer->draws.size(), 1u);
  const TRecordingParticleRenderer::TDraw& draw = renderer->draws[0];
  EXPECT_EQ(draw.offset, TVec3(1, 2, 3));
  EXPECT_EQ(draw.alphaFactor, 1.0f);
  EXPECT_EQ(draw.capacity, 8);
  ASSERT_EQ(draw.particles.size(), 3u);
  EXPECT_EQ(draw.particles[0][0], 2);  // newest first
  EXPECT_EQ(draw.particles[2][0], 0);
  EXPECT_EQ(draw.particles[2][1], 7);
}

TEST_F(ParticleSystemTest, RendererOptionsTakeUpToFourNumbers) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load(R"(
    SetRendererOption1("a", 1, 9)
    SetRendererOption2("b", 1, 2)
    SetRendererOption3("c", 1, 2, 3)
    SetRendererOption4("d", 1, 2, 3, 4)
    SetBlendMode(kBlendAdditiveAlpha)
  )"));
  const auto& options = RendererOf(0)->options;
  ASSERT_EQ(options.size(), 5u);
  EXPECT_EQ(options[0].name, "a");
  EXPECT_EQ(options[0].values, (std::vector<float>{1, 0, 0, 0}));
  EXPECT_EQ(options[1].values, (std::vector<float>{1, 2, 0, 0}));
  EXPECT_EQ(options[2].values, (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(options[3].values, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(options[4].name, "blendmode");
  EXPECT_EQ(options[4].values, (std::vector<float>{2, 0, 0, 0}));
}

TEST_F(ParticleSystemTest, RandomFunctionsUseTheSharedGenerator) {
  TLuaParticleSystem* system = NewSystem();
  TRandom expected;
  expected.SeedByArray(gParticleTestSeed, 4);
  int range = expected.RangeInt(3, 9);
  float fraction = expected.NextFloat();
  EXPECT_EQ(Eval(system, "return RandomRange(3.9, 9.9)"), std::to_string(range));
  EXPECT_EQ(static_cast<float>(std::stod(Eval(system, "return RandomFloat()"))), fraction);
  EXPECT_EQ(TLuaParticleSystem::GetRandom()->NextU32(), expected.NextU32());
}

TEST_F(ParticleSystemTest, LoadRunsTextsAndFiles) {
  TLuaParticleSystem* system = NewSystem();
  // Text without ".lua" is script source.
  EXPECT_TRUE(system->Load("fromText = 1"));
  EXPECT_EQ(Eval(system, "return fromText"), "1");
  // Files are found by name, in any case of ".lua", and run once compiled.
  AddFile("fx/fire.lua", "fromFile = (fromFile or 0) + 1 SetNumParticles(3)");
  EXPECT_TRUE(system->Load("fx/fire.lua"));
  EXPECT_TRUE(system->Load("FX/Fire.LUA"));
  EXPECT_EQ(Eval(system, "return fromFile"), "2");
  EXPECT_EQ(system->GetParticles().GetCapacity(), 3);
}

TEST_F(ParticleSystemTest, LoadAnswersFalseWhenTheScriptFails) {
  AddFile("fx/broken.lua", "x = ");
  AddFile("fx/throws.lua", "before = 1 error('top-level failure') after = 1");
  const struct {
    const char* name;
    const char* logged;
  } cases[] = {
      {"fx/missing.lua", "cannot load fx/missing.lua"},
      {"fx/Missing.LUA", "cannot load fx/Missing.LUA"},
      {"fx/broken.lua", "broken.lua"},
      {"fx/throws.lua", "top-level failure"},
      {"x = = 1", "x = = 1"},
      {"error('text failure')", "text failure"},
  };
  for (const auto& c : cases) {
    systems.clear();
    TLuaParticleSystem* system = NewSystem();
    mLog.Clear();
    EXPECT_FALSE(system->Load(c.name)) << c.name;
    EXPECT_TRUE(mLog.Contains(c.logged)) << c.name;
    // The system stays usable.
    EXPECT_TRUE(system->Load("SetNumParticles(2) CreateParticles(1)")) << c.name;
    EXPECT_EQ(system->GetParticles().GetLiveCount(), 1) << c.name;
  }
}

TEST_F(ParticleSystemTest, SpawnWithoutCreateFailsAfterCreatingTheParticles) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load("SetNumParticles(4)"));
  EXPECT_FALSE(Run(system, "Spawn(2)"));
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 2);
  ASSERT_TRUE(Run(system, "created = 0 function Create() created = created + 1 end"));
  EXPECT_TRUE(Run(system, "Spawn(1)"));
  EXPECT_EQ(Eval(system, "return created"), "1");
  EXPECT_EQ(system->GetParticles().GetLiveCount(), 3);
}

TEST_F(ParticleSystemTest, ScriptsWithoutUpdateKeepTheLibrarysDefault) {
  TLuaParticleSystem* system = NewSystem();
  ASSERT_TRUE(system->Load("pScale:Anim(pScale + fTimeScale(1)) SetNumParticles(1) CreateParticles(1)"));
  system->Update(500);
  EXPECT_FLOAT_EQ(LiveFloats(system, 10)[0][4], 1.5f);
  EXPECT_FALSE(mLog.Contains("rror"));
}

// Systems sharing one script state.
class SharedParticleSystemTest : public ParticleSystemTest {
 protected:
  void SetUp() override {
    ParticleSystemTest::SetUp();
    SetConfig("lpsonescript", "1");
  }
};

TEST_F(SharedParticleSystemTest, EachSystemKeepsItsOwnUpdate) {
  TLuaParticleSystem* a = NewSystem();
  TLuaParticleSystem* b = NewSystem();
  ASSERT_EQ(a->GetScript(), b->GetScript());
  ASSERT_TRUE(a->Load("SetNumParticles(10) function Update() CreateParticles(1) end"));
  ASSERT_TRUE(b->Load("SetNumParticles(10) function Update() CreateParticles(2) end"));
  EXPECT_EQ(a->GetUpdateId(), 0);
  EXPECT_EQ(b->GetUpdateId(), 1);
  // The library ran once: a's members were allocated into a, b's into b.
  EXPECT_EQ(a->GetMemberFloatCount(), 10);
  EXPECT_EQ(b->GetMemberFloatCount(), 10);
  a->Update(16);
  b->Update(16);
  a->Update(16);
  EXPECT_EQ(a->GetParticles().GetLiveCount(), 2);
  EXPECT_EQ(b->GetParticles().GetLiveCount(), 2);
  // A script without Update takes over the one left in the state.
  TLuaParticleSystem* c = NewSystem();
  ASSERT_TRUE(c->Load("SetNumParticles(10)"));
  c->Update(16);
  EXPECT_EQ(c->GetParticles().GetLiveCount(), 2);
  EXPECT_EQ(a->GetParticles().GetLiveCount(), 2);
}

TEST_F(SharedParticleSystemTest, OnlyLoadedSystemsCallAnUpdateAndAReloadRetiresTheOldOne) {
  TLuaParticleSystem* a = NewSystem();
  ASSERT_TRUE(a->Load("SetNumParticles(10) function Update() CreateParticles(1) end"));
  // b has loaded nothing: its frames call no script, neither a's Update
  // nor a name that does not exist.
  TLuaParticleSystem* b = NewSystem();
  ASSERT_TRUE(Run(b, "SetNumParticles(10)"));
  mLog.Clear();
  b->Update(16);
  EXPECT_EQ(b->GetParticles().GetLiveCount(), 0);
  EXPECT_EQ(a->GetParticles().GetLiveCount(), 0);
  EXPECT_TRUE(mLog.Lines().empty()) << mLog.Lines().front();
  // Loading again gives a a new number and clears the old one.
  ASSERT_TRUE(a->Load("function Update() CreateParticles(2) end"));
  EXPECT_EQ(a->GetUpdateId(), 1);
  EXPECT_EQ(Eval(a, "return Update0"), "nil");
  a->Update(16);
  EXPECT_EQ(a->GetParticles().GetLiveCount(), 2);
}

TEST_F(SharedParticleSystemTest, ADestroyedSystemLeavesNothingBoundToIt) {
  TLuaParticleSystem* a = NewSystem();
  ASSERT_TRUE(a->Load("SetNumParticles(10) function Update() CreateParticles(1) end"));
  TLuaParticleSystem* b = NewSystem();
  ASSERT_TRUE(b->Load("SetNumParticles(10) function Update() CreateParticles(1) end"));
  TScript* shared = a->GetScript();
  // b was made last, so the state's functions act on b; b goes.
  systems.pop_back();
  EXPECT_EQ(Eval(a, "return Update1"), "nil");
  mLog.Clear();
  EXPECT_FALSE(shared->DoLuaString("GetParticleCount()"));
  EXPECT_FALSE(shared->DoLuaString("Update0()"));
  // a takes the functions back when it runs.
  a->Update(16);
  EXPECT_EQ(a->GetParticles().GetLiveCount(), 1);
  EXPECT_EQ(Eval(a, "return GetParticleCount()"), "1");
  // A closure kept by a script no longer reaches a system that is gone.
  TLuaParticleSystem* c = NewSystem();
  ASSERT_TRUE(c->Load("keptAllocate = Allocate"));
  systems.pop_back();
  a->Update(16);
  mLog.Clear();
  EXPECT_FALSE(shared->DoLuaString("keptAllocate(1)"));
  EXPECT_TRUE(mLog.Contains("bound function called after its object was destroyed"));
}

TEST_F(SharedParticleSystemTest, TheStateGoesWithItsLastUser) {
  TLuaParticleSystem* a = NewSystem();
  TLuaParticleSystem* b = NewSystem();
  ASSERT_TRUE(a->Load("x = 1"));
  ASSERT_TRUE(b->Load("x = 2"));
  systems.clear();
  // A new shared state: the library runs again and x is gone.
  TLuaParticleSystem* c = NewSystem();
  EXPECT_EQ(Eval(c, "return x"), "nil");
  EXPECT_EQ(Eval(c, "return kBlendMode"), "blendmode");
}

TEST_F(ParticleSystemTest, SeparateStatesDoNotShare) {
  TLuaParticleSystem* a = NewSystem();
  TLuaParticleSystem* b = NewSystem();
  EXPECT_NE(a->GetScript(), b->GetScript());
  ASSERT_TRUE(a->Load("x = 1"));
  EXPECT_EQ(Eval(b, "return x"), "nil");
  EXPECT_EQ(a->GetUpdateId(), -1);
}

}  // namespace
