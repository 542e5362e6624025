// Coroutines, protected calls, unwinding and the panic handler.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "engine/script/vm/lstate.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

int Yield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

int ResumeSelf(lua_State* L) {
  int status = lua_resume(L, 0);
  lua_pushnumber(L, status);
  lua_insert(L, -2);
  return 2;
}

// Keeps values of its own on the stack while it resumes its own (running)
// thread, then reports what is left of them and the message.
int ResumeSelfKeepingValues(lua_State* L) {
  lua_pushstring(L, "kept1");
  lua_pushstring(L, "kept2");
  int before = lua_gettop(L);
  int status = lua_resume(L, 0);
  lua_pushnumber(L, status);
  lua_pushnumber(L, lua_gettop(L) - 1 - before);
  return lua_gettop(L);
}

int destroyed = 0;

struct Guard {
  ~Guard() { destroyed++; }
};

int ThrowWithGuard(lua_State* L) {
  Guard g;
  lua_pushstring(L, "guarded");
  return lua_error(L);
}

struct PanicSignal {
  std::string message;
};

int ThrowingPanic(lua_State* L) { throw PanicSignal{lua_tostring(L, -1) ? lua_tostring(L, -1) : ""}; }

}  // namespace

TEST(VmCoroutine, YieldAndResumeManyCyclesKeepTheStackStable) {
  vmtest::Vm vm;
  vmtest::Register(vm.L, "yield", Yield);
  ASSERT_EQ(vm.Run("function gen(n) local s = 0 for i = 1, n do s = s + yield(i, s) end return 'done', s end"), "");
  int mainTop = lua_gettop(vm.L);
  lua_State* co = lua_newthread(vm.L);
  lua_pushstring(co, "gen");
  lua_gettable(co, LUA_GLOBALSINDEX);
  lua_pushnumber(co, 20000);
  int status = lua_resume(co, 1);
  int stacksize = 0;
  for (int i = 1; i <= 20000; i++) {
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lua_gettop(co), 2);
    ASSERT_EQ(lua_tonumber(co, 1), i);
    ASSERT_EQ(lua_tonumber(co, 2), (i - 1) * 2);
    if (i == 10) stacksize = co->stacksize;
    if (i > 10) {
      ASSERT_EQ(co->stacksize, stacksize);
    }
    lua_settop(co, 0);
    lua_pushnumber(co, 2);
    status = lua_resume(co, 1);
  }
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lua_gettop(co), 2);
  EXPECT_STREQ(lua_tostring(co, 1), "done");
  EXPECT_EQ(lua_tonumber(co, 2), 40000);
  lua_settop(co, 0);
  EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(co, -1), "cannot resume dead coroutine");
  EXPECT_EQ(lua_gettop(vm.L), mainTop + 1);  // only the thread itself
}

TEST(VmCoroutine, ErrorInsideACoroutineKillsIt) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = 1;  // collect at every allocation point
  vmtest::Register(vm.L, "yield", Yield);
  ASSERT_EQ(vm.Run("function body() yield(1) local x = nil return x.y end"), "");
  lua_State* co = lua_newthread(vm.L);
  lua_pushstring(co, "body");
  lua_gettable(co, LUA_GLOBALSINDEX);
  ASSERT_EQ(lua_resume(co, 0), 0);
  lua_settop(co, 0);
  EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(co, -1), "test:1: attempt to index local `x' (a nil value)");
  lua_settop(co, 0);
  EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(co, -1), "cannot resume dead coroutine");
}

TEST(VmCoroutine, YieldingAcrossANativeCallAndResumingARunningThreadFail) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = 1;  // collect at every allocation point
  vmtest::Register(vm.L, "yield", Yield);
  vmtest::Register(vm.L, "resumeself", ResumeSelf);
  // Yielding from the main thread or through pcall crosses a native call.
  EXPECT_EQ(vm.Run("yield(1)"), "1: attempt to yield across metamethod/C-call boundary");
  ASSERT_EQ(vm.Run("function body() out(pcall(yield, 1)) out(resumeself()) return 'end' end"), "");
  lua_State* co = lua_newthread(vm.L);
  lua_pushstring(co, "body");
  lua_gettable(co, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_resume(co, 0), 0);
  EXPECT_STREQ(lua_tostring(co, -1), "end");
  EXPECT_EQ(vm.output,
            "false\tattempt to yield across metamethod/C-call boundary\n"
            "1\tcannot resume non-suspended coroutine\n");
  // A native function as the body may yield; resuming then ends it.
  lua_State* co2 = lua_newthread(vm.L);
  lua_pushcfunction(co2, Yield);
  lua_pushnumber(co2, 5);
  ASSERT_EQ(lua_resume(co2, 1), 0);
  EXPECT_EQ(lua_tonumber(co2, -1), 5);
  lua_settop(co2, 0);
  lua_pushstring(co2, "again");
  ASSERT_EQ(lua_resume(co2, 1), 0);
  EXPECT_STREQ(lua_tostring(co2, -1), "again");
}

TEST(VmCoroutine, ErrorsUnwindToTheNearestProtectedCall) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = 1;  // collect at every allocation point
  vmtest::Register(vm.L, "guarded", ThrowWithGuard);
  destroyed = 0;
  EXPECT_EQ(vm.Run("local ok, m = pcall(function() local a, b = pcall(error, 'inner') out(a, b) error('outer') end)\n"
                   "out(ok, m) out(pcall(guarded))"),
            "");
  EXPECT_EQ(vm.output, "false\tinner\nfalse\touter\nfalse\tguarded\n");
  EXPECT_EQ(destroyed, 1);  // the native frame's destructor ran
  EXPECT_EQ(vm.Run("local function f() local ok, m = pcall(f) return m end out(f())"), "");
  EXPECT_NE(vm.output.find("C stack overflow\n"), std::string::npos);
  // The state is still usable afterwards.
  EXPECT_EQ(vm.Run("out(1 + 1)"), "");
}

TEST(VmCoroutine, PanicHandlerIsReplaceable) {
  vmtest::Vm vm;
  lua_atpanic(vm.L, ThrowingPanic);
  lua_pushcfunction(vm.L, vmtest::Error);
  lua_pushstring(vm.L, "unprotected");
  try {
    lua_call(vm.L, 1, 0);
    FAIL() << "the panic handler did not run";
  } catch (const PanicSignal& s) {
    EXPECT_EQ(s.message, "unprotected");
  }
}

TEST(VmCoroutine, ErrorHandlerResultBecomesTheErrorValue) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = 1;  // collect at every allocation point
  ASSERT_EQ(vm.Run("function handler(m) return 'handled: ' .. m end function bad() local t = nil return t.x end"), "");
  lua_pushstring(vm.L, "handler");
  lua_gettable(vm.L, LUA_GLOBALSINDEX);
  lua_pushstring(vm.L, "bad");
  lua_gettable(vm.L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_pcall(vm.L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(vm.L, -1), "handled: test:1: attempt to index local `t' (a nil value)");
  lua_settop(vm.L, 0);
  // A handler that is not a function gives the error-handling status.
  lua_pushnumber(vm.L, 1);
  lua_pushstring(vm.L, "bad");
  lua_gettable(vm.L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_pcall(vm.L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(vm.L, -1), "error in error handling");
}

namespace {

// spawn(f): runs f in a new coroutine; answers the resume status and message.
int Spawn(lua_State* L) {
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  int status = lua_resume(co, 0);
  lua_pushnumber(L, status);
  if (status != 0) {
    lua_xmove(co, L, 1);
    return 2;
  }
  return 1;
}

}  // namespace

TEST(VmCoroutine, NestedResumesAreBounded) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = 1;  // collect at every allocation point
  vmtest::Register(vm.L, "spawn", Spawn);
  EXPECT_EQ(vm.Run("depth = 0 local function f() depth = depth + 1 local s, m = spawn(f) if m then error(m, 0) end end\n"
                   "out(pcall(f)) out(depth)"),
            "");
  EXPECT_EQ(vm.output.substr(0, 6), "false\t");
  EXPECT_NE(vm.output.find("C stack overflow"), std::string::npos);
  EXPECT_NE(vm.output.find("\n201\n"), std::string::npos) << vm.output;
}

namespace {

int ThrowsStdException(lua_State* L) {
  (void)L;
  throw std::runtime_error("native failure");
}

int ThrowsBadAlloc(lua_State* L) {
  (void)L;
  throw std::bad_alloc();
}

}  // namespace

TEST(VmCoroutine, OtherExceptionsDoNotLeaveTheApi) {
  vmtest::Vm vm;
  vmtest::Register(vm.L, "throws", ThrowsStdException);
  vmtest::Register(vm.L, "nomem", ThrowsBadAlloc);
  EXPECT_EQ(vm.Run("throws()"), "1: C++ exception in a native function");
  EXPECT_EQ(vm.Run("out(pcall(nomem))"), "");
  EXPECT_EQ(vm.output, "false\tnot enough memory\n");
  EXPECT_EQ(vm.Run("out(1)"), "");
}

// Refusing to resume a running thread leaves the values of the frame that is
// running alone: the message is pushed on top of them.
TEST(VmCoroutine, RefusedResumeKeepsTheRunningFramesValues) {
  vmtest::Vm vm;
  vmtest::Register(vm.L, "resumekeeping", ResumeSelfKeepingValues);
  ASSERT_EQ(vm.Run("out(resumekeeping('arg'))"), "");
  EXPECT_EQ(vm.output, "arg\tkept1\tkept2\tcannot resume non-suspended coroutine\t1\t1\n");
}
