// Calls, the stack, protected execution, errors and coroutines.
// Errors unwind by a C++ exception that is caught only at the protected
// boundaries (protected calls, resume, load), so destructors of native
#include "engine/script/vm/ldo.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lparser.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/ltm.h"
#include "engine/script/vm/lundump.h"
#include "engine/script/vm/lvm.h"

// One protected level; the chain lives on the C++ stack.
struct lua_longjmp {
  struct lua_longjmp* previous;
  int status;
};

namespace {
// The exception that carries an error to the nearest protected boundary.
struct LuaError {
  int status;
};
}

void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop) {
  switch (errcode) {
    case LUA_ERRMEM:
      setsvalue2s(oldtop, luaS_newliteral(L, MEMERRMSG));
      break;
    case LUA_ERRERR:
      setsvalue2s(oldtop, luaS_newliteral(L, "error in error handling"));
      break;
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN:
      setobjs2s(oldtop, L->top - 1);
      break;
  }
  L->top = oldtop + 1;
}

void luaD_throw(lua_State* L, int errcode) {
  if (L->errorJmp) {
    L->errorJmp->status = errcode;
    throw LuaError{errcode};
  }
  G(L)->panic(L);
  exit(EXIT_FAILURE);
}

int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud) {
  struct lua_longjmp lj;
  lj.status = 0;
  lj.previous = L->errorJmp;
  L->errorJmp = &lj;
  try {
    (*f)(L, ud);
  } catch (const LuaError& e) {
    if (lj.status == 0) lj.status = e.status;
  } catch (const std::bad_alloc&) {
    lj.status = LUA_ERRMEM;
  } catch (abi::__forced_unwind&) {
    L->errorJmp = lj.previous;  // thread cancellation must go on
    throw;
  } catch (...) {
    // Another exception from a native function must not leave the API:
    // it becomes a run-time error.
    lj.status = LUA_ERRRUN;
    try {
      luaD_checkstack(L, 1);
      setsvalue2s(L->top, luaS_newliteral(L, "C++ exception in a native function"));
      L->top++;
    } catch (...) {
      lj.status = LUA_ERRMEM;
    }
  }
  L->errorJmp = lj.previous;
  return lj.status;
}

static void restore_stack_limit(lua_State* L) {
  L->stack_last = L->stack + L->stacksize - 1 - EXTRA_STACK;
  if (L->size_ci > LUA_MAXCALLS) {
    int inuse = cast(int, L->ci - L->base_ci);
    if (inuse + 1 < LUA_MAXCALLS)
      luaD_reallocCI(L, LUA_MAXCALLS);
  }
}


static void correctstack(lua_State* L, TObject* oldstack) {
  L->top = (L->top - oldstack) + L->stack;
  for (GCObject* up = L->openupval; up != NULL; up = up->gch.next)
    gcotouv(up)->v = (gcotouv(up)->v - oldstack) + L->stack;
  for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
    ci->top = (ci->top - oldstack) + L->stack;
    ci->base = (ci->base - oldstack) + L->stack;
  }
  L->base = L->ci->base;
}

void luaD_reallocstack(lua_State* L, int newsize) {
  TObject* oldstack = L->stack;
  luaM_reallocvector(L, L->stack, L->stacksize, newsize, TObject);
  for (int i = L->stacksize; i < newsize; i++) setnilvalue(L->stack + i);
  L->stacksize = newsize;
  L->stack_last = L->stack + newsize - 1 - EXTRA_STACK;
  correctstack(L, oldstack);
}

void luaD_reallocCI(lua_State* L, int newsize) {
  CallInfo* oldci = L->base_ci;
  luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
  L->size_ci = cast(unsigned short, newsize);
  L->ci = (L->ci - oldci) + L->base_ci;
  L->end_ci = L->base_ci + L->size_ci;
}

void luaD_growstack(lua_State* L, int n) {
  if (n <= L->stacksize)
    luaD_reallocstack(L, 2 * L->stacksize);
  else
    luaD_reallocstack(L, L->stacksize + n + EXTRA_STACK);
}

void luaD_checkapipush(lua_State* L) {
  if (L->top >= L->ci->top && L->stack_last - L->top <= 1) luaD_reallocstack(L, 2 * L->stacksize);
  if (L->top >= L->ci->top) L->ci->top = L->top + 1;
}

static void luaD_growCI(lua_State* L) {
  if (L->size_ci > LUA_MAXCALLS)
    luaD_throw(L, LUA_ERRERR);
  luaD_reallocCI(L, 2 * L->size_ci);
  if (L->size_ci > LUA_MAXCALLS) luaG_runerror(L, "stack overflow");
}

static CallInfo* nextci(lua_State* L) {
  if (L->ci + 1 >= L->end_ci) luaD_growCI(L);
  return ++L->ci;
}

void luaD_callhook(lua_State* L, int event, int line) {
  // Debug hooks are not part of this system.
  (void)L;
  (void)event;
  (void)line;
}

// Collects the extra arguments of a vararg function into the table `arg'.
static void adjust_varargs(lua_State* L, int nfixargs, StkId base) {
  int actual = cast(int, L->top - base);
  if (actual < nfixargs) {
    luaD_checkstack(L, nfixargs - actual);
    for (; actual < nfixargs; ++actual) setnilvalue(L->top++);
  }
  actual -= nfixargs;
  Table* htab = luaH_new(L, actual, 1);
  for (int i = 0; i < actual; i++)
    setobj2n(luaH_setnum(L, htab, i + 1), L->top - actual + i);
  TObject nname;
  setsvalue(&nname, luaS_newliteral(L, "n"));
  setnvalue(luaH_set(L, htab, &nname), cast(lua_Number, actual));
  L->top -= actual;
  sethvalue(L->top, htab);
  incr_top(L);
}

// Replaces a non-function with its "__call" metamethod, shifting the arguments.
static StkId tryfuncTM(lua_State* L, StkId func) {
  const TObject* tm = luaT_gettmbyobj(L, func, TM_CALL);
  ptrdiff_t funcr = savestack(L, func);
  if (!ttisfunction(tm)) luaG_typeerror(L, func, "call");
  for (StkId p = L->top; p > func; p--) setobjs2s(p, p - 1);
  incr_top(L);
  func = restorestack(L, funcr);
  setobj2s(func, tm);
  return func;
}

int luaD_precall(lua_State* L, StkId func, int nresults) {
  if (!ttisfunction(func)) func = tryfuncTM(L, func);
  ptrdiff_t funcr = savestack(L, func);
  LClosure* cl = &clvalue(func)->l;
  if (L->ci + 1 >= L->end_ci) {
    luaD_growCI(L);
    func = restorestack(L, funcr);
  }
  if (!cl->isC) {
    Proto* p = cl->p;
    if (p->is_vararg) {
      adjust_varargs(L, p->numparams, func + 1);
      func = restorestack(L, funcr);
    }
    luaD_checkstack(L, p->maxstacksize);
    func = restorestack(L, funcr);
    if (L->ci + 1 >= L->end_ci) luaD_growCI(L);
    luaD_enterframe(L, func, p, nresults);
    return PCRLUA;
  }
  luaD_checkstack(L, LUA_MINSTACK);
  CallInfo* ci = nextci(L);
  L->base = L->ci->base = restorestack(L, funcr) + 1;
  ci->top = L->top + LUA_MINSTACK;
  ci->state = CI_C;
  ci->nresults = nresults;
  int n = (*clvalue(L->base - 1)->c.f)(L);
  if (n < 0) return PCRYIELD;
  luaD_poscall(L, L->top - n);
  return PCRC;
}

// Calls a function (native or Lua) from native code; the count of nested
// native calls guards the real stack.
void luaD_call(lua_State* L, StkId func, int nResults) {
  if (++L->nCcalls >= LUA_MAXCCALLS) {
    if (L->nCcalls == LUA_MAXCCALLS)
      luaG_runerror(L, "C stack overflow");
    else if (L->nCcalls >= (LUA_MAXCCALLS + (LUA_MAXCCALLS >> 3)))
      luaD_throw(L, LUA_ERRERR);
  }
  if (luaD_precall(L, func, nResults) == PCRLUA) {
    L->ci->state |= CI_HASFRAME;
    luaV_execute(L, 1);
  }
  L->nCcalls--;
  luaC_checkGC(L);
}


static void resume(lua_State* L, void* ud) {
  int nargs = *cast(int*, ud);
  CallInfo* ci = L->ci;
  if (ci == L->base_ci) {
    if (luaD_precall(L, L->top - (nargs + 1), LUA_MULTRET) != PCRLUA) return;
  } else {
    ci->state &= ~CI_YIELD;
    int wanted = ci->nresults;  // what the interrupted call instruction expects
    luaD_poscall(L, L->top - nargs);  // the arguments are the yield's results
    if (L->ci == L->base_ci) return;  // the yield was the coroutine's body itself
    if (wanted >= 0) L->top = L->ci->top;
  }
  luaV_execute(L, cast(int, L->ci - L->base_ci));
}

// Leaves the message on top. A thread that is running keeps its frame's
// values: the native function running there still owns them.
static int resume_error(lua_State* L, const char* msg, bool keepframe) {
  if (!keepframe) L->top = L->ci->base;
  setsvalue2s(L->top, luaS_new(L, msg));
  incr_top(L);
  return LUA_ERRRUN;
}

int lua_resume(lua_State* L, int nargs) {
  if (L->ci == L->base_ci) {
    if (nargs >= L->top - L->base) return resume_error(L, "cannot resume dead coroutine", false);
  } else if (!(L->ci->state & CI_YIELD))
    return resume_error(L, "cannot resume non-suspended coroutine", true);
  // Coroutines resuming coroutines nest native frames without the per-thread
  // counter seeing them; bound the depth so the native stack cannot overflow.
  if (G(L)->nestedresumes >= LUA_MAXCCALLS) return resume_error(L, "C stack overflow", false);
  lu_byte old_allowhooks = L->allowhook;
  L->nCcalls = 0;
  L->baseCcalls = 0;
  G(L)->nestedresumes++;
  int status = luaD_rawrunprotected(L, resume, &nargs);
  G(L)->nestedresumes--;
  if (status != 0) {
    L->ci = L->base_ci;
    L->base = L->ci->base;
    L->nCcalls = 0;
    luaF_close(L, L->base);
    luaD_seterrorobj(L, status, L->base);
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  return status;
}

int lua_yield(lua_State* L, int nresults) {
  CallInfo* ci = L->ci;
  if (L->nCcalls > L->baseCcalls) luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  if (ci == L->base_ci || !f_isLua(ci - 1)) {
    if (ci - 1 != L->base_ci || ci == L->base_ci) luaG_runerror(L, "cannot yield a C function");
  }
  StkId base = L->top - nresults;
  StkId to = ci->base;
  for (int i = 0; i < nresults; i++) setobjs2s(to + i, base + i);
  L->top = to + nresults;
  ci->state |= CI_YIELD;
  return -1;
}


int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t old_top, ptrdiff_t ef) {
  unsigned short oldnCcalls = L->nCcalls;
  ptrdiff_t old_ci = saveci(L, L->ci);
  lu_byte old_allowhooks = L->allowhook;
  ptrdiff_t old_errfunc = L->errfunc;
  L->errfunc = ef;
  int status = luaD_rawrunprotected(L, func, u);
  if (status != 0) {
    StkId oldtop = restorestack(L, old_top);
    luaF_close(L, oldtop);
    luaD_seterrorobj(L, status, oldtop);
    L->nCcalls = oldnCcalls;
    L->ci = restoreci(L, old_ci);
    L->base = L->ci->base;
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  L->errfunc = old_errfunc;
  return status;
}


namespace {
struct SParser {
  ZIO* z;
  Mbuffer buff;
  int bin;
};

void f_parser(lua_State* L, void* ud) {
  SParser* p = cast(SParser*, ud);
  luaC_checkGC(L);
  // A UTF-16LE byte-order mark makes the rest of the stream 16-bit text.
  if (luaZ_lookahead16(p->z) == 0xFEFF) {
    zgetc(p->z);
    zgetc(p->z);
    p->z->wide = 1;
  }
  Proto* tf = p->bin ? luaU_undump(L, p->z, &p->buff) : luaY_parser(L, p->z, &p->buff);
  // A main function has no upvalues; a loaded one that claims some gets
  // closed ones holding nil rather than slots that do not exist.
  Closure* cl = luaF_newLclosure(L, tf->nups, gt(L));
  cl->l.p = tf;
  for (int i = 0; i < tf->nups; i++) {
    UpVal* uv = luaM_new(L, UpVal);
    luaC_link(L, valtogco(uv), LUA_TUPVAL);
    setnilvalue(&uv->value);
    uv->v = &uv->value;
    cl->l.upvals[i] = uv;
  }
  setclvalue(L->top, cl);
  incr_top(L);
}
}

int luaD_protectedparser(lua_State* L, ZIO* z, Mbuffer* buff) {
  (void)buff;
  SParser p;
  p.z = z;
  p.bin = (luaZ_lookahead(z) == LUA_SIGNATURE[0]);
  luaZ_initbuffer(L, &p.buff);
  int status = luaD_pcall(L, f_parser, &p, savestack(L, L->top), L->errfunc);
  luaZ_freebuffer(L, &p.buff);
  return status;
}
