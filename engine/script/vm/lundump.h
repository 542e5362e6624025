// Precompiled chunks: loading and dumping.
#pragma once

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lzio.h"

// Loads one precompiled chunk (the stream is positioned at its first byte,
// ESC); raises a syntax error on a bad chunk.
Proto* luaU_undump(lua_State* L, ZIO* Z, Mbuffer* buff);

// Dumps a function prototype; answers 0 on success, else the writer's error.
int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data, int strip);

// Version and format numbers.
#define VERSION 0x50
#define VERSION0 0x50
#define LUA_SIGNATURE "\033Lua"
// Reference number used to check the number format.
#define TEST_NUMBER ((lua_Number)3.14159265358979323846E7)
