// Metamethod event names and the lookup with per-type metatables.
#include "engine/script/vm/ltm.h"

#include <cstring>

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"

const char* const luaT_typenames[] = {"nil",      "boolean", "userdata", "number", "string",
                                      "table",    "function", "userdata", "thread", "wstring"};

void luaT_init(lua_State* L) {
  static const char* const luaT_eventname[] = {
      "__index", "__newindex", "__gc", "__mode", "__eq", "__add", "__sub",    "__mul",
      "__div",   "__pow",      "__unm", "__lt",  "__le", "__concat", "__call"};
  for (int i = 0; i < TM_N; i++) {
    // Each event name is interned once and fixed so the collector never frees it, which lets every
    // later lookup reuse the same string object.
    G(L)->tmname[i] = luaS_new(L, luaT_eventname[i]);
    luaS_fix(L, G(L)->tmname[i]);
  }
}

const TObject* luaT_gettm(Table* events, TMS event, TString* ename) {
  const TObject* tm = luaH_getstr(events, ename);
  if (ttisnil(tm)) {
    // Only events up to TM_EQ have a cache bit: a miss sets bit `event` in the table's flags, so
    // `gfasttm` answers NULL next time without a lookup. For example, a missing `__gc` (TM_GC, 2)
    // sets bit value 4.
    if (event <= TM_EQ) events->flags |= cast(lu_byte, 1u << event);
    return NULL;
  }
  return tm;
}

const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event) {
  switch (ttype(o)) {
    case LUA_TTABLE:
      return luaH_getstr(hvalue(o)->metatable, G(L)->tmname[event]);
    case LUA_TUSERDATA:
      return luaH_getstr(uvalue(o)->uv.metatable, G(L)->tmname[event]);
    case LUA_TNIL:
      return &luaO_nilobject;
    default:
      // Other types answer `typemeta`'s result for their type, with no lookup by event.
      return typemeta(L, ttype(o));
  }
}
