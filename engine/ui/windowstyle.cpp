/*
 * Resolves style keys from a window's script description table, falling back to the global default
 * style and that style's chain of "parent" tables. Find pushes the description and lets the
 * recursive FindValue search it, then the fallbacks. Each typed getter wraps Find in a
 * TLuaStackGuard, converts the value on top, and returns its default when there is no description
 * or no match.
 */
#include "engine/ui/windowstyle.h"

#include "engine/script/luafunction.h"
#include "engine/script/luastackguard.h"
#include "engine/script/luatable.h"
#include "engine/script/luautil.h"
#include "engine/script/vm/lauxlib.h"

bool TWindowStyle::FindValue(lua_State* state, const char* key, bool useDefaultStyle) {
  return FindValue(state, key, useDefaultStyle, 0);
}

bool TWindowStyle::FindValue(lua_State* state, const char* key, bool useDefaultStyle, int depth) {
  // Any non-table on top sends the lookup to the globals table, so a caller that pushed nothing
  // searches global variables.
  int table = lua_istable(state, -1) ? lua_gettop(state) : LUA_GLOBALSINDEX;
  lua_pushstring(state, key);
  LuaSafeGetTable(state, table);
  if (!lua_isnil(state, -1)) return true;
  lua_pop(state, 1);
  // Only the outermost call can turn to the default style, because every deeper call passes false.
  // So the description's own "parent" is never followed, while the default style's parent chain
  // is.
  if (useDefaultStyle) {
    LuaGetGlobal(state, "gCurrentDefaultStyle");
  } else {
    lua_pushstring(state, "parent");
    LuaSafeGetTable(state, table);
  }
  // Depth counts the tables searched below the outermost one. With a cycle such as t.parent = t,
  // the search stops here once it reaches depth 64, after 65 lookups, instead of recursing
  // forever.
  if (!lua_istable(state, -1) || depth >= kMaxParentDepth) {
    lua_pop(state, 1);
    return false;
  }
  if (FindValue(state, key, false, depth + 1)) {
    // On success the stack reads table, fallback, value, and removing the fallback leaves the
    // value directly above the table this call searched.
    lua_remove(state, -2);
    return true;
  }
  lua_pop(state, 1);
  return false;
}

lua_State* TWindowStyle::Find(TStr key) const {
  if (mDescription == nullptr) return nullptr;
  lua_State* state = mDescription->GetState();
  mDescription->Push();
  bool found = FindValue(state, key.CStr(), true);
  // Drops the description from under the found value. On a miss the description stays pushed, and
  // the getter's TLuaStackGuard is what clears it.
  if (found) lua_remove(state, -2);
  return found ? state : nullptr;
}

double TWindowStyle::GetNumber(TStr key, double defaultValue) const {
  if (mDescription == nullptr) return defaultValue;
  TLuaStackGuard guard(mDescription->GetState());
  lua_State* state = Find(key);
  return state ? lua_tonumber(state, -1) : defaultValue;
}

int TWindowStyle::GetInt(TStr key, int defaultValue) const {
  return luaL_numbertoint(GetNumber(key, static_cast<double>(defaultValue)));
}

TStr TWindowStyle::GetString(TStr key, TStr defaultValue) const {
  if (mDescription == nullptr) return defaultValue;
  TLuaStackGuard guard(mDescription->GetState());
  lua_State* state = Find(key);
  return state ? LuaToString(state, -1) : defaultValue;
}

bool TWindowStyle::GetBool(TStr key, bool defaultValue) const {
  if (mDescription == nullptr) return defaultValue;
  TLuaStackGuard guard(mDescription->GetState());
  lua_State* state = Find(key);
  return state ? LuaPopBool(state) : defaultValue;
}

TColor TWindowStyle::GetColor(TStr key, TColor defaultValue) const {
  if (mDescription == nullptr) return defaultValue;
  TLuaStackGuard guard(mDescription->GetState());
  lua_State* state = Find(key);
  if (state == nullptr || !lua_istable(state, -1)) return defaultValue;
  // Writes t[1..4] over the default's channels in place, so a three-entry table such as {255, 0,
  // 0} yields alpha 0 rather than the default's alpha.
  float* channels[4] = {&defaultValue.r, &defaultValue.g, &defaultValue.b, &defaultValue.a};
  for (int i = 0; i < 4; ++i) {
    lua_rawgeti(state, -1, i + 1);
    *channels[i] = static_cast<float>(lua_tonumber(state, -1));
    lua_pop(state, 1);
  }
  return defaultValue;
}

TLuaTable* TWindowStyle::GetTable(TStr key) const {
  if (mDescription == nullptr) return nullptr;
  TLuaStackGuard guard(mDescription->GetState());
  lua_State* state = Find(key);
  return state ? new TLuaTable(state) : nullptr;
}

TLuaFunction* TWindowStyle::GetFunction(TStr key) const {
  if (mDescription == nullptr) return nullptr;
  TLuaStackGuard guard(mDescription->GetState());
  lua_State* state = Find(key);
  return state ? new TLuaFunction(state) : nullptr;
}
