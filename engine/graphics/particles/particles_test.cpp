// The built-in particle library, exercised from scripts in a particle
// system's state.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/particles/luaparticlesystem_testutil.h"

namespace {

// Fixture whose SetUp runs the base fixture's setup and then creates one system with NewSystem, so
// each test starts with a fresh system and script state.
class ParticleLibraryTest : public ParticleSystemTest {
 protected:
  void SetUp() override {
    ParticleSystemTest::SetUp();
    system = NewSystem();
  }
  TLuaParticleSystem* system = nullptr;
};

// One script case: `code` returns a single value, and `expected` is that value as text, with
// several results usually joined by `..` into one string.
struct TLibraryCase {
  const char* code;  // returns one value
  const char* expected;
};

TEST_F(ParticleLibraryTest, ScriptFunctionsGiveTheirValues) {
  // The expected strings are built from the layout seen in the tests below: pPosition's base is 0,
  // pScale is float 4, pColor is floats 5 to 8 and pVelocity is floats 10 and 11. At 10 per
  // second, 250 ms gives 2.5 particles, so the four calls yield 2, 3, 2, 3 as the half carries
  // over.
  const TLibraryCase cases[] = {
      {"return kBlendNormal .. kBlendOpaque .. kBlendAdditiveAlpha .. kBlendSubtractive .. kBlendMultiplicative",
       "01234"},
      {"return kBlendMode", "blendmode"},
      {"local v = CreateValue('fX', { 7 }) return v.cmd .. v.params[1] .. tostring(getmetatable(v) == ValueMT)",
       "fX7true"},
      // Operators on members and values build trees with their operands.
      {"local v = pPosition + 1 return v.cmd .. ' ' .. tostring(getmetatable(v) == ValueMT) .. ' ' .. "
       "tostring(v.params[1] == pPosition) .. ' ' .. v.params[2]",
       "add true true 1"},
      {"local v = Value(1) - pPosition return v.cmd .. tostring(v.params[2] == pPosition)", "subtrue"},
      {"return (pPosition * 2).cmd .. (Vec2(1, 2) / 2).cmd", "muldiv"},
      {"local v = Vec2(1, 2) + Vec2(3, 4) return v.cmd .. v.params[2][2]", "add4"},
      {"local v = -pUp return v.cmd .. table.getn(v.params) .. tostring(v.params[1] == pUp)", "unm1true"},
      {"return (-Value(3)).params[1][1]", "3"},
      // Comparisons come back reduced to a truth value by the language...
      {"return Value(2) < Value(1)", "true"},
      {"return pScale <= pScale", "true"},
      // ...though the metamethods build trees.
      {"return ValueMT.__lt(1, 2).cmd .. ParticleMemberMT.__le(pScale, 2).cmd", "ltle"},
      {"local v = ValueMT.__add(1, nil) return v.cmd .. v.params.n", "add2"},
      // Indexing: a member by a number is one float from its base; a value
      // by a number is one component; other keys find the metatable's entries.
      {"local v = pPosition[2] return v.cmd .. v.params[1] .. v.params[2]", "index02"},
      {"local v = pColor[3] return v.cmd .. v.params[1] .. v.params[2]", "index53"},
      {"local v = (pPosition + 1)[1] return v.cmd .. v.params[1].cmd .. v.params[2]", "vindexadd1"},
      {"return tostring(Vec2(1, 2).cmd) .. tostring(Vec2(1, 2).Anim)", "nilnil"},
      {"return tostring(pScale.Init == ParticleMemberMT.Init) .. tostring(pScale.missing)", "truenil"},
      {"ValueMT.extra = 5 return Vec2(1, 2).extra", "5"},
      {"local v = fGreater(pScale, 2) return v.cmd .. v.params[1] .. tostring(v.params[2] == pScale)", "fLess2true"},
      {"local v = fGreaterEqual(1, 2) return v.cmd .. v.params[1] .. v.params[2]", "fLessEqual21"},
      {"local w = CompileParameters({ 1, Vec2(1, 2), 'x', pColor }) return w[1] .. w[2] .. w[3] .. w[4]", "1204"},
      {"local w = CompileParameters({ n = 2, 1 }) return w[1] .. w[2]", "10"},
      // Constructors: lists of their arguments under ValueMT.
      {"local v = Value(4) return v[1] .. table.getn(v) .. tostring(getmetatable(v) == ValueMT)", "41true"},
      {"local v = Vec2(1, 2) return v[1] .. v[2] .. table.getn(v)", "122"},
      {"local v = Vec3(1, 2, 3) return v[1] .. v[2] .. v[3] .. tostring(getmetatable(v) == ValueMT)", "123true"},
      {"local v = Color(1, 0, 0.5, 1) return v[1] .. v[2] .. v[3] .. v[4]", "100.51"},
      {"local v = Vec2(pScale, 1) return tostring(v[1] == pScale) .. CompileParam(v)", "true1"},
      // 10 particles a second over 250 ms steps: the remainder carries.
      {"local g = NewParticleGenerator() return g(10, 250) .. g(10, 250) .. g(10, 250) .. g(10, 250)", "2323"},
      {"local g = NewParticleGenerator() return tostring(ParticlesPerSecond == g) .. ParticlesPerSecond(30, 100)",
       "true3"},
      {"local g = NewParticleGenerator() local h = NewParticleGenerator() g(1, 900) "
       "return tostring(ParticlesPerSecond == h) .. g(1, 100) .. h(1, 100)",
       "true10"},
      {"local t = NewTimeout(1) return tostring(t(0.6)) .. tostring(t(0.6)) .. tostring(t(0.6)) .. tostring(t(5))",
       "falsefalsetruetrue"},
      {"local t = NewTimeout(0) return tostring(t(0)) .. tostring(t(0.1)) .. tostring(t(0))", "falsefalsetrue"},
      {"return tostring((Update(0.5)))", "nil"},
      {"return GUI_Slider(3) .. GUI_Texture('fx.png') .. GUI_Select('b') .. GUI_PickTexture('p.png')",
       "3fx.pngbp.png"},
      {"return tostring(GUI_Slider())", "nil"},
  };
  // Each case is evaluated against the same system, so globals such as the ValueMT.extra entry
  // stay set for later cases; the code is printed on a mismatch to identify the failing case.
  for (const TLibraryCase& c : cases) EXPECT_EQ(Eval(system, c.code), c.expected) << c.code;
  // Matches both "Error" and "error" in the log. The empty check keeps back() from being called on
  // an empty line list.
  EXPECT_FALSE(mLog.Contains("rror")) << (mLog.Lines().empty() ? "" : mLog.Lines().back());
}

TEST_F(ParticleLibraryTest, MemberMethodsWriteTheInitAndFrameProgramsAndStatementsTheFrameProgram) {
  // A member's Init writes only the init program, which is why the frame program is still empty
  // afterwards.
  ASSERT_TRUE(Run(system, "pScale:Init(2)"));
  EXPECT_EQ(DescribeProgram(system->GetInitProgram()), "FPush<float> FPush<float> FPush<float> FAssign(3:1,1,1)");
  EXPECT_TRUE(system->GetFrameProgram().empty());
  ASSERT_TRUE(Run(system, "pUp:Anim(-pUp)"));
  EXPECT_EQ(DescribeProgram(system->GetFrameProgram()),
            "FGetParticleParam FUnm(1:2) FPush<float> FPush<float> FAssign(3:2,1,1)");
  // Free Init and Anim statements both append to the frame program, after the earlier pUp:Anim
  // code and in call order.
  ASSERT_TRUE(Run(system, "Init(fDebug(pScale))"));
  ASSERT_TRUE(Run(system, "Anim(fExpire(1))"));
  EXPECT_EQ(DescribeProgram(system->GetFrameProgram()),
            "FGetParticleParam FUnm(1:2) FPush<float> FPush<float> FAssign(3:2,1,1) "
            "FGetParticleParam FDebug(1:1) FPush<float> FExpire(1:1)");
  // The statements leave the init program as it was, and nothing is left pending.
  EXPECT_EQ(DescribeProgram(system->GetInitProgram()), "FPush<float> FPush<float> FPush<float> FAssign(3:1,1,1)");
  EXPECT_TRUE(system->GetPendingProgram().empty());
}

TEST_F(ParticleLibraryTest, MemberMethodsSetTheParticles) {
  ASSERT_TRUE(Run(system, R"(
    pColor:Init(Color(0.5, 0.25, 1, 1))
    pScale:Anim(pScale * 2)
    Anim(CreateValue('newindex', { 5, 4, 0.75 }))
    SetNumParticles(3)
  )"));
  // Its result is not checked; the particle it creates is read after the update below.
  Run(system, "CreateParticles(1)");
  // One 16 ms update runs the frame program once, so pScale is doubled a single time and the
  // newindex statement writes 0.75.
  system->Update(16);
  // Reads the first live particle with 10 floats per particle; elements 4 to 8 are pScale followed
  // by pColor's four floats.
  std::vector<float> p = LiveFloats(system, 10)[0];
  // The statement wrote pColor's fourth float, its alpha.
  EXPECT_EQ(std::vector<float>(p.begin() + 4, p.begin() + 9), (std::vector<float>{2, 0.5f, 0.25f, 1, 0.75f}));
}

TEST_F(ParticleLibraryTest, VelocityIsAllocatedOnceAndGravityAcceleratesIt) {
  // The second RequireVelocity must return the same member, which `first` records for the check
  // below.
  ASSERT_TRUE(Run(system, "RequireVelocity() first = pVelocity RequireVelocity()"));
  // GetParticleMemberParts returns base 10 and size 2, so velocity occupies floats 10 and 11 of
  // 12.
  EXPECT_EQ(Eval(system, "local b, s = GetParticleMemberParts(pVelocity) return b .. s .. tostring(first == pVelocity)"),
            "102true");
  EXPECT_EQ(system->GetMemberFloatCount(), 12);
  ASSERT_TRUE(Run(system, R"(
    SetUpGravity(200)
    pPosition:Anim(pPosition + fTimeScale(pVelocity))
    pVelocity:Init(Vec2(10, -100))
    SetNumParticles(2)
    CreateParticles(1)
  )"));
  // The later script calls allocate no further floats.
  EXPECT_EQ(system->GetMemberFloatCount(), 12);
  // Two 500 ms steps, each scaling velocity and gravity by 0.5.
  system->Update(500);
  system->Update(500);
  std::vector<float> p = LiveFloats(system, 12)[0];
  // Velocity -100 + 200 x 0.5 = 0, then 100; position moves by each.
  EXPECT_FLOAT_EQ(p[10], 10);
  EXPECT_FLOAT_EQ(p[11], 100);
  // x gains 10 × 0.5 twice, giving 10; y gains 0 × 0.5 and then 100 × 0.5, giving 50, so each step
  // applies gravity to velocity before position moves.
  EXPECT_FLOAT_EQ(p[0], 10);
  EXPECT_FLOAT_EQ(p[1], 50);
}

TEST_F(ParticleLibraryTest, SpawnCreatesThenCallsCreate) {
  // Room for 5 particles, so all 3 spawned particles fit, and Create records the count it sees.
  ASSERT_TRUE(Run(system, "SetNumParticles(5) function Create() seen = GetParticleCount() end"));
  ASSERT_TRUE(Run(system, "Spawn(3)"));
  // Create saw all 3 particles, so Spawn creates them before it calls Create.
  EXPECT_EQ(Eval(system, "return seen"), "3");
}

TEST_F(ParticleLibraryTest, SetBlendModeSetsTheRenderersOption) {
  ASSERT_TRUE(Run(system, "SetBlendMode(kBlendSubtractive)"));
  // kBlendSubtractive is 3, as the first library case shows. It arrives as a single option named
  // like kBlendMode, with four values padded by zeros.
  ASSERT_EQ(RendererOf(0)->options.size(), 1u);
  EXPECT_EQ(RendererOf(0)->options[0].name, "blendmode");
  EXPECT_EQ(RendererOf(0)->options[0].values, (std::vector<float>{3, 0, 0, 0}));
}

}  // namespace
