// The auxiliary library: file loading, wide arguments and buffers, sizes,
// registration and the per-type metatable names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/platform/files/filemap.h"
#include "engine/platform/files/filemaphandler.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

// Fixture that gives each test a temporary program folder in mFolder; AddFile places files where
// luaL_loadfile can find them, and Run loads and calls a source snippet in one step.
class AuxTest : public vmtest::LibraryStateTest {
 protected:
  // Writes the file into the temporary program folder and enters it in the
  // file map under `name`, the way the engine finds its files.
  void AddFile(const std::string& name, const std::string& bytes) {
    mFolder.Write("assets/" + name, bytes);
    // The key goes through NormalizeVirtualName, so a later lookup by a differently cased name, as
    // "TEXT.lua" for "text.lua", still finds the entry.
    GetFileMap()[NormalizeVirtualName(name.c_str())] = mFolder.Path("assets/" + name).c_str();
  }

  // Runs a source snippet; answers the status and leaves the results.
  int Run(const char* src, int nresults) {
    // The "=" prefix makes the chunk name be used as written, so messages begin "test:1:", as the
    // wide-argument test expects.
    int status = luaL_loadbuffer(L, src, strlen(src), "=test");
    // A load failure is answered without calling anything; its message is left on the top of the
    // stack.
    return status != 0 ? status : lua_pcall(L, 0, nresults, 0);
  }

  TTestFolder mFolder;
};

std::string Utf16Le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

TEST_F(AuxTest, LoadFileReadsUtf16WithAMarkAsWideSource) {
  // L"..." is the wide string literal; the chunk returns one wide and one narrow string, and the
  // \r\n line end is part of the wide source too.
  AddFile("scripts/wide.lua", Utf16Le(u"return L\"\u00E9\u263A\", 'ok'\r\n"));
  ASSERT_EQ(luaL_loadfile(L, "scripts/wide.lua"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_type(L, 1), LUA_TWSTRING);
  EXPECT_EQ(std::u16string(lua_towstring(L, 1)), u"\u00E9\u263A");
  EXPECT_STREQ(lua_tostring(L, 2), "ok");
}

TEST_F(AuxTest, LoadFileReadsUtf8AsTextWithLineEndsMended) {
  AddFile("text.lua", "return 'caf\xC3\xA9', [[a\r\nb]]\r\n");
  ASSERT_EQ(luaL_loadfile(L, "TEXT.lua"), 0) << lua_tostring(L, -1);  // names ignore case
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
  // Five bytes: the three ASCII letters plus the two-byte UTF-8 sequence, kept as narrow bytes and
  // not widened.
  EXPECT_EQ(lua_strlen(L, 1), 5u);
  // The \r\n inside the long string is read as a single \n.
  EXPECT_STREQ(lua_tostring(L, 2), "a\nb");
}

TEST_F(AuxTest, LoadFileOfAnEmptyFileGivesAnEmptyChunk) {
  AddFile("empty.lua", "");
  ASSERT_EQ(luaL_loadfile(L, "empty.lua"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  // The empty chunk returns nothing, so LUA_MULTRET leaves the stack empty.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(AuxTest, LoadFileOfANameOutsideTheFileLayerIsAFileError) {
  // On the disk but not in the file map: the engine does not see it.
  mFolder.Write("assets/loose.lua", "return 1");
  // In order: a name never mapped, a file on disk that is not in the map, a missing plain path, a
  // missing "user:" file and the empty name.
  const char* names[] = {"missing.lua", "loose.lua", "::no/such/file.lua", "user:absent.lua", ""};
  for (const char* name : names) {
    lua_settop(L, 0);
    EXPECT_EQ(luaL_loadfile(L, name), LUA_ERRFILE) << name;
    EXPECT_EQ(std::string(lua_tostring(L, -1)), std::string("cannot read ") + name + ": No such file or directory");
    // Only the message is pushed on failure.
    EXPECT_EQ(lua_gettop(L), 1);
  }
  lua_settop(L, 0);
  // A null name fails the same way; only the status and the stack height are checked here.
  EXPECT_EQ(luaL_loadfile(L, NULL), LUA_ERRFILE);
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(AuxTest, LoadFileReadsPlainPathsUserFilesMemoryFilesAndPacks) {
  mFolder.Write("plain.lua", "return 'plain'");
  mFolder.Write("user/saved.lua", "return 'user'");
  static const char kMemory[] = "return 'memory'\r\n";
  // sizeof counts the terminating NUL, so one is taken off to register just the text.
  RegisterMemoryFile("scripts/inmemory.lua", kMemory, sizeof(kMemory) - 1);
  TPackWriter pack;
  // 17 is the length of "return 'packed'\r\n": 15 characters plus CR and LF.
  ASSERT_TRUE(pack.Add("scripts/packed.lua", "return 'packed'\r\n", 17));
  ASSERT_TRUE(pack.WriteTo(mFolder.Path("assets/data.qxp").c_str()));
  ASSERT_TRUE(LoadPackFile(GetFileMap(), "::assets/data.qxp"));
  const struct {
    const char* name;
    const char* result;
  } cases[] = {{"::plain.lua", "plain"},
               {"user:saved.lua", "user"},
               {"scripts/InMemory.lua", "memory"},
               {"scripts/packed.lua", "packed"}};
  for (const auto& c : cases) {
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadfile(L, c.name), 0) << c.name << ": " << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << c.name;
    EXPECT_STREQ(lua_tostring(L, -1), c.result);
  }
  // The chunk name is the virtual name, so messages point at it.
  RegisterMemoryFile("bad.lua", "x = = 1", 7);
  lua_settop(L, 0);
  EXPECT_EQ(luaL_loadfile(L, "bad.lua"), LUA_ERRSYNTAX);
  // The chunk name is the virtual name as given, with no prefix added.
  EXPECT_STREQ(lua_tostring(L, -1), "bad.lua:1: unexpected symbol near `='");
}

// A file whose first token is an empty string: the reader hands the empty
// text over without a buffer, and the empty string is already interned, so
// the interning compares with a null pointer unless it skips empty texts
// (the sanitizer pass sees that compare). No statement starts with a
// string, so each is a syntax error naming it.
TEST_F(AuxTest, LoadFileStartingWithAnEmptyStringFailsCleanly) {
  // Each case pairs a file name, its source and the exact syntax message expected for it.
  const struct {
    const char* name;
    const char* source;
    const char* message;
  } cases[] = {{"narrow.lua", "''", "narrow.lua:1: unexpected symbol near `'''"},
               {"double.lua", "\"\" = 1", "double.lua:1: unexpected symbol near `\"\"'"},
               {"wide.lua", "L\"\" = 1", "wide.lua:1: unexpected symbol near `*wstring'"}};
  for (const auto& c : cases) {
    AddFile(c.name, c.source);
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadfile(L, c.name), LUA_ERRSYNTAX) << c.name;
    EXPECT_STREQ(lua_tostring(L, -1), c.message) << c.name;
  }
}

TEST_F(AuxTest, LoadFileReadsAChunkInBinaryMode) {
  const char* source = "return '\\r\\n', 7";
  ASSERT_EQ(luaL_loadbuffer(L, source, strlen(source), "=c"), 0);
  std::string chunk;
  // The writer appends every piece to the std::string passed as ud; returning 0 lets the dump go
  // on.
  lua_dump(L, [](lua_State*, const void* p, size_t n, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
  }, &chunk);
  lua_settop(L, 0);
  // Without CR LF bytes in the dump, the later check could not tell binary reading from line-end
  // mending.
  ASSERT_NE(chunk.find("\r\n"), std::string::npos);
  AddFile("chunk.luac", chunk);
  RegisterMemoryFile("memory.luac", chunk.data(), static_cast<unsigned>(chunk.size()));
  for (const char* name : {"chunk.luac", "memory.luac"}) {
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadfile(L, name), 0) << name << ": " << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
    EXPECT_STREQ(lua_tostring(L, 1), "\r\n") << name;  // read whole, not as text
    EXPECT_EQ(lua_tonumber(L, 2), 7);
  }
}

// Answers the unit count and a copy of argument 1 as a wide string, so a test sees both what
// luaL_checklwstring accepted and its length.
int WideLength(lua_State* L) {
  size_t len;
  const lua_WChar* w = luaL_checklwstring(L, 1, &len);
  lua_pushnumber(L, static_cast<lua_Number>(len));
  lua_pushlwstring(L, w, len);
  return 2;
}

TEST_F(AuxTest, CheckWideStringTakesWideAndNumbersOnly) {
  lua_register(L, "wlen", WideLength);
  ASSERT_EQ(Run("return wlen(12)", 2), 0);
  // The number 12 becomes the wide text "12", two units long.
  EXPECT_EQ(lua_tonumber(L, 1), 2);
  EXPECT_EQ(std::u16string(lua_towstring(L, 2)), u"12");
  lua_settop(L, 0);
  // A narrow string is refused with the uniform argument message, prefixed by the caller's
  // position.
  ASSERT_EQ(Run("return wlen('abc')", 1), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "test:1: bad argument #1 to `wlen' (wstring expected, got string)");
}

int WideBuffer(lua_State* L) {
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  int n = luaL_checkint(L, 1);
  for (int i = 0; i < n; i++) {
    // Each unit differs, so a dropped, doubled or shuffled unit fails the check below.
    lua_WChar u = static_cast<lua_WChar>(0x4E00 + i);
    luaL_addlwstring(&b, &u, 1);
  }
  luaL_pushresult(&b);
  return 1;
}

TEST_F(AuxTest, WideBufferJoinsBlocksIntoOneWideString) {
  lua_register(L, "wbuf", WideBuffer);
  // The 512-byte block holds 256 wide units: 255 and 256 sit at the edge, 300 crosses one block
  // and 5000 crosses many.
  const int counts[] = {0, 1, 255, 256, 300, 5000};
  for (int n : counts) {
    lua_settop(L, 0);
    std::string src = "return wbuf(" + std::to_string(n) + ")";
    ASSERT_EQ(Run(src.c_str(), 1), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_type(L, 1), LUA_TWSTRING) << n;
    // For a wide string lua_strlen counts 16-bit units, not bytes.
    ASSERT_EQ(lua_strlen(L, 1), static_cast<size_t>(n));
    const lua_WChar* w = lua_towstring(L, 1);
    for (int i = 0; i < n; i++) ASSERT_EQ(w[i], 0x4E00 + i) << "unit " << i << " of " << n;
  }
}

TEST_F(AuxTest, NarrowBufferKeepsLongValuesWhole) {
  // Piece i repeats the letter 65 + (i & 15) i times: i = 1 gives "B", i = 2 gives "CC", and i =
  // 300 (300 & 15 = 12) gives 300 of "M".
  ASSERT_EQ(Run("local t = {} for i = 1, 300 do t[i] = string.rep(string.char(65 + (i & 15)), i) end "
                "local s = table.concat(t) return string.len(s), string.sub(s, 1, 3), string.sub(s, -2)",
                3),
            0)
      << lua_tostring(L, -1);
  // The lengths 1 to 300 sum to 300 * 301 / 2 = 45150.
  EXPECT_EQ(lua_tonumber(L, 1), 300 * 301 / 2);
  EXPECT_STREQ(lua_tostring(L, 2), "BCC");
  EXPECT_STREQ(lua_tostring(L, 3), "MM");
}

TEST_F(AuxTest, SizesComeFromTheFieldTheSizesTableOrTheLeadingRun) {
  // a has an n field, b has a hole at index 3 and c is a plain run of three.
  ASSERT_EQ(Run("local a, b, c = {n = 5}, {1, 2, nil, 4}, {1, 2, 3} return a, b, c", 3), 0);
  EXPECT_EQ(luaL_getn(L, 1), 5);
  // The leading run of b stops at the nil in position 3.
  EXPECT_EQ(luaL_getn(L, 2), 2);
  EXPECT_EQ(luaL_getn(L, 3), 3);
  // On a the n field is updated; c has no n field, so its size is stored elsewhere, as the raw
  // lookup below shows.
  luaL_setn(L, 1, 9);
  luaL_setn(L, 3, 1);
  EXPECT_EQ(luaL_getn(L, 1), 9);
  EXPECT_EQ(luaL_getn(L, 3), 1);
  lua_pushliteral(L, "n");
  lua_rawget(L, 3);
  EXPECT_TRUE(lua_isnil(L, -1));  // kept aside, not as a field
  // The three tables plus the nil pushed by the raw lookup.
  EXPECT_EQ(lua_gettop(L), 4);
}

TEST_F(AuxTest, RegistryNamesThePerTypeMetatables) {
  const char* names[] = {"_boolean", "_lightuserdata", "_number", "_string", "_table",
                         "_function", "_userdata", "_thread", "_wstring"};
  // Tag t uses names[t - 1], matching the table luaopen_base registers.
  for (int tag = 1; tag <= 9; tag++) {
    lua_pushstring(L, names[tag - 1]);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushtypemetatable(L, tag);
    EXPECT_TRUE(lua_istable(L, -1)) << names[tag - 1];
    // The registry entry must be the very table lua_pushtypemetatable gives, not a copy.
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << names[tag - 1];
    lua_settop(L, 0);
  }
  lua_pushliteral(L, "_string");
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushliteral(L, "string");
  // The string type's metatable is the global string library table itself.
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

// Stores its first argument in the global "alerted", so a test can read the last reported message.
int Alert(lua_State* L) {
  lua_pushliteral(L, "alerted");
  lua_pushvalue(L, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  return 0;
}

TEST_F(AuxTest, DoStringReportsFailuresThroughAlert) {
  lua_register(L, "_ALERT", Alert);
  // Both failures are reported; the second message overwrites the first, and level 0 keeps "run"
  // free of a position prefix.
  EXPECT_EQ(lua_dostring(L, "x = = 1"), LUA_ERRSYNTAX);
  EXPECT_EQ(lua_dostring(L, "error('run', 0)"), LUA_ERRRUN);
  lua_pushliteral(L, "alerted");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_STREQ(lua_tostring(L, -1), "run");
  lua_pop(L, 1);
  EXPECT_EQ(lua_dostring(L, "y = 5"), 0);
  // Successful runs leave the stack as they found it.
  EXPECT_EQ(lua_gettop(L), 0);
}

// Marks that it ran, then raises from inside the report.
int FailingAlert(lua_State* L) {
  lua_pushliteral(L, "alerts");
  lua_pushnumber(L, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  return luaL_error(L, "the alert fails too");
}

TEST_F(AuxTest, DoStringNeverRaisesEvenWhenTheAlertFails) {
  lua_register(L, "_ALERT", FailingAlert);
  // A value below the work area shows that neither call disturbs the caller's stack.
  lua_pushliteral(L, "below");
  EXPECT_EQ(lua_dostring(L, "error('run', 0)"), LUA_ERRRUN);
  EXPECT_EQ(lua_dobuffer(L, "x = = 1", 7, "=b"), LUA_ERRSYNTAX);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_STREQ(lua_tostring(L, 1), "below");
  lua_pushliteral(L, "alerts");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_tonumber(L, -1), 1);  // it was called
}

TEST_F(AuxTest, DoStringReportIgnoresARaisingGlobalsIndex) {
  // With no _ALERT and a globals __index that raises, looking the alert up
  // through metamethods would raise outside any protected call.
  ASSERT_EQ(lua_dostring(L, "setmetatable(_G, {__index = function(t, k) error('no global ' .. k) end})"), 0);
  lua_pushliteral(L, "below");
  EXPECT_EQ(lua_dostring(L, "error('first', 0)"), LUA_ERRRUN);
  // The report must not raise, and only the value pushed before the call remains.
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_STREQ(lua_tostring(L, 1), "below");
}

}  // namespace
