// Scripts compiled at build time by scriptc and embedded as byte arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"
#include "kEmbeddedSample.h"
#include "kEmbeddedSampleStripped.h"

namespace {

// Each test gets a fresh state with only the base library opened and an empty stack, so
// RunAndCheck can read the chunk's results at stack indices 1 and 2.
class EmbedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    luaopen_base(L);
    lua_settop(L, 0);
  }
  void TearDown() override { lua_close(L); }

  void RunAndCheck(const unsigned char* bytes, size_t size) {
    // The first byte marks a precompiled chunk rather than source text, so the load below takes
    // the binary path.
    ASSERT_GT(size, 22u);
    EXPECT_EQ(bytes[0], 27);
    // The name passed here is not the one errors show: the chunk carries its own source name,
    // which the first test sees as "sample.lua:2".
    ASSERT_EQ(luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes), size, "ignored for chunks"), 0)
        << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << lua_tostring(L, -1);
    // The chunk must return exactly the number 42 and a wide string; the final settop empties the
    // stack for the next call.
    EXPECT_EQ(lua_tonumber(L, 1), 42);
    ASSERT_EQ(lua_type(L, 2), LUA_TWSTRING);
    EXPECT_EQ(std::u16string(lua_towstring(L, 2)), u"embedded \u263A");
    lua_settop(L, 0);
  }

  lua_State* L = nullptr;
};

TEST_F(EmbedTest, EmbeddedChunkRunsAndNamesItsSourceInErrors) {
  RunAndCheck(kEmbeddedSample, kEmbeddedSample_size);
  const char* call = "Sample.fail('x')";
  ASSERT_EQ(luaL_loadbuffer(L, call, strlen(call), "=call"), 0);
  ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "sample.lua:2: failed: x");
}

TEST_F(EmbedTest, StrippedChunkIsSmallerAndRunsAlike) {
  // Both arrays come from the same script, so the smaller stripped one must still give the same
  // two results.
  EXPECT_LT(kEmbeddedSampleStripped_size, kEmbeddedSample_size);
  RunAndCheck(kEmbeddedSampleStripped, kEmbeddedSampleStripped_size);
}

}  // namespace
