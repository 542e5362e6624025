/*
 * Unit tests for the particle nodes and the stack machine under them. A fixture holds one particle
 * with members of widths 2, 1 and 3 over the floats 1 to 6, a 250 ms frame, a seeded generator and
 * a list of bound nodes. Eval builds a program of constants followed by the node under test, and
 * Run executes it and returns the single slot left on the stack. Table tests cover each node's
 * values and the argument counts and widths it rejects. Separate tests cover particle writes,
 * cycles, randomness, bound nodes, stack limits, slot bookkeeping and class identity.
 */
#include "engine/graphics/particles/particlenodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/log.h"
#include "engine/platform/random.h"

namespace {

using TValue = std::vector<float>;
using TNodePtr = std::shared_ptr<TParticleFunction>;

// Picks the constant class by size; the default reads four floats, and every call passes a size
// from 1 to 4.
TNodePtr Constant(const TValue& v) {
  switch (v.size()) {
    case 1: return std::make_shared<FPush<float>>(v[0]);
    case 2: return std::make_shared<FPush<TVec2>>(TVec2(v[0], v[1]));
    case 3: return std::make_shared<FPush<TVec3>>(TVec3(v[0], v[1], v[2]));
    default: return std::make_shared<FPush<TVec4>>(TVec4(v[0], v[1], v[2], v[3]));
  }
}

// The width fields stay zero, since evaluation reads widths from the stack, not from the
// instruction.
TParticleInstr Instr(TNodePtr node, int argc) {
  TParticleInstr instr;
  instr.node = std::move(node);
  instr.argc = static_cast<uint8_t>(argc);
  return instr;
}

// One particle with the members {2, 1, 3} (6 floats), a value stack, and a
// program runner that pushes constants and then applies a node.
class ParticleNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes the random tests repeatable; RandomNodesDrawFromTheSharedGenerator
    // replays it with a second generator seeded alike.
    random.Seed(1234);
    context.system = nullptr;
    context.stack = &stack;
    context.random = &random;
    context.boundNodes = bound.data();
    context.boundCount = static_cast<int>(bound.size());
    // Member offsets become 0, 2 and 3, with 6 floats in all; elapsedMs 250 is what the age and
    // time scale cases expect.
    SetParticleState(state, particle, memberWidths, 3, 250);
  }

  void Bind(TParticleFunction* node, const char* name) {
    node->name = name;
    bound.push_back(node);
    // Re-read after push_back, which may move the vector's storage.
    context.boundNodes = bound.data();
    context.boundCount = static_cast<int>(bound.size());
  }

  // Runs: constants for args, then node with argc = args.size(). Answers
  // whether the program ran through and the value the node left (empty when
  // it pushed nothing).
  bool Eval(TNodePtr node, const std::vector<TValue>& args, TValue* result) {
    std::vector<TParticleInstr> program;
    // Constants take no arguments, so each leaves one slot, and the node then takes all of them.
    for (const TValue& a : args) program.push_back(Instr(Constant(a), 0));
    program.push_back(Instr(std::move(node), static_cast<int>(args.size())));
    return Run(program, result);
  }

  bool Run(const std::vector<TParticleInstr>& program, TValue* result) {
    // Clearing zeroes the widths, so a slot not written in this run reads width 0.
    stack.Clear();
    bool ok = RunParticleProgram(program, state, context);
    result->clear();
    // A value is reported only when exactly one slot is left; nodes that push nothing leave top at
    // 0 and an empty result.
    if (ok && context.top == 1) {
      result->assign(stack.floats + stack.offsets[0], stack.floats + stack.offsets[0] + stack.widths[0]);
    }
    return ok;
  }

  float particle[6] = {1, 2, 3, 4, 5, 6};
  uint8_t memberWidths[3] = {2, 1, 3};
  TParticleState state;
  TParticleValueStack stack;
  TParticleEvalContext context;
  TRandom random;
  std::vector<TParticleFunction*> bound;
};

struct TNodeCase {
  const char* what;
  std::function<TNodePtr()> make;
  std::vector<TValue> args;
  bool ok;
  TValue result;  // empty: pushes nothing
};

template <class T>
std::function<TNodePtr()> Make() {
  return [] { return std::make_shared<T>(); };
}

// ASSERT_EQ returns from this helper only, so a size mismatch skips the element checks for that
// case and the loop goes on.
void ExpectValue(const TValue& actual, const TValue& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " [" << i << "]";
}

TEST_F(ParticleNodeTest, NodesComputeTheirValuesOrFailOnArgumentsOfTheWrongCountOrWidth) {
  // Expected values follow the fixture's particle, floats 1 to 6, and its 250 ms frame: time scale
  // multiplies by 0.25 and age reads 250. Add with three arguments fails on the count alone. Alpha
  // of four takes the next argument's float as its fourth. Index base 259 keeps the low byte 3,
  // and k = 2 reads float 4, which holds 5. Fade at exactly 1000 ms is not inside the first key,
  // because a duration must exceed the time, so it gives the last value.
  const TNodeCase cases[] = {
      {"add vectors", Make<FAdd>(), {{1, 2}, {10, 20}}, true, {11, 22}},
      {"add reads b with a's width", Make<FAdd>(), {{1, 2}, {10}, {5}}, false, {}},
      // Floats past the values on the stack read as 0.
      {"add with b narrower", Make<FAdd>(), {{1, 2}, {10}}, true, {11, 2}},
      {"distance with b narrower", Make<FDistance>(), {{3, 4}, {0}}, true, {5}},
      {"add one arg", Make<FAdd>(), {{1, 2}}, false, {}},
      {"sub", Make<FSub>(), {{5, 5, 5}, {1, 2, 3}}, true, {4, 3, 2}},
      {"sub three args", Make<FSub>(), {{5}, {1}, {1}}, false, {}},
      {"vector times number", Make<FMul>(), {{1, 2, 3}, {2}}, true, {2, 4, 6}},
      {"number times vector", Make<FMul>(), {{2}, {1, 2, 3}}, false, {}},
      {"div", Make<FDiv>(), {{2, 4, 6, 8}, {2}}, true, {1, 2, 3, 4}},
      {"div by vector", Make<FDiv>(), {{2, 4}, {2, 2}}, false, {}},
      {"unm", Make<FUnm>(), {{1, -2}}, true, {-1, 2}},
      {"unm two args", Make<FUnm>(), {{1}, {2}}, false, {}},
      {"distance", Make<FDistance>(), {{0, 0}, {3, 4}}, true, {5}},
      {"distance one arg", Make<FDistance>(), {{3, 4}}, false, {}},
      {"vec of three", Make<FVec>(), {{1}, {2}, {3}}, true, {1, 2, 3}},
      {"vec of one", Make<FVec>(), {{7}}, true, {7}},
      {"vec of none", Make<FVec>(), {}, false, {}},
      {"vec of five", Make<FVec>(), {{1}, {2}, {3}, {4}, {5}}, false, {}},
      {"vec takes the first floats", Make<FVec>(), {{1, 2}, {3}}, true, {1, 2}},
      {"alpha", Make<FAlpha>(), {{0.1f, 0.2f, 0.3f}, {0.5f}}, true, {0.1f, 0.2f, 0.3f, 0.5f}},
      {"alpha of four", Make<FAlpha>(), {{0.1f, 0.2f, 0.3f, 0.9f}, {0.5f}}, true, {0.1f, 0.2f, 0.3f, 0.5f}},
      {"alpha alone", Make<FAlpha>(), {{0.1f, 0.2f, 0.3f}}, true, {0.1f, 0.2f, 0.3f, 0}},
      {"alpha of two", Make<FAlpha>(), {{0.1f, 0.2f}, {0.5f}}, false, {}},
      {"vindex", Make<FVIndex>(), {{4, 5, 6}, {2}}, true, {5}},
      {"vindex truncates", Make<FVIndex>(), {{4, 5, 6}, {3.9f}}, true, {6}},
      {"vindex 0", Make<FVIndex>(), {{4, 5, 6}, {0}}, false, {}},
      {"vindex past width", Make<FVIndex>(), {{4, 5, 6}, {4}}, false, {}},
      {"lt true", Make<FLt>(), {{1}, {2}}, true, {1}},
      {"lt equal", Make<FLt>(), {{2}, {2}}, true, {0}},
      {"lt of vectors", Make<FLt>(), {{1, 1}, {2}}, false, {}},
      {"le equal", Make<FLe>(), {{2}, {2}}, true, {1}},
      {"le false", Make<FLe>(), {{3}, {2}}, true, {0}},
      {"le one arg", Make<FLe>(), {{3}}, false, {}},
      {"time scale", Make<FTimeScale>(), {{4, 8}}, true, {1, 2}},
      {"time scale two args", Make<FTimeScale>(), {{4}, {8}}, false, {}},
      {"age", Make<FAge>(), {}, true, {250}},
      {"age with an arg", Make<FAge>(), {{1}}, false, {}},
      {"expire 0", Make<FExpire>(), {{0}}, true, {0}},
      {"expire vector", Make<FExpire>(), {{1, 1}}, false, {}},
      {"rotation", Make<F2dRotation>(), {{0}}, true, {1, 0}},
      {"rotation quarter", Make<F2dRotation>(), {{1.5707964f}}, true, {0, 1}},
      {"rotation of vector", Make<F2dRotation>(), {{1, 2}}, false, {}},
      {"radius of vector", Make<F2dRadius>(), {{1, 2}}, false, {}},
      {"radius bad second", Make<F2dRadius>(), {{1}, {2}}, false, {}},
      {"fade middle", Make<FFade>(), {{500}, {0}, {1000}, {1}}, true, {0.5f}},
      {"fade at end", Make<FFade>(), {{1000}, {0}, {1000}, {1}}, true, {1}},
      {"fade past end", Make<FFade>(), {{5000}, {0}, {1000}, {1}}, true, {1}},
      {"fade negative", Make<FFade>(), {{-3}, {0}, {1000}, {1}}, true, {0}},
      {"fade second key", Make<FFade>(), {{1500}, {0}, {1000}, {2}, {1000}, {4}}, true, {3}},
      {"fade vectors", Make<FFade>(), {{250}, {0, 10}, {1000}, {4, 30}}, true, {1, 15}},
      {"fade last is a duration", Make<FFade>(), {{500}, {7}, {1000}}, true, {7}},
      {"fade one arg", Make<FFade>(), {{500}}, false, {}},
      {"push float", [] { return Constant({3}); }, {}, true, {3}},
      {"push vec4", [] { return Constant({1, 2, 3, 4}); }, {}, true, {1, 2, 3, 4}},
      {"member", [] { return std::make_shared<FGetParticleParam>(3, 3); }, {}, true, {4, 5, 6}},
      {"member past the particle", [] { return std::make_shared<FGetParticleParam>(4, 3); }, {}, false, {}},
      {"index member", Make<FIndex>(), {{0}, {2}}, true, {2}},
      {"index into next member", Make<FIndex>(), {{0}, {3}}, true, {3}},
      {"index vector base", Make<FIndex>(), {{0, 0}, {1}}, false, {}},
      // The member base is taken as an unsigned byte: 256 is 0, 259 is 3.
      {"index base 256", Make<FIndex>(), {{256}, {1}}, true, {1}},
      {"index base 259", Make<FIndex>(), {{259}, {2}}, true, {5}},
      // b + (k - 1) is an unsigned sum: base 1 with index 0 wraps to float 0.
      {"index 0 past base 1", Make<FIndex>(), {{1}, {0}}, true, {1}},
      {"index last float", Make<FIndex>(), {{5}, {1}}, true, {6}},
      {"index past the last float", Make<FIndex>(), {{5}, {2}}, false, {}},
      {"member base 259", [] { return std::make_shared<FGetParticleParam>(259, 2); }, {}, true, {4, 5}},
      {"time scale of three", Make<FTimeScale>(), {{4, -8, 0.5f}}, true, {1, -2, 0.125f}},
      // A zero duration is passed over at once.
      {"fade zero duration", Make<FFade>(), {{0}, {5}, {0}, {9}}, true, {9}},
      // 1250 ms: past the first 500 ms key, then 750 of 1000 into the next.
      {"fade vector keys", Make<FFade>(), {{1250}, {0, 0}, {500}, {10, 20}, {1000}, {30, 40}}, true, {25, 35}},
      {"fade before the first key", Make<FFade>(), {{0}, {3, 4}, {100}, {5, 6}}, true, {3, 4}},
      {"radius third arg ignored", Make<F2dRadius>(), {{0}, {1, 1}, {7}}, true, {0, 0}},
      {"radius of zero", Make<F2dRadius>(), {{0}}, true, {0, 0}},
      {"le of vectors", Make<FLe>(), {{1}, {2, 2}}, false, {}},
      {"sub b narrower", Make<FSub>(), {{5, 5}, {1}}, true, {4, 5}},
      {"mul by vector of one", Make<FMul>(), {{1, -2, 3, -4}, {-0.5f}}, true, {-0.5f, 1, -1.5f, 2}},
      {"distance in 3d", Make<FDistance>(), {{1, 2, 3}, {3, 5, 9}}, true, {7}},
  };
  // Each case makes a fresh node; no case writes the particle, so they can share its state.
  for (const TNodeCase& c : cases) {
    TValue result;
    EXPECT_EQ(Eval(c.make(), c.args, &result), c.ok) << c.what;
    ExpectValue(result, c.result, c.what);
  }
}

TEST_F(ParticleNodeTest, WritingNodesChangeTheParticle) {
  TValue result;
  // assign (value, base, size): the value's floats from float `base` on.
  ASSERT_TRUE(Eval(std::make_shared<FAssign>(), {{9, 8, 7}, {3}, {3}}, &result));
  EXPECT_TRUE(result.empty());
  // Assign pushes nothing, so the run drops its arguments and top returns to 0.
  EXPECT_EQ(context.top, 0);
  ExpectValue(TValue(particle, particle + 6), {1, 2, 3, 9, 8, 7}, "assign");
  // A negative base, or one that would run past the particle, fails.
  EXPECT_FALSE(Eval(std::make_shared<FAssign>(), {{1, 1}, {-1}, {2}}, &result));
  // Base 5 with a 2-float value would end past the 6 floats.
  EXPECT_FALSE(Eval(std::make_shared<FAssign>(), {{1, 1}, {5}, {2}}, &result));
  // 1e30 truncates to INT_MAX, far past the particle.
  EXPECT_FALSE(Eval(std::make_shared<FAssign>(), {{1, 1}, {1e30f}, {2}}, &result));
  // Two arguments fail on the count before anything is written.
  EXPECT_FALSE(Eval(std::make_shared<FAssign>(), {{1, 1}, {0}}, &result));
  ExpectValue(TValue(particle, particle + 6), {1, 2, 3, 9, 8, 7}, "unchanged");

  // Base 3 plus k - 1 = 1 writes float 4.
  ASSERT_TRUE(Eval(std::make_shared<FNewIndex>(), {{3}, {2}, {42}}, &result));
  ExpectValue(result, {42}, "newindex result");
  EXPECT_EQ(particle[4], 42);
  // 3 + 3 = 6 is past the last float.
  EXPECT_FALSE(Eval(std::make_shared<FNewIndex>(), {{3}, {4}, {1}}, &result));
  EXPECT_FALSE(Eval(std::make_shared<FNewIndex>(), {{-1}, {1}, {1}}, &result));
  // k = 0 at base 0 wraps the unsigned sum past the particle.
  EXPECT_FALSE(Eval(std::make_shared<FNewIndex>(), {{0}, {0}, {1}}, &result));
  // The value must be one float.
  EXPECT_FALSE(Eval(std::make_shared<FNewIndex>(), {{0}, {1}, {1, 1}}, &result));
}

TEST_F(ParticleNodeTest, ExpireClearsAlive) {
  TValue result;
  ASSERT_TRUE(Eval(std::make_shared<FExpire>(), {{1}}, &result));
  ExpectValue(result, {1}, "expire");
  EXPECT_EQ(state.alive, 0);
  ASSERT_TRUE(Eval(std::make_shared<FExpire>(), {{0}}, &result));
  EXPECT_EQ(state.alive, 1);  // each run starts alive
}

TEST_F(ParticleNodeTest, CyclesStepThroughTheirValues) {
  // Each node is reused across evaluations, so its counter carries from one call to the next.
  auto open = std::make_shared<FOpenCycle>();
  auto closed = std::make_shared<FClosedCycle>();
  // With n = 4 the open form steps by 1/4 and the closed form by 1/3, and both return to 0 on the
  // fifth call.
  const float openValues[] = {0, 0.25f, 0.5f, 0.75f, 0};
  const float closedValues[] = {0, 1.0f / 3, 2.0f / 3, 1, 0};
  for (int i = 0; i < 5; ++i) {
    TValue result;
    ASSERT_TRUE(Eval(open, {{0}, {1}, {4}}, &result));
    ExpectValue(result, {openValues[i]}, "open");
    ASSERT_TRUE(Eval(closed, {{0}, {1}, {4}}, &result));
    ExpectValue(result, {closedValues[i]}, "closed");
  }
  TValue result;
  // Mismatched widths of a and b, and a missing count, fail before the counter moves.
  EXPECT_FALSE(Eval(open, {{0, 0}, {1}, {4}}, &result));
  EXPECT_FALSE(Eval(open, {{0}, {1}}, &result));
  // Degenerate counts give an end value instead of NaN.
  auto single = std::make_shared<FClosedCycle>();
  // n = 1 makes the closed form divide by 0, so it answers b.
  ASSERT_TRUE(Eval(single, {{2}, {6}, {1}}, &result));
  ExpectValue(result, {6}, "closed of one");
  auto none = std::make_shared<FOpenCycle>();
  ASSERT_TRUE(Eval(none, {{2}, {6}, {0}}, &result));
  ExpectValue(result, {2}, "open of none");
  // A count of 0 leaves the counter at 0 because 0 <= k + 1.
  EXPECT_EQ(none->counter, 0u);
}

struct TCycleCase {
  const char* what;
  bool closed;
  float n;
  std::vector<float> values;  // successive results for a = 0, b = 1
};

TEST_F(ParticleNodeTest, CyclesDivideByAnyCount) {
  const TCycleCase cases[] = {
      // k / 2.5: 0, 0.4, 0.8, then the counter wraps because 2.5 <= 3.
      {"open of 2.5", false, 2.5f, {0, 0.4f, 0.8f, 0}},
      {"closed of 3", true, 3, {0, 0.5f, 1, 0, 0.5f}},
      // k / (1.5 - 1) = 2k; the counter wraps after k = 1.
      {"closed of 1.5", true, 1.5f, {0, 2, 0, 2}},
      // n - 1 below 0: k stays 0, and 0 / -0.5 is the start value.
      {"closed of 0.5", true, 0.5f, {0, 0, 0}},
      {"open of -2", false, -2, {0, 0}},
  };
  for (const TCycleCase& c : cases) {
    // A fresh node per case starts its counter at 0.
    TNodePtr node = c.closed ? TNodePtr(std::make_shared<FClosedCycle>()) : TNodePtr(std::make_shared<FOpenCycle>());
    for (float expected : c.values) {
      TValue result;
      ASSERT_TRUE(Eval(node, {{0}, {1}, {c.n}}, &result)) << c.what;
      ExpectValue(result, {expected}, c.what);
    }
  }
}

TEST_F(ParticleNodeTest, RandomNodesDrawFromTheSharedGenerator) {
  TRandom expected;
  expected.Seed(1234);
  TValue result;
  // From {0, 10} to {1, 20} the first component spans 1 and the second 10, each with its own draw.
  ASSERT_TRUE(Eval(std::make_shared<FRange>(), {{0, 10}, {1, 20}}, &result));
  float r0 = expected.NextFloat();
  float r1 = expected.NextFloat();
  ExpectValue(result, {0 + r0 * 1, 10 + r1 * 10}, "range");
  // The width mismatch fails before any draw, so the radius below uses the third draw.
  EXPECT_FALSE(Eval(std::make_shared<FRange>(), {{0, 10}, {1}}, &result));

  ASSERT_TRUE(Eval(std::make_shared<F2dRadius>(), {{3}}, &result));
  float theta = expected.NextFloat() * 2 * 3.1415927410125732f;
  ExpectValue(result, {3 * std::cos(theta), 3 * std::sin(theta)}, "radius");
  // The direction comes from a further draw, so only the length is checked.
  ASSERT_TRUE(Eval(std::make_shared<F2dRadius>(), {{3}, {1, 1}}, &result));
  EXPECT_NEAR(std::hypot(result[0], result[1]), 3, 1e-5);

  // Without a generator the random nodes fail.
  context.random = nullptr;
  EXPECT_FALSE(Eval(std::make_shared<FRange>(), {{0}, {1}}, &result));
}

TEST_F(ParticleNodeTest, PickReturnsEachArgumentWhole) {
  auto pick = std::make_shared<FPick>();
  int counts[3] = {};
  for (int i = 0; i < 3000; ++i) {
    TValue result;
    // Every float of an argument equals that argument's width, so a result's size names the pick
    // and its floats show it arrived whole.
    ASSERT_TRUE(Eval(pick, {{1}, {2, 2}, {3, 3, 3}}, &result));
    ASSERT_GE(result.size(), 1u);
    ASSERT_LE(result.size(), 3u);
    ExpectValue(result, TValue(result.size(), static_cast<float>(result.size())), "whole");
    ++counts[result.size() - 1];
  }
  for (int n : counts) {
    // 3000 picks give about 1000 to each argument, and the bounds leave room for the seeded
    // sequence's spread.
    EXPECT_GT(n, 850);
    EXPECT_LT(n, 1150);
  }
  TValue result;
  // With no arguments there is nothing to pick.
  EXPECT_FALSE(Eval(pick, {}, &result));
}

TEST_F(ParticleNodeTest, IndexReportsOutOfRangeMembers) {
  TFailure* saved = gFailure;
  TLogCapture log;
  TValue result;
  // Base 0 with k = 0 wraps past the particle and is reported with the k as given.
  EXPECT_FALSE(Eval(std::make_shared<FIndex>(), {{0}, {0}}, &result));
  EXPECT_TRUE(log.Contains("luaparticlesystem(607): Out of range parameter index [0]"));
  // Base 3 with k = 4 gives float 6, one past the last.
  EXPECT_FALSE(Eval(std::make_shared<FIndex>(), {{3}, {4}}, &result));
  EXPECT_TRUE(log.Contains("Out of range parameter index [4]"));
  // gFailure is the same object after the reports as before them.
  EXPECT_EQ(gFailure, saved);
}

TEST_F(ParticleNodeTest, BoundNodesReadAsMembers) {
  FPush<TVec2> mouse(TVec2(30, 40));
  // The first bound node answers base -1.
  Bind(&mouse, "dMouse");
  TValue result;
  ASSERT_TRUE(Eval(std::make_shared<FGetParticleParam>(-1, 2), {}, &result));
  ExpectValue(result, {30, 40}, "bound value");
  // k = 2 selects the second float of the bound vector.
  ASSERT_TRUE(Eval(std::make_shared<FIndex>(), {{-1}, {2}}, &result));
  ExpectValue(result, {40}, "bound index");
  // The index result sits where the index node's arguments were.
  std::vector<TParticleInstr> program = {Instr(Constant({5}), 0), Instr(Constant({-1}), 0), Instr(Constant({1}), 0),
                                         Instr(std::make_shared<FIndex>(), 2), Instr(std::make_shared<FAdd>(), 2)};
  // The index's result replaces its two arguments, leaving 5 and 30 for the add to sum to 35.
  ASSERT_TRUE(Run(program, &result));
  ExpectValue(result, {35}, "bound index in an expression");

  TLogCapture log;
  // k = 3 is past the bound node's reported width of 2, and the report names the node.
  EXPECT_FALSE(Eval(std::make_shared<FIndex>(), {{-1}, {3}}, &result));
  EXPECT_TRUE(log.Contains("luaparticlesystem(581): Out of range parameter index [3] when indexing dMouse"));
  // A bound number that names no bound node fails.
  EXPECT_FALSE(Eval(std::make_shared<FIndex>(), {{-2}, {1}}, &result));
  // -5 names the fifth bound node, and only one is bound.
  EXPECT_FALSE(Eval(std::make_shared<FGetParticleParam>(-5, 1), {}, &result));
}

TEST_F(ParticleNodeTest, IndexOfAFailingBoundNodeReadsZero) {
  // Evaluated in the index node's context, an age node sees two arguments
  // and fails; the index then pushes 0 and the program goes on.
  FAge age;
  // FAge fails because it sees the index node's argc of 2.
  Bind(&age, "dAge");
  TValue result;
  std::vector<TParticleInstr> program = {Instr(Constant({5}), 0), Instr(Constant({-1}), 0), Instr(Constant({1}), 0),
                                         Instr(std::make_shared<FIndex>(), 2), Instr(std::make_shared<FAdd>(), 2)};
  ASSERT_TRUE(Run(program, &result));
  ExpectValue(result, {5}, "5 + 0");
}

TEST_F(ParticleNodeTest, DebugWithoutArgumentsLogsAnEmptyList) {
  TLogCapture log;
  TValue result;
  ASSERT_TRUE(Eval(std::make_shared<FDebug>(), {}, &result));
  EXPECT_TRUE(log.Contains("Particle Values: "));
  ASSERT_TRUE(Eval(std::make_shared<FDebug>(), {{-0.5f, 2, 3, 4}}, &result));
  // Each float prints with six decimals, comma-separated inside one pair of parentheses.
  EXPECT_TRUE(log.Contains("Particle Values: (-0.500000,2.000000,3.000000,4.000000) "));
}

TEST_F(ParticleNodeTest, BoundNodeBoundToItselfFails) {
  FGetParticleParam loop(-1, 1);
  Bind(&loop, "loop");
  TValue result;
  // The loop node resolves base -1 to itself, nesting until the depth limit of 8 fails every
  // level.
  EXPECT_FALSE(Eval(std::make_shared<FGetParticleParam>(-1, 1), {}, &result));
}

TEST_F(ParticleNodeTest, DebugLogsEveryArgument) {
  TLogCapture log;
  TValue result;
  ASSERT_TRUE(Eval(std::make_shared<FDebug>(), {{1, 2}, {3}}, &result));
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(context.top, 0);
  // Each argument gets its own parentheses, followed by a space.
  EXPECT_TRUE(log.Contains("Particle Values: (1.000000,2.000000) (3.000000) "));
}

TEST_F(ParticleNodeTest, AFailingNodeStopsTheProgram) {
  // "mul" with the number first fails; the assign after it never runs.
  std::vector<TParticleInstr> program = {
      Instr(Constant({2}), 0), Instr(Constant({1, 1}), 0), Instr(std::make_shared<FMul>(), 2),
      Instr(Constant({0}), 0), Instr(Constant({2}), 0),    Instr(std::make_shared<FAssign>(), 3)};
  TValue result;
  // mul rejects a number before a vector, so the run stops before the assign and float 0 keeps its
  // 1.
  EXPECT_FALSE(Run(program, &result));
  EXPECT_EQ(particle[0], 1);
  // The same with the vector first stores (2, 2) at float 0.
  program[0] = Instr(Constant({1, 1}), 0);
  program[1] = Instr(Constant({2}), 0);
  // Now {1, 1} times 2 is {2, 2}, assigned from float 0; float 2 is left alone.
  EXPECT_TRUE(Run(program, &result));
  EXPECT_EQ(particle[0], 2);
  EXPECT_EQ(particle[1], 2);
  EXPECT_EQ(particle[2], 3);
}

TEST_F(ParticleNodeTest, StackOverflowFailsInsteadOfWriting) {
  std::vector<TParticleInstr> program;
  // 255 four-float constants fill every slot and all 1020 floats.
  for (int i = 0; i < 255; ++i) program.push_back(Instr(Constant({1, 2, 3, 4}), 0));
  TValue result;
  EXPECT_TRUE(Run(program, &result));
  EXPECT_EQ(context.top, 255);
  program.push_back(Instr(Constant({1}), 0));
  // A 256th push finds no slot left and fails.
  EXPECT_FALSE(Run(program, &result));
  // The next particle starts on an empty stack, not on the values left behind.
  std::vector<TParticleInstr> alone = {Instr(std::make_shared<FAdd>(), 2)};
  stack.Clear();
  // Refills the stack, so the next run starts over leftover values.
  ASSERT_TRUE(RunParticleProgram(program, state, context) == false);
  // The run resets count, so add finds no arguments and fails rather than summing the leftovers.
  EXPECT_FALSE(RunParticleProgram(alone, state, context));
  // A member wider than a slot may be; an argument count the stack cannot
  // meet makes the node see missing arguments, never memory past the stack.
  float wide[255] = {};
  uint8_t wideWidth = 255;
  // One member of 255 floats, so the state's capacity becomes 255.
  SetParticleState(state, wide, &wideWidth, 1, 0);
  // 255 floats fit on the value stack as one slot.
  EXPECT_TRUE(Eval(std::make_shared<FGetParticleParam>(0, 255), {}, &result));
  EXPECT_EQ(result.size(), 255u);
  // A size of 256 is rejected before pushing.
  EXPECT_FALSE(Eval(std::make_shared<FGetParticleParam>(0, 256), {}, &result));
  std::vector<TParticleInstr> missing = {Instr(Constant({1}), 0), Instr(std::make_shared<FAdd>(), 2)};
  // With one slot, the add keeps the previous base and argc 0 and fails.
  EXPECT_FALSE(Run(missing, &result));
}

TEST(ParticleInstrTest, InlineWidthsSurviveCopies) {
  std::vector<TParticleInstr> program(1);
  program[0].argc = 2;
  program[0].inlineWidths[0] = 3;
  program[0].inlineWidths[1] = 1;
  // Reallocation moves the instruction, and ArgWidths still finds its own inline array because
  // that case uses no stored pointer.
  program.resize(100);  // moves the first instruction
  EXPECT_EQ(program[0].ArgWidths(), program[0].inlineWidths);
  EXPECT_EQ(program[0].ArgWidths()[0], 3);
  const uint8_t pool[5] = {1, 2, 3, 4, 1};
  TParticleInstr wide;
  wide.argc = 5;
  wide.argWidths = pool;
  // With argc above 3 the pool pointer is copied as it is.
  TParticleInstr copy = wide;
  EXPECT_EQ(copy.ArgWidths(), pool);
}

TEST(ParticleEvalStackTest, AddSlotsKeepsRunningOffsets) {
  TParticleValueStack stack;
  const uint8_t widths[] = {2, 1, 4};
  // Widths 2, 1, 4 give offsets 2, 3 and 7.
  ASSERT_TRUE(stack.AddSlots(0, widths, 3));
  EXPECT_EQ(stack.count, 3);
  EXPECT_EQ(stack.offsets[1], 2);
  EXPECT_EQ(stack.offsets[2], 3);
  EXPECT_EQ(stack.offsets[3], 7);
  EXPECT_EQ(stack.TotalFloats(), 7);
  const uint8_t one = 3;
  // Re-adding slot 1 with width 3 drops slot 2 and makes offsets[2] = 2 + 3.
  ASSERT_TRUE(stack.AddSlots(1, &one, 1));
  EXPECT_EQ(stack.count, 2);
  EXPECT_EQ(stack.offsets[2], 5);
  // Slot 255 is past the table, and the failure leaves count as it was.
  EXPECT_FALSE(stack.AddSlots(255, &one, 1));
  EXPECT_EQ(stack.count, 2);
}

TEST(ParticleEvalStackTest, AddSlotsReadsWidthsAlreadyInPlace) {
  TParticleValueStack stack;
  const uint8_t widths[] = {4, 4};
  ASSERT_TRUE(stack.AddSlots(0, widths, 2));
  // Widths written into the stack's own array are used where they lie.
  stack.widths[1] = 1;
  stack.widths[2] = 3;
  // The widths already sit in the stack, so nothing is moved; 4, 1, 3 give offsets 4, 5, 8.
  ASSERT_TRUE(stack.AddSlots(1, stack.widths + 1, 2));
  EXPECT_EQ(stack.count, 3);
  EXPECT_EQ(stack.offsets[1], 4);
  EXPECT_EQ(stack.offsets[2], 5);
  EXPECT_EQ(stack.offsets[3], 8);
  // Clear zeroes every width and the count.
  stack.Clear();
  EXPECT_EQ(stack.count, 0);
  EXPECT_EQ(stack.widths[0], 0);
  EXPECT_EQ(stack.widths[2], 0);
}

TEST(ParticleEvalContextTest, PushMovesTheBaseAndSetResultsIgnoresCountsPastTheStack) {
  TParticleValueStack stack;
  TParticleEvalContext c;
  c.stack = &stack;
  const float v[] = {1, 2, 3};
  // After 3 floats and then 1, offsets[1] is 3 and base and top stand at 2.
  ASSERT_TRUE(c.Push(v, 3));
  ASSERT_TRUE(c.Push(v, 1));
  EXPECT_EQ(c.base, 2);
  EXPECT_EQ(c.top, 2);
  EXPECT_EQ(stack.offsets[1], 3);
  // Takes the top slot as the one argument, so base becomes 1.
  c.SetResults(1);
  EXPECT_EQ(c.base, 1);
  EXPECT_EQ(c.argc, 1);
  c.SetResults(5);  // more than the stack holds: unchanged
  EXPECT_EQ(c.base, 1);
  EXPECT_EQ(c.argc, 1);
  // Width 0 is refused.
  EXPECT_FALSE(c.Push(v, 0));
}

TEST(ParticleTruncTest, ClampsInsteadOfOverflowing) {
  // Infinity clamps like any value at or past 2^31, and NaN reads 0.
  const float in[] = {1.9f, -1.9f, 0.0f, 3e9f, -3e9f, NAN, INFINITY};
  const int out[] = {1, -1, 0, INT32_MAX, INT32_MIN, 0, INT32_MAX};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ParticleTrunc(in[i]), out[i]) << in[i];
}

struct TIdentityCase {
  std::function<TNodePtr()> make;
  const char* className;
  const char* identity;
  int width;  // GetWidth with the arguments {3, 1}
};

TEST(ParticleNodeIdentityTest, EveryNodeHasItsOwnClassNameIdentityAndWidth) {
  const TIdentityCase cases[] = {
      {Make<FAssign>(), "FAssign", "FAssign", 0},
      {Make<FTimeScale>(), "FTimeScale", "FTimeScale", 3},
      {Make<FExpire>(), "FExpire", "FExpire", 1},
      {Make<FAge>(), "FAge", "FAge", 1},
      {Make<FVec>(), "FVec", "FVec", 1},
      {Make<FAdd>(), "FAdd", "FAdd", 3},
      {Make<FDistance>(), "FDistance", "FDistance", 1},
      {Make<FOpenCycle>(), "FOpenCycle", "FOpenCycle", 1},
      {Make<FClosedCycle>(), "FClosedCycle", "FClosedCycle", 1},
      {Make<FDebug>(), "FDebug", "FDebug", 0},
      {Make<FAlpha>(), "FAlpha", "FAlpha", 4},
      {Make<FUnm>(), "FUnm", "FUnm", 3},
      {Make<FVIndex>(), "FVIndex", "FVIndex", 1},
      {Make<FIndex>(), "FIndex", "FIndex", 1},
      {Make<FNewIndex>(), "FNewIndex", "FNewIndex", 1},
      {Make<FLt>(), "FLt", "FLt", 1},
      {Make<FLe>(), "FLe", "FLe", 1},
      {Make<FSub>(), "FSub", "FSub", 3},
      {Make<FMul>(), "FMul", "FMul", 3},
      {Make<FDiv>(), "FDiv", "FDiv", 3},
      {Make<FRange>(), "FRange", "FRange", 3},
      {Make<FPick>(), "FPick", "FPick", 3},
      {Make<FFade>(), "FFade", "FFade", 1},
      {Make<F2dRadius>(), "F2dRadius", "F2dRadius", 2},
      {Make<F2dRotation>(), "F2dRotation", "F2dRotation", 2},
      {[] { return std::make_shared<FGetParticleParam>(4, 3); }, "TParticleFunction", "FGetParticleParam", 3},
      {[] { return Constant({1}); }, "TParticleFunction", "FPush<float>", 1},
      {[] { return Constant({1, 2}); }, "TParticleFunction", "FPush<TVec2>", 2},
      {[] { return Constant({1, 2, 3}); }, "TParticleFunction", "FPush<TVec3>", 3},
      {[] { return Constant({1, 2, 3, 4}); }, "TParticleFunction", "FPush<TVec4>", 4},
  };
  // With widths {3, 1}, the forwarding nodes report argument 0's width 3 and fade reports argument
  // 1's width 1; member and constant nodes answer their own size whatever the arguments.
  const uint8_t widths[] = {3, 1};
  std::vector<TClassId> ids;
  for (const TIdentityCase& c : cases) {
    TNodePtr node = c.make();
    // The unnamed classes answer the base's class name but keep an identity of their own.
    EXPECT_STREQ(node->GetClassName(), c.className);
    EXPECT_STREQ(node->GetClassId()->name, c.identity);
    EXPECT_TRUE(node->IsKindOf(node->GetClassId())) << c.identity;
    EXPECT_TRUE(node->IsKindOf(TParticleFunction::ClassId())) << c.identity;
    EXPECT_TRUE(node->name.IsEmpty());
    EXPECT_EQ(node->GetWidth(2, widths), c.width) << c.identity;
    node->SpareHook();
    // No node is a kind of any earlier one, so every identity is distinct and none derives from
    // another listed here.
    for (TClassId other : ids) EXPECT_FALSE(node->IsKindOf(other)) << c.identity << " is not " << other->name;
    ids.push_back(node->GetClassId());
  }
  // A vector built from expressions reports 1 however many floats it holds.
  const uint8_t ones[] = {1, 1, 1, 1};
  EXPECT_EQ(FVec().GetWidth(4, ones), 1);
  EXPECT_EQ(FVec().GetWidth(0, nullptr), 1);
  // Widths of missing arguments read as 0.
  EXPECT_EQ(FAdd().GetWidth(0, nullptr), 0);
  // Fade forwards argument 1, which a single argument lacks.
  EXPECT_EQ(FFade().GetWidth(1, widths), 0);
}

}  // namespace
