/*
 * Reads the anchored value as a message and leaves the stack as found.
 */
#include "engine/script/luamessage.h"

#include "engine/script/message.h"

TMessage* TLuaMessage::GetMessage() const {
  Push();
  TMessage* message = LuaToMessage(mState, -1);
  lua_pop(mState, 1);
  return message;
}
