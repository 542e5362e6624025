// Precompiled chunks: dump and reload, foreign byte order, and damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"

namespace {

// A chunk with nested functions, upvalues, locals, numbers and strings of
// both kinds (one wide unit above 255).
const char* const kSource =
    "local greeting = L\"hi \\x263A\"\n"
    "local function add(a, b) return a + b end\n"
    "local function outer(n)\n"
    "  local k = n * 2\n"
    "  return function(x) return add(x, k), greeting, 'narrow', 1.5, nil end\n"
    "end\n"
    "local f = outer(20)\n"
    "local s, w, t, num = f(2)\n"
    "return s, w, t, num\n";

int AppendWriter(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

// Walks a little-endian chunk and writes it again in big-endian order, the
// way a big-endian host would have written it.
class ChunkSwapper {
 public:
  explicit ChunkSwapper(const std::string& in) : mIn(in) {}

  std::string Swap() {
    Copy(4);                    // signature
    Copy(1);                    // version
    mOut += '\0';               // byte order: big-endian
    mPos++;
    Copy(8);                    // sizes
    Reverse(8);                 // test number
    Function();
    return mOut;
  }

 private:
  void Copy(size_t n) {
    mOut.append(mIn, mPos, n);
    mPos += n;
  }
  void Reverse(size_t n) {
    std::string part = mIn.substr(mPos, n);
    mOut.append(part.rbegin(), part.rend());
    mPos += n;
  }
  uint32_t Uint() const {
    uint32_t v;
    memcpy(&v, mIn.data() + mPos, 4);
    return v;
  }
  uint32_t Int() {
    uint32_t v = Uint();
    Reverse(4);
    return v;
  }
  void String() { Copy(Int()); }
  void WideString() {
    uint32_t n = Int();
    for (uint32_t i = 0; i < n; i++) Reverse(2);
  }
  void Function() {
    String();  // source
    Int();     // line defined
    Copy(4);   // upvalues, parameters, vararg, stack size
    for (uint32_t n = Int(); n > 0; n--) Int();  // lines
    for (uint32_t n = Int(); n > 0; n--) {       // locals
      String();
      Int();
      Int();
    }
    for (uint32_t n = Int(); n > 0; n--) String();  // upvalue names
    for (uint32_t n = Int(); n > 0; n--) {          // constants
      int type = static_cast<unsigned char>(mIn[mPos]);
      Copy(1);
      if (type == LUA_TNUMBER) Reverse(8);
      else if (type == LUA_TSTRING) String();
      else if (type == LUA_TWSTRING) WideString();
    }
    for (uint32_t n = Int(); n > 0; n--) Function();
    for (uint32_t n = Int(); n > 0; n--) Int();  // code
  }

  const std::string& mIn;
  std::string mOut;
  size_t mPos = 0;
};

// Largest single request seen by the allocator.
struct AllocStats {
  size_t largest = 0;
};

void* CountingAlloc(void* ud, void* block, size_t, size_t nsize, int, int) {
  AllocStats* stats = static_cast<AllocStats*>(ud);
  if (nsize == 0) {
    free(block);
    return nullptr;
  }
  if (nsize > stats->largest) stats->largest = nsize;
  return realloc(block, nsize);
}

class ChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
    luaopen_base(L);
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadbuffer(L, kSource, strlen(kSource), "=source"), 0) << lua_tostring(L, -1);
    ASSERT_NE(lua_dump(L, AppendWriter, &mChunk), 0);
    lua_settop(L, 0);
  }
  void TearDown() override { lua_close(L); }

  // Loads bytes; answers the status and leaves the function or message on top.
  int Load(const std::string& bytes, const char* name = "=chunk") {
    return luaL_loadbuffer(L, bytes.data(), bytes.size(), name);
  }

  // Runs the loaded function and checks the results the source computes.
  void ExpectSourceResults() {
    ASSERT_EQ(lua_pcall(L, 0, 4, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tonumber(L, -4), 42);
    ASSERT_EQ(lua_type(L, -3), LUA_TWSTRING);
    EXPECT_EQ(std::u16string(lua_towstring(L, -3)), u"hi \u263A");
    EXPECT_STREQ(lua_tostring(L, -2), "narrow");
    EXPECT_EQ(lua_tonumber(L, -1), 1.5);
    lua_settop(L, 0);
  }

  std::string Redump() {
    std::string again;
    EXPECT_NE(lua_dump(L, AppendWriter, &again), 0);
    return again;
  }

  lua_State* L = nullptr;
  std::string mChunk;
};

TEST_F(ChunkTest, ReloadedChunkRunsAndDumpsToTheSameBytes) {
  ASSERT_EQ(Load(mChunk), 0) << lua_tostring(L, -1);
  EXPECT_EQ(Redump(), mChunk);
  ExpectSourceResults();
}

TEST_F(ChunkTest, BigEndianChunkLoadsWithEveryValueReversed) {
  std::string swapped = ChunkSwapper(mChunk).Swap();
  ASSERT_EQ(swapped.size(), mChunk.size());
  ASSERT_NE(swapped, mChunk);
  ASSERT_EQ(Load(swapped), 0) << lua_tostring(L, -1);
  EXPECT_EQ(Redump(), mChunk);
  ExpectSourceResults();
}

TEST_F(ChunkTest, EveryTruncationFailsWithAMessage) {
  for (size_t n = 1; n < mChunk.size(); n++) {
    ASSERT_NE(Load(mChunk.substr(0, n)), 0) << "cut at " << n;
    ASSERT_EQ(lua_type(L, -1), LUA_TSTRING) << "cut at " << n;
    lua_settop(L, 0);
  }
  ASSERT_NE(Load(mChunk.substr(0, 10)), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "unexpected end of file in chunk");
}

TEST_F(ChunkTest, CorruptBytesNeverCrashTheLoader) {
  const unsigned char values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (size_t i = 0; i < mChunk.size(); i++) {
    for (unsigned char v : values) {
      std::string bad = mChunk;
      bad[i] = static_cast<char>(v);
      int status = Load(bad);
      if (status != 0) {
        ASSERT_EQ(lua_type(L, -1), LUA_TSTRING) << "byte " << i;
      }
      lua_settop(L, 0);
    }
  }
}

TEST_F(ChunkTest, LastInstructionMustReturn) {
  std::string bad = mChunk;
  bad[bad.size() - 4] = 0;  // the main function's last instruction becomes OP_MOVE
  ASSERT_NE(Load(bad), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "bad code in chunk");
}

TEST(ChunkCounts, HugeCountsFailBeforeAnythingIsAllocated) {
  AllocStats stats;
  lua_State* L = lua_openalloc(CountingAlloc, &stats);
  ASSERT_NE(L, nullptr);
  const char* src = "return 1";
  std::string chunk;
  ASSERT_EQ(luaL_loadbuffer(L, src, strlen(src), "=c"), 0);
  ASSERT_NE(lua_dump(L, AppendWriter, &chunk), 0);
  lua_settop(L, 0);
  // Header 22 bytes, source "=c" (size 4 + 3 bytes), line defined 4, four bytes:
  // then the count of line entries.
  const size_t linesAt = 22 + 4 + 3 + 4 + 4;
  const uint32_t counts[] = {0x7FFFFFFFu, 0x10000000u, 1000000u};
  for (uint32_t count : counts) {
    std::string bad = chunk;
    memcpy(&bad[linesAt], &count, 4);
    stats.largest = 0;
    ASSERT_NE(luaL_loadbuffer(L, bad.data(), bad.size(), "=c"), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "unexpected end of file in c");
    EXPECT_LT(stats.largest, 4096u);
    lua_settop(L, 0);
  }
  lua_close(L);
}

// A field of the main function's header overwritten: the source name "=c"
// takes 4 + 3 bytes after the 22 of the chunk header, then come the line
// defined (4 bytes) and the upvalue count.
TEST(ChunkCounts, BadMainFunctionFieldsAreRejected) {
  // Integers are written in the machine's own order.
  const uint32_t negative = 0xFFFFFFFEu;
  const std::string negativeBytes(reinterpret_cast<const char*>(&negative), 4);
  const struct {
    const char* what;
    size_t offset;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"upvalues of the main function", 22 + 4 + 3 + 4, std::string("\x01", 1), "bad code in c"},
      {"negative line defined", 22 + 4 + 3, negativeBytes, "bad integer in c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lua_State* L = lua_open();
    const char* src = "return 1";
    std::string chunk;
    ASSERT_EQ(luaL_loadbuffer(L, src, strlen(src), "=c"), 0);
    ASSERT_NE(lua_dump(L, AppendWriter, &chunk), 0);
    lua_settop(L, 0);
    chunk.replace(c.offset, c.bytes.size(), c.bytes);
    ASSERT_NE(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=c"), 0);
    EXPECT_STREQ(lua_tostring(L, -1), c.message);
    lua_close(L);
  }
}

}  // namespace

namespace {

std::string DumpSource(lua_State* L, const char* src) {
  std::string chunk;
  EXPECT_EQ(luaL_loadbuffer(L, src, strlen(src), "=c"), 0) << lua_tostring(L, -1);
  EXPECT_NE(lua_dump(L, AppendWriter, &chunk), 0);
  lua_settop(L, 0);
  return chunk;
}

TEST(ChunkCounts, BadUpvalueNamesAndConstantTypesAreNamed) {
  lua_State* L = lua_open();
  std::string chunk = DumpSource(L, "return 'k'");
  // The constant record: type 4, size 2, "k" and its zero.
  const std::string record("\x04\x02\x00\x00\x00k\x00", 7);
  size_t at = chunk.find(record);
  ASSERT_NE(at, std::string::npos);
  const size_t upvalueNamesAt = at - 8;  // then the constant count
  const struct {
    size_t offset;
    char value;
    const char* message;
  } cases[] = {
      {at, 7, "bad constant type (7) in c"},
      {at, 5, "bad constant type (5) in c"},
      {upvalueNamesAt, 2, "bad nupvalues in c: read 2; expected 0"},
  };
  for (const auto& c : cases) {
    std::string bad = chunk;
    bad[c.offset] = c.value;
    ASSERT_NE(luaL_loadbuffer(L, bad.data(), bad.size(), "=c"), 0) << c.message;
    EXPECT_STREQ(lua_tostring(L, -1), c.message);
    lua_settop(L, 0);
  }
  lua_close(L);
}

TEST(ChunkCounts, NestedFunctionsShareTheParentsSource) {
  lua_State* L = lua_open();
  luaopen_base(L);
  std::string chunk = DumpSource(L, "local function f() error('x') end f()");
  // The source is written once, for the main function.
  EXPECT_EQ(chunk.find("=c"), chunk.rfind("=c"));
  ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=other name"), 0) << lua_tostring(L, -1);
  ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "c:1: x");
  lua_close(L);
}

}  // namespace
