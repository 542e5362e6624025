// TMessage: an engine message (kind, name, target window) and its form in
// script code: a boxed userdata holding the TMessage pointer, with the shared
// metatable registry["qxMessageMetatable"] that the window script creates.
#pragma once

#include "engine/platform/classid.h"
#include "engine/platform/str.h"
#include "engine/script/vm/lua.h"

class TWindow;

// The registry key of the message metatable.
inline constexpr const char* kMessageMetatableKey = "qxMessageMetatable";

class TMessage {
  QX_ROOT_CLASS(TMessage)

 public:
  TMessage(int type, TStr name, TWindow* window) : mType(type), mName(name), mWindow(window) {}
  virtual ~TMessage() = default;
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  int GetType() const { return mType; }
  void SetType(int type) { mType = type; }
  TStr GetName() const { return mName; }
  void SetName(TStr name) { mName = name; }
  TWindow* GetWindow() const { return mWindow; }
  void SetWindow(TWindow* window) { mWindow = window; }

 private:
  int mType;  // the message kind, numbered as the window script's constants
  TStr mName;
  TWindow* mWindow;  // the target, may be null
};

// Pushes the message as a message object; the script state owns it from now
// on (the metatable's collection handler deletes it).
void LuaPushMessage(lua_State* state, TMessage* message);

// The message held by the message object at `index`; null for nil, a missing
// argument, and any value that is not a message object (the metatable must be
// the message metatable, so other userdata are refused).
TMessage* LuaToMessage(lua_State* state, int index);

// Whether the value at `index` is a message object.
bool LuaIsMessage(lua_State* state, int index);
