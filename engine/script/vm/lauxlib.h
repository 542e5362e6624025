// The auxiliary library: argument checks with uniform messages, errors with a
// position prefix, library registration, table sizes, the string buffer (narrow
// or wide) and loading chunks from files, memory and strings.
#pragma once

#include <cstddef>

#include "engine/script/vm/lua.h"

struct luaL_reg {
  const char* name;
  lua_CFunction func;
};
typedef struct luaL_reg luaL_reg;

void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup);
int luaL_getmetafield(lua_State* L, int obj, const char* e);
int luaL_callmeta(lua_State* L, int obj, const char* e);
int luaL_typerror(lua_State* L, int narg, const char* tname);
int luaL_argerror(lua_State* L, int numarg, const char* extramsg);
const char* luaL_checklstring(lua_State* L, int numArg, size_t* l);
const char* luaL_optlstring(lua_State* L, int numArg, const char* def, size_t* l);
const lua_WChar* luaL_checklwstring(lua_State* L, int numArg, size_t* l);
lua_Number luaL_checknumber(lua_State* L, int numArg);
lua_Number luaL_optnumber(lua_State* L, int nArg, lua_Number def);

void luaL_checkstack(lua_State* L, int sz, const char* msg);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);

void luaL_where(lua_State* L, int lvl);
int luaL_error(lua_State* L, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

int luaL_getn(lua_State* L, int t);
void luaL_setn(lua_State* L, int t, int n);

// Loads a file by its virtual name through the engine's file layer (the file
// map, "::" plain paths, "user:" and "common:" names).
int luaL_loadfile(lua_State* L, const char* filename);
int luaL_loadbuffer(lua_State* L, const char* buff, size_t sz, const char* name);

// Number to int the way the original 32-bit run time truncates: toward zero,
// with values outside the int range (and NaN) giving INT_MIN instead of
// undefined behaviour.
int luaL_numbertoint(lua_Number n);
// Truncated toward zero to 64 bits (out of range gives INT64_MIN), low 32 bits.
unsigned int luaL_numbertouint32(lua_Number n);

inline int luaL_checkint(lua_State* L, int n) { return luaL_numbertoint(luaL_checknumber(L, n)); }
inline long luaL_checklong(lua_State* L, int n) { return luaL_numbertoint(luaL_checknumber(L, n)); }
inline int luaL_optint(lua_State* L, int n, int d) {
  return luaL_numbertoint(luaL_optnumber(L, n, d));
}
inline long luaL_optlong(lua_State* L, int n, long d) {
  return luaL_numbertoint(luaL_optnumber(L, n, static_cast<lua_Number>(d)));
}

#define luaL_argcheck(L, cond, numarg, extramsg) \
  if (!(cond)) luaL_argerror(L, numarg, (extramsg))
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), NULL))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), NULL))

// The string buffer. In wide mode the block holds 16-bit units and every piece
// pushed on the stack is a wide string.
#define LUAL_BUFFERSIZE 512

struct luaL_Buffer {
  char* p;    // write position in buffer
  int lvl;    // pieces already pushed on the stack
  int wide;   // 0 narrow, 1 wide
  lua_State* L;
  alignas(2) char buffer[LUAL_BUFFERSIZE];
};
typedef struct luaL_Buffer luaL_Buffer;

#define luaL_putchar(B, c)                                                         \
  ((void)((B)->p < ((B)->buffer + LUAL_BUFFERSIZE) || luaL_prepbuffer(B)), \
   (*(B)->p++ = (char)(c)))
#define luaL_addchar(B, c) luaL_putchar(B, c)
#define luaL_addsize(B, n) ((B)->p += (n))

void luaL_buffinit(lua_State* L, luaL_Buffer* B);
void luaL_wbuffinit(lua_State* L, luaL_Buffer* B);
char* luaL_prepbuffer(luaL_Buffer* B);
void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l);
void luaL_addstring(luaL_Buffer* B, const char* s);
void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, size_t l);
void luaL_addvalue(luaL_Buffer* B);
void luaL_pushresult(luaL_Buffer* B);

// Load and run; failures go to the global _ALERT (or standard error) and the
// status is returned. Neither raises.
int lua_dobuffer(lua_State* L, const char* buff, size_t sz, const char* n);
int lua_dostring(lua_State* L, const char* str);
