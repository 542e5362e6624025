// Hints and hint parts on the fixture scene: quick finds send parts that
// fill a meter, a click on a full meter sends the hint image to the next
// item still to find, and the particle values follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "Framework/src/particlevector.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/script/script.h"
#include "game/scenes/gameplay_testutil.h"

namespace {

using gameplaytest::GamePlayTest;

// Every effect runs this script: it only keeps its switch.
constexpr const char* kEffect =
    "gActive = false\n"
    "gEmitSpeedNormal = 4\n"
    "gEmitSpeed = 0\n"
    "function Update(seconds) end\n";

// Hint timings: the image takes 300 ms to the item, a part 400 ms (two legs
// of 200) over an arc 100 pixels high.
constexpr const char* kHintStyle =
    ", particlehint = 'particles/effect.lua', hintimageparticles = 'particles/effect.lua',"
    " particleitemfound = 'particles/effect.lua', hintpartparticles = 'particles/effect.lua',"
    " hintimage = 'hint/image', hintcurrentscalestart = 0.5, hintcurrentscaleinc = 2,"
    " particleitemfoundrotatespeed = 2, particleitemfoundmaxrotation = 0.5, hintradiusmodifier = 1.5,"
    " particlehintminsize = 50, particlehintextrasize = 10,"
    " animation = { itemspintime = 100, itemfadeouttime = 100, timeitemtext = 400, fastclickduration = 300,"
    "   timehinttoitem = 300, disthinttoitem = 1, timehintpartpath = 400, hintpartpathvert = 100,"
    "   partpathroundingx = 0.5, partpathroundingy = 0.5 }";

class GamePlayHintsTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    if (HasFatalFailure()) return;
    EmptyMeters();
    WriteAsset("particles/effect.lua", kEffect);
    WriteAnimation("hint/image", 2, 10, 10, [](int, int, int) { return gameplaytest::kOpaque; });
  }

  static std::string Active(const TLuaParticleSystem& system) {
    return frameworktest::Eval(*system.GetScript(), "result = tostring(gActive)");
  }
  // "true" or "false" when every system of the effect says so, else "mixed".
  static std::string Active(const GamePlay::ParticleSystems& systems) {
    if (systems.empty()) return "none";
    const std::string first = Active(*systems.front());
    for (const auto& system : systems)
      if (Active(*system) != first) return "mixed";
    return first;
  }
  static TVec2 Position(const TDrawSpec& spec) { return spec.Position(); }
  bool Hinted(const char* name) {
    for (const auto& line : mScreen->GetHud()->GetItems())
      if (line->GetText() == TStr(name)) return line->IsHinted();
    return false;
  }
};

// The first find is never quick; the next, within the quick-find time,
// sends a part from the item to the last meter with room: it counts there
// at once, rises over the item, lands on the meter, fills a part there and
// fades out. A later find is not quick; a quick one after it sends its part
// to the same meter.
TEST_F(GamePlayHintsTest, QuickFindsSendPartsThatFillAMeterWhenTheyLand) {
  Open(kHintStyle);
  UntilPlay();
  const auto& meters = mScreen->GetHud()->GetMeters();
  ASSERT_EQ(meters.size(), 4u);
  Find(310, 110);  // the vase
  EXPECT_TRUE(mScreen->GetHintParts().empty());

  Click(110, 120);  // the cup, soon after
  Frame();
  ASSERT_EQ(mScreen->GetHintParts().size(), 1u);
  GamePlay::HintPartInfoPtr part = mScreen->GetHintParts()[0];
  EXPECT_EQ(part->GetMeter(), meters[3].get());
  EXPECT_EQ(meters[3]->GetCommittedParts(), 1);
  EXPECT_EQ(meters[3]->GetShownParts(), 0);
  ASSERT_EQ(part->GetSystems().size(), 2u);
  EXPECT_EQ(Active(part->GetSystems()), "true");
  EXPECT_EQ(frameworktest::Eval(*part->GetSystems()[1]->GetScript(), "result = tostring(gEmitSpeed)"), "4");

  // A pause holds the part where it is.
  FramesFor(50);
  mScript->DoLuaString("PauseGame(false)");
  const TVec2 held = part->GetPosition();
  FramesFor(150);
  EXPECT_EQ(part->GetPosition(), held);
  mScript->DoLuaString("ResumeGame()");

  // From the cup (100, 100) over the arc's top (420, 0) to the meter's
  // centre (740, 50) in the HUD at (0, 500).
  float highest = 1e9f;
  ASSERT_TRUE(FramesUntil([&] {
    highest = std::min(highest, part->GetPosition().y);
    return part->IsStopped();
  }));
  EXPECT_NEAR(highest, 0.0f, 1.0f);
  EXPECT_EQ(part->GetPosition(), TVec2(740, 550));
  EXPECT_EQ(meters[3]->GetShownParts(), 1);
  EXPECT_EQ(Active(part->GetSystems()), "false");
  FramesFor(900);
  EXPECT_EQ(mScreen->GetHintParts().size(), 1u);  // its particles still fade
  FramesFor(200);
  EXPECT_TRUE(mScreen->GetHintParts().empty());

  Find(120, 320);  // the book, long after: no part
  EXPECT_TRUE(mScreen->GetHintParts().empty());
  Click(530, 120);  // the lamp, quick again: the same meter
  Frame();
  ASSERT_EQ(mScreen->GetHintParts().size(), 1u);
  EXPECT_EQ(mScreen->GetHintParts()[0]->GetMeter(), meters[3].get());
  EXPECT_EQ(meters[3]->GetCommittedParts(), 2);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(meters[i]->GetCommittedParts(), 0) << i;
}

// A click on a full meter empties it and sends the hint image from it to
// the first item, in depth order, not yet found; on arrival the item is
// ringed and its line hinted, and further meters cannot be clicked until
// the item is found, which ends the hint.
TEST_F(GamePlayHintsTest, FullMeterSendsTheHintToTheNextItemNotFound) {
  mPlayer->record.hintParts[0] = 3;
  mPlayer->record.hintParts[1] = 3;
  Open(kHintStyle);
  UntilPlay();
  GamePlayHud* hud = mScreen->GetHud();
  const auto& meters = hud->GetMeters();
  ASSERT_TRUE(meters[0]->IsFull());
  Find(310, 110);  // the vase: the cup is next in depth order
  ASSERT_TRUE(hud->AreButtonsEnabled());

  Click(650, 550);  // meter 0
  Frame();
  ASSERT_TRUE(mScreen->IsHintShown());
  EXPECT_EQ(mScreen->GetHintTarget(), Item("cup"));
  EXPECT_EQ(meters[0]->GetCommittedParts(), 0);
  EXPECT_EQ(mPlayer->record.hintParts[0], 0);
  EXPECT_FALSE(hud->AreButtonsEnabled());
  EXPECT_EQ(Active(mScreen->GetHintImageSystems()), "true");
  EXPECT_EQ(Active(mScreen->GetHintSystems()), "false");
  EXPECT_FALSE(Hinted("cup"));
  const uint32_t sent = Now();
  EXPECT_NEAR(mScreen->GetHintImageScaleVector().value.x, 0.5f, 0.05f);

  // The image is drawn on its way, over the scene's grey background.
  FramesFor(150);
  const TVec2 flying = Position(mScreen->GetHintImageSprite()->GetSpec());
  EXPECT_LT(flying.x, 649.0f);
  EXPECT_GT(flying.x, 101.0f);
  EXPECT_NE(Pixel(static_cast<int>(flying.x) + 5, static_cast<int>(flying.y) + 5), 0x202020u);
  EXPECT_EQ(Pixel(static_cast<int>(flying.x) + 15, static_cast<int>(flying.y) + 15), 0x202020u);

  Click(680, 550);  // meter 1 while the image flies: the HUD takes no click
  ASSERT_TRUE(FramesUntil([&] { return Active(mScreen->GetHintSystems()) == "true"; }));
  EXPECT_NEAR(static_cast<int>(Now() - sent), 300, 20);
  EXPECT_EQ(Active(mScreen->GetHintImageSystems()), "false");
  const TDrawSpec& image = mScreen->GetHintImageSprite()->GetSpec();
  EXPECT_EQ(Position(image), TVec2(100, 100));
  EXPECT_EQ(image.alpha, 0.0f);
  EXPECT_TRUE(Hinted("cup"));
  EXPECT_TRUE(meters[1]->IsFull());
  EXPECT_EQ(mScreen->GetHintTarget(), Item("cup"));
  Frame();
  // The ring: the cup's place and its radius, (10 + max(50, 40, 40)) / 2,
  // by the modifier; the image's scale grows by 2 a second.
  EXPECT_EQ(mScreen->GetHintPositionVector().value.x, 100.0f);
  EXPECT_EQ(mScreen->GetHintPositionVector().value.y, 100.0f);
  EXPECT_FLOAT_EQ(mScreen->GetHintSizeVector().value.x, 45.0f);
  EXPECT_NEAR(mScreen->GetHintImageScaleVector().value.x, 0.5f + 2.0f * static_cast<float>(Now() - sent) / 1000.0f,
              0.05f);
  FramesFor(500);
  EXPECT_FALSE(hud->AreButtonsEnabled());  // held while the hint is out

  Find(110, 120);  // the cup
  EXPECT_FALSE(mScreen->IsHintShown());
  EXPECT_EQ(mScreen->GetHintTarget(), nullptr);
  EXPECT_FALSE(Hinted("cup"));
  EXPECT_EQ(Active(mScreen->GetHintSystems()), "false");
  EXPECT_TRUE(hud->AreButtonsEnabled());
}

// A find switches the found effect on at the item; its turn grows by the
// rotation speed each second until the maximum, where the effect stops.
TEST_F(GamePlayHintsTest, FoundEffectTurnsToItsMaximumThenStops) {
  Open(kHintStyle);
  UntilPlay();
  EXPECT_EQ(Active(mScreen->GetFoundSystems()), "false");
  Click(310, 110);
  Frame();
  const uint32_t found = Now();
  EXPECT_EQ(Active(mScreen->GetFoundSystems()), "true");
  EXPECT_EQ(mScreen->GetFoundLocusVector().value.x, 300.0f);
  EXPECT_EQ(mScreen->GetFoundLocusVector().value.y, 100.0f);
  FramesFor(100);
  EXPECT_NEAR(mScreen->GetFoundRotationVector().value.x, 2.0f * static_cast<float>(Now() - found) / 1000.0f, 0.04f);
  EXPECT_EQ(Active(mScreen->GetFoundSystems()), "true");
  ASSERT_TRUE(FramesUntil([&] { return Active(mScreen->GetFoundSystems()) == "false"; }));
  EXPECT_NEAR(static_cast<int>(Now() - found), 250, 20);
  EXPECT_GE(mScreen->GetFoundRotationVector().value.x, 0.5f);
}

}  // namespace
