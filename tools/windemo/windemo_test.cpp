// The demo shows a window or nothing: without a display it can open, it
// fails and says why.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/toolrun_testutil.h"

namespace tools {
namespace {

TEST(WindemoRunTest, WithoutADisplayItSaysWhyAndFails) {
  struct Case {
    const char* what;
    RunSettings settings;
    std::string errStart;
  } cases[] = {
      {"a display that cannot be opened", WithUnopenableDisplay(), "windemo: cannot open the display " + UnusedXDisplay() + " ("},
      {"no display at all", WithNoDisplay(), "windemo: no display (DISPLAY and WAYLAND_DISPLAY are not set);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRun run = RunTool("windemo", {"--seconds", "1"}, c.settings);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("; nothing shown (it needs a display that can be opened)\n"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tools
