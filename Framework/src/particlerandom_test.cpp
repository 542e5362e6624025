/*
 * Tests the weighted random node directly through NodeRun and inside a particle system loaded from
 * a script. The direct tests seed the generator so that draws repeat. They check that odd argument
 * counts fail and that the result takes the first argument's width. They also check that shares
 * follow the weights within 0.02 over 8000 draws and that equal seeds give equal sequences. The
 * system test registers the node as fRandom and reads the chosen scale back from live particles.
 */
#include "Framework/src/particlerandom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Framework/src/particlenode_testutil.h"
#include "engine/graphics/particles/luaparticlesystem_testutil.h"

namespace {

using particletest::NodeRun;
using TArgs = std::vector<std::vector<float>>;

// The values one node gives over `draws` evaluations of the same arguments.
std::vector<std::vector<float>> Draws(ParticleRandom& node, const TArgs& args, int draws) {
  std::vector<std::vector<float>> values;
  // Each NodeRun evaluates the node once, so the generator advances between runs and the list
  // records successive draws.
  for (int i = 0; i < draws; ++i) values.push_back(NodeRun(node, args).Result());
  return values;
}

TEST(ParticleRandomTest, RefusesArgumentListsThatAreNotPairs) {
  const struct {
    const char* what;
    TArgs args;
  } cases[] = {
      {"no arguments", {}},
      {"one value", {{1}}},
      {"three arguments", {{1}, {1}, {2}}},
      {"five arguments", {{1}, {1}, {2}, {3}, {4}}},
  };
  for (const auto& c : cases) {
    ParticleRandom node;
    node.generator.Seed(5);
    NodeRun run(node, c.args);
    // An empty list fails through the width check rather than the parity check, since zero
    // arguments are an even count.
    EXPECT_FALSE(run.ok) << c.what;
  }
}

TEST(ParticleRandomTest, ReplacesItsArgumentsWithOneValueOfTheFirstWidth) {
  ParticleRandom node;
  EXPECT_EQ(node.GetWidth(0, nullptr), 0);
  const uint8_t widths[] = {3, 1, 3, 1};
  EXPECT_EQ(node.GetWidth(4, widths), 3);
  node.generator.Seed(11);
  for (int i = 0; i < 20; ++i) {
    NodeRun run(node, {{1, 2, 3}, {1}, {4, 5, 6}, {1}});
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.Slots(), 1);
    std::vector<float> value = run.Result();
    // Both pairs weigh 1, so either three-float value may come out; the test pins only the shape.
    EXPECT_TRUE(value == (std::vector<float>{1, 2, 3}) || value == (std::vector<float>{4, 5, 6}));
  }
  EXPECT_STREQ(node.GetClassName(), "ParticleRandom");
  EXPECT_TRUE(node.IsKindOf(TParticleFunction::ClassId()));
  // Create makes a fresh node on each call, so the two pointers differ.
  EXPECT_NE(ParticleRandom::Create(), ParticleRandom::Create());
}

TEST(ParticleRandomTest, ChoosesInProportionToTheWeights) {
  const struct {
    TArgs args;
    std::vector<double> shares;  // expected share of each value
  } cases[] = {
      {{{10}, {1}, {20}, {3}}, {0.25, 0.75}},
      {{{10}, {0}, {20}, {1}, {30}, {0}}, {0, 1, 0}},
      {{{10}, {2}, {20}, {2}, {30}, {4}}, {0.25, 0.25, 0.5}},
      // Only the first float of a weight counts.
      {{{10}, {1, 50}, {20}, {1, 0}}, {0.5, 0.5}},
  };
  constexpr int kDraws = 8000;
  for (const auto& c : cases) {
    ParticleRandom node;
    node.generator.Seed(2024);
    std::vector<int> counts(c.shares.size());
    for (const std::vector<float>& value : Draws(node, c.args, kDraws)) {
      ASSERT_EQ(value.size(), 1u);
      // The values are 10, 20 and 30, so value / 10 - 1 maps them to indices 0, 1 and 2; for
      // example, 20 gives index 1.
      const int index = static_cast<int>(value[0] / 10) - 1;
      ASSERT_GE(index, 0);
      ASSERT_LT(index, static_cast<int>(counts.size()));
      ++counts[static_cast<size_t>(index)];
    }
    for (size_t i = 0; i < counts.size(); ++i) {
      EXPECT_NEAR(counts[i] / double(kDraws), c.shares[i], 0.02) << "value " << (i + 1) * 10;
    }
  }
}

TEST(ParticleRandomTest, TheSameSeedGivesTheSameChoices) {
  const TArgs args = {{1}, {1}, {2}, {1}, {3}, {2}};
  ParticleRandom a, b, c;
  a.generator.Seed(77);
  b.generator.Seed(77);
  c.generator.Seed(78);
  std::vector<std::vector<float>> first = Draws(a, args, 200);
  EXPECT_EQ(first, Draws(b, args, 200));
  // A different seed is expected to change at least one of 200 choices among three values.
  EXPECT_NE(first, Draws(c, args, 200));
}

// Each particle takes fRandom's choice between 1 (weight 1) and 2 (weight 3).
constexpr const char* kChoices = R"(
pScale:Init(fRandom(Value(1), Value(1), Value(2), Value(3)))
SetNumParticles(400)
)";

using ParticleRandomSystemTest = ParticleSystemTest;

TEST_F(ParticleRandomSystemTest, ParticleScriptsCallItAsFRandom) {
  // Two systems, each with its own node seeded alike, then a third seeded
  // otherwise; the scale is float 4 of a particle.
  auto scales = [this](unsigned seed) {
    TLuaParticleSystem* system = NewSystem();
    auto node = std::make_shared<ParticleRandom>();
    node->generator.Seed(seed);
    system->RegisterFunction("fRandom", node);
    EXPECT_TRUE(system->Load(kChoices));
    EXPECT_TRUE(Run(system, "CreateParticles(400)"));
    std::vector<float> values;
    for (const std::vector<float>& p : LiveFloats(system, 5)) values.push_back(p[4]);
    return values;
  };
  std::vector<float> first = scales(9);
  ASSERT_EQ(first.size(), 400u);
  EXPECT_EQ(first, scales(9));
  EXPECT_NE(first, scales(10));
  int ones = 0;
  for (float v : first) {
    EXPECT_TRUE(v == 1 || v == 2) << v;
    ones += v == 1;
  }
  // Weights 1 and 3 give the value 1 a quarter of the time; the tolerance of 0.07 allows for only
  // 400 particles.
  EXPECT_NEAR(ones / 400.0, 0.25, 0.07);
  EXPECT_FALSE(mLog.Contains("rror"));
}

}  // namespace
