/*
 * Out-of-line parts of the binding layer: the string adapter, argument-handle lifetime, the
 * dead-binding error, numeric and handle argument conversion, and TLuaBindings' state tracking.
 * SetState remembers the state's main thread and the opening serial of its TScript, and StateAlive
 * compares that serial again. A closed state is therefore never written, even when a new state
 * reuses its address. UnbindAll nulls the object in each binding block, clears only the globals
 * that still hold that block's closure, and drops the registry anchors.
 */
#include "engine/script/luabinding.h"

#include <exception>

#include "engine/script/script.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"

int LuaCallFunctionString(void (*function)(TStr), lua_State* state, int index) {
  function(LuaToString(state, index));
  return 0;
}

namespace luabind {

// The count of exceptions in flight at construction lets the destructor tell a normal return from
// an unwind out of the call.
TArgHandles::TArgHandles() : mUncaught(std::uncaught_exceptions()) {}

TArgHandles::~TArgHandles() {
  bool unwinding = std::uncaught_exceptions() > mUncaught;
  for (TLuaObjectWrapper* handle : mHandles) {
    if (unwinding) {
      // During unwinding the handle is handed to TScript for later deletion, so nothing touches
      // the state in the middle of the unwind.
      TScript::DeferDelete(handle);
    } else {
      delete handle;
    }
  }
}

int RaiseDeadBinding(lua_State* state) {
  return luaL_error(state, "bound function called after its object was destroyed");
}

// luaL_numbertoint truncates, as the tests show: 3.9 gives 3, -3.9 gives -3, and Sum(20, 22.7)
// gives 42; a missing argument reads as 0.
int Arg<int>::Get(lua_State* s, int i, TArgHandles&) { return luaL_numbertoint(lua_tonumber(s, i)); }

unsigned Arg<unsigned>::Get(lua_State* s, int i, TArgHandles&) {
  return luaL_numbertouint32(lua_tonumber(s, i));
}

TLuaTable* Arg<TLuaTable*>::Get(lua_State* s, int i, TArgHandles& handles) {
  if (!lua_istable(s, i)) return nullptr;
  // The argument is copied to the top because the handle's constructor anchors and pops the top
  // value, which leaves the argument in its slot.
  lua_pushvalue(s, i);
  return handles.Add(new TLuaTable(s));
}

TLuaFunction* Arg<TLuaFunction*>::Get(lua_State* s, int i, TArgHandles& handles) {
  if (!lua_isfunction(s, i)) return nullptr;
  lua_pushvalue(s, i);
  return handles.Add(new TLuaFunction(s));
}

}  // namespace luabind

void TLuaBindings::SetState(lua_State* state) {
  UnbindAll();
  // Kept as the main thread, which lives as long as the state.
  mState = state ? G(state)->mainthread : nullptr;
  // When no TScript opened the state the serial is 0, and StateAlive can then only assume the
  // state is open.
  mSerial = mState ? TScript::GetOpenSerial(mState) : 0;
}

bool TLuaBindings::StateAlive() const {
  // The serial check catches a new state opened at the same address as a closed one.
  return mState != nullptr && (mSerial == 0 || TScript::GetOpenSerial(mState) == mSerial);
}

void TLuaBindings::Track(const char* name, void* block) {
  // Expects the binding userdata on the top: it copies it into registry[block], so the block stays
  // reachable after every closure copy is gone, and it leaves the original on the top for the
  // closure.
  lua_pushlightuserdata(mState, block);
  lua_pushvalue(mState, -2);
  lua_rawset(mState, LUA_REGISTRYINDEX);
  mEntries.push_back({name, block});
}

void TLuaBindings::UnbindAll() {
  if (!StateAlive()) {
    // A closed state freed the blocks with itself, so they are forgotten without being written.
    mEntries.clear();
    return;
  }
  for (const Entry& entry : mEntries) {
    void* noObject = nullptr;
    // The object pointer is the first field of a member binding, so zeroing the first
    // pointer-sized bytes makes every kept closure raise RaiseDeadBinding.
    std::memcpy(entry.block, &noObject, sizeof noObject);
    // Another object may have rebound the name since; its binding stays.
    LuaGetGlobal(mState, entry.name.CStr());
    bool ours = false;
    // Compares the closure's upvalue 1 with this block to see whether the global is still this
    // binding.
    if (lua_iscfunction(mState, -1) && lua_getupvalue(mState, -1, 1) != nullptr) {
      ours = lua_touserdata(mState, -1) == entry.block;
      lua_pop(mState, 1);
    }
    lua_pop(mState, 1);
    if (ours) {
      lua_pushnil(mState);
      LuaSetGlobal(mState, entry.name.CStr());
    }
    // Dropping the anchor lets the userdata be collected once no closure refers to it.
    lua_pushlightuserdata(mState, entry.block);
    lua_pushnil(mState);
    lua_rawset(mState, LUA_REGISTRYINDEX);
  }
  mEntries.clear();
}
