/*
 * Implements the table handle's getters on one pattern: push the anchored table and a name or
 * number key, read t[key] through the protected index helper in PushField, then convert the value
 * or answer the default. Each public getter holds a stack guard, so the height is restored however
 * it returns. Next walks pairs by pushing the previous key handle and anchoring the new key and
 * value as fresh handles.
 */
#include "engine/script/luatable.h"

#include "engine/script/luastackguard.h"
#include "engine/script/luautil.h"

namespace {

// t[key] for the table on the top and the key above it: pushes the value.
bool PushField(lua_State* state) {
  if (!lua_istable(state, -2)) {
    // A handle on something else has no fields; indexing it is no error here.
    lua_pop(state, 1);
    lua_pushnil(state);
  } else {
    LuaSafeGetTable(state, -2);
  }
  // Drops the table below the result, so the stack grows by exactly one value on true and by none
  // on false.
  lua_remove(state, -2);
  if (lua_isnil(state, -1)) {
    lua_pop(state, 1);
    return false;
  }
  return true;
}

}  // namespace

bool TLuaTable::PushByName(const char* key) const {
  Push();
  lua_pushstring(mState, key);
  return PushField(mState);
}

bool TLuaTable::PushByIndex(double key) const {
  Push();
  lua_pushnumber(mState, key);
  return PushField(mState);
}

TStr TLuaTable::GetString(const char* key, TStr defaultValue) const {
  TLuaStackGuard guard(mState);
  // A found value that does not convert, such as a table, gives an empty string rather than the
  // default.
  return PushByName(key) ? LuaToString(mState, -1) : defaultValue;
}

TStr TLuaTable::GetString(double key, TStr defaultValue) const {
  TLuaStackGuard guard(mState);
  return PushByIndex(key) ? LuaToString(mState, -1) : defaultValue;
}

double TLuaTable::GetNumber(const char* key, double defaultValue) const {
  TLuaStackGuard guard(mState);
  return PushByName(key) ? lua_tonumber(mState, -1) : defaultValue;
}

double TLuaTable::GetNumber(double key, double defaultValue) const {
  TLuaStackGuard guard(mState);
  return PushByIndex(key) ? lua_tonumber(mState, -1) : defaultValue;
}

bool TLuaTable::GetBool(const char* key, bool defaultValue) const {
  TLuaStackGuard guard(mState);
  return PushByName(key) ? lua_toboolean(mState, -1) != 0 : defaultValue;
}

TLuaTable* TLuaTable::GetTable(const char* key) const {
  TLuaStackGuard guard(mState);
  if (!PushByName(key) || !lua_istable(mState, -1)) return nullptr;
  return new TLuaTable(mState);
}

TLuaTable* TLuaTable::GetTable(double key) const {
  TLuaStackGuard guard(mState);
  if (!PushByIndex(key) || !lua_istable(mState, -1)) return nullptr;
  return new TLuaTable(mState);
}

TColor TLuaTable::PopColor(lua_State* state, TColor defaultValue) {
  // The handle anchors and pops the colour table that the caller left on top. Example: {1, 0.5}
  // reads r 1 and g 0.5, and b and a come from the default.
  TLuaTable color(state);
  TColor c;
  c.r = static_cast<float>(color.GetNumber(1.0, defaultValue.r));
  c.g = static_cast<float>(color.GetNumber(2.0, defaultValue.g));
  c.b = static_cast<float>(color.GetNumber(3.0, defaultValue.b));
  c.a = static_cast<float>(color.GetNumber(4.0, defaultValue.a));
  return c;
}

TColor TLuaTable::GetColor(TStr key, TColor defaultValue) const {
  TLuaStackGuard guard(mState);
  if (!PushByName(key.CStr()) || !lua_istable(mState, -1)) return defaultValue;
  return PopColor(mState, defaultValue);
}

TColor TLuaTable::GetColor(double key, TColor defaultValue) const {
  TLuaStackGuard guard(mState);
  if (!PushByIndex(key) || !lua_istable(mState, -1)) return defaultValue;
  return PopColor(mState, defaultValue);
}

int TLuaTable::GetCount() const {
  TLuaStackGuard guard(mState);
  Push();
  // A handle on a non-table answers 0 without calling lua_getn.
  return lua_istable(mState, -1) ? lua_getn(mState, -1) : 0;
}

TLuaObjectWrapper* TLuaTable::Next(TLuaObjectWrapper** key) const {
  TLuaStackGuard guard(mState);
  Push();
  if (*key != nullptr) {
    (*key)->Push();
  } else {
    lua_pushnil(mState);
  }
  // The old key handle is gone from here on, whatever the walk answers.
  delete *key;
  *key = nullptr;
  // LuaSafeNext leaves the new key below the new value. Each constructor anchors and pops the top,
  // so the value handle must be made first.
  if (!lua_istable(mState, -2) || !LuaSafeNext(mState, -2)) return nullptr;
  TLuaObjectWrapper* value = new TLuaObjectWrapper(mState);
  *key = new TLuaObjectWrapper(mState);
  return value;
}
