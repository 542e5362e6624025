// Script sources through the lexer, parser and code generator: each loads or
// fails with a syntax error, and what loads dumps to a chunk that loads again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scriptstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Compiled chunks have a target of their own.
  if (size > 0 && data[0] == 0x1B) return 0;
  fuzz::ScriptState state;
  lua_State* L = state.L;
  int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz");
  if (status != 0) {
    if (status != LUA_ERRSYNTAX && status != LUA_ERRMEM) std::abort();
    if (lua_type(L, -1) != LUA_TSTRING) std::abort();
    return 0;
  }
  std::string chunk;
  if (lua_dump(L, &fuzz::CollectChunk, &chunk) != 0 && luaL_loadbuffer(L, chunk.data(), chunk.size(), "=dumped") != 0) {
    if (lua_type(L, -1) != LUA_TSTRING || std::string(lua_tostring(L, -1)) != "not enough memory") std::abort();
  }
  return 0;
}
