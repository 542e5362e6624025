// TWindowScript: the script state that the window manager owns for building
// windows and running screens written as script coroutines. It keeps the
// registry of window types by name, the stack of windows being created (the
// last entry is the parent of the next window made), the label-translation
// flag, and hands messages to the screen coroutine.
//
// The window script functions, the script library chunk and the creation of
// windows from descriptions are registered here by the script window
// library, which builds on this class.
#pragma once

#include <map>
#include <vector>

#include "engine/platform/str.h"
#include "engine/script/script.h"
#include "engine/ui/window.h"

class TLuaFunction;
class TMessage;

class TWindowScript : public TScript {
 public:
  // What the coroutine waits in.
  static constexpr int kWaitStateFailed = 0;   // the last resume by a message failed
  static constexpr int kWaitStateNone = 1;     // it has never waited for a message
  static constexpr int kWaitStateMessage = 3;  // it waits for a message

  // Opens a new state when `state` is null; creates the message metatable.
  explicit TWindowScript(lua_State* state = nullptr);
  ~TWindowScript() override;

  // Defines the script function `name`{...} that records the type in a
  // description, and stores the creator (replacing an earlier one).
  void RegisterWindowType(TStr name, TWindowCreator creator);
  // The creator registered under the name, or null.
  TWindowCreator FindWindowType(TStr name) const;

  // The creation stack becomes just this modal (null: none left).
  void SetCurrentModal(TWindow* modal);
  void PushParent(TWindow* window);
  // The last entry of the creation stack, or null.
  TWindow* GetCurrentWindow() const { return mCreationStack.empty() ? nullptr : mCreationStack.back(); }
  const std::vector<TWindow*>& GetCreationStack() const { return mCreationStack; }

  // Delivers a message (and a command function) to the screen coroutine:
  // waiting, it is resumed with them; running, they go into the script's
  // queues; suspended elsewhere, the command runs at once and the message is
  // dropped. Takes the message; the command stays the caller's.
  void QueueMessage(TMessage* message, TLuaFunction* command);

  // No movie can be open yet: closing one is nothing.
  void AbortMovie() {}

  bool GetTranslateLabels() const { return mTranslateLabels; }
  void SetTranslateLabels(bool on) { mTranslateLabels = on; }
  int GetWaitState() const { return mWaitState; }
  void SetWaitState(int state) { mWaitState = state; }

 private:
  // Pushes the message object of a message (the held one of a script's
  // posted message); the script owns what it is given.
  void PushMessageObject(TMessage* message);

  std::vector<TWindow*> mCreationStack;
  std::map<TStr, TWindowCreator> mWindowTypes;
  int mWaitState = kWaitStateNone;
  bool mTranslateLabels = false;
};
