// TLuaStackGuard: restores a script stack's height when it goes out of scope,
// so that readers may push freely and return early.
#pragma once

#include "engine/script/vm/lua.h"

class TLuaStackGuard {
 public:
  explicit TLuaStackGuard(lua_State* state) : mState(state), mTop(lua_gettop(state)) {}
  ~TLuaStackGuard() { lua_settop(mState, mTop); }
  TLuaStackGuard(const TLuaStackGuard&) = delete;
  TLuaStackGuard& operator=(const TLuaStackGuard&) = delete;

  int SavedTop() const { return mTop; }

 private:
  lua_State* mState;
  int mTop;
};
