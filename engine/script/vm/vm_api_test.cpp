// The native API's stack rules and the added functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "engine/script/vm/lstate.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

// Pushes 1000 numbers without calling lua_checkstack, so each push must grow the stack by itself,
// and answers all of them as results.
int Push1000(lua_State* L) {
  for (int i = 1; i <= 1000; i++) lua_pushnumber(L, i);
  return 1000;
}

// The ways a push copies a value that lies in the stack itself.
struct StackCopy {
  const char* name;
  // Pushes one copy, reading it from the stack of Fill's own call.
  void (*push)(lua_State* L);
  int expected;  // the index of the value each push must give
};

// Indexed by the number Fill holds as its upvalue. In the script fill(f, x), index 2 is x, which
// is also f's open upvalue and the caller's first local. The environment is compared with the
// globals pseudo-index instead.
const StackCopy kStackCopies[] = {
    {"a copy of the top", [](lua_State* L) { lua_pushvalue(L, -1); }, 2},
    {"a copy of an argument", [](lua_State* L) { lua_pushvalue(L, 2); }, 2},
    {"an open upvalue", [](lua_State* L) { lua_getupvalue(L, 1, 1); }, 2},
    {"a local of the caller",
     [](lua_State* L) {
       lua_Debug ar;
       // Level 1 is the chunk that called fill, and its first local is x.
       lua_getstack(L, 1, &ar);
       lua_getlocal(L, &ar, 1);
     },
     2},
    {"a function's environment", [](lua_State* L) { lua_getfenv(L, 1); }, LUA_GLOBALSINDEX},
};

// fill(f, v): pushes one of kStackCopies a thousand times, so that the stack
// grows under it again and again; answers how many pushes gave another value.
int Fill(lua_State* L) {
  const StackCopy& copy = kStackCopies[static_cast<int>(lua_tonumber(L, lua_upvalueindex(1)))];
  // Seeds index 3 with the expected value, so a copy of the top starts from the right value.
  lua_pushvalue(L, copy.expected);
  for (int i = 0; i < 1000; i++) copy.push(L);
  int wrong = 0;
  // Checks the seed and all 1000 copies, at indices 3 through 1003.
  for (int i = 3; i <= lua_gettop(L); i++) wrong += !lua_rawequal(L, i, copy.expected);
  lua_settop(L, 0);
  lua_pushnumber(L, wrong);
  return 1;
}

// Counts the pairs that lua_next visits. idx must be an absolute index, because the key and value
// pushed during the walk shift relative indices.
int TableCount(lua_State* L, int idx) {
  int n = 0;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    n++;
    lua_pop(L, 1);
  }
  return n;
}

}  // namespace

TEST(VmApi, RegistryIntegerIndicesAreReadable) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  lua_pushstring(L, "r1");
  lua_rawseti(L, LUA_REGISTRYINDEX, 1);
  // Indices from -40001 downward read the registry's integer keys 1, 2 and 3 in turn, as the
  // assertions show. Key 2 is still unset at this point.
  lua_pushvalue(L, -40001);
  EXPECT_STREQ(lua_tostring(L, -1), "r1");
  lua_pushvalue(L, -40002);
  EXPECT_TRUE(lua_isnil(L, -1));
  EXPECT_EQ(lua_type(L, -40001), LUA_TSTRING);
  EXPECT_STREQ(lua_tostring(L, lua_registryintindex(1)), "r1");
  // Only the two pushes count: lua_type and lua_tostring at such an index push nothing.
  EXPECT_EQ(lua_gettop(L), 2);
  lua_pushnumber(L, 12);
  lua_rawseti(L, LUA_REGISTRYINDEX, 2);
  EXPECT_TRUE(lua_isnumber(L, -40002));
  EXPECT_EQ(lua_tonumber(L, -40002), 12);
  EXPECT_STREQ(lua_tostring(L, -40002), "12");
  // Key 3 was never set, so it reads as nil: its length is 0 and it has no string.
  EXPECT_EQ(lua_strlen(L, -40003), 0u);
  EXPECT_EQ(lua_tostring(L, -40003), nullptr);
}

TEST(VmApi, PushesGrowTheStackByThemselves) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  lua_pushcfunction(L, Push1000);
  // LUA_MULTRET keeps all 1000 results on the stack.
  ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  ASSERT_EQ(lua_gettop(L), 1000);
  EXPECT_EQ(lua_tonumber(L, 1000), 1000);
  EXPECT_EQ(lua_tonumber(L, 1), 1);
  lua_settop(L, 0);
  // Before registration, the global push is nil, and Run answers with the error message.
  EXPECT_EQ(vm.Run("local t = {push()} out(t[1000], t[1])"), "1: test:1: attempt to call global `push' (a nil value)");
  vmtest::Register(L, "push", Push1000);
  EXPECT_EQ(vm.Run("local t = {push()} out(t[1000], t[999])"), "");
  EXPECT_EQ(vm.output, "1000\t999\n");
  // Growth is bounded: 100 more slots are granted, but 5000 are refused.
  EXPECT_EQ(lua_checkstack(L, 100), 1);
  EXPECT_EQ(lua_checkstack(L, 5000), 0);
}

// A push that copies a value from the stack reads it before the push can
// move the stack.
TEST(VmApi, PushesOfValuesInTheStackSurviveItsGrowth) {
  // Each entry gets a fresh Vm, so every run starts from a new state.
  for (int i = 0; i < static_cast<int>(std::size(kStackCopies)); i++) {
    vmtest::Vm vm;
    lua_State* L = vm.L;
    lua_pushstring(L, "fill");
    lua_pushnumber(L, i);
    lua_pushcclosure(L, Fill, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
    // x is a live local of the chunk, so f's upvalue stays open and points into the stack while
    // fill runs.
    EXPECT_EQ(vm.Run("local x = 'up' local function f() return x end out(fill(f, x))"), "") << kStackCopies[i].name;
    // An output of 0 means every one of the 1000 copies read the expected value.
    EXPECT_EQ(vm.output, "0\n") << kStackCopies[i].name;
  }
}

TEST(VmApi, GetnFollowsFieldNThenTheLargestKey) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  struct {
    const char* table;
    int n;
  } cases[] = {{"{1, 2, nil, 4}", 4}, {"{n = 2, 1, 2, 3}", 2}, {"{[7.5] = true}", 7}, {"{}", 0}, {"{n = 3.9}", 3}};
  for (const auto& c : cases) {
    std::string src = std::string("return ") + c.table;
    ASSERT_EQ(vmtest::LoadBuffer(L, src), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_getn(L, -1), c.n) << c.table;
    lua_pop(L, 1);
  }
}

TEST(VmApi, UserdataRoundsItsSizeAndBoxedPointersReadBack) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  void* block = lua_newuserdata(L, 3);
  // A request for 3 bytes records a length of 4.
  EXPECT_EQ(uvalue(L->top - 1)->uv.len, 4u);
  EXPECT_EQ(lua_touserdata(L, -1), block);
  int object = 0;
  // A boxed userdata answers the pointer it holds, not its own block, and it shares the per-type
  // userdata metatable.
  lua_pushboxeduserdata(L, &object);
  EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  EXPECT_EQ(lua_touserdata(L, -1), &object);
  EXPECT_EQ(lua_topointer(L, -1), &object);
  ASSERT_EQ(lua_getmetatable(L, -1), 1);
  lua_pushtypemetatable(L, LUA_TUSERDATA);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  // A userdata whose metatable lacks "__index" reads the metatable itself.
  lua_pushstring(L, "u");
  lua_newuserdata(L, 8);
  lua_newtable(L);
  lua_pushstring(L, "foo");
  lua_pushnumber(L, 1);
  lua_settable(L, -3);
  lua_setmetatable(L, -2);
  lua_settable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(vm.Run("out(u.foo, u.bar)"), "");
  EXPECT_EQ(vm.output, "1\tnil\n");
  // Reads fall through to the metatable, but a write to the userdata is an error.
  EXPECT_EQ(vm.Run("u.foo = 2"), "1: test:1: attempt to index global `u' (a userdata value)");
}

TEST(VmApi, WideStringsConvertFromNumbersOnlyAndConcatenateWide) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  lua_pushstring(L, "abc");
  // Text that is not a number does not convert, and it keeps its narrow type.
  EXPECT_EQ(lua_towstring(L, -1), nullptr);
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
  lua_pushnumber(L, 12);
  const lua_WChar* w = lua_towstring(L, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(w), u"12");
  // The number became a wide string in its own slot: it has no narrow text, yet it is still a
  // string and still a number.
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  EXPECT_EQ(lua_tostring(L, -1), nullptr);
  EXPECT_EQ(lua_strlen(L, -1), 2u);
  EXPECT_TRUE(lua_isstring(L, -1));
  EXPECT_TRUE(lua_isnumber(L, -1));
  EXPECT_EQ(lua_tonumber(L, -1), 12);
  const lua_WChar units[] = {u'h', 0x263A, 0};
  lua_pushwstring(L, units);
  lua_pushlwstring(L, units, 2);
  // The units read up to the terminator and the first 2 units give the same string.
  EXPECT_TRUE(lua_rawequal(L, -1, -2));  // interned
  lua_pushwstring(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_settop(L, 0);
  lua_pushwstring(L, u"a");
  lua_pushnumber(L, 1);
  // A wide operand makes the result wide, and the number is joined as its text.
  lua_concat(L, 2);
  EXPECT_EQ(std::u16string(lua_towstring(L, -1)), u"a1");
  // Joining nothing pushes an empty narrow string; joining one value leaves the stack as it is.
  lua_concat(L, 0);
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
  EXPECT_EQ(lua_strlen(L, -1), 0u);
  lua_concat(L, 1);
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST(VmApi, ValuesGetThePerTypeOrTheDefaultMetatable) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  lua_newtable(L);
  ASSERT_EQ(lua_getmetatable(L, 1), 1);
  lua_pushtypemetatable(L, LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 1);
  lua_pushnil(L);
  // Clearing the metatable does not leave the table without one: it then reads a default
  // metatable, which differs from the per-type one and is its own metatable.
  EXPECT_EQ(lua_setmetatable(L, 1), 1);
  ASSERT_EQ(lua_getmetatable(L, 1), 1);  // the default metatable
  lua_pushtypemetatable(L, LUA_TTABLE);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  lua_pop(L, 1);
  ASSERT_EQ(lua_getmetatable(L, -1), 1);  // which is its own metatable
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  lua_pushnumber(L, 1);
  ASSERT_EQ(lua_getmetatable(L, 1), 1);
  lua_pushtypemetatable(L, LUA_TNUMBER);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  lua_pushnil(L);
  // nil has no metatable, and the call pushes nothing.
  EXPECT_EQ(lua_getmetatable(L, 1), 0);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_pushnumber(L, 5);
  lua_newtable(L);
  EXPECT_EQ(lua_setmetatable(L, 2), 0);  // numbers take no own metatable
  // settypemetatable keeps the slot for a non-table
  lua_pushtypemetatable(L, LUA_TBOOLEAN);
  lua_pushnumber(L, 3);
  lua_settypemetatable(L, LUA_TBOOLEAN);
  lua_pushtypemetatable(L, LUA_TBOOLEAN);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(vm.Run("local t = {} out(type(t))"), "");
}

TEST(VmApi, AllocatorHookSeesScratchTagsAndItsFailuresAreMemoryErrors) {
  vmtest::CountingAlloc alloc;
  lua_State* L = lua_openalloc(vmtest::CountingHook, &alloc);
  ASSERT_NE(L, nullptr);
  // Opening the state tags no allocation with anything but 0.
  EXPECT_EQ(alloc.maxTag, 0);
  std::string longName(100, 'a');
  // A 100-letter name makes the scratch buffer grow, and that growth runs under tag 1.
  ASSERT_EQ(vmtest::LoadBuffer(L, "local " + longName + " = 1 return " + longName), 0);
  EXPECT_EQ(alloc.maxTag, 1);  // the scratch buffer grew under tag 1
  EXPECT_GT(alloc.tagOneRequests, 0);
  EXPECT_EQ(L->allocTag, 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  lua_setgcthreshold(L, 1 << 20);  // no collection while the hook fails
  alloc.fail = true;
  // A failing hook during a load gives the memory-error status.
  EXPECT_EQ(vmtest::LoadBuffer(L, "local t = {1, 2, 3} return t"), LUA_ERRMEM);
  EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
  // Allocation works again before the state is closed.
  alloc.fail = false;
  lua_close(L);
}

TEST(VmApi, WeakTablesKeepWideStringKeys) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  // The keys are a wide string, a table held by nothing else, and a narrow string.
  ASSERT_EQ(vm.Run("weak = setmt({}, {__mode = 'k'}) weak[L\"key\"] = 1 weak[{}] = 2 weak['n'] = 3"), "");
  lua_setgcthreshold(L, 0);  // full collection now
  lua_pushstring(L, "weak");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // The weak table replaced its name at index 1. Only the table key was collected, which leaves 2
  // pairs.
  EXPECT_EQ(TableCount(L, 1), 2);
  EXPECT_EQ(vm.Run("out(weak[L\"key\"], weak.n)"), "");
  EXPECT_EQ(vm.output, "1\t3\n");
}

TEST(VmApi, GarbageCollectionKeepsLiveValues) {
  vmtest::Vm vm;
  // Makes 20000 short-lived tables of three values each, and keeps only the first and the last in
  // keep.
  ASSERT_EQ(vm.Run("keep = {} for i = 1, 20000 do local t = {i, L\"x\" .. i, 's' .. i} if i == 20000 or i == 1 then keep[i] = t end end\n"
                   "local f = function() return keep end out(f()[1][2], keep[20000][3])"),
            "");
  EXPECT_EQ(vm.output, "L\"x1\"\ts20000\n");
  // Most of that garbage must have been collected along the way.
  EXPECT_LT(lua_getgccount(vm.L), 1000);
}

TEST(VmApi, MemoryAccountingMatchesTheHook) {
  vmtest::CountingAlloc alloc;
  lua_State* L = lua_openalloc(vmtest::CountingHook, &alloc);
  ASSERT_NE(L, nullptr);
  // The state's block count matches what the hook counts as in use: right after opening, after
  // making each kind of object, and after a full collection. Closing the state frees every block.
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc.inuse);
  int object = 0;
  lua_pushboxeduserdata(L, &object);
  lua_newuserdata(L, 5);
  lua_pushwstring(L, u"wide");
  lua_newthread(L);
  ASSERT_EQ(vmtest::LoadBuffer(L, "local t = {&100 &100} for i = 1, 300 do t[i] = L\"x\" .. i end return t"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc.inuse);
  lua_settop(L, 0);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc.inuse);
  lua_close(L);
  EXPECT_EQ(alloc.inuse, 0);
}

// Number keys in the hash part are placed by the words of value + 1, as the
// language's own tables place them, so traversals visit them in the same
// order: with 8 nodes, 1.5 and 3.5 share node 2 and 2.5 and 0 node 4, so
// 3.5 takes the last free node and 0 the one below it.
TEST(VmApi, NumberKeysTraverseInTheLanguagesOrder) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  ASSERT_EQ(vmtest::LoadBuffer(L, "local t = {&4} t[0.5] = 1 t[1.5] = 2 t[2.5] = 3 t[3.5] = 4 t[-0] = 5 return t"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  std::string order;
  lua_pushnil(L);
  // Each step leaves the key at -2 and the value at -1; dropping the value keeps the key for the
  // next step.
  while (lua_next(L, -2)) {
    order += vmtest::ValueText(L, -2) + "=" + vmtest::ValueText(L, -1) + " ";
    lua_settop(L, -2);
  }
  EXPECT_EQ(order, "1.5=2 2.5=3 0=5 0.5=1 3.5=4 ");
  // Looking up +0 finds the value that was stored under -0.
  lua_pushnumber(L, 0);
  lua_gettable(L, -2);
  EXPECT_EQ(vmtest::ValueText(L, -1), "5");  // -0 and 0 are one key
}
