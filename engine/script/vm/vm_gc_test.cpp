// The collector: values reachable through every root survive forced
// collections; finalisers run for unreachable userdata and at close.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

int Collect(lua_State* L) {
  lua_setgcthreshold(L, 0);
  return 0;
}

int NewUd(lua_State* L) {
  lua_newuserdata(L, 16);
  return 1;
}

int Yield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

// newthread(f): a coroutine of f; resume(co): runs it to its next yield.
int NewThread(lua_State* L) {
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  return 1;
}

// cclosure(v): a new native closure holding v.
int NativeClosure(lua_State* L) {
  lua_settop(L, 1);
  lua_pushcclosure(L, Collect, 1);
  return 1;
}

int Resume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  lua_pushboolean(L, co != nullptr && lua_resume(co, 0) == 0);
  return 1;
}

int finalised = 0;

int CountGc(lua_State* L) {
  (void)L;
  finalised++;
  return 0;
}

void InstallGcHelpers(vmtest::Vm& vm) {
  vmtest::Register(vm.L, "collect", Collect);
  vmtest::Register(vm.L, "newud", NewUd);
  vmtest::Register(vm.L, "yield", Yield);
  vmtest::Register(vm.L, "countgc", CountGc);
  vmtest::Register(vm.L, "newthread", NewThread);
  vmtest::Register(vm.L, "resume", Resume);
  vmtest::Register(vm.L, "cclosure", NativeClosure);
}

}  // namespace

TEST(VmGc, ValuesSurviveCollectionsEverywhere) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = 1;  // collect at every allocation point
  InstallGcHelpers(vm);
  EXPECT_EQ(vm.Run("local results = {}\n"
                   "for i = 1, 60 do\n"
                   "  local t = setmt({}, {__index = function(t, k) collect() return k .. i end})\n"
                   "  local s = L\"w\" .. i\n"
                   "  collect()\n"
                   "  results[i] = t.x .. ''\n"
                   "  local f = function() collect() return s end\n"
                   "  if f() ~= L\"w\" .. i then error('lost a wide string') end\n"
                   "end\n"
                   "local deep = {} local d = deep for i = 1, 500 do d.next = {v = i} d = d.next end\n"
                   "collect()\n"
                   "local n = 0 d = deep.next while d do n = n + d.v d = d.next end\n"
                   "out(results[1], results[60], n)"),
            "");
  EXPECT_EQ(vm.output, "x1\tx60\t125250\n");
}

TEST(VmGc, ClosureOutlivesItsCoroutine) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = 1;  // collect at every allocation point
  InstallGcHelpers(vm);
  ASSERT_EQ(vm.Run("function body() local v = {n = 5} escaped = function() return v.n end yield() end"), "");
  lua_State* co = lua_newthread(vm.L);
  lua_pushstring(co, "body");
  lua_gettable(co, LUA_GLOBALSINDEX);
  ASSERT_EQ(lua_resume(co, 0), 0);
  lua_settop(vm.L, 0);  // drop the only reference to the suspended thread
  EXPECT_EQ(vm.Run("collect() collect() out(escaped())"), "");
  EXPECT_EQ(vm.output, "5\n");
}

TEST(VmGc, FinalisersRunForGarbageAndAtClose) {
  for (int stress = 0; stress < 2; stress++) {
    finalised = 0;
    {
      vmtest::Vm vm;
      InstallGcHelpers(vm);
      G(vm.L)->gcstress = stress;
      EXPECT_EQ(vm.Run("local mt = {__gc = countgc}\n"
                       "for i = 1, 10 do setmt(newud(), mt) end\n"
                       "keep = setmt(newud(), mt)\n"
                       "collect()"),
                "");
      EXPECT_EQ(finalised, 10);
      EXPECT_EQ(vm.Run("local mt = {__gc = function(u) gccount = (gccount or 0) + 1 end}\n"
                       "for i = 1, 5 do setmt(newud(), mt) end collect() out(gccount)"),
                "");
      EXPECT_EQ(vm.output, "5\n");
    }
    EXPECT_EQ(finalised, 11);  // the kept one ran at close
  }
}

// A finaliser that raises while native code outside any protected call
// triggers the collection must not reach the panic; inside a protected call
// its error still goes up.
TEST(VmGc, FinaliserErrorsOutsideProtectedCallsAreDropped) {
  finalised = 0;
  vmtest::Vm vm;
  InstallGcHelpers(vm);
  EXPECT_EQ(vm.Run("local bad = {__gc = function(u) error('gc boom') end}\n"
                   "local good = {__gc = countgc}\n"
                   "setmt(newud(), bad) setmt(newud(), good) setmt(newud(), bad)"),
            "");
  lua_pushliteral(vm.L, "below");
  lua_setgcthreshold(vm.L, 0);  // collects here, from native code
  EXPECT_EQ(finalised, 1);
  ASSERT_EQ(lua_gettop(vm.L), 1);
  EXPECT_STREQ(lua_tostring(vm.L, 1), "below");
  lua_pop(vm.L, 1);
  EXPECT_NE(vm.Run("setmt(newud(), {__gc = function(u) error('gc boom') end}) collect()"), "");
}

// A coroutine resumed after a yield keeps the registers of its Lua frame
// even when the collector runs right away.
TEST(VmGc, RegistersSurviveCollectionsAfterAResume) {
  vmtest::Vm vm;
  InstallGcHelpers(vm);
  ASSERT_EQ(vm.Run("function body()\n"
                   "  local a, b, c = {1}, {2}, {3}\n"
                   "  local x = yield()\n"
                   "  local d = {4}\n"
                   "  return a[1] + b[1] + c[1] + d[1] + x\n"
                   "end"),
            "");
  lua_State* co = lua_newthread(vm.L);
  lua_pushstring(co, "body");
  lua_gettable(co, LUA_GLOBALSINDEX);
  ASSERT_EQ(lua_resume(co, 0), 0);
  lua_settop(co, 0);
  lua_pushnumber(co, 10);
  G(vm.L)->GCthreshold = 0;  // collect at the first allocation point after the yield
  ASSERT_EQ(lua_resume(co, 1), 0);
  EXPECT_EQ(lua_tonumber(co, -1), 20);
}

// The collector skips the string table's sweep when every string is marked
// and flips the sense of the strings' mark bit instead: whatever the parity
// of the collections a string lived through, it is freed at the first
// collection after its last reference went, narrow or wide, and the counted
// bytes come back exactly. Fixed strings (reserved words) stay unreferenced.
TEST(VmGc, StringsDieAtTheFirstCollectionAfterTheirLastReference) {
  struct Case {
    bool wide;
    int collectionsHeld;  // collections the string lives through first
  };
  const Case kCases[] = {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {true, 0}, {true, 1}, {true, 2}, {true, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.wide) + " held " + std::to_string(c.collectionsHeld));
    vmtest::Vm vm;
    lua_State* L = vm.L;
    global_State* g = G(L);
    TString* reserved = luaS_new(L, "while");
    lua_setgcthreshold(L, 0);
    lua_setgcthreshold(L, 0);
    ls_nstr nuse = g->strt.nuse;
    lu_mem nblocks = g->nblocks;
    if (c.wide) {
      const lua_WChar text[] = {u'h', u'e', u'l', u'd', 0};
      lua_pushwstring(L, text);
    } else {
      lua_pushstring(L, "a string held on the stack");
    }
    for (int i = 0; i < c.collectionsHeld; i++) {
      lua_setgcthreshold(L, 0);
      EXPECT_EQ(g->strt.nuse, nuse + 1);
    }
    lua_pop(L, 1);
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(g->strt.nuse, nuse);
    EXPECT_EQ(g->nblocks, nblocks);
    EXPECT_EQ(luaS_new(L, "while"), reserved);
    EXPECT_EQ(vm.Run("local n = 0 while n < 2 do n = n + 1 end"), "");  // still a reserved word
    // A string made after the collections is not taken as marked either.
    lua_pushstring(L, "made later");
    lua_pop(L, 1);
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(g->strt.nuse, nuse);
  }
}

// The sweep of the objects other than strings and userdata ends once it has
// freed as many objects as the mark left out, and the survivors' mark bit
// flips its sense instead of being cleared. An object of each kind, the
// oldest on the list, whatever the parity of the collections it lived
// through, is freed by the first collection after its last reference went,
// while younger ones that share upvalues, prototypes and a coroutine live
// on; the counted bytes come back exactly.
TEST(VmGc, OldObjectsDieAtTheFirstCollectionAfterTheirLastReference) {
  struct Case {
    const char* kind;
    const char* make;  // an expression for the object that dies
  };
  const Case kCases[] = {
      {"table", "{1, 2, x = {}, [{}] = 'k'}"},
      {"closure", "(function() local u = {} return function() return u end end)()"},
      {"closures sharing an upvalue",
       "(function() local u = {} return {function() return u end, function() u = 1 end} end)()"},
      {"native closure", "cclosure({})"},
      {"coroutine", "newthread(function() local a = {} yield() return a end)"},
      {"suspended coroutine", "(function() local co = newthread(function() yield() end) resume(co) return co end)()"},
  };
  const char* kKept =
      "kept = {}\n"
      "local shared = {}\n"
      "for i = 1, 20 do\n"
      "  local n = i\n"
      "  kept[i] = {function() return n, shared end, function() n = n + 1 end, {n}}\n"
      "end\n"
      "kept.co = newthread(function() local v = shared yield() return v end)\n"
      "resume(kept.co)\n"
      "kept.f = function() return kept end";
  for (const Case& c : kCases) {
    for (int held = 1; held <= 4; held++) {
      SCOPED_TRACE(std::string(c.kind) + ", held " + std::to_string(held));
      vmtest::Vm vm;
      InstallGcHelpers(vm);
      lua_State* L = vm.L;
      global_State* g = G(L);
      ASSERT_EQ(vm.Run("dying, kept = false, false"), "");  // the globals' slots made now
      lua_setgcthreshold(L, 0);
      lu_mem before = g->nblocks;
      // Its own chunk name: the prototypes' source string dies with it.
      ASSERT_EQ(vm.Run(std::string("dying = ") + c.make, "=dying"), "");
      lua_setgcthreshold(L, 0);
      lu_mem dyingBytes = g->nblocks - before;
      ASSERT_GT(dyingBytes, 0u);
      ASSERT_EQ(vm.Run(kKept), "");
      for (int i = 0; i < held; i++) lua_setgcthreshold(L, 0);
      lu_mem all = g->nblocks;
      ASSERT_EQ(vm.Run("dying = false"), "");
      lua_setgcthreshold(L, 0);
      EXPECT_EQ(g->nblocks, all - dyingBytes);
      // The younger objects lived: their upvalues, prototypes and coroutine work.
      EXPECT_EQ(vm.Run("kept[3][2]() local n, s = kept[3][1]() local m, s2 = kept.f()[20][1]()\n"
                       "out(n, s == s2, resume(kept.co))"),
                "");
      EXPECT_EQ(vm.output, "4\ttrue\ttrue\n");
    }
  }
}

// A coroutine that dies with open upvalues closes them onto the list while
// the sweep runs: whether the sweep is still at the list's head or not,
// every byte comes back within the collections after, and the values its
// closures shared with live code stay intact.
TEST(VmGc, CoroutinesDyingWithOpenUpvaluesGiveEveryByteBack) {
  const char* kKeepFirst[] = {"", "kept = {{}, function() end}"};
  for (const char* keep : kKeepFirst) {
    SCOPED_TRACE(keep);
    vmtest::Vm vm;
    InstallGcHelpers(vm);
    lua_State* L = vm.L;
    global_State* g = G(L);
    ASSERT_EQ(vm.Run("co, kept, f = false, false, false"), "");
    ASSERT_EQ(vm.Run(keep), "");
    lua_setgcthreshold(L, 0);
    lu_mem before = g->nblocks;
    ASSERT_EQ(vm.Run("co = newthread(function()\n"
                     "  local a, b = {1}, {2}\n"
                     "  f = function() return a[1] + b[1] end\n"
                     "  local g = function() a = b end\n"
                     "  yield()\n"
                     "end)\n"
                     "resume(co)"),
              "");
    lua_setgcthreshold(L, 0);
    ASSERT_EQ(vm.Run("co = false"), "");
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(vm.Run("out(f())"), "");  // the closed upvalues kept f's values
    EXPECT_EQ(vm.output, "3\n");
    ASSERT_EQ(vm.Run("f = false"), "");
    for (int i = 0; i < 3; i++) lua_setgcthreshold(L, 0);
    EXPECT_EQ(g->nblocks, before);
  }
}
