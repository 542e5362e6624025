// The base library (the global functions) and the coroutine library.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lualib.h"
#include "oslayer/win32/codepage.h"

namespace {

// ---- output -------------------------------------------------------------------

// UTF-16 to UTF-8 through the code-page conversion rather than the C locale;
// an unpaired surrogate becomes U+FFFD.
void WriteUtf16(FILE* out, const lua_WChar* s, size_t n) {
  // Zero units returns before the two conversion calls.
  if (n == 0) return;
  const int units = static_cast<int>(n);
  // The first call with no output buffer only measures the UTF-8 byte count; the second fills a
  // buffer of exactly that size.
  const int size = win32::WideCharToMultiByte(win32::CP_UTF8, 0, s, units, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  win32::WideCharToMultiByte(win32::CP_UTF8, 0, s, units, bytes.data(), size, nullptr, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), out);
}

int luaB_print(lua_State* L) {
  // n is the argument count; the two converters are fetched once and sit just above the arguments.
  int n = lua_gettop(L);
  lua_pushliteral(L, "towstring");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_pushliteral(L, "tostring");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // Slots of the two converters, used for every argument.
  const int towstr = n + 1, tostr = n + 2;
  for (int i = 1; i <= n; i++) {
    bool wide = lua_type(L, i) == LUA_TWSTRING;
    // Wide arguments go through towstring and are written as UTF-8; every other value goes through
    // tostring and its bytes are written as they are.
    lua_pushvalue(L, wide ? towstr : tostr);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    // The result is checked before anything of this argument is written.
    const lua_WChar* w = wide ? lua_towstring(L, -1) : NULL;
    const char* s = wide ? NULL : lua_tostring(L, -1);
    // Raising here writes nothing for this argument; earlier arguments and their tabs are already
    // out.
    if (w == NULL && s == NULL) return luaL_error(L, "`tostring' must return a string to `print'");
    if (i > 1) fputs("\t", stdout);
    if (wide)
      WriteUtf16(stdout, w, lua_strlen(L, -1));
    else
      fwrite(s, 1, lua_strlen(L, -1), stdout);
    // Drops the converted value so the converter slots keep their positions.
    lua_pop(L, 1);
  }
  fputs("\n", stdout);
  return 0;
}

// ---- conversions --------------------------------------------------------------

// The 32-bit run time's strtoul: the magnitude saturates at 2^32 - 1 and a
// leading minus negates modulo 2^32.
bool StrToUint32(const char* s, int base, uint32_t* value, const char** end) {
  const char* p = s;
  while (isspace(static_cast<unsigned char>(*p))) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // The 0x prefix is skipped only in base 16 and only before a hex digit, so "0x" alone parses "0"
  // and stops at the x.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit(static_cast<unsigned char>(p[2])))
    p += 2;
  uint64_t v = 0;
  bool any = false, overflow = false;
  for (;; p++) {
    int c = static_cast<unsigned char>(*p), d;
    if (isdigit(c)) d = c - '0';
    else if (isalpha(c)) d = tolower(c) - 'a' + 10;
    else break;
    // A letter at or past the base ends the digits, as 'g' (value 16) does in base 16.
    if (d >= base) break;
    any = true;
    v = v * base + d;
    // Clamping at each step keeps v from wrapping its 64 bits however many digits follow.
    if (v > 0xFFFFFFFFu) {
      overflow = true;
      v = 0xFFFFFFFFu;
    }
  }
  // With no digits *end and *value are left untouched and the caller gets false.
  if (!any) return false;
  *end = p;
  if (overflow) *value = 0xFFFFFFFFu;
  else *value = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  return true;
}

int luaB_tonumber(lua_State* L) {
  // Base 10 takes anything lua_isnumber accepts and answers nil for the rest without raising.
  int base = luaL_optint(L, 2, 10);
  if (base == 10) {
    luaL_checkany(L, 1);
    if (lua_isnumber(L, 1)) {
      lua_pushnumber(L, lua_tonumber(L, 1));
      return 1;
    }
    lua_pushnil(L);
    return 1;
  }
  std::string narrowed;
  const char* s1;
  if (lua_type(L, 1) == LUA_TWSTRING) {
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    size_t n = lua_strlen(L, 1);
    // Wide strings of 100 units or more give nil without being parsed.
    if (n >= 100) {
      lua_pushnil(L);
      return 1;
    }
    const lua_WChar* w = lua_towstring(L, 1);
    // Each unit keeps only its low byte, so unit 0x0131 reads as the byte 0x31.
    for (size_t i = 0; i < n; i++) narrowed += static_cast<char>(w[i] & 0xFF);
    s1 = narrowed.c_str();
  } else {
    s1 = luaL_checkstring(L, 1);
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
  }
  uint32_t n;
  const char* s2;
  if (StrToUint32(s1, base, &n, &s2)) {
    while (isspace(static_cast<unsigned char>(*s2))) s2++;
    if (*s2 == '\0') {
      // The unsigned value is pushed as is, so "-1" in base 16 comes back as 4294967295.
      lua_pushnumber(L, n);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

int luaB_tostring(lua_State* L) {
  char buff[64];
  luaL_checkany(L, 1);
  // A __tostring metamethod wins over every built-in form below.
  if (luaL_callmeta(L, 1, "__tostring")) return 1;
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER: lua_pushstring(L, lua_tostring(L, 1)); return 1;
    case LUA_TSTRING: lua_pushvalue(L, 1); return 1;
    case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false"); return 1;
    case LUA_TNIL: lua_pushliteral(L, "nil"); return 1;
    // A wide string narrows unit by unit to its low byte, keeping its length.
    case LUA_TWSTRING: {
      size_t n = lua_strlen(L, 1);
      const lua_WChar* w = lua_towstring(L, 1);
      std::string bytes(n, '\0');
      for (size_t i = 0; i < n; i++) bytes[i] = static_cast<char>(w[i] & 0xFF);
      lua_pushlstring(L, bytes.data(), n);
      return 1;
    }
    case LUA_TTABLE: snprintf(buff, sizeof(buff), "table: %p", lua_topointer(L, 1)); break;
    case LUA_TFUNCTION: snprintf(buff, sizeof(buff), "function: %p", lua_topointer(L, 1)); break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: snprintf(buff, sizeof(buff), "userdata: %p", lua_touserdata(L, 1)); break;
    case LUA_TTHREAD: snprintf(buff, sizeof(buff), "thread: %p", static_cast<void*>(lua_tothread(L, 1))); break;
    default: snprintf(buff, sizeof(buff), "%s: %p", lua_typename(L, lua_type(L, 1)), lua_topointer(L, 1)); break;
  }
  lua_pushstring(L, buff);
  return 1;
}

void PushWidened(lua_State* L, const char* s, size_t n) {
  // Byte 0xE9 becomes unit 0xFFE9, not 0x00E9; ASCII bytes keep their values.
  std::u16string w(n, u'\0');
  // Bytes widen with sign extension, as a signed char does.
  for (size_t i = 0; i < n; i++)
    w[i] = static_cast<lua_WChar>(static_cast<int16_t>(static_cast<signed char>(s[i])));
  lua_pushlwstring(L, w.data(), n);
}

// Booleans and light userdata fall to the default branch and raise "value expected"; there is no
// metamethod step as in tostring.
int luaB_towstring(lua_State* L) {
  char buff[64];
  switch (lua_type(L, 1)) {
    case LUA_TNIL: PushWidened(L, "nil", 3); return 1;
    // lua_towstring is called on slot 1 before the copy is pushed; its returned pointer is not
    // used.
    case LUA_TNUMBER: lua_towstring(L, 1); lua_pushvalue(L, 1); return 1;
    case LUA_TSTRING: PushWidened(L, lua_tostring(L, 1), lua_strlen(L, 1)); return 1;
    case LUA_TWSTRING: lua_pushvalue(L, 1); return 1;
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD: {
      const void* p = lua_type(L, 1) == LUA_TUSERDATA ? lua_touserdata(L, 1) : lua_topointer(L, 1);
      if (lua_type(L, 1) == LUA_TTHREAD) p = lua_tothread(L, 1);
      // %.40s bounds the type name so it and the pointer fit in the 64-byte buffer.
      snprintf(buff, sizeof(buff), "%.40s: %p", lua_typename(L, lua_type(L, 1)), p);
      PushWidened(L, buff, strlen(buff));
      return 1;
    }
    default: return luaL_argerror(L, 1, "value expected");
  }
}

// ---- errors and calls ---------------------------------------------------------

int luaB_error(lua_State* L) {
  // Level defaults to 1; a level of 0 or a message that is not a string raises the value
  // unchanged.
  int level = luaL_optint(L, 2, 1);
  luaL_checkany(L, 1);
  if (!lua_isstring(L, 1) || level == 0) {
    lua_pushvalue(L, 1);
  } else {
    // luaL_where pushes the position of the function at that level, which is joined in front of
    // the message.
    luaL_where(L, level);
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int luaB_assert(lua_State* L) {
  luaL_checkany(L, 1);
  // The message goes through "%s", so a % in it is not read as a format.
  if (!lua_toboolean(L, 1)) return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
  // Only the first argument is returned, whatever else was passed.
  lua_settop(L, 1);
  return 1;
}

int luaB_pcall(lua_State* L) {
  luaL_checkany(L, 1);
  // All arguments after the function are passed to it; the status is then inserted at the bottom
  // so the results follow it.
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

int luaB_xpcall(lua_State* L) {
  luaL_checkany(L, 2);
  // Arguments past the handler are dropped; the function is called with none.
  lua_settop(L, 2);
  lua_insert(L, 1);  // the handler goes below the function
  // Error function index 1 is the handler just moved below the function.
  int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  // The handler slot is reused for the status, so the answer is the status followed by the
  // results.
  lua_replace(L, 1);
  return lua_gettop(L);
}

// ---- metatables and environments ----------------------------------------------

int luaB_getmetatable(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  // A __metatable field, when present, is what the caller sees instead of the real metatable.
  luaL_getmetafield(L, 1, "__metatable");
  return 1;
}

int luaB_setmetatable(lua_State* L) {
  // Argument 2's type is read before argument 1 is checked, so the table check raises first.
  int t = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
  if (luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "cannot change a protected metatable");
  // Trimming to two leaves the new metatable (or nil) on top; after it is set the table is the top
  // value returned.
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

// Pushes the function given by argument 1: a function, or a stack level.
void GetFunc(lua_State* L) {
  // A function argument is used directly; otherwise argument 1 is a level, defaulting to 1, the
  // caller of getfenv or setfenv.
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
    return;
  }
  lua_Debug ar;
  int level = luaL_optint(L, 1, 1);
  luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
  if (lua_getstack(L, level, &ar) == 0) luaL_argerror(L, 1, "invalid level");
  lua_getinfo(L, "f", &ar);
  // A level that is a tail call has no function, so it raises rather than answering nil.
  if (lua_isnil(L, -1)) luaL_error(L, "no function environment for tail call at level %d", level);
}

// Pushes the environment's "__fenv" field instead of it when there is one.
int AuxGetFenv(lua_State* L) {
  // Leaves the function, its environment and the "__fenv" field on the stack; the answer is 1 when
  // the field is not nil.
  lua_getfenv(L, -1);
  lua_pushliteral(L, "__fenv");
  lua_rawget(L, -2);
  return !lua_isnil(L, -1);
}

int luaB_getfenv(lua_State* L) {
  GetFunc(L);
  // With no field the nil is dropped and the environment itself is returned; otherwise the field
  // is returned in its place.
  if (!AuxGetFenv(L)) lua_pop(L, 1);
  return 1;
}

int luaB_setfenv(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  GetFunc(L);
  if (AuxGetFenv(L)) luaL_error(L, "`setfenv' cannot change a protected environment");
  // Removes the environment and the nil field, leaving the function under the new table's copy.
  lua_pop(L, 2);
  lua_pushvalue(L, 2);
  // Level 0 replaces the running thread's globals instead of a function's environment.
  if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0) {
    lua_replace(L, LUA_GLOBALSINDEX);
  } else if (lua_setfenv(L, -2) == 0) {
    luaL_error(L, "`setfenv' cannot change environment of given function");
  }
  return 0;
}

// ---- raw access and iteration -------------------------------------------------

int luaB_rawequal(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int luaB_rawget(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int luaB_rawset(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_rawset(L, 1);
  return 1;
}

int luaB_next(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // A missing key becomes nil, so next(t) starts the traversal.
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  // The end of the table gives a single nil.
  lua_pushnil(L);
  return 1;
}

int luaB_pairs(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushliteral(L, "next");
  // next is read raw from the globals on each call, so pairs hands out whatever the global next is
  // then.
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

int luaB_ipairs(lua_State* L) {
  // ipairs serves both as the loop setup and as its own iterator; only a call with no argument 2
  // sets up.
  lua_Number i = lua_tonumber(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (i == 0 && lua_isnone(L, 2)) {  // the first call sets up the loop
    lua_pushliteral(L, "ipairs");
    // The iterator is the global ipairs read raw, with control value 0.
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, 1);
    lua_pushnumber(L, 0);
    return 3;
  }
  // From control 0 the iterator reads index 1; it returns nothing at the first nil, ending the
  // loop.
  i++;
  lua_pushnumber(L, i);
  lua_rawgeti(L, 1, luaL_numbertoint(i));
  return lua_isnil(L, -1) ? 0 : 2;
}

int luaB_type(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

int luaB_unpack(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // The count comes from luaL_getn, so the n field or stored size wins over the leading run.
  int n = luaL_getn(L, 1);
  luaL_checkstack(L, n, "table too big to unpack");
  for (int i = 1; i <= n; i++) lua_rawgeti(L, 1, i);
  // A negative size pushes nothing and returns nothing.
  return n < 0 ? 0 : n;
}

// ---- collector ----------------------------------------------------------------

int luaB_gcinfo(lua_State* L) {
  // The collector's current count and threshold, in that order.
  lua_pushnumber(L, lua_getgccount(L));
  lua_pushnumber(L, lua_getgcthreshold(L));
  return 2;
}

int luaB_collectgarbage(lua_State* L) {
  // With no argument the threshold becomes 0.
  lua_setgcthreshold(L, luaL_optint(L, 1, 0));
  return 0;
}

// ---- loading ------------------------------------------------------------------

int LoadAux(lua_State* L, int status) {
  // On success the loaded function is the result; on failure nil is put below the message, giving
  // nil and the message.
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int luaB_loadstring(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  // The chunk name defaults to the source text itself.
  const char* chunkname = luaL_optstring(L, 2, s);
  return LoadAux(L, luaL_loadbuffer(L, s, l, chunkname));
}

int luaB_loadfile(lua_State* L) {
  // A missing name reaches luaL_loadfile as null, which fails with a file error.
  const char* fname = luaL_optstring(L, 1, NULL);
  return LoadAux(L, luaL_loadfile(L, fname));
}

int luaB_dofile(lua_State* L) {
  const char* fname = luaL_optstring(L, 1, NULL);
  // The height is taken before loading, so the difference afterwards counts only the results.
  int n = lua_gettop(L);
  // A load failure raises its message.
  if (luaL_loadfile(L, fname) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// ---- require ------------------------------------------------------------------

const char* GetPath(lua_State* L) {
  // The global LUA_PATH comes first, then the environment variable, then "?;?.lua".
  lua_pushliteral(L, "LUA_PATH");
  lua_gettable(L, LUA_GLOBALSINDEX);
  const char* path = lua_tostring(L, -1);
  lua_pop(L, 1);  // the string stays reachable from the globals
  if (path) return path;
  path = getenv("LUA_PATH");
  if (path) return path;
  return "?;?.lua";
}

// Pushes the next path item and answers the rest of the path, or null at the end.
const char* PushNextPath(lua_State* L, const char* path) {
  // Example with "?;?.lua": pushes "?" and answers ";?.lua"; next pushes "?.lua" and answers the
  // empty rest; the call after that answers null.
  if (*path == '\0') return NULL;
  if (*path == ';') path++;
  const char* l = strchr(path, ';');
  if (l == NULL) l = path + strlen(path);
  lua_pushlstring(L, path, static_cast<size_t>(l - path));
  return l;
}

// Replaces the path item on the top by it with every "?" made the package name.
void PushComposedName(lua_State* L) {
  // Example: item "scripts/?.lua" with package "foo" pushes "scripts/", "foo" and ".lua", then
  // joins the three; n counts the pieces.
  const char* path = lua_tostring(L, -1);
  const char* wild;
  int n = 1;
  while ((wild = strchr(path, '?')) != NULL) {
    // Each mark adds two pieces, so the stack is checked as it grows.
    luaL_checkstack(L, 3, "too many marks in a path component");
    lua_pushlstring(L, path, static_cast<size_t>(wild - path));
    lua_pushvalue(L, 1);
    path = wild + 1;
    n += 2;
  }
  lua_pushstring(L, path);
  lua_concat(L, n);
}

int luaB_require(lua_State* L) {
  // Starting at LUA_ERRFILE lets the loop run, and an empty path leaves that status for the
  // message below.
  int status = LUA_ERRFILE;
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_pushliteral(L, "_LOADED");
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (!lua_istable(L, 2)) return luaL_error(L, "`_LOADED' is not a table");
  // The copy keeps the path text for the whole call, the final error message included.
  std::string fullPath = GetPath(L);
  const char* path = fullPath.c_str();
  lua_pushvalue(L, 1);
  lua_rawget(L, 2);
  // A true entry in _LOADED is returned at once without searching.
  if (lua_toboolean(L, -1)) return 1;  // already loaded: its result
  // The search goes on only while an item gives a file error; a syntax error in a found file stops
  // it.
  while (status == LUA_ERRFILE) {
    // Back to name, _LOADED and the lookup result, dropping the previous candidate and its
    // message.
    lua_settop(L, 3);
    if ((path = PushNextPath(L, path)) == NULL) break;
    PushComposedName(L);
    status = luaL_loadfile(L, lua_tostring(L, -1));
  }
  switch (status) {
    case 0: {
      // The previous _REQUIREDNAME is saved under the loaded function, set to this package during
      // the call and restored afterwards.
      lua_pushliteral(L, "_REQUIREDNAME");
      lua_gettable(L, LUA_GLOBALSINDEX);
      lua_insert(L, -2);  // the previous name goes below the function
      lua_pushliteral(L, "_REQUIREDNAME");
      lua_pushvalue(L, 1);
      lua_settable(L, LUA_GLOBALSINDEX);
      lua_call(L, 0, 1);
      lua_insert(L, -2);
      lua_pushliteral(L, "_REQUIREDNAME");
      lua_insert(L, -2);
      lua_settable(L, LUA_GLOBALSINDEX);  // the previous name again
      // A nil result is stored as true, so the package counts as loaded.
      if (lua_isnil(L, -1)) {
        lua_pushboolean(L, 1);
        lua_replace(L, -2);
      }
      lua_pushvalue(L, 1);
      lua_pushvalue(L, -2);
      // _LOADED[name] gets the result, which is also returned.
      lua_rawset(L, 2);
      return 1;
    }
    case LUA_ERRFILE:
      return luaL_error(L, "could not load package `%s' from path `%s'", lua_tostring(L, 1),
                        fullPath.c_str());
    default:
      return luaL_error(L, "error loading package `%s' (%s)", lua_tostring(L, 1),
                        lua_isstring(L, -1) && lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  }
}

// ---- proxies ------------------------------------------------------------------

int luaB_newproxy(lua_State* L) {
  // false or no argument gives a bare userdata; true gives it a new metatable; any other argument
  // must be a proxy whose metatable it shares.
  lua_settop(L, 1);
  lua_newuserdata(L, 0);
  if (lua_toboolean(L, 1) == 0) return 1;
  if (lua_isboolean(L, 1)) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, lua_upvalueindex(1));  // marks it as a proxy metatable
  } else {
    int valid = 0;
    if (lua_getmetatable(L, 1)) {
      // The upvalue table lists metatables made by newproxy; only those pass the check.
      lua_rawget(L, lua_upvalueindex(1));
      valid = lua_toboolean(L, -1);
      lua_pop(L, 1);
    }
    luaL_argcheck(L, valid, 1, "boolean or proxy expected");
    lua_getmetatable(L, 1);
  }
  // Index 2 is the new userdata.
  lua_setmetatable(L, 2);
  return 1;
}

// ---- coroutines ---------------------------------------------------------------

int AuxResume(lua_State* L, lua_State* co, int narg) {
  // Moves the arguments to co and resumes it; on success every value left on co's stack comes
  // back, on failure just the error value.
  if (!lua_checkstack(co, narg)) luaL_error(L, "too many arguments to resume");
  lua_xmove(L, co, narg);
  int status = lua_resume(co, narg);
  if (status == 0) {
    int nres = lua_gettop(co);
    if (!lua_checkstack(L, nres)) luaL_error(L, "too many results to resume");
    lua_xmove(co, L, nres);
    return nres;
  }
  // The error value moves to L and -1 marks the failure.
  lua_xmove(co, L, 1);  // the error value
  return -1;
}

int luaB_coresume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  int r = AuxResume(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  // true goes below the r results.
  lua_insert(L, -(r + 1));
  return r + 1;
}

int AuxWrap(lua_State* L) {
  // The coroutine is the closure's upvalue, set by coroutine.wrap.
  lua_State* co = lua_tothread(L, lua_upvalueindex(1));
  int r = AuxResume(L, co, lua_gettop(L));
  if (r < 0) {
    // String errors gain the position of the wrapper's caller before being raised again.
    if (lua_isstring(L, -1)) {  // add the position of the caller
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    lua_error(L);
  }
  return r;
}

int luaB_cocreate(lua_State* L) {
  // The thread is made before the argument check and stays at the top of L, which is the value
  // returned.
  lua_State* NL = lua_newthread(L);
  // C functions are refused; only Lua functions can be the body.
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_pushvalue(L, 1);
  // The function becomes the first value on the new thread's stack, where the first resume finds
  // it.
  lua_xmove(L, NL, 1);
  return 1;
}

int luaB_cowrap(lua_State* L) {
  // cocreate leaves the thread on top, where the closure takes it as its upvalue.
  luaB_cocreate(L);
  lua_pushcclosure(L, AuxWrap, 1);
  return 1;
}

// Every argument is handed back to the resumer.
int luaB_yield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

int luaB_costatus(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  // A thread asking about itself is running.
  if (L == co) {
    lua_pushliteral(L, "running");
  } else {
    lua_Debug ar;
    // No active frame and an empty stack means dead; a thread not yet started still holds its
    // function, so it reads as suspended.
    if (lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0)
      lua_pushliteral(L, "dead");
    else
      lua_pushliteral(L, "suspended");
  }
  return 1;
}

// Ends with a null pair, which marks the end of the list for luaL_openlib.
const luaL_reg kBaseFuncs[] = {
    {"error", luaB_error},
    {"getmetatable", luaB_getmetatable},
    {"setmetatable", luaB_setmetatable},
    {"getfenv", luaB_getfenv},
    {"setfenv", luaB_setfenv},
    {"next", luaB_next},
    {"ipairs", luaB_ipairs},
    {"pairs", luaB_pairs},
    {"print", luaB_print},
    {"tonumber", luaB_tonumber},
    {"tostring", luaB_tostring},
    {"towstring", luaB_towstring},
    {"type", luaB_type},
    {"assert", luaB_assert},
    {"unpack", luaB_unpack},
    {"rawequal", luaB_rawequal},
    {"rawget", luaB_rawget},
    {"rawset", luaB_rawset},
    {"pcall", luaB_pcall},
    {"xpcall", luaB_xpcall},
    {"collectgarbage", luaB_collectgarbage},
    {"gcinfo", luaB_gcinfo},
    {"loadfile", luaB_loadfile},
    {"dofile", luaB_dofile},
    {"loadstring", luaB_loadstring},
    {"require", luaB_require},
    {NULL, NULL},
};

const luaL_reg kCoFuncs[] = {
    {"create", luaB_cocreate},
    {"wrap", luaB_cowrap},
    {"resume", luaB_coresume},
    {"yield", luaB_yield},
    {"status", luaB_costatus},
    {NULL, NULL},
};

// Registry names of the per-type metatables, for types 1 to 9.
const char* const kTypeMetatableNames[] = {"_boolean", "_lightuserdata", "_number",
                                           "_string",  "_table",         "_function",
                                           "_userdata", "_thread",       "_wstring"};

// Leaves the stack as it found it: "_G" and the globals stay pushed through registration and are
// consumed by the final rawset.
void BaseOpen(lua_State* L) {
  lua_pushliteral(L, "_G");
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  // With a null name the functions go into the table on top, the globals.
  luaL_openlib(L, NULL, kBaseFuncs, 0);  // into the globals table
  lua_pushliteral(L, "_VERSION");
  lua_pushliteral(L, LUA_VERSION);
  lua_rawset(L, -3);
  lua_pushliteral(L, "newproxy");
  // The table becomes newproxy's upvalue listing proxy metatables.
  lua_newtable(L);  // proxy metatables, weak keys
  lua_pushvalue(L, -1);
  // The table is its own metatable, and __mode "k" makes its keys weak, so a listed metatable is
  // not kept alive by the list.
  lua_setmetatable(L, -2);
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  lua_pushcclosure(L, luaB_newproxy, 1);
  lua_rawset(L, -3);
  // Index -1 is the globals table itself, and "_G" is the key under it, so this sets globals._G to
  // the globals.
  lua_rawset(L, -1);  // globals._G = globals
}

}  // namespace

int luaopen_base(lua_State* L) {
  BaseOpen(L);
  luaL_openlib(L, LUA_COLIBNAME, kCoFuncs, 0);
  // Drops the coroutine library table luaL_openlib leaves on the stack.
  lua_pop(L, 1);
  // _LOADED starts empty; require records packages in it.
  lua_newtable(L);
  lua_pushliteral(L, "_LOADED");
  lua_insert(L, -2);
  lua_settable(L, LUA_GLOBALSINDEX);
  // Registers each type's metatable in the registry under its name in kTypeMetatableNames, tags 1
  // to 9.
  for (int tag = 1; tag <= 9; tag++) {
    lua_pushstring(L, kTypeMetatableNames[tag - 1]);
    lua_pushtypemetatable(L, tag);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  return 0;
}
