#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/particles/luaparticlesystem_testutil.h"
#include "engine/graphics/particles/particlenodes.h"

namespace {

class ParticleCompilerTest : public ParticleSystemTest {
 protected:
  void SetUp() override {
    ParticleSystemTest::SetUp();
    system = NewSystem();
  }
  // Compiles one expression; answers the width CompileParam returned
  // ("nil" for none) and leaves the instructions pending.
  std::string Compile(const std::string& expression) { return Eval(system, "return CompileParam(" + expression + ")"); }

  TLuaParticleSystem* system = nullptr;
};

struct TCompileCase {
  const char* expression;
  const char* width;
  const char* program;
};

TEST_F(ParticleCompilerTest, ExpressionsCompileToPostfixPrograms) {
  const TCompileCase cases[] = {
      {"{1, 2}", "2", "FPush<TVec2>"},
      {"5", "1", "FPush<float>"},
      {"{5}", "1", "FPush<float>"},
      {"{1, 2, 3}", "3", "FPush<TVec3>"},
      {"Color(1, 0.5, 0.25, 1)", "4", "FPush<TVec4>"},
      // No constant of 0 or more than 4 numbers: nothing compiles, no width.
      {"{}", "nil", ""},
      {"{1, 2, 3, 4, 5}", "nil", ""},
      {"pPosition", "2", "FGetParticleParam"},
      {"pPosition + {1, 1}", "2", "FGetParticleParam FPush<TVec2> FAdd(2:2,2)"},
      {"pPosition - pUp", "2", "FGetParticleParam FGetParticleParam FSub(2:2,2)"},
      {"pPosition * 2", "2", "FGetParticleParam FPush<float> FMul(2:2,1)"},
      // The width is the first argument's, even where the node then fails.
      // (A bare number on the left finds no metamethod: Value makes it one.)
      {"Value(2) * pPosition", "1", "FPush<float> FGetParticleParam FMul(2:1,2)"},
      {"pColor / 2", "4", "FGetParticleParam FPush<float> FDiv(2:4,1)"},
      {"-pUp", "2", "FGetParticleParam FUnm(1:2)"},
      {"pPosition[2]", "1", "FPush<float> FPush<float> FIndex(2:1,1)"},
      {"(pPosition + 1)[1]", "1", "FGetParticleParam FPush<float> FAdd(2:2,1) FPush<float> FVIndex(2:2,1)"},
      // A table of expressions without a command is a vector of them.
      {"{pScale, pScale, 1}", "1", "FGetParticleParam FGetParticleParam FPush<float> FVec(3:1,1,1)"},
      {"Vec2(pScale, 0)", "1", "FGetParticleParam FPush<float> FVec(2:1,1)"},
      {"Color(pScale, 1, 1, pScale)", "1",
       "FGetParticleParam FPush<float> FPush<float> FGetParticleParam FVec(4:1,1,1,1)"},
      {"fTimeScale(pUp)", "2", "FGetParticleParam FTimeScale(1:2)"},
      {"fAge()", "1", "FAge"},
      {"fFade(fAge(), 0, 1000, 1)", "1", "FAge FPush<float> FPush<float> FPush<float> FFade(4:1,1,1,1)"},
      {"fRange(Vec2(0, 0), Vec2(1, 1))", "2", "FPush<TVec2> FPush<TVec2> FRange(2:2,2)"},
      {"fPick(1, Vec3(1, 2, 3))", "1", "FPush<float> FPush<TVec3> FPick(2:1,3)"},
      {"fLess(1, 2)", "1", "FPush<float> FPush<float> FLt(2:1,1)"},
      {"fGreater(1, 2)", "1", "FPush<float> FPush<float> FLt(2:1,1)"},
      {"fGreaterEqual(pScale, 2)", "1", "FPush<float> FGetParticleParam FLe(2:1,1)"},
      {"fExpire(fLess(fAge(), 5))", "1", "FAge FPush<float> FLt(2:1,1) FExpire(1:1)"},
      {"f2dRotation(fOpenCycle(0, 6, 4))", "2", "FPush<float> FPush<float> FPush<float> FOpenCycle(3:1,1,1) F2dRotation(1:1)"},
      {"fAlpha(Vec3(1, 1, 1), fClosedCycle(0, 1, 3))", "4",
       "FPush<TVec3> FPush<float> FPush<float> FPush<float> FClosedCycle(3:1,1,1) FAlpha(2:3,1)"},
      // One float written by index: pColor's fourth, its alpha.
      {"CreateValue('newindex', { 5, 4, 0.25 })", "1", "FPush<float> FPush<float> FPush<float> FNewIndex(3:1,1,1)"},
      {"fDistance(pPosition, f2dRadius(5))", "1", "FGetParticleParam FPush<float> F2dRadius(1:1) FDistance(2:2,2)"},
      // An argument list built from (a, nil) keeps its length: the nil
      // compiles to nothing and reports width 0.
      {"fDebug(pScale, nil)", "0", "FGetParticleParam FDebug(2:1,0)"},
      {"fVec(pScale, pScale, pScale, pScale, pScale)", "1",
       "FGetParticleParam FGetParticleParam FGetParticleParam FGetParticleParam FGetParticleParam FVec(5:1,1,1,1,1)"},
      // Values of other kinds compile to nothing.
      {"'text'", "0", ""},
      {"true", "0", ""},
      {"nil", "0", ""},
      {"print", "0", ""},
  };
  for (const TCompileCase& c : cases) {
    size_t before = system->GetPendingProgram().size();
    EXPECT_EQ(Compile(c.expression), c.width) << c.expression;
    std::vector<TParticleInstr> added(system->GetPendingProgram().begin() + static_cast<long>(before),
                                      system->GetPendingProgram().end());
    EXPECT_EQ(DescribeProgram(added), c.program) << c.expression;
  }
  EXPECT_FALSE(mLog.Contains("Lua error")) << (mLog.Lines().empty() ? "" : mLog.Lines().back());
}

TEST_F(ParticleCompilerTest, InstructionsHoldTheirNodesConstantsAndHandles) {
  ASSERT_EQ(Compile("Vec3(1, 2, 3)"), "3");
  ASSERT_EQ(Compile("pColor"), "4");
  const std::vector<TParticleInstr>& pending = system->GetPendingProgram();
  ASSERT_EQ(pending.size(), 2u);
  auto* constant = KindCast<FPush<TVec3>>(pending[0].node.get());
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->value, TVec3(1, 2, 3));
  // The constant classes answer the base's class name.
  EXPECT_STREQ(constant->GetClassName(), "TParticleFunction");
  auto* member = KindCast<FGetParticleParam>(pending[1].node.get());
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->base, 5);
  EXPECT_EQ(member->size, 4);
  // The two width bytes of a member read carry its base and size.
  EXPECT_EQ(pending[1].inlineWidths[0], 5);
  EXPECT_EQ(pending[1].inlineWidths[1], 4);
  EXPECT_EQ(pending[1].argc, 0);
}

TEST_F(ParticleCompilerTest, AccumulateMovesThePendingProgram) {
  Compile("1");
  Compile("2");
  Run(system, "AccumulateInitStream()");
  EXPECT_TRUE(system->GetPendingProgram().empty());
  EXPECT_EQ(DescribeProgram(system->GetInitProgram()), "FPush<float> FPush<float>");
  Compile("pScale");
  Run(system, "AccumulateAnimStream()");
  Compile("3");
  Run(system, "AccumulateAnimStream()");
  EXPECT_EQ(DescribeProgram(system->GetFrameProgram()), "FGetParticleParam FPush<float>");
  EXPECT_EQ(DescribeProgram(system->GetInitProgram()), "FPush<float> FPush<float>");
}

TEST_F(ParticleCompilerTest, MembersAreAllocatedAfterTheRenderersLayout) {
  EXPECT_EQ(system->GetMemberFloatCount(), 10);
  EXPECT_EQ(Eval(system, "pA = Allocate(2) local b, s = GetParticleMemberParts(pA) return b .. ',' .. s"), "10,2");
  EXPECT_EQ(Eval(system, "pB = Allocate(1) local b, s = GetParticleMemberParts(pB) return b .. ',' .. s"), "12,1");
  EXPECT_EQ(Eval(system, "local b, s = GetParticleMemberParts(pColor) return b .. ',' .. s"), "5,4");
  EXPECT_EQ(Eval(system, "return getmetatable(pA) == ParticleMemberMT"), "true");
  EXPECT_EQ(system->GetMemberFloatCount(), 13);
  EXPECT_EQ(system->GetMemberWidths(), (std::vector<uint8_t>{2, 2, 1, 4, 1, 2, 1}));
}

// A node of a fixed width whose value the game sets.
class TTestVector : public TParticleFunction {
 public:
  explicit TTestVector(int width) : mWidth(width) {}
  uint8_t GetWidth(uint8_t, const uint8_t*) override { return static_cast<uint8_t>(mWidth); }
  bool Evaluate(TParticleState&, TParticleEvalContext& context) override { return context.Push(values, mWidth); }
  float values[8] = {3, 4, 5, 6, 7, 8, 9, 10};

 private:
  int mWidth;
};

TEST_F(ParticleCompilerTest, BoundNodesReadLikeMembers) {
  TTestVector mouse(2), wide(5), scalar(1);
  EXPECT_EQ(system->BindFunction("dMouse", &mouse), -1);
  EXPECT_EQ(system->BindFunction("dScalar", &scalar), -2);
  EXPECT_EQ(mouse.name, TStr("dMouse"));
  EXPECT_EQ(Eval(system, "local b, s = GetParticleMemberParts(dMouse) return b .. ',' .. s"), "-1,2");
  EXPECT_EQ(Eval(system, "local b, s = GetParticleMemberParts(dScalar) return b .. ',' .. s"), "-2,1");
  EXPECT_EQ(Compile("dMouse + pPosition"), "2");
  EXPECT_EQ(DescribeProgram(system->GetPendingProgram()), "FGetParticleParam FGetParticleParam FAdd(2:2,2)");
  // Wider than a member: refused and said so; the global stays unset.
  EXPECT_EQ(system->BindFunction("dWide", &wide), 0);
  EXPECT_TRUE(mLog.Contains("ERROR: BindFunction dWide: a bound value is at most 4 floats, not 5"));
  EXPECT_EQ(Eval(system, "return dWide"), "nil");
}

TEST_F(ParticleCompilerTest, CommandsResolveToFactoriesThenObjects) {
  auto shared = std::make_shared<TTestVector>(1);
  system->RegisterFunction("fWind", shared);
  // A factory of the same name wins over a registered object.
  system->RegisterFunction("fAge", std::make_shared<TTestVector>(1));
  auto age1 = system->CreateNode("fAge");
  auto age2 = system->CreateNode("fAge");
  ASSERT_NE(KindCast<FAge>(age1.get()), nullptr);
  EXPECT_NE(age1, age2);
  // An object is one node for every use, named after its command.
  EXPECT_EQ(system->CreateNode("fWind"), shared);
  EXPECT_EQ(shared->name, TStr("fWind"));
  EXPECT_EQ(Compile("fWind(1)"), "1");
  EXPECT_EQ(Compile("fWind(2)"), "1");
  const std::vector<TParticleInstr>& pending = system->GetPendingProgram();
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending[1].node, shared);
  EXPECT_EQ(pending[3].node, shared);
  // Registered functions are script functions building a tree.
  EXPECT_EQ(Eval(system, "return fWind(1).cmd"), "fWind");
}

TEST_F(ParticleCompilerTest, BadNamesStopTheStatementWithTheLanguagesError) {
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"pNowhere:Init(1)", "attempt to index global `pNowhere' (a nil value)"},
      {"pScale:Anim(fNowhere(1))", "attempt to call global `fNowhere' (a nil value)"},
      {"pScale:Anim(pNowhere + 1)", "attempt to perform arithmetic on global `pNowhere' (a nil value)"},
      // A number on the left finds no metamethod: the member is named.
      {"pScale:Anim(1 + pScale)", "attempt to perform arithmetic on global `pScale' (a userdata value)"},
  };
  for (const auto& c : cases) {
    mLog.Clear();
    EXPECT_FALSE(Run(system, c.code)) << c.code;
    EXPECT_TRUE(mLog.Contains(c.error)) << c.code << ": " << (mLog.Lines().empty() ? "" : mLog.Lines().front());
  }
  EXPECT_TRUE(system->GetPendingProgram().empty());
  EXPECT_TRUE(system->GetFrameProgram().empty());
  EXPECT_TRUE(system->GetInitProgram().empty());
}

TEST_F(ParticleCompilerTest, UnknownCommandsAreReportedAndAddNothing) {
  EXPECT_EQ(Compile("CreateValue('fNowhere', {7})"), "0");
  EXPECT_TRUE(mLog.Contains("Lua error: Type not found: fNowhere"));
  // The arguments compiled before the command was looked up stay.
  EXPECT_EQ(DescribeProgram(system->GetPendingProgram()), "FPush<float>");
  EXPECT_EQ(system->CreateNode("it's"), nullptr);
  EXPECT_TRUE(mLog.Contains("Lua error: Type not found: it's"));
}

struct TRefusalCase {
  const char* what;
  const char* setup;  // run first (may be empty)
  const char* code;
  const char* error;
};

TEST_F(ParticleCompilerTest, ProgramsThatDoNotFitAreRefusedWithAnError) {
  const TRefusalCase cases[] = {
      {"member wider than 4", "", "Allocate(5)", "Allocate: a particle member is 0 to 4 floats, not 5"},
      {"negative member", "", "Allocate(-1)", "Allocate: a particle member is 0 to 4 floats, not -1"},
      // 10 floats of the layout and 61 x 4 make 254: two more pass 255.
      {"particle past 255 floats", "for i = 1, 61 do Allocate(4) end", "Allocate(2)",
       "Allocate: 2 more floats do not fit in a particle of 254 floats (at most 255)"},
      {"256 arguments", "many = { n = 256 } for i = 1, 256 do many[i] = pScale end",
       "CompileParam(CreateValue('fDebug', many))", "CompileParam: 'fDebug' has 256 arguments; at most 255 are allowed"},
      {"negative argument count", "", "CompileParam(CreateValue('fDebug', { n = -1 }))",
       "CompileParam: 'fDebug' has -1 arguments; at most 255 are allowed"},
      // 255 + 255 + 255 + 255 bytes of widths fill the pool but for 4.
      {"width pool full",
       "many = { n = 255 } for i = 1, 255 do many[i] = pScale end "
       "for i = 1, 4 do CompileParam(CreateValue('fDebug', many)) end",
       "CompileParam(fDebug(1, 2, 3, 4, 5))",
       "CompileParam: the argument widths of the particle programs need more than 1024 bytes"},
      {"params not a table", "", "CompileParam({ cmd = 'add', params = 5 })",
       "CompileParam: the params of 'add' are not a table"},
      {"assignment past the members", "", "CompileParam(CreateValue('assign', { Vec2(1, 1), 9, 2 }))",
       "CompileParam: assigning 2 floats at float 9 reaches past the 10 floats of the particle"},
      {"assignment before the members", "", "CompileParam(CreateValue('assign', { 1, -1, 1 }))",
       "CompileParam: assigning 1 floats at float -1 reaches past the 10 floats of the particle"},
      {"indexed write past the members", "", "CompileParam(CreateValue('newindex', { 5, 6, 1 }))",
       "CompileParam: writing float 6 of a member at float 5 reaches past the 10 floats of the particle"},
      {"indexed write before the members", "", "CompileParam(CreateValue('newindex', { 0, 0, 1 }))",
       "CompileParam: writing float 0 of a member at float 0 reaches past the 10 floats of the particle"},
      // Into the next member is allowed; past the last one is not.
      {"member method past the members", "pLate = Allocate(1) pEnd = Allocate(1) pLate:Init(Vec2(1, 1))",
       "pEnd:Init(Vec2(1, 1))",
       "CompileParam: assigning 2 floats at float 11 reaches past the 12 floats of the particle"},
      // Widths come from the script's CompileParameters; one that reports a
      // wide value is caught all the same.
      {"assigned value wider than 4",
       "local compile = CompileParameters "
       "CompileParameters = function(list) local w = compile(list) w[1] = 9 return w end",
       "CompileParam(CreateValue('assign', { 1, 0, 1 }))",
       "CompileParam: a value of 9 floats cannot be assigned (at most 4)"},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    systems.clear();
    system = NewSystem();
    if (*c.setup) {
      ASSERT_TRUE(Run(system, c.setup));
    }
    Compile("1");
    std::string before = DescribeProgram(system->GetPendingProgram());
    int floatsBefore = system->GetMemberFloatCount();
    mLog.Clear();
    EXPECT_FALSE(Run(system, c.code));
    EXPECT_TRUE(mLog.Contains(c.error)) << (mLog.Lines().empty() ? "no log" : mLog.Lines().front());
    // Nothing of the refused statement stays behind.
    EXPECT_EQ(DescribeProgram(system->GetPendingProgram()), before);
    EXPECT_EQ(system->GetMemberFloatCount(), floatsBefore);
  }
}

TEST_F(ParticleCompilerTest, ARefusalInsideAnExpressionTakesBackItsWholeStatement) {
  ASSERT_TRUE(Run(system, "many = { n = 300 } for i = 1, 300 do many[i] = 1 end"));
  EXPECT_FALSE(Run(system, "pPosition:Anim(fDebug(pScale, pScale, pScale, pScale) + fTimeScale(CreateValue('fVec', many)))"));
  EXPECT_TRUE(system->GetPendingProgram().empty());
  EXPECT_TRUE(system->GetFrameProgram().empty());
  // The pool keeps its room: the refused statement's widths were given back.
  ASSERT_TRUE(Run(system, "many = { n = 255 } for i = 1, 255 do many[i] = pScale end "
                          "for i = 1, 4 do CompileParam(CreateValue('fDebug', many)) end"));
  EXPECT_TRUE(Run(system, "CompileParam(fDebug(1, 2, 3, 4))"));
}

TEST_F(ParticleCompilerTest, AWidthPoolFullOfLongInstructionsKeepsEveryWidth) {
  // Instructions of more than 3 arguments keep their widths in the pool;
  // each keeps its own bytes however many follow.
  ASSERT_TRUE(Run(system, "for i = 1, 200 do CompileParam(fDebug(pScale, pPosition, pColor, i)) end"));
  const std::vector<TParticleInstr>& pending = system->GetPendingProgram();
  int checked = 0;
  for (const TParticleInstr& instr : pending) {
    if (instr.argc != 4) continue;
    const uint8_t* widths = instr.ArgWidths();
    EXPECT_EQ(std::vector<int>(widths, widths + 4), (std::vector<int>{1, 2, 4, 1}));
    ++checked;
  }
  EXPECT_EQ(checked, 200);
}

}  // namespace
