// A facade made at virtual 10000 ms: platform time starts at 0 and moves
// only when the test advances it (or the test's own thread sleeps).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platform.h"
#include "oslayer/win32/clock.h"

class VirtualTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::clock::UseVirtual(10000);
    mPlatform = new TPlatform(new TPlatformRecord);
  }
  void TearDown() override {
    delete mPlatform;
    SetHostPausedTimeSource(nullptr);
    win32::clock::UseReal();
  }
  static void Advance(int ms) { win32::clock::Advance(static_cast<uint64_t>(ms)); }
  TPlatform* mPlatform = nullptr;
};
