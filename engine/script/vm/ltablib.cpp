// The table library: sizes, insertion and removal, iteration, joining and sorting.
#include <climits>
#include <cstring>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/lualib.h"
#include "engine/script/vm/lvm.h"
#include "engine/script/vm/lzio.h"

namespace {

int AuxGetn(lua_State* L, int n) {
  luaL_checktype(L, n, LUA_TTABLE);
  return luaL_getn(L, n);
}

int tforeachi(lua_State* L) {
  int n = AuxGetn(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  // Counted wider than the size, so that a size of INT_MAX ends the loop.
  for (long long i = 1; i <= n; i++) {
    lua_pushvalue(L, 2);
    lua_pushnumber(L, static_cast<lua_Number>(i));
    lua_rawgeti(L, 1, static_cast<int>(i));
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int tforeach(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushnil(L);
  for (;;) {
    if (lua_next(L, 1) == 0) return 0;
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);  // key
    lua_pushvalue(L, -3);  // value
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);  // result and value; the key stays for lua_next
  }
}

int tgetn(lua_State* L) {
  lua_pushnumber(L, AuxGetn(L, 1));
  return 1;
}

int tsetn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_setn(L, 1, luaL_checkint(L, 2));
  return 0;
}

int tinsert(lua_State* L) {
  int v = lua_gettop(L);
  int n = AuxGetn(L, 1);
  luaL_argcheck(L, n < INT_MAX, 1, "table too big");
  n++;
  int pos;
  if (v == 2) {
    pos = n;  // append
  } else {
    pos = luaL_checkint(L, 2);
    if (pos > n) n = pos;  // a position past the end grows the size to it
    v = 3;
  }
  luaL_setn(L, 1, n);
  // Moves t[k] up to t[k + 1] from the end down to pos; counted wider than
  // int, so that a position of INT_MIN ends the loop.
  for (long long k = static_cast<long long>(n) - 1; k >= pos; k--) {
    lua_rawgeti(L, 1, static_cast<int>(k));
    lua_rawseti(L, 1, static_cast<int>(k + 1));
  }
  lua_pushvalue(L, v);
  lua_rawseti(L, 1, pos);
  return 0;
}

int tremove(lua_State* L) {
  int n = AuxGetn(L, 1);
  int pos = luaL_optint(L, 2, n);
  if (n <= 0) return 0;
  if (pos > n) {
    // Nothing stands there: the table keeps its elements and its size.
    lua_rawgeti(L, 1, pos);
    return 1;
  }
  luaL_setn(L, 1, n - 1);
  lua_rawgeti(L, 1, pos);
  for (; pos < n; pos++) {
    lua_rawgeti(L, 1, pos + 1);
    lua_rawseti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, n);
  return 1;
}

// The text an element of table.concat adds: its bytes, or a number's
// digits written into `number`; false for any other value.
bool ConcatElement(const TObject* v, char (&number)[32], const char** text, size_t* len) {
  if (ttisstring(v)) {
    *text = svalue(v);
    *len = tsvalue(v)->tsv.len;
    return true;
  }
  // Narrow text only: a wide string does not convert to a narrow one.
  if (!ttisnumber(v)) return false;
  *len = luaV_number2str(nvalue(v), number, sizeof(number));
  *text = number;
  return true;
}

// Sums the lengths first, then copies every element once into the scratch
// buffer and makes the one result string: no partial strings on the way.
int tconcat(lua_State* L) {
  size_t lsep;
  const char* sep = luaL_optlstring(L, 2, "", &lsep);
  int first = luaL_optint(L, 3, 1);
  int last = luaL_optint(L, 4, 0);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (last == 0) last = luaL_getn(L, 1);
  Table* t = hvalue(L->base);  // argument 1
  lua_pushnil(L);  // the result's slot
  // A collection runs finalisers, which may change the table: it comes
  // before the lengths are summed. From there to the result nothing runs a
  // script and nothing allocates but the buffer and the result, so the
  // elements and their lengths stay as they were summed.
  luaC_checkGC(L);
  char number[32];
  const char* text = nullptr;
  size_t len = 0;
  lu_mem total = 0;
  // Counted wider than int, so that a last of INT_MAX ends.
  for (long long i = first; i <= last; i++) {
    if (!ConcatElement(luaH_getnum(t, static_cast<int>(i)), number, &text, &len))
      luaL_argerror(L, 1, "table contains non-strings");
    total += len + (i < last ? lsep : 0);
    if (total >= 0xFFFFFFFEu) luaG_runerror(L, "string size overflow");
  }
  char* buffer = luaZ_openspace(L, &G(L)->buff, total);
  char* p = buffer;
  for (long long i = first; i <= last; i++) {
    ConcatElement(luaH_getnum(t, static_cast<int>(i)), number, &text, &len);
    if (len > 0) memcpy(p, text, len);
    p += len;
    if (i < last && lsep > 0) {
      memcpy(p, sep, lsep);
      p += lsep;
    }
  }
  setsvalue2s(L->top - 1, luaS_newlstr(L, buffer, total));
  return 1;
}

// ---- sort: quicksort with the median of three -----------------------------------

void Set2(lua_State* L, int i, int j) {
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

int SortComp(lua_State* L, int a, int b) {
  if (lua_isnil(L, 2)) return lua_lessthan(L, a, b);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, a - 1);  // -1 to compensate the function
  lua_pushvalue(L, b - 2);  // -2 to compensate the function and a
  lua_call(L, 2, 1);
  int res = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return res;
}

void AuxSort(lua_State* L, int l, int u) {
  while (l < u) {
    // sort a[l], a[(l+u)/2] and a[u]
    lua_rawgeti(L, 1, l);
    lua_rawgeti(L, 1, u);
    if (SortComp(L, -1, -2)) Set2(L, l, u);
    else lua_pop(L, 2);
    if (u - l == 1) break;
    int i = l + (u - l) / 2;  // (l + u) / 2 without overflow
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, l);
    if (SortComp(L, -2, -1)) {
      Set2(L, i, l);
    } else {
      lua_pop(L, 1);
      lua_rawgeti(L, 1, u);
      if (SortComp(L, -1, -2)) Set2(L, i, u);
      else lua_pop(L, 2);
    }
    if (u - l == 2) break;
    lua_rawgeti(L, 1, i);  // the pivot
    lua_pushvalue(L, -1);
    lua_rawgeti(L, 1, u - 1);
    Set2(L, i, u - 1);
    // a[l] <= P == a[u-1] <= a[u]: only l+1 to u-2 remain
    i = l;
    int j = u - 1;
    for (;;) {
      while (lua_rawgeti(L, 1, ++i), SortComp(L, -1, -2)) {
        if (i > u) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      while (lua_rawgeti(L, 1, --j), SortComp(L, -3, -1)) {
        if (j < l) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      if (j < i) {
        lua_pop(L, 3);
        break;
      }
      Set2(L, i, j);
    }
    lua_rawgeti(L, 1, u - 1);
    lua_rawgeti(L, 1, i);
    Set2(L, u - 1, i);
    // recurse into the smaller half, loop on the larger
    if (i - l < u - i) {
      j = l;
      i = i - 1;
      l = i + 2;
    } else {
      j = i + 1;
      i = u;
      u = j - 2;
    }
    AuxSort(L, j, i);
  }
}

int tsort(lua_State* L) {
  int n = AuxGetn(L, 1);
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  AuxSort(L, 1, n);
  return 0;
}

const luaL_reg kTabFuncs[] = {
    {"concat", tconcat}, {"foreach", tforeach}, {"foreachi", tforeachi},
    {"getn", tgetn},     {"setn", tsetn},       {"sort", tsort},
    {"insert", tinsert}, {"remove", tremove},   {NULL, NULL},
};

}  // namespace

int luaopen_table(lua_State* L) {
  luaL_openlib(L, LUA_TABLIBNAME, kTabFuncs, 0);
  return 1;
}
