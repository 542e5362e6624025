// Debug queries, variable names for messages, run-time errors and the
// bytecode checker.
#include "engine/script/vm/ldebug.h"

#include <cstdarg>
#include <cstring>

#include "engine/script/vm/lapi.h"
#include "engine/script/vm/lcode.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/ltm.h"
#include "engine/script/vm/lvm.h"

namespace {

int currentpc(CallInfo* ci) {
  if (!isLua(ci)) return -1;
  // savedpc points after the instruction being executed
  return pcRel(ci->u.l.savedpc, ci_func(ci)->l.p);
}

Proto* getluaproto(CallInfo* ci) { return (isLua(ci) ? ci_func(ci)->l.p : NULL); }

// A linedefined of 0 marks the main chunk.
void funcinfo(lua_Debug* ar, StkId func) {
  Closure* cl = clvalue(func);
  if (cl->c.isC) {
    ar->source = "=[C]";
    ar->linedefined = -1;
    ar->what = "C";
  } else {
    ar->source = cl->l.p->source ? getstr(cl->l.p->source) : "=?";
    ar->linedefined = cl->l.p->lineDefined;
    ar->what = (ar->linedefined == 0) ? "main" : "Lua";
  }
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

// Describes a frame lost to a tail call. The nil at top is what lua_getinfo's incr_top exposes for
// 'f', since the function itself is gone.
void info_tailcall(lua_State* L, lua_Debug* ar) {
  ar->name = ar->namewhat = "";
  ar->what = "tail";
  ar->linedefined = ar->currentline = -1;
  ar->source = "=(tail call)";
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
  ar->nups = 0;
  setnilvalue(L->top);
}

// Symbolic execution, also the code checker.

#define check(x) \
  if (!(x)) return 0;
#define checkreg(pt, reg) check((reg) < (pt)->maxstacksize)

// The last instruction must be a RETURN, and luaG_symbexec falls back on it when no instruction
// writes the register.
int precheck(const Proto* pt) {
  check(pt->maxstacksize <= MAXSTACK);
  check(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0);
  check(pt->sizecode > 0);
  check(GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN);
  return 1;
}

// An instruction that leaves its values up to the stack top (a call with an
// open result count, any tail call) must be followed by one that takes them
// from there. That one's first register may not lie above the values: a
// call's function sits below its arguments, a list's table below its items;
// otherwise the stack top would be below the frame the next call builds.
int checkopenop(const Proto* pt, int pc) {
  check(pc + 1 < pt->sizecode);
  const int a = GETARG_A(pt->code[pc]);
  Instruction i = pt->code[pc + 1];
  switch (GET_OPCODE(i)) {
    case OP_CALL:
    case OP_TAILCALL: {
      check(GETARG_B(i) == 0);
      check(GETARG_A(i) < a);
      return 1;
    }
    case OP_RETURN: {
      check(GETARG_B(i) == 0);
      check(GETARG_A(i) <= a);
      return 1;
    }
    case OP_SETLISTO: {
      check(GETARG_A(i) < a);
      return 1;
    }
    default:
      return 0;
  }
}

// Accepts a register below maxstacksize, or a constant code, index plus MAXSTACK, that lies within
// sizek.
int checkRK(const Proto* pt, int r) { return (r < pt->maxstacksize || (r >= MAXSTACK && r - MAXSTACK < pt->sizek)); }

// Runs the code up to lastpc; answers the last instruction that changed
// `reg' (NO_REG: check the whole function), or 0 when the code is invalid.
Instruction luaG_symbexec(const Proto* pt, int lastpc, int reg) {
  // last starts at the final RETURN. A register that nothing writes therefore answers that RETURN,
  // which getobjname does not name.
  int last = pt->sizecode - 1;
  check(precheck(pt));
  for (int pc = 0; pc < lastpc; pc++) {
    const Instruction i = pt->code[pc];
    OpCode op = GET_OPCODE(i);
    int a = GETARG_A(i);
    int b = 0;
    int c = 0;
    check(op < NUM_OPCODES);  // numbers without an instruction never load
    checkreg(pt, a);
    switch (getOpMode(op)) {
      case iABC: {
        b = GETARG_B(i);
        c = GETARG_C(i);
        if (testOpMode(op, OpModeBreg)) {
          checkreg(pt, b);
        } else if (testOpMode(op, OpModeBrk))
          check(checkRK(pt, b));
        if (testOpMode(op, OpModeCrk)) check(checkRK(pt, c));
        break;
      }
      case iABx: {
        b = GETARG_Bx(i);
        if (testOpMode(op, OpModeK)) check(b < pt->sizek);
        break;
      }
      case iAsBx: {
        b = GETARG_sBx(i);
        break;
      }
    }
    if (testOpMode(op, OpModesetA)) {
      if (a == reg) last = pc;
    }
    // Each test must be followed by its JMP, and by at least one further instruction.
    if (testOpMode(op, OpModeT)) {
      check(pc + 2 < pt->sizecode);
      check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
    }
    switch (op) {
      case OP_LOADBOOL: {
        // With C set, LOADBOOL skips the next instruction, so that instruction must exist.
        check(c == 0 || pc + 2 < pt->sizecode);
        break;
      }
      case OP_LOADNIL: {
        check(a <= b);
        if (a <= reg && reg <= b) last = pc;
        break;
      }
      case OP_GETUPVAL:
      case OP_SETUPVAL: {
        check(b < pt->nups);
        break;
      }
      case OP_GETGLOBAL:
      case OP_SETGLOBAL: {
        check(ttisstring(&pt->k[b]));
        break;
      }
      case OP_SELF: {
        checkreg(pt, a + 1);
        if (reg == a + 1) last = pc;
        break;
      }
      case OP_CONCAT: {
        check(c < MAXSTACK && b < c);
        break;
      }
      case OP_TFORLOOP: {
        // Its jump is the OP_JMP that follows, checked as every test's.
        checkreg(pt, a + c + 5);
        if (reg >= a) last = pc;
        break;
      }
      case OP_TFORPREP:
      case OP_FORLOOP:
        // FORLOOP reads A to A+2; TFORPREP moves a table in A to A+1.
        checkreg(pt, a + (op == OP_FORLOOP ? 2 : 1));
        [[fallthrough]];
      case OP_JMP: {
        int dest = pc + 1 + b;
        check(0 <= dest && dest < pt->sizecode);
        // When tracking a register, a forward jump landing at or before lastpc skips the
        // instructions in between, since they do not run on that path. Backward jumps are never
        // followed, so the scan always ends.
        if (reg != NO_REG && pc < dest && dest <= lastpc) pc += b;
        break;
      }
      case OP_CALL:
      case OP_TAILCALL: {
        if (b != 0) {
          checkreg(pt, a + b - 1);
        }
        // C is the result count plus one; after the decrement, LUA_MULTRET marks open results.
        c--;
        // A tail call leaves its results at the top whatever C says.
        if (c == LUA_MULTRET || op == OP_TAILCALL) {
          check(checkopenop(pt, pc));
        } else if (c != 0)
          checkreg(pt, a + c - 1);
        if (reg >= a) last = pc;
        break;
      }
      case OP_RETURN: {
        // B is the value count plus one; B of 0 returns values up to the top, which checkopenop
        // has already checked.
        b--;
        if (b > 0) checkreg(pt, a + b - 1);
        break;
      }
      case OP_SETLIST: {
        checkreg(pt, a + (b & (LFIELDS_PER_FLUSH - 1)) + 1);
        break;
      }
      case OP_CLOSURE: {
        check(b < pt->sizep);
        int nup = pt->p[b]->nups;
        // The nup instructions after a CLOSURE describe its upvalues. Each must exist and be a
        // GETUPVAL or a MOVE.
        check(pc + nup < pt->sizecode);
        for (; nup > 0; nup--) {
          OpCode op1 = GET_OPCODE(pt->code[pc + nup]);
          check(op1 == OP_GETUPVAL || op1 == OP_MOVE);
        }
        break;
      }
      default:
        break;
    }
  }
  return pt->code[last];
}

#undef check

// Only an RK constant that is a string gives a name; registers and other constants give `?'.
const char* kname(Proto* p, int c) {
  c = c - MAXSTACK;
  if (c >= 0 && ttisstring(&p->k[c]))
    return svalue(&p->k[c]);
  else
    return "?";
}

const char* getobjname(CallInfo* ci, int stackpos, const char** name) {
  if (isLua(ci)) {
    Proto* p = ci_func(ci)->l.p;
    int pc = currentpc(ci);
    *name = luaF_getlocalname(p, stackpos + 1, pc);
    if (*name)
      return "local";
    // With no local name, the register is named from the instruction that last set it.
    Instruction i = luaG_symbexec(p, pc, stackpos);
    switch (GET_OPCODE(i)) {
      case OP_GETGLOBAL: {
        int g = GETARG_Bx(i);
        if (!ttisstring(&p->k[g])) break;
        *name = svalue(&p->k[g]);
        return "global";
      }
      case OP_MOVE: {
        int a = GETARG_A(i);
        int b = GETARG_B(i);
        // b < a makes each recursion step descend to a lower register, so the recursion ends.
        if (b < a) return getobjname(ci, b, name);
        break;
      }
      case OP_GETTABLE:
      case OP_SELF: {
        int k = GETARG_C(i);
        *name = kname(p, k);
        return (GET_OPCODE(i) == OP_GETTABLE) ? "field" : "method";
      }
      default:
        break;
    }
  }
  return NULL;
}

// No name is given for the base frame, for a frame reached by tail calls (its caller is lost), or
// when the caller is C. Otherwise the caller's current CALL names the value in its A register.
const char* getfuncname(lua_State* L, CallInfo* ci, const char** name) {
  if (ci == L->base_ci || (isLua(ci) && ci->u.l.tailcalls > 0) || !isLua(ci - 1))
    return NULL;
  ci--;
  int pc = currentpc(ci);
  if (pc < 0) return NULL;
  Instruction i = ci_func(ci)->l.p->code[pc];
  if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL) return getobjname(ci, GETARG_A(i), name);
  return NULL;
}

// Answers 2 if 'f' pushed the function and 0 for an unknown letter. The last such letter wins, so
// "fx" gives 0 and "xf" gives 2.
int getinfo(lua_State* L, const char* what, lua_Debug* ar, StkId f, CallInfo* ci) {
  int status = 1;
  for (; *what; what++) {
    switch (*what) {
      case 'S':
        funcinfo(ar, f);
        break;
      case 'l':
        ar->currentline = (ci) ? luaG_currentline(L, ci) : -1;
        break;
      case 'u':
        ar->nups = clvalue(f)->c.nupvalues;
        break;
      case 'n':
        ar->namewhat = (ci) ? getfuncname(L, ci, &ar->name) : NULL;
        if (ar->namewhat == NULL) {
          ar->namewhat = "";
          ar->name = NULL;
        }
        break;
      case 'f':
        setobj2s(L->top, f);
        status = 2;
        break;
      default:
        status = 0;
    }
  }
  return status;
}

// Answers whether `o' is a register of the running frame.
bool isinstack(CallInfo* ci, const TObject* o) {
  for (StkId p = ci->base; p < ci->top; p++)
    if (o == p) return true;
  return false;
}

// Only a Lua frame adds a "chunk:line:" prefix. Under a C frame, no prefixed message is pushed.
void addinfo(lua_State* L, const char* msg) {
  CallInfo* ci = L->ci;
  if (isLua(ci)) {
    char buff[LUA_IDSIZE];
    int line = luaG_currentline(L, ci);
    TString* source = getluaproto(ci)->source;
    luaO_chunkid(buff, source ? getstr(source) : "=?", LUA_IDSIZE);
    luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
  }
}

}

int luaG_currentline(lua_State* L, CallInfo* ci) {
  (void)L;
  int pc = currentpc(ci);
  if (pc < 0) return -1;  // only active Lua functions have current-line information
  return getfuncline(ci_func(ci)->l.p, pc);
}

// symbexec returns 0 on any failed check; otherwise it returns an instruction of the code.
int luaG_checkcode(const Proto* pt) { return luaG_symbexec(pt, pt->sizecode, NO_REG) != 0; }

int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  int status;
  CallInfo* ci;
  // Each Lua frame also spends its tail calls. With level 2 and a frame holding 3 tail calls,
  // level reaches -2 and the loop stops.
  for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
    level--;
    if (!(ci->state & CI_C))
      level -= ci->u.l.tailcalls;
  }
  // A negative level lies among lost tail calls. i_ci 0 records this, and lua_getinfo then answers
  // with info_tailcall.
  if (level > 0 || ci == L->base_ci)
    status = 0;
  else if (level < 0) {
    status = 1;
    ar->i_ci = 0;
  } else {
    status = 1;
    ar->i_ci = cast(int, ci - L->base_ci);
  }
  return status;
}

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  int status = 1;
  // '>' takes the function from the stack top and pops it. There is no frame, so the line is -1
  // and no name is found.
  if (*what == '>') {
    StkId f = L->top - 1;
    if (!ttisfunction(f)) luaG_runerror(L, "value for `lua_getinfo' is not a function");
    status = getinfo(L, what + 1, ar, f, NULL);
    L->top--;
  } else if (ar->i_ci != 0) {
    CallInfo* ci = L->base_ci + ar->i_ci;
    status = getinfo(L, what, ar, ci->base - 1, ci);
  } else
    info_tailcall(L, ar);
  // Commits the value that getinfo or info_tailcall placed at top for 'f'.
  if (strchr(what, 'f')) incr_top(L);
  return status;
}

const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n) {
  const char* name = NULL;
  CallInfo* ci = L->base_ci + ar->i_ci;
  Proto* fp = getluaproto(ci);
  if (fp) {
    // Local n lives at base + n - 1. An index with no active local at the current pc gives NULL
    // and pushes nothing.
    name = luaF_getlocalname(fp, n, currentpc(ci));
    if (name) luaA_pushobject(L, ci->base + (n - 1));
  }
  return name;
}

const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n) {
  const char* name = NULL;
  CallInfo* ci = L->base_ci + ar->i_ci;
  Proto* fp = getluaproto(ci);
  // The value at top is always popped. A name starting with '(' refuses the write.
  L->top--;
  if (fp) {
    name = luaF_getlocalname(fp, n, currentpc(ci));
    if (!name || name[0] == '(')
      name = NULL;
    else
      setobjs2s(ci->base + (n - 1), L->top);
  }
  return name;
}

void luaG_typeerror(lua_State* L, const TObject* o, const char* op) {
  const char* name = NULL;
  const char* t = luaT_typenames[ttype(o)];
  // The value is named only if it is a register of the running frame, such as "attempt to call
  // global `f' (a nil value)".
  const char* kind = (isinstack(L->ci, o)) ? getobjname(L->ci, cast(int, o - L->base), &name) : NULL;
  if (kind)
    luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, t);
  else
    luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State* L, StkId p1, StkId p2) {
  // Blames p2 when p1 is a string, otherwise p1.
  if (ttisstring(p1)) p1 = p2;
  luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2) {
  TObject temp;
  // Blames p1 when it cannot become a number, otherwise p2.
  if (luaV_tonumber(p1, &temp) == NULL) p2 = p1;
  luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2) {
  const char* t1 = luaT_typenames[ttype(p1)];
  const char* t2 = luaT_typenames[ttype(p2)];
  if (t1[2] == t2[2])
    luaG_runerror(L, "attempt to compare two %s values", t1);
  else
    luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

void luaG_errormsg(lua_State* L) {
  // The message is moved up with the handler placed below it, then replaced by the handler's
  // single result. A handler slot that holds no function raises LUA_ERRERR.
  if (L->errfunc != 0) {
    StkId errfunc = restorestack(L, L->errfunc);
    if (!ttisfunction(errfunc)) luaD_throw(L, LUA_ERRERR);
    setobjs2s(L->top, L->top - 1);
    setobjs2s(L->top - 1, errfunc);
    incr_top(L);
    luaD_call(L, L->top - 2, 1);
  }
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  // The position prefix is added before the handler sees the message.
  addinfo(L, luaO_pushvfstring(L, fmt, argp));
  va_end(argp);
  luaG_errormsg(L);
}
