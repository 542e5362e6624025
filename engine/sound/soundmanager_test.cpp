#include "engine/sound/soundmanager.h"

#include <gtest/gtest.h>

#include "engine/platform/platform.h"

namespace {

TEST(SoundManagerTest, CreateSoundManagerMakesOneManager) {
  TPlatform platform(new TPlatformRecord);
  EXPECT_EQ(platform.GetSoundManager(), nullptr);
  EXPECT_TRUE(platform.CreateSoundManager());
  TSoundManager* first = platform.GetSoundManager();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsInitialized());
  EXPECT_TRUE(platform.CreateSoundManager());
  EXPECT_EQ(platform.GetSoundManager(), first);
  delete first;  // the managers are torn down before the facade
  platform.GetRecord()->soundManager = nullptr;
}

TEST(SoundManagerTest, GroupVolumeIsGlobalTimesFactor) {
  TSoundManager manager;
  manager.SetVolume(0.5f);
  manager.SetGroupFactor(2, 0.5f);
  EXPECT_FLOAT_EQ(manager.GetGroupVolume(-1), 0.5f);
  EXPECT_FLOAT_EQ(manager.GetGroupVolume(2), 0.25f);
  EXPECT_FLOAT_EQ(manager.GetGroupVolume(7), 0.5f);  // a group without a factor
  manager.SetActive(false);
  EXPECT_FALSE(manager.IsActive());
}

}  // namespace
