// Allocation failures at every point of loading and running a program end
// in the memory-error status; the state stays sound and closes cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/script/vm/lstate.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

// Budget shared by the hook and the test. The test sets it to n just before the step under test
// and back to -1 afterwards, so only the allocations of that step are counted. At 0, every further
// request fails.
struct FailAfter {
  long remaining = -1;  // allocations still allowed; -1 without limit
};

// A new size of 0 frees the block and always succeeds, so releasing memory is never refused. Any
// other request fails once the budget is 0; otherwise it spends one unit, unless unlimited, and
// resizes with realloc. With remaining = 2, the first two requests succeed and every later one
// gets null.
void* FailingAlloc(void* ud, void* block, size_t osize, size_t nsize, int unused, int tag) {
  (void)osize;
  (void)unused;
  (void)tag;
  FailAfter* f = static_cast<FailAfter*>(ud);
  if (nsize == 0) {
    free(block);
    return nullptr;
  }
  // The old block is left untouched here, so the state still owns it after the failure.
  if (f->remaining == 0) return nullptr;
  if (f->remaining > 0) f->remaining--;
  return realloc(block, nsize);
}

// Suspends the running coroutine, passing all its arguments to the caller of lua_resume.
int Yield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

const char* const kProgram =
    "local t = {&2 &2} for i = 1, 200 do t[i] = {i, L\"w\" .. i, 's' .. i} end\n"
    "local mt = {__index = function(t, k) return k .. '!' end}\n"
    "local o = setmt({}, mt) local s = o.key .. t[200][3]\n"
    "local fs = {} for i = 1, 20 do local v = i fs[i] = function() return v end if i > 2 then continue end end\n"
    "local co = 0 while co < 10 do co = co + 1 end\n"
    "out(s, fs[20](), t[1][2])";

}  // namespace

// Each n from 0 to 1499 gives a fresh state in which loading and running kProgram together may
// allocate only n times. Small n fail inside the parser, larger n fail later or not at all.
TEST(VmOom, EveryAllocationMayFail) {
  int memErrors = 0, successes = 0;
  for (long n = 0; n < 1500; n++) {
    FailAfter fail;
    lua_State* L = lua_openalloc(FailingAlloc, &fail);
    ASSERT_NE(L, nullptr);
    std::string output;
    lua_pushstring(L, "out");
    lua_pushlightuserdata(L, &output);
    lua_pushcclosure(L, vmtest::Out, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
    vmtest::Register(L, "setmt", vmtest::SetMt);
    vmtest::Register(L, "yield", Yield);
    // Odd n run with gcstress set and even n without, so each failure point is tried both ways.
    G(L)->gcstress = static_cast<int>(n % 2);
    // The budget starts only after setup, so registering out, setmt and yield cannot fail.
    fail.remaining = n;
    int status = vmtest::LoadBuffer(L, kProgram);
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    // The limit is lifted before the checks, so reading the message and running the follow-up
    // program may allocate freely.
    fail.remaining = -1;
    ASSERT_TRUE(status == 0 || status == LUA_ERRMEM || status == LUA_ERRRUN) << n << ": " << status;
    if (status == LUA_ERRMEM) {
      EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
      memErrors++;
    }
    if (status == 0) {
      // o.key goes through __index and gives "key!", which is joined with t[200][3] = "s200".
      // fs[20]() returns 20, and t[1][2] is the wide string L"w1".
      EXPECT_EQ(output, "key!s200\t20\tL\"w1\"\n");
      successes++;
    }
    // The state goes on working after the failure.
    lua_settop(L, 0);
    ASSERT_EQ(vmtest::LoadBuffer(L, "local t = {} for i = 1, 50 do t[i] = i end out(t[50])"), 0) << n;
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << n;
    lua_close(L);
  }
  // More than 100 memory errors and at least one full run show that the range of n both reaches
  // into the program and outlasts it.
  EXPECT_GT(memErrors, 100);
  EXPECT_GT(successes, 0);
}

// Here the budget limits lua_openalloc itself, so a null state is an accepted outcome.
TEST(VmOom, OpeningAStateMayFailAnywhere) {
  int opened = 0;
  for (long n = 0; n < 400; n++) {
    FailAfter fail;
    fail.remaining = n;
    lua_State* L = lua_openalloc(FailingAlloc, &fail);
    if (L == nullptr) continue;  // everything allocated so far was released
    opened++;
    fail.remaining = -1;
    ASSERT_EQ(vmtest::LoadBuffer(L, "return 1 + 1"), 0);
    lua_close(L);
  }
  EXPECT_GT(opened, 0);
}

TEST(VmOom, FailuresInsideCoroutines) {
  for (long n = 0; n < 400; n++) {
    FailAfter fail;
    lua_State* L = lua_openalloc(FailingAlloc, &fail);
    ASSERT_NE(L, nullptr);
    vmtest::Register(L, "yield", Yield);
    ASSERT_EQ(vmtest::LoadBuffer(L, "function body(n) local t = {} for i = 1, n do t[i] = L\"x\" .. yield(i) end return t end"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    // The new thread is pushed on L's stack, so co stays referenced while it runs.
    lua_State* co = lua_newthread(L);
    lua_pushstring(co, "body");
    lua_gettable(co, LUA_GLOBALSINDEX);
    lua_pushnumber(co, 30);
    fail.remaining = n;
    int status = lua_resume(co, 1);
    // Each yield hands back one number i. The answer 7 becomes part of L"x" .. 7 in the table. The
    // loop ends when body returns its table (not a number) or a resume fails.
    while (status == 0 && lua_gettop(co) == 1 && lua_type(co, 1) == LUA_TNUMBER) {
      lua_settop(co, 0);
      lua_pushnumber(co, 7);  // pushing a number allocates nothing
      status = lua_resume(co, 1);
    }
    fail.remaining = -1;
    ASSERT_TRUE(status == 0 || status == LUA_ERRMEM) << n << ": " << status;
    lua_close(L);
  }
}
