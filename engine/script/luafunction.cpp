#include "engine/script/luafunction.h"

#include "engine/script/luautil.h"

int TLuaFunction::Call() const {
  Push();
  if (!lua_isfunction(mState, -1)) {
    lua_pop(mState, 1);
    return LUA_ERRRUN;
  }
  // The handler goes below the function rather than at index 1, so the
  // caller's own values keep their places.
  LuaPushAlert(mState);
  lua_insert(mState, -2);
  int handler = lua_gettop(mState) - 1;
  if (!lua_isfunction(mState, handler)) {
    lua_remove(mState, handler);
    lua_pushnil(mState);
    lua_insert(mState, -2);
    return LuaProtectedCall(mState, 0, 1);
  }
  return lua_pcall(mState, 0, 1, handler);
}
