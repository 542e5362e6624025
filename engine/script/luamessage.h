// TLuaMessage: a handle that keeps a message object alive (and so the
// message it owns) while native code holds it.
#pragma once

#include "engine/script/luaobjectwrapper.h"

class TMessage;

class TLuaMessage : public TLuaObjectWrapper {
 public:
  // Anchors the message object on the top of the stack and pops it.
  explicit TLuaMessage(lua_State* state) : TLuaObjectWrapper(state) {}

  // The held message; null when the anchored value is no message object.
  TMessage* GetMessage() const;
};
