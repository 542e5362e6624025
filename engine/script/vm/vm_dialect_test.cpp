// The dialect's per-type metatables as only the C API sets them up: a state
// without libraries, and tables installed with lua_settypemetatable. What
// scripts can show on their own is in the script corpus (tests/script).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/vm/lstate.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

struct Case {
  const char* source;
  const char* output;  // expected `out' text when error is empty
  const char* error;   // expected "<status>: <message>", or "" for success
};

void RunCase(const Case& c, int stress) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = stress;
  std::string err = vm.Run(c.source);
  EXPECT_EQ(err, c.error) << "source: " << c.source << " stress: " << stress;
  if (err.empty()) {
    EXPECT_EQ(vm.output, c.output) << "source: " << c.source << " stress: " << stress;
  }
}

// Each case runs twice: normally and with a collection at every allocation
// point, so that values the collector cannot reach show up.
void RunCases(const std::vector<Case>& cases) {
  for (int stress = 0; stress < 2; stress++) {
    for (const Case& c : cases) RunCase(c, stress);
  }
}

}  // namespace

// Values of a type other than table and userdata index their type's
// metatable itself; its __index is not followed.
TEST(VmDialect, PerTypeMetatablesAreIndexedThemselves) {
  RunCases({
      {"out((5).x, (\"s\").len)", "nil\tnil\n", ""},
      {"settypemt(4, {__index = {up = function(s) return s .. \"!\" end}}) out((\"x\"):up())", "",
       "1: test:1: attempt to call method `up' (a nil value)"},
      {"local T = {} settypemt(4, T) T.up = function(s) return s .. \"!\" end out((\"x\"):up())", "x!\n", ""},
  });
}
