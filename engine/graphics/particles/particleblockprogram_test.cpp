/*
 * Checks that a frame program run through RunPrograms leaves the same particles and takes the same
 * random draws as RunProgramsPerParticle. Each case starts two systems from the same seed and
 * confirms they begin identical. It resolves the frame program once, only to check its lane count.
 * Then both systems run twelve frames from one reseeded generator, and the next draw, the live
 * count and the bit pattern of every float are compared.
 */
#include "engine/graphics/particles/particleblockprogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/particles/luaparticlesystem_testutil.h"
#include "engine/graphics/particles/particlenodes.h"
#include "engine/platform/random.h"

namespace {

// An effect over 150 particles (more than two batches, the last one short)
// whose frame program the resolved run must carry out exactly as the
// node-by-node run does. `lanes` is how the frame program resolves: particles
// side by side, 1 when draws or counters forbid more, 0 when it is refused.
struct BlockCase {
  const char* name;
  const char* effect;
  int lanes;
};

// Expected lanes: kLanes when the whole program runs side by side; 1 when two nodes draw or one
// cycle node appears twice, since draw and counter order then forbid more; 0 for the fDebug case,
// which the resolver refuses.
const BlockCase kBlockCases[] = {
    {"drift_and_fade", R"(
pVelocity = Allocate(2) pAge = Allocate(1)
pPosition:Init(Vec2(fRange(Value(0), Value(800)), fRange(Value(0), Value(600))))
pVelocity:Init(fRange(Vec2(-5, -5), Vec2(5, 5)))
pColor:Init(Color(1, 0.5, 0.25, 1))
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 0.5)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 100, 0.5, 50, 0)))
)",
     TParticleBlockProgram::kLanes},
    {"expire_by_age", R"(
pAge = Allocate(1)
pAge:Init(fRange(Value(0), Value(200)))
pAge:Anim(pAge + fAge())
Anim(fExpire(fGreaterEqual(pAge, 250)))
pScale:Anim(-pScale / 2 - pAge * 0.5)
)",
     TParticleBlockProgram::kLanes},
    {"one_random_node", R"(
pPosition:Init(fRange(Vec2(0, 0), Vec2(10, 10)))
pPosition:Anim(pPosition + fRange(Vec2(-1, -1), Vec2(1, 1)))
pScale:Anim(fDistance(pPosition, Vec2(5, 5)))
)",
     TParticleBlockProgram::kLanes},
    {"cycles_and_rotation", R"(
pUp:Anim(f2dRotation(fOpenCycle(0, 6, 7)))
pScale:Anim(fClosedCycle(1, 2, 5))
pFrame:Anim(fLess(pScale, 1.5) + fLessEqual(pUp[1], 0))
)",
     TParticleBlockProgram::kLanes},
    {"members_by_index", R"(
pPosition:Init(fRange(Vec2(0, 0), Vec2(10, 10)))
pScale:Anim(pPosition[2] + (pPosition * 2)[1])
Anim(CreateValue('newindex', { 7, 2, 0.25 }))
pColor:Anim(fVec(pScale, pPosition[1], 1, pColor[2]))
)",
     TParticleBlockProgram::kLanes},
    {"draws_in_two_nodes", R"(
pPosition:Anim(pPosition + fRange(Vec2(-1, -1), Vec2(1, 1)))
pUp:Anim(f2dRadius(fPick(1, 2, 3)))
)",
     1},
    {"one_cycle_node_twice", R"(
pScale:Anim(fSharedCycle(0, 1, 3))
pFrame:Anim(fSharedCycle(0, 1, 3) * 2)
)",
     1},
    {"debug_output", R"(
pScale:Anim(pScale + 1)
Anim(fDebug(pScale))
)",
     0},
};

// Bit patterns, so that NaN and -0 compare as what they are.
std::vector<uint32_t> Bits(const std::vector<std::vector<float>>& particles) {
  // Floats are flattened particle by particle, in order, and memcpy reads each float's raw bits
  // without breaking aliasing rules.
  std::vector<uint32_t> bits;
  for (const std::vector<float>& p : particles) {
    for (float f : p) {
      uint32_t b;
      std::memcpy(&b, &f, sizeof(b));
      bits.push_back(b);
    }
  }
  return bits;
}

class ParticleBlockProgramTest : public ParticleSystemTest {
 protected:
  // A system running `effect`, its 150 particles made from the fixed seed.
  TLuaParticleSystem* Start(const std::string& effect) {
    TLuaParticleSystem* system = NewSystem();
    // One node every use shares, so its counter steps twice per particle.
    system->RegisterFunction("fSharedCycle", std::make_shared<FOpenCycle>());
    // The generator is shared across systems, so reseeding it before each Load makes both systems'
    // creation draws identical.
    TLuaParticleSystem::GetRandom()->SeedByArray(gParticleTestSeed, 4);
    // A capacity of 200 leaves 50 blocks free, so any spawn during the frames has room.
    EXPECT_TRUE(system->Load((effect + "\nSetNumParticles(200) CreateParticles(150)").c_str()));
    return system;
  }
};

TEST_F(ParticleBlockProgramTest, ResolvedRunLeavesTheSameParticlesAndDrawsAsNodeByNode) {
  // Both frame runs start from this seed, so only their own draws can make them differ.
  const unsigned frameSeed[4] = {9, 8, 7, 6};
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(c.name);
    TLuaParticleSystem* reference = Start(c.effect);
    TLuaParticleSystem* resolved = Start(c.effect);
    ASSERT_EQ(reference->GetParticles().GetLiveCount(), 150);
    int floats = reference->GetMemberFloatCount();
    // Any later difference between the systems comes from the frame runs alone.
    ASSERT_EQ(Bits(LiveFloats(reference, floats)), Bits(LiveFloats(resolved, floats)));

    TParticleBlockProgram program;
    // 16 ms matches the first frame's time; this resolve only reports lanes and runs nothing.
    bool resolves = program.Resolve(resolved->GetFrameProgram(), resolved->GetMemberWidths().data(),
                                    static_cast<int>(resolved->GetMemberWidths().size()), 16,
                                    TLuaParticleSystem::GetRandom());
    // A refusal maps to 0, so one expectation covers all three outcomes.
    EXPECT_EQ(resolves ? program.GetLanes() : 0, c.lanes);

    TRandom* random = TLuaParticleSystem::GetRandom();
    random->SeedByArray(frameSeed, 4);
    // Elapsed time grows by 1 ms per frame (16 to 27), so time-scaled nodes see a changing input.
    for (int frame = 0; frame < 12; ++frame) reference->RunProgramsPerParticle(16 + frame);
    // Equal draw counts from the same seed give the same next value, so a mismatch at 205 means
    // the runs drew a different number of times.
    unsigned nextAfterReference = random->NextU32();
    random->SeedByArray(frameSeed, 4);
    for (int frame = 0; frame < 12; ++frame) resolved->RunPrograms(16 + frame);
    EXPECT_EQ(random->NextU32(), nextAfterReference) << "a different number of draws";

    // Live counts catch a difference in expiry; the bit comparison catches any value or order
    // difference.
    EXPECT_EQ(resolved->GetParticles().GetLiveCount(), reference->GetParticles().GetLiveCount());
    EXPECT_EQ(Bits(LiveFloats(resolved, floats)), Bits(LiveFloats(reference, floats)));
  }
}

}  // namespace
