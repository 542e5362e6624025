// TLuaMessageWrapper: a native message made from a message object that a
// script posts. It keeps the object (and so the message it owns) alive and
// copies its type, name and target, so that the script can be handed back
// the very object it posted.
#pragma once

#include "engine/script/luamessage.h"
#include "engine/script/message.h"

class TLuaMessageWrapper : public TMessage {
  QX_CLASS(TLuaMessageWrapper, TMessage)

 public:
  // Takes the message object from the top of the stack (and pops it). A
  // value that is no message object gives an empty wrapper (type 0, no name,
  // no target, no held message).
  explicit TLuaMessageWrapper(lua_State* state);

  // The message the object holds.
  TMessage* GetHeld() const { return mObject.GetMessage(); }
  // Pushes the message object itself.
  void PushObject() const { mObject.Push(); }

 private:
  TLuaMessage mObject;
};

// The message a script posted when `message` wraps one, else `message`:
// what focus children, listeners and scripts are offered.
inline TMessage* UnwrapMessage(TMessage* message) {
  if (TLuaMessageWrapper* wrapper = KindCast<TLuaMessageWrapper>(message)) {
    if (TMessage* held = wrapper->GetHeld()) return held;
  }
  return message;
}
