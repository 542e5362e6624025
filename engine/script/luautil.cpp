/*
 * Implements the script-bridge helpers. Indexing, assignment and table walks each push a small C
 * function with copies of the table and operands, then run it through LuaProtectedCall, which
 * installs _ALERT as the error handler. A failing metamethod or bad key therefore becomes a logged
 * error and a status. The string helpers convert values for the engine and for log lines, with
 * wide-string units turned into UTF-8.
 */
#include "engine/script/luautil.h"

#include "engine/platform/log.h"

namespace {

// UTF-8 of wide-string units; unpaired surrogates become U+FFFD.
TStr WideToUtf8(const lua_WChar* units, size_t count) {
  TStr text;
  for (size_t i = 0; i < count; ++i) {
    unsigned cp = units[i];
    // A high surrogate followed by a low one is combined: 0xD83D, 0xDE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    text += TStr::FromCodePoint(cp);
  }
  return text;
}

// Each step runs inside a protected call, with the table at 1 and the key (and the value) above
// it.
int GetTableStep(lua_State* state) {
  lua_gettable(state, 1);
  return 1;
}

int SetTableStep(lua_State* state) {
  lua_settable(state, 1);
  return 0;
}

// Answers the next key and value, or nothing at the end.
int NextStep(lua_State* state) {
  // The number of results lets LuaSafeNext tell the end of the table from a pair.
  return lua_next(state, 1) ? 2 : 0;
}

}  // namespace

TStr LuaToString(lua_State* state, int index) {
  const char* text = lua_tostring(state, index);
  if (text == nullptr) return TStr();
  return TStr(text, static_cast<unsigned>(lua_strlen(state, index)));
}

void LuaPushString(lua_State* state, TStr text) {
  lua_pushstring(state, text.CStr());
}

TStr LuaDescribe(lua_State* state, int index) {
  // Below the frame's first slot lies the running function, not a value.
  if (index < 0 && index > LUA_REGISTRYINDEX && -index > lua_gettop(state)) return "nil";
  switch (lua_type(state, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return lua_toboolean(state, index) ? "true" : "false";
    case LUA_TNUMBER: {
      // A copy, so that the value itself stays a number.
      lua_pushvalue(state, index);
      TStr text = LuaToString(state, -1);
      lua_pop(state, 1);
      return text;
    }
    case LUA_TSTRING:
      return LuaToString(state, index);
    case LUA_TWSTRING:
      return WideToUtf8(lua_towstring(state, index), lua_strlen(state, index));
    default:
      return TStr::Format("%s: %p", lua_typename(state, lua_type(state, index)),
                          lua_topointer(state, index));
  }
}

int LuaAbsIndex(lua_State* state, int index) {
  if (index > 0 || index <= LUA_REGISTRYINDEX) return index;
  // Example: with 5 values, -1 becomes 5 and -5 becomes 1.
  return lua_gettop(state) + index + 1;
}

void LuaPushAlert(lua_State* state) {
  lua_pushstring(state, "_ALERT");
  lua_rawget(state, LUA_GLOBALSINDEX);
}

void LuaReportToAlert(lua_State* state, TStr message) {
  LuaPushAlert(state);
  if (!lua_isfunction(state, -1)) {
    lua_pop(state, 1);
    LogPrintf("Lua error: %s", message.CStr());
    return;
  }
  LuaPushString(state, message);
  // A failing _ALERT leaves its error value, which is dropped.
  if (lua_pcall(state, 1, 0, 0) != 0) lua_pop(state, 1);
}

int LuaProtectedCall(lua_State* state, int nargs, int nresults) {
  int function = lua_gettop(state) - nargs;
  LuaPushAlert(state);
  bool hasHandler = lua_isfunction(state, -1);
  if (!hasHandler) {
    lua_pop(state, 1);
    int status = lua_pcall(state, nargs, nresults, 0);
    if (status != 0) {
      LogPrintf("Lua error: %s", LuaDescribe(state, -1).CStr());
      lua_pop(state, 1);
      // The nil stands where _ALERT, answering nothing, would have left the error value, so
      // callers see the same stack either way.
      lua_pushnil(state);
    }
    return status;
  }
  // The handler takes the function's slot and shifts the function and its arguments up by one, so
  // `function` now indexes the handler.
  lua_insert(state, function);
  int status = lua_pcall(state, nargs, nresults, function);
  // Removes the handler from below the results or the error value.
  lua_remove(state, function);
  return status;
}

int LuaSafeGetTable(lua_State* state, int index) {
  // The absolute index is needed first because the pushes below shift relative indices. Example: t
  // at -2 with 5 values becomes 4.
  index = LuaAbsIndex(state, index);
  lua_pushcfunction(state, GetTableStep);
  lua_pushvalue(state, index);
  // -3 is the key, now beneath the C function and the table copy.
  lua_pushvalue(state, -3);
  int status = LuaProtectedCall(state, 2, 1);
  if (status != 0) {
    lua_pop(state, 1);
    lua_pushnil(state);
  }
  lua_remove(state, -2);  // the key
  return status;
}

int LuaSafeSetTable(lua_State* state, int index) {
  index = LuaAbsIndex(state, index);
  lua_pushcfunction(state, SetTableStep);
  lua_pushvalue(state, index);
  lua_pushvalue(state, -4);  // key
  lua_pushvalue(state, -4);  // value
  int status = LuaProtectedCall(state, 3, 0);
  // Success leaves the key and the value; failure adds the error value above them.
  lua_settop(state, status != 0 ? -4 : -3);
  return status;
}

int LuaSafeNext(lua_State* state, int index) {
  index = LuaAbsIndex(state, index);
  int top = lua_gettop(state);  // the key is at top
  lua_pushcfunction(state, NextStep);
  lua_pushvalue(state, index);
  lua_pushvalue(state, top);
  int status = LuaProtectedCall(state, 2, LUA_MULTRET);
  // At the end NextStep returns no results, so anything other than two values above the key means
  // the end or an error. top - 1 drops the key as well.
  if (status != 0 || lua_gettop(state) != top + 2) {
    lua_settop(state, top - 1);
    return 0;
  }
  lua_remove(state, top);  // the old key
  return 1;
}

void LuaGetGlobal(lua_State* state, const char* name) {
  lua_pushstring(state, name);
  LuaSafeGetTable(state, LUA_GLOBALSINDEX);
}

void LuaSetGlobal(lua_State* state, const char* name) {
  lua_pushstring(state, name);
  lua_insert(state, -2);
  LuaSafeSetTable(state, LUA_GLOBALSINDEX);
}

bool LuaPopBool(lua_State* state) {
  switch (lua_type(state, -1)) {
    case LUA_TNIL:
      lua_pop(state, 1);
      return false;
    case LUA_TBOOLEAN: {
      bool value = lua_toboolean(state, -1) != 0;
      lua_pop(state, 1);
      return value;
    }
    case LUA_TNUMBER: {
      bool value = lua_tonumber(state, -1) != 0;
      lua_pop(state, 1);
      return value;
    }
    case LUA_TSTRING: {
      TStr text = LuaToString(state, -1);
      lua_pop(state, 1);
      LogPrintf("PopBool used on lua string %s", text.CStr());
      return false;
    }
    default:
      LogPrintf("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)",
                lua_type(state, -1));
      return false;
  }
}
