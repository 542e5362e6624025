// The order `next' visits a table in is part of what scripts see (saved
// games and generated lists follow it), so it is pinned here for tables a
// script builds: array slots first, then the hash part's nodes from first to
// last, where a key's node follows from its hash and the collisions before it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

TEST(TableOrder, TraversalOfScriptBuiltTablesIsPinned) {
  struct Case {
    const char* build;  // a chunk that returns the table
    const char* order;  // its keys as `next' visits them
  };
  const Case cases[] = {
      {"return {10, 20, 30, x = 1, y = 2, z = 3, name = 'n', [true] = 1, [false] = 0}", "1 2 3 y x name z false true "},
      {"local t = {} for i = 1, 12 do t['key' .. i] = i end return t", "key6 key9 key2 key1 key10 key12 key11 key5 key7 key3 key4 key8 "},
      {"local t = {} for i = 1, 12 do t['key' .. i] = i end for i = 1, 12, 3 do t['key' .. i] = nil end "
       "t.extra = 1 t[L\"wide\"] = 2 t[2.5] = 3 t[-1] = 4 t[100] = 5 return t",
       "key6 2.5 key9 key2 extra 100 -1 key12 key11 key5 key3 L\"wide\" key8 "},
      {"local t = {} for i = 20, 1, -1 do t[i] = i end t.a = 1 t.b = 2 return t", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 19 20 17 18 b a "},
      // Constructors whose hash part then grows, and fields added one by one.
      {"local t = {x = 1, y = 2} t.a = 1 t.b = 2 t.c = 3 return t", "a x c b y "},
      {"local t = {id = 1, x = 2, y = 3, name = 'n'} t.extra = 1 t.name = nil t.more = 2 return t", "y x more id extra "},
      {"local t = {} local keys = {'x', 'y', 'z', 'name', 'id', 'w'} for i = 1, 6 do t[keys[i]] = 1 end return t", "y x name z id w "},
  };
  for (const Case& c : cases) {
    vmtest::Vm vm;
    lua_State* L = vm.L;
    ASSERT_EQ(vmtest::LoadBuffer(L, c.build), 0) << c.build;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << c.build;
    std::string order;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      order += vmtest::ValueText(L, -2) + " ";
      lua_settop(L, -2);
    }
    EXPECT_EQ(order, c.order) << c.build;
  }
}

// Numbers too small to change 1 once all hashed alike, so a table of them
// was one chain that every insertion walked: they spread like other keys,
// and each still finds its value.
TEST(TableHash, NumbersTooSmallToChangeOneSpreadOverTheNodes) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  ASSERT_EQ(vmtest::LoadBuffer(L, "local t = {} for i = 1, 64 do t[i * 5e-324] = i t[-i * 1e-300] = -i end return t"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  Table* t = hvalue(L->top - 1);
  std::set<const Node*> places;
  for (int i = 1; i <= 64; i++) {
    for (lua_Number key : {i * 5e-324, -i * 1e-300}) {
      TObject k;
      setnvalue(&k, key);
      places.insert(luaH_mainposition(t, &k));
      const TObject* v = luaH_get(t, &k);
      ASSERT_TRUE(ttisnumber(v)) << key;
      EXPECT_EQ(nvalue(v), key > 0 ? i : -i) << key;
    }
  }
  EXPECT_GT(places.size(), 64u);
}

}  // namespace
