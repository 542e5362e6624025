#include "engine/script/script.h"

#include <cstring>
#include <map>

#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/script/luabinding.h"
#include "engine/script/luafunction.h"
#include "engine/script/luastackguard.h"
#include "engine/script/luatable.h"
#include "engine/script/luautil.h"
#include "engine/script/scriptcode.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lualib.h"
#include "kDumpTableChunk.h"

namespace {

// Where script files are searched; fixed for the life of the program.
constexpr const char* kSearchPath = "assets/?;?;../?;../../?";

// Wraps a call as a closure without arguments, so that a suspended coroutine
// can run it as a command.
constexpr const char* kGetClosureSource =
    "function GetClosure( f, ... ) return function() return f( arg[1], arg[2], arg[3], arg[4], "
    "arg[5], arg[6] ); end; end";

// The script that owns each state, by main thread, and the serial of that
// opening. Never destroyed, as scripts held by exit-time singletons may
// outlive any static.
struct TOwner {
  TScript* script;
  unsigned long long serial;
};
std::map<lua_State*, TOwner>& Owners() {
  static auto* owners = new std::map<lua_State*, TOwner>;
  return *owners;
}
unsigned long long gLastSerial = 0;

// The engine's debug-output routine behind DebugOut: it shows nothing.
void DebugOutput(TStr) {}

// _ALERT(message): logs the message; answers nothing, so that as an error
// handler it turns the error value into nil.
int Alert(lua_State* state) {
  LogPrintf("Lua error: %s", LuaDescribe(state, -1).CStr());
  return 0;
}

// toparams(t): t[1] ... t[n] with n = lua_getn(t).
int ToParams(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  int count = lua_getn(state, 1);
  if (count <= 0) return 0;
  luaL_checkstack(state, count, "too many values in toparams");
  for (int i = 1; i <= count; ++i) lua_rawgeti(state, 1, i);
  return count;
}

}  // namespace

TScript::TScript(lua_State* state) : TAnimTask(nullptr), mState(state) {
  static bool loaderRegistered = false;
  if (!loaderRegistered) {
    RegisterScriptCodeLoader();
    loaderRegistered = true;
  }
  Stop();
  if (mState == nullptr) {
    mState = lua_open();
    lua_pushstring(mState, "_SCRIPT");
    lua_pushlightuserdata(mState, this);
    lua_rawset(mState, LUA_GLOBALSINDEX);
  }
  Owners()[G(mState)->mainthread] = TOwner{this, ++gLastSerial};
  InitState();
}

TScript::~TScript() {
  FlushDeleteQueue();
  Owners().erase(G(mState)->mainthread);
  lua_close(mState);
}

void TScript::InitState() {
  TLuaStackGuard guard(mState);
  luaopen_base(mState);
  lua_settop(mState, guard.SavedTop());
  luaopen_string(mState);
  lua_settop(mState, guard.SavedTop());
  luaopen_table(mState);
  lua_settop(mState, guard.SavedTop());
  lua_pushcfunction(mState, Alert);
  LuaSetGlobal(mState, "_ALERT");
  LuaBindFunction(mState, "DebugOut", &DebugOutput);
  lua_pushcfunction(mState, ToParams);
  LuaSetGlobal(mState, "toparams");
  lua_dobuffer(mState, reinterpret_cast<const char*>(kDumpTableChunk), kDumpTableChunk_size, "DumpTable");
}

TStr TScript::GetSearchPath() { return kSearchPath; }

TScript* TScript::FromState(lua_State* state) {
  if (state == nullptr) return nullptr;
  auto found = Owners().find(G(state)->mainthread);
  return found == Owners().end() ? nullptr : found->second.script;
}

unsigned long long TScript::GetOpenSerial(lua_State* mainThread) {
  auto found = Owners().find(mainThread);
  return found == Owners().end() ? 0 : found->second.serial;
}

void TScript::DeferDelete(TLuaObjectWrapper* wrapper) {
  if (wrapper == nullptr) return;
  TScript* script = FromState(wrapper->GetState());
  if (script == nullptr) {
    delete wrapper;
    return;
  }
  script->mDeleteQueue.push_back(wrapper);
}

void TScript::FlushDeleteQueue() {
  // Deleting may not park more handles, but take the queue first anyway.
  std::vector<TLuaObjectWrapper*> queue;
  queue.swap(mDeleteQueue);
  for (TLuaObjectWrapper* wrapper : queue) delete wrapper;
}

void TScript::SetSearchPathGlobal() {
  LuaPushString(mState, kSearchPath);
  LuaSetGlobal(mState, "LUA_PATH");
}

bool TScript::DoLuaString(TStr code, int length, int nresults) {
  SetSearchPathGlobal();
  // A given length counts: a compiled chunk holds zero bytes, so the text's
  // terminator says nothing about its size.
  size_t size = static_cast<size_t>(length >= 0 ? length : code.Length());
  const char* phase = "parsing";
  int status = luaL_loadbuffer(mState, code.CStr(), size, code.CStr());
  if (status == 0) {
    phase = "running";
    status = RunFunction(0, nresults == 0 ? 1 : nresults);
    if (status == 0) {
      if (nresults == 0) lua_pop(mState, 1);
      return true;
    }
  }
  int errorTop = lua_gettop(mState);
  int type = lua_type(mState, -1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    TStr text = TStr::Format("Lua Error: %s\n\twhen %s", LuaToString(mState, -1).CStr(), phase);
    LogPrintf("DoLuaString %s %s", text.CStr(), code.CStr());
    LuaGetGlobal(mState, "LuaErrorMessage");
    if (lua_isnil(mState, -1)) {
      lua_pop(mState, 1);
    } else {
      LuaPushString(mState, text);
      LuaProtectedCall(mState, 1, 0);
    }
  }
  lua_settop(mState, errorTop);
  return false;
}

bool TScript::RunScript(TStr fileName) {
  if (fileName.IsEmpty()) return false;
  if (!FileExists(fileName)) {
    // Otherwise a missing start-up or screen script would go unnoticed.
    LogPrintf("Script file not found: %s", fileName.CStr());
    return false;
  }
  TLuaStackGuard guard(mState);
  TStr errorText;
  boost::shared_ptr<TScriptCode> code = TScriptCode::Get(fileName, GetSearchPath(), &errorText);
  int status = LUA_ERRFILE;
  if (code) {
    TStr bytes = code->GetCode();
    status = luaL_loadbuffer(mState, bytes.CStr(), static_cast<size_t>(code->GetLength()), fileName.CStr());
  }
  if (status != 0) {
    if (errorText.IsEmpty()) {
      errorText = code ? LuaDescribe(mState, -1) : TStr::Format("cannot load %s", fileName.CStr());
    }
    LuaReportToAlert(mState, errorText);
    return false;
  }
  status = RunFunction(0, 1);
  if (status != 0) {
    LogPrintf("Failed to run script %s: %d", fileName.CStr(), status);
    return false;
  }
  return true;
}

int TScript::RunFunction(int nargs, int nresults) {
  FlushDeleteQueue();
  int below = lua_gettop(mState) - nargs - 1;
  if (IsYielded() && nresults <= 1) return DeliverCall(nargs, nresults, below);
  return CallDirect(nargs, nresults, below);
}

int TScript::CallDirect(int nargs, int nresults, int below) {
  int status = LuaProtectedCall(mState, nargs, nresults);
  if (status != 0) {
    if (nresults > 1) {
      LogPrintf("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)", nresults,
                status);
    }
    return status;
  }
  // Only an idle thread can take a new body: a call made from inside the
  // running coroutine (or while it waits) leaves the function a plain result.
  if (mState->ci == mState->base_ci && nresults == 1 && lua_isfunction(mState, -1)) StartCoroutine(below);
  return 0;
}

int TScript::DeliverCall(int nargs, int nresults, int below) {
  LuaGetGlobal(mState, "GetClosure");
  if (lua_isnil(mState, -1)) {
    lua_pop(mState, 1);
    // Run like every other engine call: lua_dostring would report a failure
    // through a lookup of _ALERT that no protected call covers.
    int top = lua_gettop(mState);
    if (luaL_loadbuffer(mState, kGetClosureSource, std::strlen(kGetClosureSource), kGetClosureSource) == 0) {
      LuaProtectedCall(mState, 0, 0);
    }
    lua_settop(mState, top);
    LuaGetGlobal(mState, "GetClosure");
  }
  lua_insert(mState, below + 1);
  int status = LuaProtectedCall(mState, nargs + 1, 1);
  if (status != 0) return status;
  TLuaFunction closure(mState);
  closure.Push();
  if (DeliverClosure()) {
    // The resume replaced the stack frame. What the coroutine handed back on
    // the top (a screen yields the result of the command it ran) is the
    // call's result, at the height the caller had below the function.
    TLuaObjectWrapper result(mState);
    lua_settop(mState, below);
    if (nresults == 1) result.Push();
    return 0;
  }
  lua_settop(mState, below);
  closure.Push();
  return CallDirect(0, nresults, below);
}

void TScript::StartCoroutine(int below) {
  if (TimePastDue() == -1) Schedule(0, true, true, false);
  // The function stays the call's result although it runs as the coroutine.
  lua_pushvalue(mState, -1);
  TLuaFunction body(mState);
  int status = lua_resume(mState, 0);
  if (status != 0) LogPrintf("lua_resume error: %s", LuaDescribe(mState, -1).CStr());
  // A body that failed or finished at once leaves the thread idle with
  // nothing to resume.
  if (mState->ci == mState->base_ci) Stop();
  lua_settop(mState, below);
  body.Push();
}

int TScript::Resume(int nargs) {
  FlushDeleteQueue();
  if (!IsYielded()) {
    // A thread with no coroutine waiting would take the value below the
    // arguments as a new body and call it; refuse, keeping the stack below.
    LogPrintf("lua_resume ERROR: %s", mState->ci == mState->base_ci ? "cannot resume dead coroutine"
                                                                     : "cannot resume non-suspended coroutine");
    lua_pop(mState, nargs);
    return LUA_ERRRUN;
  }
  int status = lua_resume(mState, nargs);
  if (status != 0) {
    LogPrintf("lua_resume ERROR: %s", LuaDescribe(mState, -1).CStr());
    lua_pop(mState, 1);
  }
  return status;
}

bool TScript::Animate() {
  // A coroutine that ended inside a delivered command has nothing to resume.
  if (IsYielded() && Resume(0) != 0) Stop();
  if (!IsYielded()) {
    Stop();
  } else {
    // Nobody reads what the coroutine yields to the task; the fresh frame of
    // the yield holds nothing else.
    lua_settop(mState, 0);
  }
  return true;
}

bool TScript::IsYielded() const {
  if (mState->ci == mState->base_ci) return false;
  return (mState->ci->state & CI_YIELD) != 0;
}

bool TScript::DeliverClosure() {
  lua_pop(mState, 1);
  return false;
}

double TScript::PopNumber() {
  double value = lua_tonumber(mState, -1);
  lua_pop(mState, 1);
  return value;
}

bool TScript::PopBool() { return LuaPopBool(mState); }

TStr TScript::PopString() {
  TStr value = LuaToString(mState, -1);
  lua_pop(mState, 1);
  return value;
}

TColor TScript::PopColor() {
  TColor color;
  if (lua_istable(mState, -1)) {
    for (int i = 1; i <= 4; ++i) lua_rawgeti(mState, -i, i);
    color.r = static_cast<float>(lua_tonumber(mState, -4));
    color.g = static_cast<float>(lua_tonumber(mState, -3));
    color.b = static_cast<float>(lua_tonumber(mState, -2));
    color.a = static_cast<float>(lua_tonumber(mState, -1));
    lua_pop(mState, 4);
  }
  lua_pop(mState, 1);
  return color;
}

void TScript::SetGlobal(TStr name, TStr value) {
  LuaPushString(mState, value);
  LuaSetGlobal(mState, name.CStr());
}

TLuaTable* TScript::GetGlobalTable(TStr name) {
  TLuaStackGuard guard(mState);
  LuaGetGlobal(mState, name.CStr());
  if (!lua_istable(mState, -1)) return nullptr;
  return new TLuaTable(mState);
}

double TScript::GetGlobalNumber(TStr name) {
  LuaGetGlobal(mState, name.CStr());
  double value = lua_isnil(mState, -1) ? 0 : lua_tonumber(mState, -1);
  lua_pop(mState, 1);
  return value;
}
