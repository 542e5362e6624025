// Calls, the stack, protected execution and errors.
#pragma once

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lzio.h"

// Grows the stack so that n more slots are free.
#define luaD_checkstack(L, n)                                              \
  if ((char*)L->stack_last - (char*)L->top <= (n) * (int)sizeof(TObject)) \
    luaD_growstack(L, n);

#define incr_top(L) { luaD_checkstack(L, 1); L->top++; }

#define savestack(L, p) ((char*)(p) - (char*)L->stack)
#define restorestack(L, n) ((TObject*)((char*)L->stack + (n)))
#define saveci(L, p) ((char*)(p) - (char*)L->base_ci)
#define restoreci(L, n) ((CallInfo*)((char*)L->base_ci + (n)))

// Type of protected functions, to be run by `runprotected'.
typedef void (*Pfunc)(lua_State* L, void* ud);

int luaD_protectedparser(lua_State* L, ZIO* z, Mbuffer* buff);
void luaD_callhook(lua_State* L, int event, int line);
// Results of luaD_precall.
#define PCRLUA 0    // a Lua frame was entered; run it with luaV_execute
#define PCRC 1      // a native function ran; its results are in place
#define PCRYIELD 2  // a native function yielded

// Prepares a call of the function at `func' with its arguments above it.
int luaD_precall(lua_State* L, StkId func, int nresults);
void luaD_call(lua_State* L, StkId func, int nResults);
int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t oldtop, ptrdiff_t ef);
// Moves the results from firstResult up to the top into place and pops the call record.
void luaD_poscall(lua_State* L, StkId firstResult);
void luaD_reallocCI(lua_State* L, int newsize);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);
// Makes room for one push at the API: grows the stack when the top reached
// the frame limit and at most one slot is left before the stack's end.
void luaD_checkapipush(lua_State* L);

[[noreturn]] void luaD_throw(lua_State* L, int errcode);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);
void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop);
