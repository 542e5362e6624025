// A fixture for script-bridge tests: a platform with an asset cache, script
// files in a temporary program folder entered in the file map, and the log
// captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/assetmanager.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/script/vm/lua.h"

class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mRecord = new TPlatformRecord;
    mRecord->assetManager = &mCache;
    mPlatform = new TPlatform(mRecord);
  }
  void TearDown() override {
    ClearFileMap();
    delete mPlatform;  // deletes the record; the cache is ours
  }

  // Writes the file below the program folder (the current folder) and
  // enters it in the file map under its name.
  void AddFile(const std::string& name, const std::string& bytes) {
    mFolder.Write(name, bytes);
    GetFileMap()[NormalizeVirtualName(name.c_str())] = mFolder.Path(name).c_str();
  }

  // Lines of the capture that contain `text`.
  int CountLines(const std::string& text) const {
    int count = 0;
    for (const std::string& line : mLog.Lines()) count += line.find(text) != std::string::npos;
    return count;
  }

  // A global of the state as a string ("" when it is no string or number).
  static std::string GlobalString(lua_State* state, const char* name) {
    lua_pushstring(state, name);
    lua_rawget(state, LUA_GLOBALSINDEX);
    const char* text = lua_tostring(state, -1);
    std::string result = text ? text : "";
    lua_pop(state, 1);
    return result;
  }
  static double GlobalNumber(lua_State* state, const char* name) {
    lua_pushstring(state, name);
    lua_rawget(state, LUA_GLOBALSINDEX);
    double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
  }

  TAssetManager mCache;
  TPlatformRecord* mRecord = nullptr;
  TPlatform* mPlatform = nullptr;
  TTestFolder mFolder;
  TLogCapture mLog;
};
