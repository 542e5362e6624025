#include "engine/ui/luamessagewrapper.h"

// Copies the held message's type, name and target. A value that is no message object leaves the
// empty base fields.
TLuaMessageWrapper::TLuaMessageWrapper(lua_State* state) : TMessage(0, TStr(), nullptr), mObject(state) {
  if (TMessage* held = mObject.GetMessage()) {
    SetType(held->GetType());
    SetName(held->GetName());
    SetWindow(held->GetWindow());
  }
}
