// Script functions bound to native members and free functions. A bound global
// is a native closure whose only upvalue is a small userdata naming the object
// and the member (or only the function); one thunk per native signature reads
// it, converts the script arguments from stack index 1 on, calls, and pushes
// the result:
//
//   bool, int, unsigned, float, double, TStr, const char* by value;
//   TLuaTable*, TLuaFunction* as handles that live for the call (null when the
//   argument is no table or function); TMessage* through LuaToMessage;
//   a member `int (T::*)(lua_State*)` works on the stack itself and answers
//   its result count (it may yield).
//
// Objects bind through a TLuaBindings member, which unbinds when the object
// dies: the globals it set go back to nil and every copy of the closures that
// script code kept refuses further calls with a script error.
#pragma once

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/platform/str.h"
#include "engine/script/luafunction.h"
#include "engine/script/luatable.h"
#include "engine/script/luautil.h"
#include "engine/script/message.h"
#include "engine/script/vm/lua.h"

// The binding userdata of a member: {object; member}; a null object means the
// object has died. Sized by sizeof, as member pointers are wider than data
// pointers.
template <class T, class M>
struct TLuaMemberBinding {
  T* object;
  M member;
};

// The binding userdata of a free function.
template <class F>
struct TLuaFunctionBinding {
  F function;
};

// The signature adapters for members taking one boolean and free functions
// taking one string; both answer no results.
template <class T>
int LuaCallMemberBool(T* object, void (T::*member)(bool), lua_State* state, int index) {
  (object->*member)(lua_toboolean(state, index) != 0);
  return 0;
}
int LuaCallFunctionString(void (*function)(TStr), lua_State* state, int index);

namespace luabind {

// Handles made for arguments. Released when the call returns; when a script
// error unwinds the call they are parked for deferred deletion instead, so
// that nothing touches the state while it unwinds.
class TArgHandles {
 public:
  TArgHandles();
  ~TArgHandles();
  TArgHandles(const TArgHandles&) = delete;
  TArgHandles& operator=(const TArgHandles&) = delete;
  template <class H>
  H* Add(H* handle) {
    mHandles.push_back(handle);
    return handle;
  }

 private:
  int mUncaught;
  std::vector<TLuaObjectWrapper*> mHandles;
};

// Raises the script error of a call through a binding whose object died.
int RaiseDeadBinding(lua_State* state);

// Copies the running closure's binding out of upvalue 1.
template <class B>
bool ReadBinding(lua_State* state, B* binding) {
  if (lua_type(state, lua_upvalueindex(1)) != LUA_TUSERDATA) return false;
  std::memcpy(static_cast<void*>(binding), lua_touserdata(state, lua_upvalueindex(1)), sizeof(B));
  return true;
}

template <class A>
struct Arg;
template <>
struct Arg<bool> {
  static bool Get(lua_State* s, int i, TArgHandles&) { return lua_toboolean(s, i) != 0; }
};
template <>
struct Arg<int> {
  static int Get(lua_State* s, int i, TArgHandles&);
};
template <>
struct Arg<unsigned> {
  static unsigned Get(lua_State* s, int i, TArgHandles&);
};
template <>
struct Arg<double> {
  static double Get(lua_State* s, int i, TArgHandles&) { return lua_tonumber(s, i); }
};
template <>
struct Arg<float> {
  static float Get(lua_State* s, int i, TArgHandles&) { return static_cast<float>(lua_tonumber(s, i)); }
};
template <>
struct Arg<TStr> {
  static TStr Get(lua_State* s, int i, TArgHandles&) { return LuaToString(s, i); }
};
template <>
struct Arg<const char*> {
  static const char* Get(lua_State* s, int i, TArgHandles&) { return lua_tostring(s, i); }
};
template <>
struct Arg<TLuaTable*> {
  static TLuaTable* Get(lua_State* s, int i, TArgHandles& handles);
};
template <>
struct Arg<TLuaFunction*> {
  static TLuaFunction* Get(lua_State* s, int i, TArgHandles& handles);
};
template <>
struct Arg<TMessage*> {
  static TMessage* Get(lua_State* s, int i, TArgHandles&) { return LuaToMessage(s, i); }
};

template <class R>
struct Result;
template <>
struct Result<bool> {
  static int Push(lua_State* s, bool v) { return lua_pushboolean(s, v), 1; }
};
template <>
struct Result<int> {
  static int Push(lua_State* s, int v) { return lua_pushnumber(s, v), 1; }
};
template <>
struct Result<unsigned> {
  static int Push(lua_State* s, unsigned v) { return lua_pushnumber(s, v), 1; }
};
template <>
struct Result<double> {
  static int Push(lua_State* s, double v) { return lua_pushnumber(s, v), 1; }
};
template <>
struct Result<float> {
  static int Push(lua_State* s, float v) { return lua_pushnumber(s, v), 1; }
};
template <>
struct Result<TStr> {
  static int Push(lua_State* s, const TStr& v) { return LuaPushString(s, v), 1; }
};
template <>
struct Result<const char*> {
  static int Push(lua_State* s, const char* v) { return lua_pushstring(s, v), 1; }
};

template <class M>
struct MemberTraits;
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};

template <class F>
struct FunctionTraits;
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};

// Converts the arguments, calls `call` with them and pushes its result.
template <class Traits, class Call, size_t... I>
int Invoke(lua_State* state, Call&& call, std::index_sequence<I...>) {
  using R = typename Traits::Return;
  TArgHandles handles;
  if constexpr (std::is_void_v<R>) {
    call(Arg<std::tuple_element_t<I, typename Traits::Args>>::Get(state, static_cast<int>(I) + 1, handles)...);
    return 0;
  } else {
    return Result<std::decay_t<R>>::Push(
        state, call(Arg<std::tuple_element_t<I, typename Traits::Args>>::Get(state, static_cast<int>(I) + 1, handles)...));
  }
}

template <class T, class M>
int MemberThunk(lua_State* state) {
  TLuaMemberBinding<T, M> binding;
  if (!ReadBinding(state, &binding) || binding.object == nullptr) return RaiseDeadBinding(state);
  T* object = binding.object;
  M member = binding.member;
  if constexpr (std::is_same_v<M, int (T::*)(lua_State*)>) {
    return (object->*member)(state);
  } else if constexpr (std::is_same_v<M, void (T::*)(bool)>) {
    return LuaCallMemberBool(object, member, state, 1);
  } else {
    using Traits = MemberTraits<M>;
    auto call = [object, member](auto&&... args) -> decltype(auto) {
      return (object->*member)(std::forward<decltype(args)>(args)...);
    };
    return Invoke<Traits>(state, call, std::make_index_sequence<std::tuple_size_v<typename Traits::Args>>{});
  }
}

template <class F>
int FunctionThunk(lua_State* state) {
  TLuaFunctionBinding<F> binding;
  if (!ReadBinding(state, &binding) || binding.function == nullptr) return RaiseDeadBinding(state);
  F function = binding.function;
  if constexpr (std::is_same_v<F, void (*)(TStr)>) {
    return LuaCallFunctionString(function, state, 1);
  } else {
    using Traits = FunctionTraits<F>;
    auto call = [function](auto&&... args) -> decltype(auto) {
      return function(std::forward<decltype(args)>(args)...);
    };
    return Invoke<Traits>(state, call, std::make_index_sequence<std::tuple_size_v<typename Traits::Args>>{});
  }
}

// Pushes a new binding userdata holding `binding`.
template <class B>
void* PushBinding(lua_State* state, const B& binding) {
  void* block = lua_newuserdata(state, sizeof(B));
  std::memcpy(block, static_cast<const void*>(&binding), sizeof(B));
  return block;
}

}  // namespace luabind

// Binds the global `name` to a free function. Free functions never die, so
// these bindings are not tracked.
template <class F>
void LuaBindFunction(lua_State* state, const char* name, F function) {
  luabind::PushBinding(state, TLuaFunctionBinding<F>{function});
  lua_pushcclosure(state, &luabind::FunctionThunk<F>, 1);
  LuaSetGlobal(state, name);
}

// The bindings one object made into one script state.
class TLuaBindings {
 public:
  explicit TLuaBindings(lua_State* state = nullptr) { SetState(state); }
  // Unbinds everything. When the state belonged to a TScript that has since
  // closed it, the closures went with it and there is nothing to undo.
  ~TLuaBindings() { UnbindAll(); }
  TLuaBindings(const TLuaBindings&) = delete;
  TLuaBindings& operator=(const TLuaBindings&) = delete;

  // Unbinds what was bound into the previous state first.
  void SetState(lua_State* state);
  lua_State* GetState() const { return mState; }
  int Count() const { return static_cast<int>(mEntries.size()); }

  // Sets the global `name` to a closure calling object->member.
  template <class T, class M>
  void BindMember(const char* name, T* object, M member) {
    void* block = luabind::PushBinding(mState, TLuaMemberBinding<T, M>{object, member});
    Track(name, block);
    lua_pushcclosure(mState, &luabind::MemberThunk<T, M>, 1);
    LuaSetGlobal(mState, name);
  }

  // Every binding forgets its object; globals that still hold one of these
  // closures are set to nil; the binding userdata are no longer anchored.
  void UnbindAll();

 private:
  struct Entry {
    TStr name;
    void* block;
  };
  // Anchors the binding userdata on the top (it stays there) so that the
  // block outlives every closure, and remembers it.
  void Track(const char* name, void* block);

  // Whether the state is still open, as far as we can know.
  bool StateAlive() const;

  lua_State* mState = nullptr;
  // The opening of the state by its TScript when we bound (0: no TScript).
  unsigned long long mSerial = 0;
  std::vector<Entry> mEntries;
};
