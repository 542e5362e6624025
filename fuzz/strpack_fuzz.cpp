// The string library's pack and unpack formats: the input is a format, then
// the bytes to unpack; the values unpacked are packed again with the format.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzutil.h"
#include "fuzz/scriptstate.h"

namespace {

void PushStringFunction(lua_State* L, const char* name) {
  lua_pushstring(L, "string");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, name);
  lua_gettable(L, -2);
  lua_remove(L, -2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::Split(data, size);
  const std::string& format = parts[0];
  const std::string bytes = parts.size() > 1 ? parts[1] : std::string();
  fuzz::ScriptState state;
  lua_State* L = state.L;
  PushStringFunction(L, "unpack");
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_pushlstring(L, format.data(), format.size());
  if (lua_pcall(L, 2, LUA_MULTRET, 0) != 0) return 0;
  // The next position, then the values.
  int values = lua_gettop(L) - 1;
  lua_remove(L, 1);
  PushStringFunction(L, "pack");
  lua_insert(L, 1);
  lua_pushlstring(L, format.data(), format.size());
  lua_insert(L, 2);
  lua_pcall(L, values + 1, LUA_MULTRET, 0);
  return 0;
}
