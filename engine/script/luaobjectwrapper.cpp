/*
 * Anchors one script value in the registry under the wrapper's own address, so the value lives as
 * long as the wrapper does. Push fetches the value, and the destructor clears the anchor.
 */
#include "engine/script/luaobjectwrapper.h"

#include "engine/script/luastackguard.h"
#include "engine/script/luautil.h"
#include "engine/script/vm/lstate.h"

// Keeps the main thread, which lives as long as the state, even when the wrapper is made inside a
// coroutine.
TLuaObjectWrapper::TLuaObjectWrapper(lua_State* state) : mState(G(state)->mainthread) {
  // An empty stack anchors nil.
  if (lua_gettop(state) == 0) lua_pushnil(state);
  lua_pushlightuserdata(state, this);
  lua_insert(state, -2);
  lua_rawset(state, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper() {
  lua_pushlightuserdata(mState, this);
  lua_pushnil(mState);
  lua_rawset(mState, LUA_REGISTRYINDEX);
}

void TLuaObjectWrapper::Push() const {
  lua_pushlightuserdata(mState, const_cast<TLuaObjectWrapper*>(this));
  lua_rawget(mState, LUA_REGISTRYINDEX);
}

TStr TLuaObjectWrapper::ToString() const {
  TLuaStackGuard guard(mState);
  Push();
  return LuaToString(mState, -1);
}

int TLuaObjectWrapper::GetType() const {
  TLuaStackGuard guard(mState);
  Push();
  return lua_type(mState, -1);
}
