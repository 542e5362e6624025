/*
 * Tests the vector node alone through NodeRun for widths 0 to 255, and checks its default state
 * and identity. In a particle system, it checks that new particles copy whatever value game code
 * set before each CreateParticles.
 */
#include "Framework/src/particlevector.h"

#include <gtest/gtest.h>

#include <vector>

#include "Framework/src/particlenode_testutil.h"
#include "engine/graphics/particles/luaparticlesystem_testutil.h"
#include "engine/graphics/particles/particlenodes.h"

namespace {

using particletest::NodeRun;

TEST(ParticleVectorTest, PushesTheFirstWidthFloatsAndFailsOutsideOneToFour) {
  const struct {
    int width;
    bool ok;
    std::vector<float> pushed;
  } cases[] = {
      {0, false, {}},
      {1, true, {1.5f}},
      {2, true, {1.5f, -2}},
      {3, true, {1.5f, -2, 30}},
      {4, true, {1.5f, -2, 30, 0.25f}},
      {5, false, {}},
      {255, false, {}},
  };
  for (const auto& c : cases) {
    ParticleVector vector;
    vector.value = TVec4(1.5f, -2, 30, 0.25f);
    vector.width = static_cast<uint8_t>(c.width);
    // GetWidth ignores its arguments, so a null width list is accepted and the answer is just the
    // field, even when out of range.
    EXPECT_EQ(vector.GetWidth(0, nullptr), c.width);
    NodeRun run(vector, {});
    EXPECT_EQ(run.ok, c.ok) << "width " << c.width;
    EXPECT_EQ(run.Result(), c.pushed) << "width " << c.width;
    // A failed evaluation pushes nothing, so the slot count is zero.
    EXPECT_EQ(run.Slots(), c.ok ? 1 : 0) << "width " << c.width;
  }
}

TEST(ParticleVectorTest, StartsEmptyAndAnswersTheBaseClassIdentity) {
  ParticleVector vector;
  EXPECT_EQ(vector.width, 0);
  EXPECT_EQ(vector.value.x, 0);
  EXPECT_EQ(vector.value.w, 0);
  EXPECT_TRUE(vector.name.IsEmpty());
  EXPECT_STREQ(vector.GetClassName(), "TParticleFunction");
  EXPECT_EQ(vector.GetClassId(), TParticleFunction::ClassId());
}

// Each new particle starts at the bound vector's value.
constexpr const char* kFollow = R"(
pPosition:Init(dMouse)
SetNumParticles(8)
)";

using ParticleVectorSystemTest = ParticleSystemTest;

TEST_F(ParticleVectorSystemTest, ParticlesReadTheValueGameCodeSetLast) {
  TLuaParticleSystem* system = NewSystem();
  ParticleVector mouse;
  mouse.width = 2;
  // Bound by pointer, so the script sees later writes to mouse.value, as the loop below relies on.
  ASSERT_EQ(system->BindFunction("dMouse", &mouse), -1);
  ASSERT_TRUE(system->Load(kFollow));
  const float points[][2] = {{120, 40}, {-3.5f, 600}};
  for (const auto& p : points) {
    // The two 99s lie past width 2 and must not reach the particle.
    mouse.value = TVec4(p[0], p[1], 99, 99);
    ASSERT_TRUE(Run(system, "CreateParticles(1)"));
  }
  // Newest first; the floats past the width never reach the particle.
  std::vector<std::vector<float>> live = LiveFloats(system, 2);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0], (std::vector<float>{-3.5f, 600}));
  EXPECT_EQ(live[1], (std::vector<float>{120, 40}));
  EXPECT_FALSE(mLog.Contains("rror"));
}

}  // namespace
