// The parser: one-pass recursive descent over the lexer's tokens, driving
// the code generator. Adds `continue', loop counts on `break' and
// `continue', table size hints and the bit operators.
#include "engine/script/vm/lparser.h"

#include <cmath>
#include <cstring>

#include "engine/script/vm/lcode.h"
#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/llex.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"

// Loop counts after `break' and `continue' go up to this.
#define MAXLOOPCOUNT 100

// One open block.
struct BlockCnt {
  // Compiles a chunk in one pass, feeding the code generator as tokens arrive. Each function being
  // parsed has a FuncState linked through prev to the function around it, each open block a
  // BlockCnt linked through previous, and expressions travel as expdesc values that stay unplaced
  // until a consumer puts them into a register or constant. Temporaries come from fs->freereg,
  // which chunk resets to the count of active locals after every statement. Locals are recorded
  // when declared but become visible only when adjustlocalvars raises nactvar; break and continue
  // jumps collect on their loop's BlockCnt until patched.
  struct BlockCnt* previous;  // the enclosing block
  int breaklist;     // pending jumps to just after this loop
  int continuelist;  // pending jumps to this loop's next iteration
  int nactvar;       // active locals when the block opened
  int upval;         // a local of this block is captured by an inner function
  int isbreakable;   // the block is a loop
};

namespace {

#define getlocvar(fs, i) ((fs)->f->locvars[(fs)->actvar[i]])
// Both chunk and subexpr count a level, so deep nesting of blocks or of expressions stops with a
// syntax error once past LUA_MAXPARSERLEVEL.
#define enterlevel(ls) \
  if (++(ls)->nestlevel > LUA_MAXPARSERLEVEL) luaX_syntaxerror(ls, "too many syntax levels");
#define leavelevel(ls) ((ls)->nestlevel--)

// The targets of a multiple assignment, chained from the last one.
struct LHS_assign {
  struct LHS_assign* prev;
  expdesc v;
};

// State of a table constructor being parsed.
struct ConsControl {
  expdesc v;     // the list item read last, not yet stored
  expdesc* t;    // the table
  int nh;        // record fields so far
  int na;        // list items so far
  int tostore;   // list items waiting for the next SETLIST
};

void chunk(LexState* ls);
void expr(LexState* ls, expdesc* v);

// One token of lookahead: a token held in lookahead is taken first, and TK_EOS there marks it
// empty. lastline keeps the line reached before advancing, which funcargs compares to spot a call
// whose `(' starts a new line.
void next(LexState* ls) {
  ls->lastline = ls->linenumber;
  if (ls->lookahead.token != TK_EOS) {
    ls->t = ls->lookahead;
    ls->lookahead.token = TK_EOS;
  } else
    ls->t.token = luaX_lex(ls, &ls->t.seminfo);
}

// Used only by the constructor, to tell `name = value' from a list item that begins with a name.
void lookahead(LexState* ls) { ls->lookahead.token = luaX_lex(ls, &ls->lookahead.seminfo); }

[[noreturn]] void error_expected(LexState* ls, int token) {
  luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "`%s' expected", luaX_token2str(ls, token)));
}

int testnext(LexState* ls, int c) {
  if (ls->t.token == c) {
    next(ls);
    return 1;
  }
  return 0;
}

void check(LexState* ls, int c) {
  if (!testnext(ls, c)) error_expected(ls, c);
}

#define check_condition(ls, c, msg) \
  { if (!(c)) luaX_syntaxerror(ls, msg); }

// The opener's line is named only when it differs from the current line; on the same line the
// plain message is enough.
void check_match(LexState* ls, int what, int who, int where) {
  if (!testnext(ls, what)) {
    if (where == ls->linenumber)
      error_expected(ls, what);
    else {
      luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "`%s' expected (to close `%s' at line %d)",
                                            luaX_token2str(ls, what), luaX_token2str(ls, who), where));
    }
  }
}

TString* str_checkname(LexState* ls) {
  check_condition(ls, (ls->t.token == TK_NAME), "<name> expected");
  TString* ts = ls->t.seminfo.ts;
  next(ls);
  return ts;
}

// Both jump lists start empty; info means a register, constant index or instruction position
// depending on k.
void init_exp(expdesc* e, expkind k, int i) {
  e->f = e->t = NO_JUMP;
  e->k = k;
  e->info = i;
}

void codestring(LexState* ls, expdesc* e, TString* s) { init_exp(e, VK, luaK_stringK(ls->fs, s)); }

void checkname(LexState* ls, expdesc* e) { codestring(ls, e, str_checkname(ls)); }

// Slots added by the growth are set to null, so every slot up to sizelocvars holds a name or null;
// returns the new entry's index in locvars.
int luaI_registerlocalvar(LexState* ls, TString* varname) {
  FuncState* fs = ls->fs;
  Proto* f = fs->f;
  int oldsize = f->sizelocvars;
  luaM_growvector(ls->L, f->locvars, fs->nlocvars, f->sizelocvars, LocVar, MAX_INT, "");
  for (int i = oldsize; i < f->sizelocvars; i++) f->locvars[i].varname = NULL;
  f->locvars[fs->nlocvars].varname = varname;
  return fs->nlocvars++;
}

void new_localvar(LexState* ls, TString* name, int n) {
  FuncState* fs = ls->fs;
  // n is the variable's position among those declared by the same statement; it is placed in
  // actvar above nactvar and stays invisible until adjustlocalvars counts it.
  luaX_checklimit(ls, fs->nactvar + n + 1, MAXVARS, "local variables");
  fs->actvar[fs->nactvar + n] = luaI_registerlocalvar(ls, name);
}

void adjustlocalvars(LexState* ls, int nvars) {
  FuncState* fs = ls->fs;
  fs->nactvar += nvars;
  // Scopes start at the current pc, after the code that computed the initial values.
  for (; nvars; nvars--) getlocvar(fs, fs->nactvar - nvars).startpc = fs->pc;
}

// Locals leave scope newest first, each endpc being the current pc.
void removevars(LexState* ls, int tolevel) {
  FuncState* fs = ls->fs;
  while (fs->nactvar > tolevel) getlocvar(fs, --fs->nactvar).endpc = fs->pc;
}

void new_localvarstr(LexState* ls, const char* name, int n) { new_localvar(ls, luaS_new(ls->L, name), n); }

void create_local(LexState* ls, const char* name) {
  new_localvarstr(ls, name, 0);
  adjustlocalvars(ls, 1);
}

// An enclosing variable already captured (same kind and info) reuses its slot, so two uses of one
// outer variable share an upvalue. fs->upvalues keeps the expdesc that pushclosure later turns
// into a MOVE or GETUPVAL after the CLOSURE.
int indexupvalue(FuncState* fs, TString* name, expdesc* v) {
  Proto* f = fs->f;
  for (int i = 0; i < f->nups; i++) {
    if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->info) return i;
  }
  luaX_checklimit(fs->ls, f->nups + 1, MAXUPVALUES, "upvalues");
  int oldsize = f->sizeupvalues;
  luaM_growvector(fs->L, f->upvalues, f->nups, f->sizeupvalues, TString*, MAX_INT, "");
  for (int i = oldsize; i < f->sizeupvalues; i++) f->upvalues[i] = NULL;
  f->upvalues[f->nups] = name;
  fs->upvalues[f->nups] = *v;
  return f->nups++;
}

int searchvar(FuncState* fs, TString* n) {
  // Searches newest first, so an inner local shadows an outer one of the same name.
  for (int i = fs->nactvar - 1; i >= 0; i--) {
    if (n == getlocvar(fs, i).varname) return i;
  }
  return -1;
}

// Walks out to the block in which local `level' was declared and flags it, so leaving that block
// emits a CLOSE for its captured locals.
void markupval(FuncState* fs, int level) {
  BlockCnt* bl = fs->bl;
  while (bl && bl->nactvar > level) bl = bl->previous;
  if (bl) bl->upval = 1;
}

// Resolves a name outward through the enclosing functions; base is 1 only in the function where
// the name is used. Example, x local to f and used in g inside h inside f: f finds VLOCAL and
// marks x captured, h records an upvalue of that local, and g records an upvalue of h's upvalue,
// ending as VUPVAL. A name found nowhere is global, and only the using function stores the name's
// constant index.
void singlevaraux(FuncState* fs, TString* n, expdesc* var, int base) {
  if (fs == NULL)
    init_exp(var, VGLOBAL, NO_REG);
  else {
    int v = searchvar(fs, n);
    if (v >= 0) {
      init_exp(var, VLOCAL, v);
      if (!base) markupval(fs, v);
    } else {
      singlevaraux(fs->prev, n, var, 0);
      if (var->k == VGLOBAL) {
        if (base) var->info = luaK_stringK(fs, n);
      } else {
        var->info = indexupvalue(fs, n, var);
        var->k = VUPVAL;
      }
    }
  }
}

TString* singlevar(LexState* ls, expdesc* var, int base) {
  TString* varname = str_checkname(ls);
  singlevaraux(ls->fs, varname, var, base);
  return varname;
}

// Matches nvars targets to nexps values. `local a, b, c = f()' gives extra = 2 + 1 = 3: two more
// registers are reserved and the call returns three results. `local a, b = 1' places 1 and loads
// nil into one reserved register. With surplus values extra is negative and nothing is added;
// assignment then drops the surplus registers.
void adjust_assign(LexState* ls, int nvars, int nexps, expdesc* e) {
  FuncState* fs = ls->fs;
  int extra = nvars - nexps;
  if (e->k == VCALL) {
    extra++;
    if (extra <= 0)
      extra = 0;
    else {
      luaK_reserveregs(fs, extra - 1);
    }
    luaK_setcallreturns(fs, e, extra);
  } else {
    if (e->k != VVOID)
      luaK_exp2nextreg(fs, e);
    if (extra > 0) {
      int reg = fs->freereg;
      luaK_reserveregs(fs, extra);
      luaK_nil(fs, reg, extra);
    }
  }
}

// A vararg function gets a local named "arg" after its parameters, so it occupies the register
// right after them; registers for all active locals are then reserved.
void code_params(LexState* ls, int nparams, int dots) {
  FuncState* fs = ls->fs;
  adjustlocalvars(ls, nparams);
  luaX_checklimit(ls, fs->nactvar, MAXPARAMS, "parameters");
  fs->f->numparams = cast(lu_byte, fs->nactvar);
  fs->f->is_vararg = cast(lu_byte, dots);
  if (dots) create_local(ls, "arg");
  luaK_reserveregs(fs, fs->nactvar);
}

void enterblock(FuncState* fs, BlockCnt* bl, int isbreakable) {
  bl->breaklist = NO_JUMP;
  bl->continuelist = NO_JUMP;
  bl->isbreakable = isbreakable;
  bl->nactvar = fs->nactvar;
  bl->upval = 0;
  bl->previous = fs->bl;
  fs->bl = bl;
}

// One CLOSE closes every captured local of the block; freereg drops to the remaining locals and
// pending breaks land on the next instruction emitted. continuelist is not patched here: each loop
// statement patches it before leaving its block.
void leaveblock(FuncState* fs) {
  BlockCnt* bl = fs->bl;
  fs->bl = bl->previous;
  removevars(fs->ls, bl->nactvar);
  if (bl->upval) luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
  fs->freereg = fs->nactvar;
  luaK_patchtohere(fs, bl->breaklist);
}

// After the CLOSURE instruction, each upvalue of the nested function gets one pseudo-instruction
// whose B names where the value comes from: a MOVE from a local's register of this function, or a
// GETUPVAL of this function's own upvalue.
void pushclosure(LexState* ls, FuncState* func, expdesc* v) {
  FuncState* fs = ls->fs;
  Proto* f = fs->f;
  int oldsize = f->sizep;
  luaK_growvector(fs, f->p, fs->np, f->sizep, Proto*, MAXARG_Bx, "constant table overflow");
  for (int i = oldsize; i < f->sizep; i++) f->p[i] = NULL;
  f->p[fs->np++] = func->f;
  init_exp(v, VRELOCABLE, luaK_codeABx(fs, OP_CLOSURE, 0, fs->np - 1));
  for (int i = 0; i < func->f->nups; i++) {
    OpCode o = (func->upvalues[i].k == VLOCAL) ? OP_MOVE : OP_GETUPVAL;
    luaK_codeABC(fs, o, 0, func->upvalues[i].info, 0);
  }
}

// The new state becomes ls->fs until close_func puts fs->prev back; the stack size starts at 2.
void open_func(LexState* ls, FuncState* fs) {
  Proto* f = luaF_newproto(ls->L);
  fs->f = f;
  fs->prev = ls->fs;
  fs->ls = ls;
  fs->L = ls->L;
  ls->fs = fs;
  fs->pc = 0;
  fs->lasttarget = 0;
  fs->jpc = NO_JUMP;
  fs->freereg = 0;
  fs->nk = 0;
  fs->h = luaH_new(ls->L, 0, 0);
  fs->np = 0;
  fs->nlocvars = 0;
  fs->nactvar = 0;
  fs->bl = NULL;
  f->source = ls->source;
  f->maxstacksize = 2;
}

// A RETURN is appended even after an explicit return, so execution never runs off the end of the
// code; each vector then shrinks to the part actually used.
void close_func(LexState* ls) {
  lua_State* L = ls->L;
  FuncState* fs = ls->fs;
  Proto* f = fs->f;
  removevars(ls, 0);
  luaK_codeABC(fs, OP_RETURN, 0, 1, 0);
  luaM_reallocvector(L, f->code, f->sizecode, fs->pc, Instruction);
  f->sizecode = fs->pc;
  luaM_reallocvector(L, f->lineinfo, f->sizelineinfo, fs->pc, int);
  f->sizelineinfo = fs->pc;
  luaM_reallocvector(L, f->k, f->sizek, fs->nk, TObject);
  f->sizek = fs->nk;
  luaM_reallocvector(L, f->p, f->sizep, fs->np, Proto*);
  f->sizep = fs->np;
  luaM_reallocvector(L, f->locvars, f->sizelocvars, fs->nlocvars, LocVar);
  f->sizelocvars = fs->nlocvars;
  luaM_reallocvector(L, f->upvalues, f->sizeupvalues, f->nups, TString*);
  f->sizeupvalues = f->nups;
  ls->fs = fs->prev;
}


// `a.b': the object goes to a register and the name becomes a string-constant key.
void luaY_field(LexState* ls, expdesc* v) {
  FuncState* fs = ls->fs;
  expdesc key;
  luaK_exp2anyreg(fs, v);
  next(ls);
  checkname(ls, &key);
  luaK_indexed(fs, v, &key);
}

// `[expr]': the key is left as a value for luaK_indexed or the caller to place.
void luaY_index(LexState* ls, expdesc* v) {
  next(ls);
  expr(ls, v);
  luaK_exp2val(ls->fs, v);
  check(ls, ']');
}


// The key is fixed as a register or constant before the value's code is generated, so its register
// comes first; restoring freereg to reg afterwards discards both temporaries.
void recfield(LexState* ls, ConsControl* cc) {
  FuncState* fs = ls->fs;
  int reg = ls->fs->freereg;
  expdesc key, val;
  if (ls->t.token == TK_NAME)
    checkname(ls, &key);
  else
    luaY_index(ls, &key);
  luaX_checklimit(ls, cc->nh, MAX_INT, "items in a constructor");
  cc->nh++;
  check(ls, '=');
  luaK_exp2RK(fs, &key);
  expr(ls, &val);
  luaK_codeABC(fs, OP_SETTABLE, cc->t->info, luaK_exp2RK(fs, &key), luaK_exp2RK(fs, &val));
  fs->freereg = reg;
}

// Called before each new item, so the previous item is placed in the next register only once it is
// known not to be the last. When LFIELDS_PER_FLUSH items are waiting they are stored with SETLIST
// and their registers released; with the opcode's 32-item grouping, na = 32 gives Bx 31 and a
// first index of 31 - 31 + 1 = 1.
void closelistfield(FuncState* fs, ConsControl* cc) {
  if (cc->v.k == VVOID) return;
  luaK_exp2nextreg(fs, &cc->v);
  cc->v.k = VVOID;
  if (cc->tostore == LFIELDS_PER_FLUSH) {
    luaK_codeABx(fs, OP_SETLIST, cc->t->info, cc->na - 1);
    cc->tostore = 0;
    fs->freereg = cc->t->info + 1;
  }
}

// A trailing call passes all of its results, which SETLISTO stores up to the stack top.
void lastlistfield(FuncState* fs, ConsControl* cc) {
  if (cc->tostore == 0) return;
  if (cc->v.k == VCALL) {
    luaK_setcallreturns(fs, &cc->v, LUA_MULTRET);
    luaK_codeABx(fs, OP_SETLISTO, cc->t->info, cc->na - 1);
  } else {
    if (cc->v.k != VVOID) luaK_exp2nextreg(fs, &cc->v);
    luaK_codeABx(fs, OP_SETLIST, cc->t->info, cc->na - 1);
  }
  fs->freereg = cc->t->info + 1;
}

// The item is only evaluated into cc->v; it is placed by the next closelistfield or by
// lastlistfield, so a trailing call can still be widened.
void listfield(LexState* ls, ConsControl* cc) {
  expr(ls, &cc->v);
  luaX_checklimit(ls, cc->na, MAXARG_Bx, "items in a constructor");
  cc->na++;
  cc->tostore++;
}

// Reads one size hint after `&': a numeral, truncated toward zero.
int sizehint(LexState* ls) {
  // Example: NaN fails the first test and gives 0, 1e12 gives INT_MAX, 3.9 gives 3; a negative
  // hint passes through and then loses to any item count in the constructor.
  next(ls);
  if (ls->t.token != TK_NUMBER)
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "size expected following & (line %d)", ls->linenumber));
  lua_Number r = ls->t.seminfo.r;
  next(ls);
  if (!(r > -2147483647.0)) return 0;
  if (!(r < 2147483647.0)) return INT_MAX;
  return cast(int, r);
}

void constructor(LexState* ls, expdesc* t) {
  FuncState* fs = ls->fs;
  int line = ls->linenumber;
  // NEWTABLE is emitted with zero sizes and patched at the end, once the counts and hints are
  // known.
  int pc = luaK_codeABC(fs, OP_NEWTABLE, 0, 0, 0);
  ConsControl cc;
  cc.na = cc.nh = cc.tostore = 0;
  cc.t = t;
  init_exp(t, VRELOCABLE, pc);
  init_exp(&cc.v, VVOID, 0);
  luaK_exp2nextreg(ls->fs, t);
  check(ls, '{');
  int hashhint = 0, arrayhint = 0;
  // `{&h &a, ...}': the first hint sizes the hash part, an optional second one the array part, and
  // a comma may follow.
  if (ls->t.token == '&') {
    hashhint = sizehint(ls);
    if (ls->t.token == '&') arrayhint = sizehint(ls);
    testnext(ls, ',');
  }
  do {
    testnext(ls, ';');
    if (ls->t.token == '}') break;
    closelistfield(fs, &cc);
    switch (ls->t.token) {
      case TK_NAME: {
        lookahead(ls);
        if (ls->lookahead.token != '=')
          listfield(ls, &cc);
        else
          recfield(ls, &cc);
        break;
      }
      case '[': {
        recfield(ls, &cc);
        break;
      }
      default: {
        listfield(ls, &cc);
        break;
      }
    }
  } while (testnext(ls, ',') || testnext(ls, ';'));
  check_match(ls, '}', '{', line);
  lastlistfield(fs, &cc);
  // Each size is the larger of count and hint. Example `{&10, 1, 2, 3}': B = int2fb(3) = 3 and C =
  // log2(10) + 1 = 4; with no record fields and no hash hint, C is log2(0) + 1 = 0.
  int na = cc.na > arrayhint ? cc.na : arrayhint;
  int nh = cc.nh > hashhint ? cc.nh : hashhint;
  SETARG_B(fs->f->code[pc], luaO_int2fb(cast(unsigned int, na)));
  SETARG_C(fs->f->code[pc], luaO_log2(cast(unsigned int, nh)) + 1);
}

void parlist(LexState* ls) {
  int nparams = 0;
  int dots = 0;
  // `...' ends the list, so it can only be last.
  if (ls->t.token != ')') {
    do {
      switch (ls->t.token) {
        case TK_DOTS:
          dots = 1;
          next(ls);
          break;
        case TK_NAME:
          new_localvar(ls, str_checkname(ls), nparams++);
          break;
        default:
          luaX_syntaxerror(ls, "<name> or `...' expected");
      }
    } while (!dots && testnext(ls, ','));
  }
  code_params(ls, nparams, dots);
}

void body(LexState* ls, expdesc* e, int needself, int line) {
  FuncState new_fs;
  open_func(ls, &new_fs);
  new_fs.f->lineDefined = line;
  check(ls, '(');
  // `self' is declared before the parameters, so it takes the first register and is counted in
  // numparams.
  if (needself) create_local(ls, "self");
  parlist(ls);
  check(ls, ')');
  chunk(ls);
  check_match(ls, TK_END, TK_FUNCTION, line);
  close_func(ls);
  pushclosure(ls, &new_fs, e);
}

// All but the last expression go to consecutive registers; the last is left open so callers can
// widen a call or store it directly. Returns the number of expressions.
int explist1(LexState* ls, expdesc* v) {
  int n = 1;
  expr(ls, v);
  while (testnext(ls, ',')) {
    luaK_exp2nextreg(ls->fs, v);
    expr(ls, v);
    n++;
  }
  return n;
}

void funcargs(LexState* ls, expdesc* f) {
  FuncState* fs = ls->fs;
  expdesc args;
  int line = ls->linenumber;
  switch (ls->t.token) {
    case '(': {
      // A `(' on a line after the expression could be read as a new statement, so it is refused.
      if (line != ls->lastline) luaX_syntaxerror(ls, "ambiguous syntax (function call x new statement)");
      next(ls);
      if (ls->t.token == ')')
        args.k = VVOID;
      else {
        explist1(ls, &args);
        luaK_setcallreturns(fs, &args, LUA_MULTRET);
      }
      check_match(ls, ')', '(', line);
      break;
    }
    case '{': {
      constructor(ls, &args);
      break;
    }
    case TK_STRING: {
      codestring(ls, &args, ls->t.seminfo.ts);
      next(ls);
      break;
    }
    case TK_WSTRING: {
      init_exp(&args, VK, luaK_wstringK(fs, ls->t.seminfo.ts));
      next(ls);
      break;
    }
    default: {
      luaX_syntaxerror(ls, "function arguments expected");
    }
  }
  // base is the register the caller put the function in. Example f at register 4, `f(a, b)':
  // arguments in 5 and 6, freereg 7, so nparams = 7 - 5 = 2 and B = 3. C = 2 asks for one result,
  // and freereg = base + 1 keeps it where the function was.
  int base = f->info;
  int nparams;
  if (args.k == VCALL)
    nparams = LUA_MULTRET;
  else {
    if (args.k != VVOID) luaK_exp2nextreg(fs, &args);
    nparams = fs->freereg - (base + 1);
  }
  init_exp(f, VCALL, luaK_codeABC(fs, OP_CALL, base, nparams + 1, 2));
  luaK_fixline(fs, line);
  fs->freereg = base + 1;
}


void prefixexp(LexState* ls, expdesc* v) {
  switch (ls->t.token) {
    case '(': {
      int line = ls->linenumber;
      next(ls);
      expr(ls, v);
      check_match(ls, ')', '(', line);
      // A variable in parentheses is turned into a plain value.
      luaK_dischargevars(ls->fs, v);
      return;
    }
    case TK_NAME: {
      singlevar(ls, v, 1);
      return;
    }
    default: {
      luaX_syntaxerror(ls, "unexpected symbol");
    }
  }
}

void primaryexp(LexState* ls, expdesc* v) {
  FuncState* fs = ls->fs;
  prefixexp(ls, v);
  for (;;) {
    switch (ls->t.token) {
      case '.': {
        luaY_field(ls, v);
        break;
      }
      case '[': {
        expdesc key;
        luaK_exp2anyreg(fs, v);
        luaY_index(ls, &key);
        luaK_indexed(fs, v, &key);
        break;
      }
      // `obj:m(args)': luaK_self loads the object and the method, and funcargs then calls with the
      // object as first argument.
      case ':': {
        expdesc key;
        next(ls);
        checkname(ls, &key);
        luaK_self(fs, v, &key);
        funcargs(ls, v);
        break;
      }
      // The function goes to the next register first so that its arguments follow it.
      case '(':
      case TK_STRING:
      case TK_WSTRING:
      case '{': {
        luaK_exp2nextreg(fs, v);
        funcargs(ls, v);
        break;
      }
      default:
        return;
    }
  }
}

void simpleexp(LexState* ls, expdesc* v) {
  switch (ls->t.token) {
    case TK_NUMBER: {
      init_exp(v, VK, luaK_numberK(ls->fs, ls->t.seminfo.r));
      next(ls);
      break;
    }
    case TK_STRING: {
      codestring(ls, v, ls->t.seminfo.ts);
      next(ls);
      break;
    }
    case TK_WSTRING: {
      init_exp(v, VK, luaK_wstringK(ls->fs, ls->t.seminfo.ts));
      next(ls);
      break;
    }
    case TK_NIL: {
      init_exp(v, VNIL, 0);
      next(ls);
      break;
    }
    case TK_TRUE: {
      init_exp(v, VTRUE, 0);
      next(ls);
      break;
    }
    case TK_FALSE: {
      init_exp(v, VFALSE, 0);
      next(ls);
      break;
    }
    case '{': {
      constructor(ls, v);
      break;
    }
    case TK_FUNCTION: {
      next(ls);
      body(ls, v, 0, ls->linenumber);
      break;
    }
    default: {
      primaryexp(ls, v);
      break;
    }
  }
}

UnOpr getunopr(int op) {
  switch (op) {
    case TK_NOT:
      return OPR_NOT;
    case '-':
      return OPR_MINUS;
    default:
      return OPR_NOUNOPR;
  }
}

BinOpr getbinopr(int op) {
  switch (op) {
    case '+': return OPR_ADD;
    case '-': return OPR_SUB;
    case '*': return OPR_MULT;
    case '/': return OPR_DIV;
    case '&': return OPR_BAND;
    case '|': return OPR_BOR;
    case TK_SHL: return OPR_SHL;
    case TK_SHR: return OPR_SHR;
    case '^': return OPR_POW;
    case TK_CONCAT: return OPR_CONCAT;
    case TK_NE: return OPR_NE;
    case TK_EQ: return OPR_EQ;
    case '<': return OPR_LT;
    case TK_LE: return OPR_LE;
    case '>': return OPR_GT;
    case TK_GE: return OPR_GE;
    case TK_AND: return OPR_AND;
    case TK_OR: return OPR_OR;
    default: return OPR_NOBINOPR;
  }
}

// Left and right binding strength per BinOpr, rows in the enum's order. A right value below the
// left one makes the operator right-associative: in a .. b .. c the right side is parsed with
// limit 4, where the second .. (left 5) is taken, giving a .. (b .. c); in a - b - c the right
// limit 6 refuses the second - (6 is not above 6), giving (a - b) - c. The bit operators at 8 bind
// tighter than * and /.
const struct {
  lu_byte left;
  lu_byte right;
} priority[] = {
    {6, 6}, {6, 6}, {7, 7}, {7, 7},
    {8, 8}, {8, 8}, {8, 8}, {8, 8},
    {10, 9},
    {5, 4},
    {3, 3}, {3, 3},
    {3, 3}, {3, 3}, {3, 3}, {3, 3},
    {2, 2}, {1, 1}
};

// The operand of a unary operator is parsed with limit 8: -a ^ b gives -(a ^ b) because ^ binds at
// 10, while -a & b gives (-a) & b because 8 is not above 8.
#define UNARY_PRIORITY 8  // priority for unary operators

// Returns the first operator it did not take, so the caller's loop can go on with it.
BinOpr subexpr(LexState* ls, expdesc* v, int limit) {
  enterlevel(ls);
  UnOpr uop = getunopr(ls->t.token);
  if (uop != OPR_NOUNOPR) {
    next(ls);
    subexpr(ls, v, UNARY_PRIORITY);
    luaK_prefix(ls->fs, uop, v);
  } else
    simpleexp(ls, v);
  BinOpr op = getbinopr(ls->t.token);
  while (op != OPR_NOBINOPR && cast(int, priority[op].left) > limit) {
    expdesc v2;
    next(ls);
    luaK_infix(ls->fs, op, v);
    BinOpr nextop = subexpr(ls, &v2, cast(int, priority[op].right));
    luaK_posfix(ls->fs, op, v, &v2);
    op = nextop;
  }
  leavelevel(ls);
  return op;
}

void expr(LexState* ls, expdesc* v) { subexpr(ls, v, -1); }


int block_follow(int token) {
  switch (token) {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_UNTIL:
    case TK_EOS:
      return 1;
    default:
      return 0;
  }
}

void block(LexState* ls) {
  FuncState* fs = ls->fs;
  BlockCnt bl;
  enterblock(fs, &bl, 0);
  chunk(ls);
  leaveblock(fs);
}

// In `a[i], i = ...' the table or key of an earlier target may be a local
// that a later target overwrites: such targets read a copy made first.
void check_conflict(LexState* ls, LHS_assign* lh, expdesc* v) {
  // Stores run from the last target to the first, so in `a[i], i = 1, 2' with i a local, i changes
  // before a[i] is stored. Any earlier indexed target whose table or key register is that local is
  // redirected to the register at freereg, and a MOVE copies the local there before any store.
  FuncState* fs = ls->fs;
  int extra = fs->freereg;
  int conflict = 0;
  for (; lh; lh = lh->prev) {
    if (lh->v.k == VINDEXED) {
      if (lh->v.info == v->info) {
        conflict = 1;
        lh->v.info = extra;
      }
      if (lh->v.aux == v->info) {
        conflict = 1;
        lh->v.aux = extra;
      }
    }
  }
  if (conflict) {
    luaK_codeABC(fs, OP_MOVE, fs->freereg, v->info, 0);
    luaK_reserveregs(fs, 1);
  }
}

// Each recursion level handles one target; targets chain through prev, and the stores happen as
// the recursion unwinds, last target first.
void assignment(LexState* ls, LHS_assign* lh, int nvars) {
  expdesc e;
  check_condition(ls, VLOCAL <= lh->v.k && lh->v.k <= VINDEXED, "syntax error");
  if (testnext(ls, ',')) {
    LHS_assign nv;
    nv.prev = lh;
    primaryexp(ls, &nv.v);
    if (nv.v.k == VLOCAL) check_conflict(ls, lh, &nv.v);
    assignment(ls, &nv, nvars + 1);
  } else {
    check(ls, '=');
    int nexps = explist1(ls, &e);
    if (nexps != nvars) {
      adjust_assign(ls, nvars, nexps, &e);
      // Surplus expressions are still evaluated, and their registers are then dropped.
      if (nexps > nvars) ls->fs->freereg -= nexps - nvars;
    } else {
      luaK_setcallreturns(ls->fs, &e, 1);
      luaK_storevar(ls->fs, &lh->v, &e);
      return;
    }
  }
  // All values sit in consecutive registers, and each level stores the highest pending one,
  // freereg - 1, into its own target.
  init_exp(&e, VNONRELOC, ls->fs->freereg - 1);
  luaK_storevar(ls->fs, &lh->v, &e);
}

// nil is treated as a constant false. True exits are patched to the next instruction, so the block
// follows directly; the false-exit list goes back to the caller.
int cond(LexState* ls) {
  expdesc v;
  expr(ls, &v);
  if (v.k == VNIL) v.k = VFALSE;
  luaK_goiftrue(ls->fs, &v);
  luaK_patchtohere(ls->fs, v.t);
  return v.f;
}

// Reads the optional loop count after `break' or `continue'.
int loopcount(LexState* ls) {
  // Without a numeral the count is 1; the numeral must be a whole number from 1 to MAXLOOPCOUNT
  // and is consumed only when present.
  if (ls->t.token != TK_NUMBER) return 1;
  lua_Number r = ls->t.seminfo.r;
  if (r != floor(r)) luaX_syntaxerror(ls, "loop block number must be integer");
  if (r < 1 || r > MAXLOOPCOUNT) luaX_syntaxerror(ls, "loop block number out of range");
  next(ls);
  return cast(int, r);
}

// Whether a jump out to loop `target' must close upvalues. The blocks' flags
// only know the captures parsed so far; when the jump also leaves an inner
// loop, a function further down the outer body may already have captured a
// local in an earlier turn of that inner loop, so any local left is closed.
bool mustclose(FuncState* fs, BlockCnt* target, int upval, bool innerloop) {
  return upval || (innerloop && target->nactvar < fs->nactvar);
}

// `break' and `continue': the jump out of the count-th enclosing loop, to
// its end or to its next turn, closing upvalues where the jump must.
void loopjumpstat(LexState* ls, bool tocontinue) {
  FuncState* fs = ls->fs;
  BlockCnt* bl = fs->bl;
  int upval = 0;
  next(ls);
  int count = loopcount(ls);
  bool innerloop = false;
  // Walk out to the count-th loop. A break counts only the captures of the
  // non-loop blocks it leaves. A continue counts every block left on the
  // way: the locals of the iteration being abandoned must be closed as the
  // end of the body would close them, or closures of this and the next
  // iteration would share them.
  for (; bl; bl = bl->previous) {
    if (bl->isbreakable) {
      if (--count == 0) break;
      innerloop = true;
    }
    if (tocontinue || !bl->isbreakable) upval |= bl->upval;
  }
  if (!bl) luaX_syntaxerror(ls, tocontinue ? "no loop to continue" : "no loop to break");
  if (mustclose(fs, bl, upval, innerloop)) luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
  // breaklist is patched by leaveblock to just after the loop; continuelist is patched by the loop
  // statement to its next turn.
  luaK_concat(fs, tocontinue ? &bl->continuelist : &bl->breaklist, luaK_jump(fs));
}

// The condition is compiled first, then moved behind the body, so each
// iteration runs one test and a backward jump.
void whilestat(LexState* ls, int line) {
  Instruction codeexp[MAXEXPWHILE + 1];
  FuncState* fs = ls->fs;
  expdesc v;
  BlockCnt bl;
  next(ls);
  // Entry jumps over the body to the condition, which ends up after the body.
  int whileinit = luaK_jump(fs);
  int expinit = luaK_getlabel(fs);
  expr(ls, &v);
  // Any other constant condition counts as true.
  if (v.k == VK) v.k = VTRUE;
  int lineexp = ls->linenumber;
  luaK_goiffalse(fs, &v);
  // Jumps waiting for the next instruction join the false exits, because once the code moves, what
  // follows the condition is the loop's exit.
  luaK_concat(fs, &v.f, fs->jpc);
  fs->jpc = NO_JUMP;
  int sizeexp = fs->pc - expinit;
  if (sizeexp > MAXEXPWHILE) luaX_syntaxerror(ls, "`while' condition too complex");
  for (int i = 0; i < sizeexp; i++)
    codeexp[i] = fs->f->code[expinit + i];
  // The condition's code is taken out by rewinding pc; the body is then emitted where it stood.
  fs->pc = expinit;
  enterblock(fs, &bl, 1);
  check(ls, TK_DO);
  int blockinit = luaK_getlabel(fs);
  block(ls);
  luaK_patchtohere(fs, whileinit);
  luaK_patchtohere(fs, bl.continuelist);  // and so does `continue'
  bl.continuelist = NO_JUMP;
  // The copied condition moves forward by the size of the body, and its jump positions move by the
  // same distance.
  if (v.t != NO_JUMP) v.t += fs->pc - expinit;
  if (v.f != NO_JUMP) v.f += fs->pc - expinit;
  for (int i = 0; i < sizeexp; i++) luaK_code(fs, codeexp[i], lineexp);
  check_match(ls, TK_END, TK_WHILE, line);
  leaveblock(fs);
  // True exits go back to the body's start, false exits to after the loop.
  luaK_patchlist(fs, v.t, blockinit);
  luaK_patchtohere(fs, v.f);
}

void repeatstat(LexState* ls, int line) {
  FuncState* fs = ls->fs;
  int repeat_init = luaK_getlabel(fs);
  BlockCnt bl;
  enterblock(fs, &bl, 1);
  next(ls);
  block(ls);
  check_match(ls, TK_UNTIL, TK_REPEAT, line);
  luaK_patchtohere(fs, bl.continuelist);  // `continue' evaluates the condition
  bl.continuelist = NO_JUMP;
  int flist = cond(ls);
  luaK_patchlist(fs, flist, repeat_init);
  // The block closes only after the condition, so `until' can use the body's locals.
  leaveblock(fs);
}

int exp1(LexState* ls) {
  expdesc e;
  expr(ls, &e);
  int k = e.k;
  luaK_exp2nextreg(ls->fs, &e);
  return k;
}

// prep is the first body instruction, and the instruction before it is the entry jump (or
// TFORPREP) that is patched to the loop test emitted after the body. FORLOOP itself jumps back to
// prep; TFORLOOP is followed by a jump back to it.
void forbody(LexState* ls, int base, int line, int nvars, int isnum) {
  BlockCnt bl;
  FuncState* fs = ls->fs;
  adjustlocalvars(ls, nvars);
  check(ls, TK_DO);
  enterblock(fs, &bl, 1);
  int prep = luaK_getlabel(fs);
  block(ls);
  luaK_patchtohere(fs, prep - 1);
  luaK_patchtohere(fs, bl.continuelist);  // `continue' goes to the step
  bl.continuelist = NO_JUMP;
  // C = nvars - 3 counts the names after the first loop variable.
  int endfor = (isnum) ? luaK_codeAsBx(fs, OP_FORLOOP, base, NO_JUMP) : luaK_codeABC(fs, OP_TFORLOOP, base, 0, nvars - 3);
  luaK_fixline(fs, line);
  luaK_patchlist(fs, (isnum) ? endfor : luaK_jump(fs), prep);
  leaveblock(fs);
}

// Registers base, base + 1 and base + 2 hold the variable, the limit and the step (1 when
// omitted). The SUB stores start - step because FORLOOP adds the step before its first test: for i
// = 1, 3 starts at 0, and the first FORLOOP makes it 1 and enters the body.
void fornum(LexState* ls, TString* varname, int line) {
  FuncState* fs = ls->fs;
  int base = fs->freereg;
  new_localvar(ls, varname, 0);
  new_localvarstr(ls, "(for limit)", 1);
  new_localvarstr(ls, "(for step)", 2);
  check(ls, '=');
  exp1(ls);
  check(ls, ',');
  exp1(ls);
  if (testnext(ls, ','))
    exp1(ls);
  else {
    luaK_codeABx(fs, OP_LOADK, fs->freereg, luaK_numberK(fs, 1));
    luaK_reserveregs(fs, 1);
  }
  luaK_codeABC(fs, OP_SUB, fs->freereg - 3, fs->freereg - 3, fs->freereg - 1);
  luaK_jump(fs);
  forbody(ls, base, line, 3, 1);
}

// Two hidden locals, the generator and its state, come before the user's names; the expression
// list is adjusted to fill all nvars registers, and three more stack slots are reserved for the
// iteration call.
void forlist(LexState* ls, TString* indexname) {
  FuncState* fs = ls->fs;
  expdesc e;
  int nvars = 0;
  int base = fs->freereg;
  new_localvarstr(ls, "(for generator)", nvars++);
  new_localvarstr(ls, "(for state)", nvars++);
  new_localvar(ls, indexname, nvars++);
  while (testnext(ls, ',')) new_localvar(ls, str_checkname(ls), nvars++);
  check(ls, TK_IN);
  int line = ls->linenumber;
  adjust_assign(ls, nvars, explist1(ls, &e), &e);
  luaK_checkstack(fs, 3);
  luaK_codeAsBx(fs, OP_TFORPREP, base, NO_JUMP);
  forbody(ls, base, line, nvars, 0);
}

// The outer non-loop block holds the control variables; forbody opens the loop block inside it.
void forstat(LexState* ls, int line) {
  FuncState* fs = ls->fs;
  BlockCnt bl;
  enterblock(fs, &bl, 0);
  next(ls);
  TString* varname = str_checkname(ls);
  switch (ls->t.token) {
    case '=':
      fornum(ls, varname, line);
      break;
    case ',':
    case TK_IN:
      forlist(ls, varname);
      break;
    default:
      luaX_syntaxerror(ls, "`=' or `in' expected");
  }
  check_match(ls, TK_END, TK_FOR, line);
  leaveblock(fs);
}

int test_then_block(LexState* ls) {
  next(ls);
  int flist = cond(ls);
  check(ls, TK_THEN);
  block(ls);
  return flist;
}

// Each taken branch ends with a jump onto escapelist, and each condition's false exits go to the
// next test. Without an else the last false exits join escapelist, which is patched to the end of
// the statement.
void ifstat(LexState* ls, int line) {
  FuncState* fs = ls->fs;
  int escapelist = NO_JUMP;
  int flist = test_then_block(ls);
  while (ls->t.token == TK_ELSEIF) {
    luaK_concat(fs, &escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, flist);
    flist = test_then_block(ls);
  }
  if (ls->t.token == TK_ELSE) {
    luaK_concat(fs, &escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, flist);
    next(ls);
    block(ls);
  } else
    luaK_concat(fs, &escapelist, flist);
  luaK_patchtohere(fs, escapelist);
  check_match(ls, TK_END, TK_IF, line);
}

// The local is active before the body is parsed, so the function can refer to itself through an
// upvalue; its startpc is then set after the store, so the debug range starts once it holds the
// closure.
void localfunc(LexState* ls) {
  expdesc v, b;
  FuncState* fs = ls->fs;
  new_localvar(ls, str_checkname(ls), 0);
  init_exp(&v, VLOCAL, fs->freereg);
  luaK_reserveregs(fs, 1);
  adjustlocalvars(ls, 1);
  body(ls, &b, 0, ls->linenumber);
  luaK_storevar(fs, &v, &b);
  getlocvar(fs, fs->nactvar - 1).startpc = fs->pc;
}

// Locals become active only after their expressions, so `local x = x' reads the outer x.
void localstat(LexState* ls) {
  int nvars = 0;
  int nexps;
  expdesc e;
  do {
    new_localvar(ls, str_checkname(ls), nvars++);
  } while (testnext(ls, ','));
  if (testnext(ls, '='))
    nexps = explist1(ls, &e);
  else {
    e.k = VVOID;
    nexps = 0;
  }
  adjust_assign(ls, nvars, nexps, &e);
  adjustlocalvars(ls, nvars);
}

// `a.b.c:m' adds one field per dot; a final `:name' is also a field, and needself makes the body
// declare `self'.
int funcname(LexState* ls, expdesc* v) {
  int needself = 0;
  singlevar(ls, v, 1);
  while (ls->t.token == '.') luaY_field(ls, v);
  if (ls->t.token == ':') {
    needself = 1;
    luaY_field(ls, v);
  }
  return needself;
}

void funcstat(LexState* ls, int line) {
  expdesc v, b;
  next(ls);
  int needself = funcname(ls, &v);
  body(ls, &b, needself, line);
  luaK_storevar(ls->fs, &v, &b);
  luaK_fixline(ls->fs, line);
}

// A call used as a statement keeps no results; anything else must begin an assignment.
void exprstat(LexState* ls) {
  FuncState* fs = ls->fs;
  LHS_assign v;
  primaryexp(ls, &v.v);
  if (v.v.k == VCALL) {
    luaK_setcallreturns(fs, &v.v, 0);
  } else {
    v.prev = NULL;
    assignment(ls, &v, 1);
  }
}

// A lone call becomes a tail call. Several values are placed in consecutive registers starting at
// nactvar, where freereg stood when the statement began; a single other value may be returned from
// any register.
void retstat(LexState* ls) {
  FuncState* fs = ls->fs;
  expdesc e;
  int first, nret;
  next(ls);
  if (block_follow(ls->t.token) || ls->t.token == ';')
    first = nret = 0;
  else {
    nret = explist1(ls, &e);
    if (e.k == VCALL) {
      luaK_setcallreturns(fs, &e, LUA_MULTRET);
      if (nret == 1) {
        SET_OPCODE(getcode(fs, &e), OP_TAILCALL);
      }
      first = fs->nactvar;
      nret = LUA_MULTRET;
    } else {
      if (nret == 1)
        first = luaK_exp2anyreg(fs, &e);
      else {
        luaK_exp2nextreg(fs, &e);
        first = fs->nactvar;
      }
    }
  }
  luaK_codeABC(fs, OP_RETURN, first, nret + 1, 0);
}

// Returns 1 for return, break and continue, which must end their block: chunk stops reading
// statements after them.
int statement(LexState* ls) {
  int line = ls->linenumber;
  switch (ls->t.token) {
    case TK_IF:
      ifstat(ls, line);
      return 0;
    case TK_WHILE:
      whilestat(ls, line);
      return 0;
    case TK_DO:
      next(ls);
      block(ls);
      check_match(ls, TK_END, TK_DO, line);
      return 0;
    case TK_FOR:
      forstat(ls, line);
      return 0;
    case TK_REPEAT:
      repeatstat(ls, line);
      return 0;
    case TK_FUNCTION:
      funcstat(ls, line);
      return 0;
    case TK_LOCAL:
      next(ls);
      if (testnext(ls, TK_FUNCTION))
        localfunc(ls);
      else
        localstat(ls);
      return 0;
    case TK_RETURN:
      retstat(ls);
      return 1;
    case TK_BREAK:
      loopjumpstat(ls, false);
      return 1;
    case TK_CONTINUE:
      loopjumpstat(ls, true);
      return 1;
    default:
      exprstat(ls);
      return 0;
  }
}

// Resetting freereg after each statement frees the temporaries it used.
void chunk(LexState* ls) {
  int islast = 0;
  enterlevel(ls);
  while (!islast && !block_follow(ls->t.token)) {
    islast = statement(ls);
    testnext(ls, ';');
    ls->fs->freereg = ls->fs->nactvar;
  }
  leavelevel(ls);
}

}

// The main chunk gets a FuncState of its own; after its statements only the end of input may
// follow, and the finished prototype is returned.
Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff) {
  LexState lexstate;
  FuncState funcstate;
  lexstate.buff = buff;
  lexstate.nestlevel = 0;
  luaX_setinput(L, &lexstate, z, luaS_new(L, zname(z)));
  open_func(&lexstate, &funcstate);
  next(&lexstate);
  chunk(&lexstate);
  check_condition(&lexstate, (lexstate.t.token == TK_EOS), "<eof> expected");
  close_func(&lexstate);
  return funcstate.f;
}
