#include "engine/ui/luamessagemetatable.h"

#include <cstring>

#include "engine/script/luautil.h"
#include "engine/script/message.h"

void TLuaMessageMetatable::Create(lua_State* state) {
  lua_pushstring(state, kMessageMetatableKey);
  // An existing table is filled again rather than replaced: messages pushed
  // before carry it, and only the registered table marks a message object.
  lua_pushstring(state, kMessageMetatableKey);
  lua_rawget(state, LUA_REGISTRYINDEX);
  if (!lua_istable(state, -1)) {
    lua_pop(state, 1);
    lua_newtable(state);
  }
  lua_pushstring(state, "__index");
  lua_pushcfunction(state, Index);
  lua_rawset(state, -3);
  lua_pushstring(state, "__gc");
  lua_pushcfunction(state, Collect);
  lua_rawset(state, -3);
  lua_rawset(state, LUA_REGISTRYINDEX);
}

int TLuaMessageMetatable::Index(lua_State* state) {
  TMessage* message = LuaToMessage(state, 1);
  const char* key = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : nullptr;
  if (message == nullptr || key == nullptr) {
    lua_pushnil(state);
  } else if (std::strcmp(key, "type") == 0) {
    lua_pushnumber(state, message->GetType());
  } else if (std::strcmp(key, "name") == 0) {
    LuaPushString(state, message->GetName());
  } else {
    lua_pushnil(state);
  }
  return 1;
}

int TLuaMessageMetatable::Collect(lua_State* state) {
  TMessage* message = LuaToMessage(state, 1);
  if (message == nullptr) return 0;
  // Scripts can reach this function through getmetatable: the object first
  // becomes a plain userdata, so a second call or a later read finds nothing.
  lua_pushtypemetatable(state, LUA_TUSERDATA);
  lua_setmetatable(state, 1);
  delete message;
  return 0;
}
