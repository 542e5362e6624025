// TLuaMessageMetatable: the metatable shared by every message object,
// registry["qxMessageMetatable"], created by the window script. Scripts read
// a message's "type" and "name" through it (its target window stays hidden),
// and collecting a message object deletes the message it owns.
#pragma once

#include "engine/script/vm/lua.h"

class TLuaMessageMetatable {
 public:
  // Builds the metatable and stores it in the registry (an earlier one is
  // filled again and kept); the stack is unchanged.
  static void Create(lua_State* state);

  // "__index"(object, key): the type as a number for "type", the name as a
  // string for "name", nil for any other key or an empty object.
  static int Index(lua_State* state);
  // "__gc"(object): deletes the message and leaves the object without the
  // metatable, so that it is no message object any more.
  static int Collect(lua_State* state);
};
