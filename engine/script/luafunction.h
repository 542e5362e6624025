// TLuaFunction: a handle on a script function that the engine can call.
#pragma once

#include "engine/script/luaobjectwrapper.h"

class TLuaFunction : public TLuaObjectWrapper {
 public:
  // Anchors the function on the top of the stack and pops it.
  explicit TLuaFunction(lua_State* state) : TLuaObjectWrapper(state) {}

  // Calls the function protected, with no arguments, one result and _ALERT as
  // error handler, and answers the status. The handler (just below) and the
  // result stay on the top; the caller restores the stack height. When the
  // anchored value is no function nothing is called, nothing is left on the
  // stack, and the answer is LUA_ERRRUN.
  int Call() const;
};
