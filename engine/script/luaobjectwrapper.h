// TLuaObjectWrapper: a native handle on a script value. The value is anchored
// in the registry under the handle's own address, so it survives garbage
// collection for as long as the handle lives. Handles are never copied, only
// created from the stack and deleted, and must be deleted while their state
// is open.
#pragma once

#include "engine/platform/str.h"
#include "engine/script/vm/lua.h"

class TLuaObjectWrapper {
 public:
  // Anchors the value on the top of the stack and pops it.
  explicit TLuaObjectWrapper(lua_State* state);
  virtual ~TLuaObjectWrapper();
  TLuaObjectWrapper(const TLuaObjectWrapper&) = delete;
  TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

  // Pushes the anchored value on the state's stack.
  void Push() const;
  // The anchored value converted by lua_tostring; the stack is unchanged.
  TStr ToString() const;
  // The script type of the anchored value (LUA_TNIL ... LUA_TWSTRING).
  int GetType() const;

  // The state the value lives in. Handles keep the state's main thread,
  // which lives as long as the state, so that a handle made inside a
  // coroutine stays usable after the coroutine is gone.
  lua_State* GetState() const { return mState; }

 protected:
  lua_State* mState;
};
