/*
 * Tests TScriptCode against the fixture's asset cache. A compiled chunk is shared while any
 * pointer holds it, and is compiled again from the current file once all holders are gone. Compile
 * and read failures give messages and cache nothing. An asset of another class under the same name
 * is replaced. Chunks keep zero bytes and wide string constants, and asset maps load a script file
 * as a chunk. Each test writes files through AddFile, fetches chunks with Get, and runs the bytes
 * in its own script state through RunForValue, which answers the global value.
 */
#include "engine/script/scriptcode.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/assetmap.h"
#include "engine/script/script.h"
#include "engine/script/scriptfixture_testutil.h"
#include "engine/script/vm/lauxlib.h"

namespace {

// A bare asset of another class, used to occupy the cache slot that Get has to replace.
class TOtherAsset : public TAsset {
  QX_CLASS(TOtherAsset, TAsset)
};

class ScriptCodeTest : public ScriptFixture {
 protected:
  // Runs a chunk's bytes in the script and answers the global `value`.
  double RunForValue(const boost::shared_ptr<TScriptCode>& code) {
    lua_State* state = mScript.GetState();
    TStr bytes = code->GetCode();
    EXPECT_EQ(luaL_loadbuffer(state, bytes.CStr(), code->GetLength(), "chunk"), 0);
    EXPECT_EQ(lua_pcall(state, 0, 0, 0), 0);
    return GlobalNumber(state, "value");
  }

  TScript mScript;
};

TEST_F(ScriptCodeTest, ChunksAreSharedWhileHeldAndCompiledOnce) {
  AddFile("scripts/a.lua", "value = 1\n");
  TStr error;
  boost::shared_ptr<TScriptCode> first = TScriptCode::Get("scripts/a.lua", "", &error);
  ASSERT_TRUE(first);
  EXPECT_TRUE(error.IsEmpty());
  // A precompiled chunk starts with the escape byte; the source text would start with 'v'.
  EXPECT_EQ(first->GetCode().CharAt(0), '\x1b');  // precompiled, not source
  // Rewriting the file while first is held is not seen: second is the same object and still sets
  // value to 1.
  AddFile("scripts/a.lua", "value = 2\n");
  boost::shared_ptr<TScriptCode> second = TScriptCode::Get("scripts/a.lua", "", nullptr);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(RunForValue(second), 1);
  // While held, running the file runs the cached chunk.
  EXPECT_TRUE(mScript.RunScript("scripts/a.lua"));
  EXPECT_EQ(GlobalNumber(mScript.GetState(), "value"), 1);
  // With both holders dropped, the next Get compiles the rewritten file, so value becomes 2.
  first.reset();
  second.reset();
  boost::shared_ptr<TScriptCode> third = TScriptCode::Get("scripts/a.lua", "", nullptr);
  ASSERT_TRUE(third);
  EXPECT_EQ(RunForValue(third), 2);
  EXPECT_FALSE(TScriptCode::Get("", "", nullptr));
}

TEST_F(ScriptCodeTest, CompileErrorsAreReportedAndNotCached) {
  AddFile("scripts/broken.lua", "value = = 1\n");
  TStr error;
  EXPECT_FALSE(TScriptCode::Get("scripts/broken.lua", "", &error));
  EXPECT_NE(std::string(error.CStr()).find("broken.lua:1:"), std::string::npos) << error.CStr();
  // A failed compile leaves no cache entry, so once the file is fixed the next Get compiles it
  // afresh and value is 3.
  EXPECT_FALSE(mCache.Find("scripts/broken.lua"));
  EXPECT_FALSE(TScriptCode::Get("scripts/missing.lua", "", &error));
  EXPECT_NE(std::string(error.CStr()).find("cannot read scripts/missing.lua"), std::string::npos) << error.CStr();
  AddFile("scripts/broken.lua", "value = 3\n");
  boost::shared_ptr<TScriptCode> fixed = TScriptCode::Get("scripts/broken.lua", "", &error);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(RunForValue(fixed), 3);
}

TEST_F(ScriptCodeTest, AnAssetOfAnotherKindIsReplaced) {
  AddFile("scripts/a.lua", "value = 4\n");
  TAssetPtr other(new TOtherAsset);
  // Puts a foreign asset under the script's own name; Get must replace it rather than fail or hand
  // it out.
  mCache.Add("scripts/a.lua", other);
  boost::shared_ptr<TScriptCode> code = TScriptCode::Get("scripts/a.lua", "", nullptr);
  ASSERT_TRUE(code);
  EXPECT_EQ(mCache.Find("scripts/a.lua").get(), code.get());
  EXPECT_FALSE(CastToScriptCode(other));
  EXPECT_EQ(CastToScriptCode(mCache.Find("scripts/a.lua")).get(), code.get());
  EXPECT_TRUE(code->IsKindOf(TAsset::ClassId()));
  EXPECT_STREQ(code->GetClassName(), "TScriptCode");
}

TEST_F(ScriptCodeTest, ZeroBytesAndWideConstantsRoundTrip) {
  // narrow has 3 bytes and wide 3 units, so value is 3 * 10 + 3 = 33.
  AddFile("scripts/wide.lua",
          "narrow = \"a\\0b\"\n"
          "wide = L\"x\\0y\"\n"
          "value = string.len( narrow ) * 10 + string.len( tostring( wide ) )\n");
  boost::shared_ptr<TScriptCode> code = TScriptCode::Get("scripts/wide.lua", "", nullptr);
  ASSERT_TRUE(code);
  std::string bytes(code->GetCode().CStr(), code->GetLength());
  // The chunk holds zero bytes, so its length must come from GetLength, never from the string's
  // terminator.
  EXPECT_NE(bytes.find('\0'), std::string::npos);
  EXPECT_EQ(RunForValue(code), 33);
  lua_State* state = mScript.GetState();
  // After the run, wide is still a wide string of three units, with the zero kept in the middle.
  mScript.DoLuaString("return wide", -1, 1);
  ASSERT_EQ(lua_type(state, -1), LUA_TWSTRING);
  EXPECT_EQ(lua_strlen(state, -1), 3u);
  const lua_WChar* units = lua_towstring(state, -1);
  EXPECT_EQ(units[1], 0);
  EXPECT_EQ(units[2], u'y');
}

TEST_F(ScriptCodeTest, AssetMapsLoadScriptFilesAsChunks) {
  AddFile("scripts/map.lua", "value = 5\n");
  TAssetMap map;
  // The map gets the name without its extension; Get on the .lua name answers the same object, so
  // the map went through the chunk cache.
  map.AddAsset("scripts/map");
  boost::shared_ptr<TScriptCode> held = CastToScriptCode(map.GetAsset("scripts/map"));
  ASSERT_TRUE(held);
  EXPECT_EQ(TScriptCode::Get("scripts/map.lua", "", nullptr).get(), held.get());
  EXPECT_EQ(RunForValue(held), 5);
  EXPECT_TRUE(mLog.Lines().empty());
}

}  // namespace
