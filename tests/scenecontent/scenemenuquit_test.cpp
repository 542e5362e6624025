// Quitting the game while the scene's own menu is open: the menu closes
// first and the scene's script goes on (it resumes the scene) while the
// scene still stands, so nothing calls into a scene already gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenecontent/scenecontenttest_testutil.h"

namespace {

using scenecontenttest::SceneContentTest;

TEST_F(SceneContentTest, QuittingWithTheScenesMenuOpenRunsNoScriptIntoTheGoneScene) {
  Play([&](TPlatform* platform) {
    GamePlay* screen = OpenScene(platform, 2);
    ASSERT_NE(screen, nullptr);
    TWindow* menu = Find(platform, "menu");
    ASSERT_NE(menu, nullptr);
    ClickIn(platform, menu, menu->GetWidth() / 2, menu->GetHeight() / 2);
    ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "scenemenu") != nullptr; }));
    RunFor(platform, 300);
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

}  // namespace
