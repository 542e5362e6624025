/*
 * Checks that the command line round-trips through the store, and that host control is seen only
 * when "-pq=" appears somewhere in it.
 */
#include "engine/platform/gamestate/hoststate.h"

#include <gtest/gtest.h>

namespace {

TEST(HostStateTest, HostControlledWhenPqIsAnywhereOnTheCommandLine) {
  struct Case {
    const char* line;
    bool controlled;
  } cases[] = {
      {"", false},
      {"merlafund -w", false},
      {"-pq=4711", true},
      {"merlafund -w -pq=4711 -x", true},
      {"merlafund -pq", false},  // the option needs its "="
  };
  for (const Case& c : cases) {
    SetEngineCommandLine(c.line);
    EXPECT_EQ(IsHostControlled(), c.controlled) << c.line;
    EXPECT_EQ(GetEngineCommandLine(), TStr(c.line));
  }
  // Clears the global command line so that later tests start from an empty one.
  SetEngineCommandLine("");
}

}  // namespace
