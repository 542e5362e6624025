/*
 * Pushes engine messages as boxed userdata that carry the registry's message metatable. A value
 * counts as a message only when its metatable is raw-equal to that registry entry.
 */
#include "engine/script/message.h"

void LuaPushMessage(lua_State* state, TMessage* message) {
  lua_pushboxeduserdata(state, message);
  lua_pushstring(state, kMessageMetatableKey);
  lua_rawget(state, LUA_REGISTRYINDEX);
  lua_setmetatable(state, -2);
}

bool LuaIsMessage(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TUSERDATA) return false;
  if (!lua_getmetatable(state, index)) return false;
  lua_pushstring(state, kMessageMetatableKey);
  lua_rawget(state, LUA_REGISTRYINDEX);
  // If the registry entry is no table, nothing matches, even userdata with a nil-less metatable.
  bool same = lua_istable(state, -1) && lua_rawequal(state, -1, -2);
  lua_pop(state, 2);
  return same;
}

TMessage* LuaToMessage(lua_State* state, int index) {
  if (lua_isnoneornil(state, index) || !LuaIsMessage(state, index)) return nullptr;
  return static_cast<TMessage*>(lua_touserdata(state, index));
}
