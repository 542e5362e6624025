/*
 * Runs one program through vmtest::Vm and checks what it printed through out.
 */
#include <gtest/gtest.h>

#include "engine/script/vm/vmtest_testutil.h"

TEST(VmSmoke, RunsAPlainProgram) {
  vmtest::Vm vm;
  EXPECT_EQ(vm.Run("local t = {} for i = 1, 10 do t[i] = i * i end\n"
                   "local s = 0\n"
                   "for i = 1, 10 do s = s + t[i] end out(s, 'x' .. 1, t[11] == nil)\n"
                   "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end\n"
                   "out(fib(20))\n"
                   "local mt = {__index = function(t, k) return k .. '!' end}\n"
                   "local o = {} setmetatable = nil out(o.x)\n"),
            "");
  // The sum of squares 1 to 10 is 385, and fib(20) is 6765. o has no metatable, so o.x is nil.
  EXPECT_EQ(vm.output, "385\tx1\ttrue\n6765\nnil\n");
}
