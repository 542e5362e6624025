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
// Moves the results from firstResult up to the top into place and pops the
// call record. Inline: every return of a script function runs it.
inline void luaD_poscall(lua_State* L, StkId firstResult) {
  CallInfo* ci = L->ci;
  int wanted = ci->nresults;
  StkId res = ci->base - 1;
  L->ci--;
  L->base = L->ci->base;
  int i = wanted;
  while (i != 0 && firstResult < L->top) {
    setobjs2s(res++, firstResult++);
    i--;
  }
  while (i-- > 0) setnilvalue(res++);
  L->top = res;
}

// Opens the frame of script function `func' (prototype `p', fixed
// parameters) in the next call record; the caller made sure that a record
// is free and that the stack has room for the frame.
inline void luaD_enterframe(lua_State* L, StkId func, Proto* p, int nresults) {
  CallInfo* ci = ++L->ci;
  StkId base = func + 1;
  L->base = ci->base = base;
  ci->top = base + p->maxstacksize;
  ci->u.l.savedpc = p->code;
  ci->u.l.tailcalls = 0;
  ci->state = CI_SAVEDPC;
  ci->nresults = nresults;
  for (StkId t = L->top; t < ci->top; t++) setnilvalue(t);
  L->top = ci->top;
}
void luaD_reallocCI(lua_State* L, int newsize);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);
// Makes room for one push at the API: grows the stack when the top reached
// the frame limit and at most one slot is left before the stack's end.
void luaD_checkapipush(lua_State* L);

[[noreturn]] void luaD_throw(lua_State* L, int errcode);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);
void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop);
