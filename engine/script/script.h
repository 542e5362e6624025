// TScript: the engine's owner of one script state, and a timed task, so that
// a script whose body is a coroutine is resumed once per task pass until it
// finishes. Every call the engine makes into script code is protected, with
// the global _ALERT as error handler.
#pragma once

#include <vector>

#include "engine/platform/animtask.h"
#include "engine/platform/color.h"
#include "engine/platform/str.h"
#include "engine/script/vm/lua.h"

class TLuaObjectWrapper;
class TLuaTable;

class TScript : public TAnimTask {
 public:
  // Opens a new state when `state` is null (and stores _SCRIPT in it). The
  // task starts unscheduled. The state is closed by the destructor.
  explicit TScript(lua_State* state = nullptr);
  ~TScript() override;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  // Resumes the coroutine; stops the task when that fails or it no longer
  // waits in a yield (one that already ended is not resumed at all).
  bool Animate() override;
  // Offered a closure on the top while the coroutine is suspended; answers
  // whether it took it. Either way the closure is gone from the stack. One
  // that takes it leaves the call's result on the top: resuming the
  // coroutine does so by itself, as the value the coroutine yields back.
  virtual bool DeliverClosure();

  // Compiles and runs a source text (length -1: all of it). Errors are
  // logged and handed to the script's LuaErrorMessage; with nresults > 0 the
  // results stay on the stack. Answers whether it compiled and ran.
  bool DoLuaString(TStr code, int length = -1, int nresults = 0);
  // Compiles (or takes the cached chunk) and runs a script file; the stack
  // height is restored.
  bool RunScript(TStr fileName);
  // Calls the function below `nargs` arguments on the top; answers the
  // status. On success the function and arguments are replaced by `nresults`
  // results; for a closure delivered to the coroutine the one result is
  // what the coroutine hands back on the top.
  int RunFunction(int nargs, int nresults);
  // Resumes the coroutine with `nargs` values from the top. Without a
  // coroutine suspended in a yield the values are dropped, the refusal is
  // logged like a failed resume and the answer is LUA_ERRRUN.
  int Resume(int nargs);
  // Whether the state's coroutine is suspended in a yield.
  bool IsYielded() const;

  double PopNumber();
  bool PopBool();
  TStr PopString();
  TColor PopColor();
  void SetGlobal(TStr name, TStr value);
  // A new handle (the caller deletes it) when the global is a table.
  TLuaTable* GetGlobalTable(TStr name);
  double GetGlobalNumber(TStr name);

  lua_State* GetState() const { return mState; }

  // Parks a handle released from inside script code with the script that
  // owns its state; it is deleted before that script runs again. Without
  // such a script it is deleted at once.
  static void DeferDelete(TLuaObjectWrapper* wrapper);
  // The script that owns a state (any thread of it), or null.
  static TScript* FromState(lua_State* state);
  // A number that names one opening of a state by a TScript (never 0, never
  // reused), so that a later state at the same address is not taken for
  // it; 0 when no TScript has this state (its main thread) open. The pointer
  // is only compared, never followed.
  static unsigned long long GetOpenSerial(lua_State* mainThread);
  // The engine-wide search path of script files.
  static TStr GetSearchPath();

 protected:
  void InitState();

 private:
  void FlushDeleteQueue();
  // Sets the global LUA_PATH to the search path (as a value, never as text).
  void SetSearchPathGlobal();
  // The protected call of RunFunction, and the start of a coroutine.
  int CallDirect(int nargs, int nresults, int below);
  // The closure path of RunFunction while the coroutine is suspended.
  int DeliverCall(int nargs, int nresults, int below);
  // Starts the function on the top as the state's coroutine.
  void StartCoroutine(int below);

  lua_State* mState;
  std::vector<TLuaObjectWrapper*> mDeleteQueue;
};
