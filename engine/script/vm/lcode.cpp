// The code generator: registers, jump lists, constants and instruction
// emission for the parser's expression descriptors.
#include "engine/script/vm/lcode.h"

#include <cstdlib>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/lgc.h"
#include "engine/script/vm/llex.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lparser.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/ltable.h"

#define hasjumps(e) ((e)->t != (e)->f)

// Sets registers to nil, widening the previous LOADNIL when it is adjacent
// and no jump lands between them.
void luaK_nil(FuncState* fs, int from, int n) {
  Instruction* previous;
  if (fs->pc > fs->lasttarget &&
      GET_OPCODE(*(previous = &fs->f->code[fs->pc - 1])) == OP_LOADNIL) {
    int pfrom = GETARG_A(*previous);
    int pto = GETARG_B(*previous);
    // The new range must start inside the old one or right after it. For example, with A=2 and
    // B=4, from=5 and n=2 widens B to 6, while from=1 or from=6 emits a new LOADNIL.
    if (pfrom <= from && from <= pto + 1) {
      // This only grows B, so a range already covered (from=3, n=1) leaves the instruction
      // unchanged.
      if (from + n - 1 > pto) SETARG_B(*previous, from + n - 1);
      return;
    }
  }
  luaK_codeABC(fs, OP_LOADNIL, from, from + n - 1, 0);
}

// Jump lists are chained through the jumps' own offsets, NO_JUMP ending a
// list. Jumps still waiting for the current position join the new jump.
int luaK_jump(FuncState* fs) {
  // jpc is cleared before emitting because luaK_code would otherwise point the pending jumps at
  // this very JMP. Chained into j instead, they are later patched straight to j's final
  // destination.
  int jpc = fs->jpc;
  fs->jpc = NO_JUMP;
  int j = luaK_codeAsBx(fs, OP_JMP, 0, NO_JUMP);
  luaK_concat(fs, &j, jpc);
  return j;
}

// Emits a test and then its JMP. getjumpcontrol relies on this pairing to find the test from the
// jump's pc.
static int luaK_condjump(FuncState* fs, OpCode op, int A, int B, int C) {
  luaK_codeABC(fs, op, A, B, C);
  return luaK_jump(fs);
}

static void luaK_fixjump(FuncState* fs, int pc, int dest) {
  Instruction* jmp = &fs->f->code[pc];
  // Offsets are counted from the instruction after the jump. A JMP at pc 10 that reaches pc 4
  // stores 4 - 11 = -7.
  int offset = dest - (pc + 1);
  if (abs(offset) > MAXARG_sBx) luaX_syntaxerror(fs->ls, "control structure too long");
  SETARG_sBx(*jmp, offset);
}

// Marks the current pc as a jump target (to avoid wrong optimisations).
int luaK_getlabel(FuncState* fs) {
  fs->lasttarget = fs->pc;
  return fs->pc;
}

// Follows one link of a list. A stored NO_JUMP ends the list; any other offset turns back into an
// absolute pc, so offset 3 at pc 7 gives 11.
static int luaK_getjump(FuncState* fs, int pc) {
  int offset = GETARG_sBx(fs->f->code[pc]);
  if (offset == NO_JUMP)
    return NO_JUMP;
  return (pc + 1) + offset;
}

// The instruction that decides a jump: the test before it, if any.
static Instruction* getjumpcontrol(FuncState* fs, int pc) {
  Instruction* pi = &fs->f->code[pc];
  // pc >= 1 guards the first instruction. A test-mode opcode right before the jump means the jump
  // is that test's conditional branch.
  if (pc >= 1 && testOpMode(GET_OPCODE(*(pi - 1)), OpModeT))
    return pi - 1;
  return pi;
}

// Answers whether a list has any jump that does not produce a value.
static int need_value(FuncState* fs, int list, int cond) {
  for (; list != NO_JUMP; list = luaK_getjump(fs, list)) {
    Instruction i = *getjumpcontrol(fs, list);
    // Only a TEST whose C matches `cond' can be given a destination register by patchtestreg.
    // Comparisons and plain jumps leave no value, so they force the LOADBOOL pair.
    if (GET_OPCODE(i) != OP_TEST || GETARG_C(i) != cond) return 1;
  }
  return 0;
}

static void patchtestreg(Instruction* i, int reg) {
  // NO_REG means no destination was asked for, so A becomes the tested register B itself.
  if (reg == NO_REG) reg = GETARG_B(*i);
  SETARG_A(*i, reg);
}

// Patches a jump list: tests that jump when true go to `ttarget' setting
// `treg', tests that jump when false to `ftarget' setting `freg', other
// jumps to `dtarget'.
static void luaK_patchlistaux(FuncState* fs, int jmp, int ttarget, int treg, int ftarget, int freg, int dtarget) {
  while (jmp != NO_JUMP) {
    // The next link is read before luaK_fixjump overwrites the offset that chains the list.
    int next = luaK_getjump(fs, jmp);
    Instruction* i = getjumpcontrol(fs, jmp);
    // Comparisons and plain JMPs cannot carry a value, so they always go to dtarget.
    if (GET_OPCODE(*i) != OP_TEST) {
      luaK_fixjump(fs, jmp, dtarget);
    } else if (GETARG_C(*i)) {
      patchtestreg(i, treg);
      luaK_fixjump(fs, jmp, ttarget);
    } else {
      patchtestreg(i, freg);
      luaK_fixjump(fs, jmp, ftarget);
    }
    jmp = next;
  }
}

// Resolves the jumps waiting for the current position.
static void luaK_dischargejpc(FuncState* fs) {
  luaK_patchlistaux(fs, fs->jpc, fs->pc, NO_REG, fs->pc, NO_REG, fs->pc);
  fs->jpc = NO_JUMP;
}

void luaK_patchlist(FuncState* fs, int list, int target) {
  // A target equal to pc has no instruction yet, so the list joins jpc instead. Only earlier
  // targets are patched directly.
  if (target == fs->pc)
    luaK_patchtohere(fs, list);
  else {
    lua_assert(target < fs->pc);
    luaK_patchlistaux(fs, list, target, NO_REG, target, NO_REG, target);
  }
}

void luaK_patchtohere(FuncState* fs, int list) {
  // Marking a label stops luaK_nil from merging across the point where these jumps land.
  luaK_getlabel(fs);
  luaK_concat(fs, &fs->jpc, list);
}

// Appends l2 by walking l1 to its last jump and pointing that jump at l2's head. The cost is
// linear in the length of l1.
void luaK_concat(FuncState* fs, int* l1, int l2) {
  if (l2 == NO_JUMP) return;
  if (*l1 == NO_JUMP)
    *l1 = l2;
  else {
    int list = *l1;
    int next;
    while ((next = luaK_getjump(fs, list)) != NO_JUMP)
      list = next;
    luaK_fixjump(fs, list, l2);
  }
}

void luaK_checkstack(FuncState* fs, int n) {
  // Only maxstacksize is raised here; freereg is untouched. Register indices stay below MAXSTACK,
  // which is the base that exp2RK adds to constant indices.
  int newstack = fs->freereg + n;
  if (newstack > fs->f->maxstacksize) {
    if (newstack >= MAXSTACK) luaX_syntaxerror(fs->ls, "function or expression too complex");
    fs->f->maxstacksize = cast(lu_byte, newstack);
  }
}

void luaK_reserveregs(FuncState* fs, int n) {
  luaK_checkstack(fs, n);
  fs->freereg += n;
}

// Temporaries are freed in LIFO order: only the top one, freereg-1, may be freed. Locals (below
// nactvar) and RK constant codes (>= MAXSTACK) are ignored.
static void freereg(FuncState* fs, int reg) {
  if (reg >= fs->nactvar && reg < MAXSTACK) {
    fs->freereg--;
    lua_assert(reg == fs->freereg);
  }
}

static void freeexp(FuncState* fs, expdesc* e) {
  // Only VNONRELOC owns a register; the other kinds keep a pc or a constant index in info.
  if (e->k == VNONRELOC) freereg(fs, e->info);
}

// Answers the index of a constant, adding it once per function; the
// function state's table maps values to indices.
static int addk(FuncState* fs, TObject* k, TObject* v) {
  const TObject* idx = luaH_get(fs->h, k);
  // A number stored under k is the index already assigned, and the assertion checks that it holds
  // the same value.
  if (ttisnumber(idx)) {
    lua_assert(luaO_rawequalObj(&fs->f->k[cast(int, nvalue(idx))], v));
    return cast(int, nvalue(idx));
  }
  Proto* f = fs->f;
  int oldsize = f->sizek;
  luaK_growvector(fs, f->k, fs->nk, f->sizek, TObject, MAXARG_Bx, "constant table overflow");
  // Slots added by growth are set to nil, so every slot of k, even those past nk, holds a valid
  // value.
  for (int i = oldsize; i < f->sizek; i++) setnilvalue(&f->k[i]);
  setobj2n(&f->k[fs->nk], v);
  // The table stores the index as a number; for example, the third constant stores 2.
  setnvalue(luaH_set(fs->L, fs->h, k), cast(lua_Number, fs->nk));
  return fs->nk++;
}

int luaK_stringK(FuncState* fs, TString* s) {
  TObject o;
  setsvalue(&o, s);
  return addk(fs, &o, &o);
}

int luaK_wstringK(FuncState* fs, TString* s) {
  TObject o;
  setwsvalue(&o, s);
  return addk(fs, &o, &o);
}

int luaK_numberK(FuncState* fs, lua_Number r) {
  TObject o;
  setnvalue(&o, r);
  return addk(fs, &o, &o);
}

// nil cannot be a table key, so the lookup table itself stands for it.
static int nil_constant(FuncState* fs) {
  TObject k, v;
  setnilvalue(&v);
  // The key is the function's own lookup table, which serves only this entry; the stored constant
  // is nil.
  sethvalue(&k, fs->h);
  return addk(fs, &k, &v);
}

void luaK_setcallreturns(FuncState* fs, expdesc* e, int nresults) {
  if (e->k == VCALL) {
    // C holds the result count plus one. An open count (LUA_MULTRET) therefore gives 0.
    SETARG_C(getcode(fs, e), nresults + 1);
    if (nresults == 1) {
      // With a single result, the value sits in the call's base register A, so the expression
      // becomes a fixed register.
      e->k = VNONRELOC;
      e->info = GETARG_A(getcode(fs, e));
    }
  }
}

void luaK_dischargevars(FuncState* fs, expdesc* e) {
  // A local already sits in its register. The other kinds emit a load with A left at 0 and become
  // VRELOCABLE, with info holding the load's pc.
  switch (e->k) {
    case VLOCAL:
      e->k = VNONRELOC;
      break;
    case VUPVAL:
      e->info = luaK_codeABC(fs, OP_GETUPVAL, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    case VGLOBAL:
      e->info = luaK_codeABx(fs, OP_GETGLOBAL, 0, e->info);
      e->k = VRELOCABLE;
      break;
    case VINDEXED:
      // The key is freed before the table, the reverse of reservation order, because freereg
      // requires LIFO.
      freereg(fs, e->aux);
      freereg(fs, e->info);
      e->info = luaK_codeABC(fs, OP_GETTABLE, 0, e->info, e->aux);
      e->k = VRELOCABLE;
      break;
    case VCALL:
      luaK_setcallreturns(fs, e, 1);
      break;
    default:
      break;
  }
}

// The label is set first so this LOADBOOL is a jump target and luaK_nil never merges across it.
// jump=1 makes it skip the next instruction.
static int code_label(FuncState* fs, int A, int b, int jump) {
  luaK_getlabel(fs);
  return luaK_codeABC(fs, OP_LOADBOOL, A, b, jump);
}

static void discharge2reg(FuncState* fs, expdesc* e, int reg) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
      luaK_nil(fs, reg, 1);
      break;
    case VFALSE:
    case VTRUE:
      luaK_codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0);
      break;
    case VK:
      luaK_codeABx(fs, OP_LOADK, reg, e->info);
      break;
    case VRELOCABLE: {
      Instruction* pc = &getcode(fs, e);
      // Retargets the A of the instruction already emitted instead of adding a MOVE.
      SETARG_A(*pc, reg);
      break;
    }
    case VNONRELOC:
      if (reg != e->info) luaK_codeABC(fs, OP_MOVE, reg, e->info, 0);
      break;
    default:
      // VVOID and VJMP have no value to place. The kind is kept so luaK_exp2reg can handle the
      // jump.
      lua_assert(e->k == VVOID || e->k == VJMP);
      return;
  }
  e->info = reg;
  e->k = VNONRELOC;
}

static void discharge2anyreg(FuncState* fs, expdesc* e) {
  // A value already in a register stays there; anything else takes a fresh top register.
  if (e->k != VNONRELOC) {
    luaK_reserveregs(fs, 1);
    discharge2reg(fs, e, fs->freereg - 1);
  }
}

// Puts an expression into `reg'; pending true/false jumps that carry no
// value load true or false there.
static void luaK_exp2reg(FuncState* fs, expdesc* e, int reg) {
  discharge2reg(fs, e, reg);
  // A VJMP's jump is taken when the comparison holds, so it joins the true list.
  if (e->k == VJMP) luaK_concat(fs, &e->t, e->info);
  if (hasjumps(e)) {
    int final;
    int p_f = NO_JUMP;
    int p_t = NO_JUMP;
    // The LOADBOOL pair is emitted only if some jump cannot deliver its value through a TEST
    // register. fj skips the pair on the fall-through path, which already placed a value. A VJMP
    // falls through only when false, into the load of false.
    if (need_value(fs, e->t, 1) || need_value(fs, e->f, 0)) {
      int fj = NO_JUMP;
      if (e->k != VJMP) fj = luaK_jump(fs);
      p_f = code_label(fs, reg, 0, 1);
      p_t = code_label(fs, reg, 1, 0);
      luaK_patchtohere(fs, fj);
    }
    final = luaK_getlabel(fs);
    // False-list TESTs that jump when false carry their value into reg and go past the pair. All
    // other false jumps go to the load of false.
    luaK_patchlistaux(fs, e->f, p_f, NO_REG, final, reg, p_f);
    luaK_patchlistaux(fs, e->t, final, reg, p_t, NO_REG, p_t);
  }
  e->f = e->t = NO_JUMP;
  e->info = reg;
  e->k = VNONRELOC;
}

void luaK_exp2nextreg(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  // Freeing first lets a value in the top temporary be reserved again in the same register, so no
  // MOVE is emitted.
  freeexp(fs, e);
  luaK_reserveregs(fs, 1);
  luaK_exp2reg(fs, e, fs->freereg - 1);
}

int luaK_exp2anyreg(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  if (e->k == VNONRELOC) {
    if (!hasjumps(e)) return e->info;
    // A temporary can collect its pending jumps in place. A local cannot, since the jumps' values
    // would overwrite it.
    if (e->info >= fs->nactvar) {
      luaK_exp2reg(fs, e, e->info);
      return e->info;
    }
  }
  luaK_exp2nextreg(fs, e);
  return e->info;
}

void luaK_exp2val(FuncState* fs, expdesc* e) {
  if (hasjumps(e))
    luaK_exp2anyreg(fs, e);
  else
    luaK_dischargevars(fs, e);
}

int luaK_exp2RK(FuncState* fs, expdesc* e) {
  luaK_exp2val(fs, e);
  switch (e->k) {
    case VNIL: {
      // nil becomes a constant only if the next new index, nk, still fits an RK operand. Otherwise
      // it falls through to a register.
      if (fs->nk + MAXSTACK <= MAXARG_C) {
        e->info = nil_constant(fs);
        e->k = VK;
        return e->info + MAXSTACK;
      }
      break;
    }
    case VK: {
      // A constant encodes as its index plus MAXSTACK, so constant 3 becomes MAXSTACK+3.
      if (e->info + MAXSTACK <= MAXARG_C)
        return e->info + MAXSTACK;
      break;
    }
    default:
      break;
  }
  return luaK_exp2anyreg(fs, e);
}

void luaK_storevar(FuncState* fs, expdesc* var, expdesc* exp) {
  switch (var->k) {
    case VLOCAL: {
      // The value's temporary is released first, so exp2reg writes straight into the local's
      // register.
      freeexp(fs, exp);
      luaK_exp2reg(fs, exp, var->info);
      return;
    }
    case VUPVAL: {
      int e = luaK_exp2anyreg(fs, exp);
      luaK_codeABC(fs, OP_SETUPVAL, e, var->info, 0);
      break;
    }
    case VGLOBAL: {
      int e = luaK_exp2anyreg(fs, exp);
      luaK_codeABx(fs, OP_SETGLOBAL, e, var->info);
      break;
    }
    case VINDEXED: {
      // SETTABLE takes the value as RK, so a constant value needs no register.
      int e = luaK_exp2RK(fs, exp);
      luaK_codeABC(fs, OP_SETTABLE, var->info, var->aux, e);
      break;
    }
    default: {
      lua_assert(0);
      break;
    }
  }
  freeexp(fs, exp);
}

void luaK_self(FuncState* fs, expdesc* e, expdesc* key) {
  luaK_exp2anyreg(fs, e);
  // The object's register is freed before two are reserved. If it was the top temporary, func
  // reuses it. SELF writes both func and func+1.
  freeexp(fs, e);
  int func = fs->freereg;
  luaK_reserveregs(fs, 2);
  luaK_codeABC(fs, OP_SELF, func, e->info, luaK_exp2RK(fs, key));
  freeexp(fs, key);
  e->info = func;
  e->k = VNONRELOC;
}

static void invertjump(FuncState* fs, expdesc* e) {
  Instruction* pc = getjumpcontrol(fs, e->info);
  // Flipping A makes the comparison's jump be taken on the opposite outcome. TEST is excluded
  // because its sense is kept in C.
  lua_assert(testOpMode(GET_OPCODE(*pc), OpModeT) && GET_OPCODE(*pc) != OP_TEST);
  SETARG_A(*pc, !(GETARG_A(*pc)));
}

// A test on `not x' tests x with the opposite sense instead.
static int jumponcond(FuncState* fs, expdesc* e, int cond) {
  if (e->k == VRELOCABLE) {
    Instruction ie = getcode(fs, e);
    if (GET_OPCODE(ie) == OP_NOT) {
      // Drops the NOT by stepping pc back and tests its operand B with the opposite sense, so `if
      // not x' costs one TEST.
      fs->pc--;
      return luaK_condjump(fs, OP_TEST, NO_REG, GETARG_B(ie), !cond);
    }
  }
  discharge2anyreg(fs, e);
  freeexp(fs, e);
  return luaK_condjump(fs, OP_TEST, NO_REG, e->info, cond);
}

// Collects in e->f the jumps taken when e is false; code that follows runs when it is true.
// Constants and true need no jump, false always jumps, and a VJMP, taken when true, is inverted.
void luaK_goiftrue(FuncState* fs, expdesc* e) {
  int pc;
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VK:
    case VTRUE:
      pc = NO_JUMP;
      break;
    case VFALSE:
      pc = luaK_jump(fs);
      break;
    case VJMP:
      invertjump(fs, e);
      pc = e->info;
      break;
    default:
      pc = jumponcond(fs, e, 0);
      break;
  }
  luaK_concat(fs, &e->f, pc);
}

// Mirrors luaK_goiftrue: the jumps taken when e is true go into e->t. A VJMP already jumps when
// true, so it is used as it is.
void luaK_goiffalse(FuncState* fs, expdesc* e) {
  int pc;
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      pc = NO_JUMP;
      break;
    case VTRUE:
      pc = luaK_jump(fs);
      break;
    case VJMP:
      pc = e->info;
      break;
    default:
      pc = jumponcond(fs, e, 1);
      break;
  }
  luaK_concat(fs, &e->t, pc);
}

// Constant kinds fold at compile time. The true and false lists swap afterwards, because a jump
// taken when e is true is taken when `not e' is false.
static void codenot(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      e->k = VTRUE;
      break;
    case VK:
    case VTRUE:
      e->k = VFALSE;
      break;
    case VJMP:
      invertjump(fs, e);
      break;
    case VRELOCABLE:
    case VNONRELOC: {
      discharge2anyreg(fs, e);
      freeexp(fs, e);
      e->info = luaK_codeABC(fs, OP_NOT, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    }
    default:
      lua_assert(0);
      break;
  }
  int temp = e->f;
  e->f = e->t;
  e->t = temp;
}

void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k) {
  // t->info must already hold the table's register. The key becomes a register or an RK constant
  // code in aux.
  t->aux = luaK_exp2RK(fs, k);
  t->k = VINDEXED;
}

void luaK_prefix(FuncState* fs, UnOpr op, expdesc* e) {
  if (op == OPR_MINUS) {
    luaK_exp2val(fs, e);
    // Negating a numeric constant folds into a new constant, so -3 adds constant -3 instead of
    // emitting UNM.
    if (e->k == VK && ttisnumber(&fs->f->k[e->info]))
      e->info = luaK_numberK(fs, -nvalue(&fs->f->k[e->info]));
    else {
      luaK_exp2anyreg(fs, e);
      freeexp(fs, e);
      e->info = luaK_codeABC(fs, OP_UNM, 0, e->info, 0);
      e->k = VRELOCABLE;
    }
  } else
    codenot(fs, e);
}

void luaK_infix(FuncState* fs, BinOpr op, expdesc* v) {
  // Runs between the two operands. For and/or, the left operand's test is emitted and the jumps
  // that continue to the right operand land here. A concat operand takes the next register so
  // operands stay adjacent. Others become RK, so constants use no register.
  switch (op) {
    case OPR_AND:
      luaK_goiftrue(fs, v);
      luaK_patchtohere(fs, v->t);
      v->t = NO_JUMP;
      break;
    case OPR_OR:
      luaK_goiffalse(fs, v);
      luaK_patchtohere(fs, v->f);
      v->f = NO_JUMP;
      break;
    case OPR_CONCAT:
      luaK_exp2nextreg(fs, v);
      break;
    default:
      luaK_exp2RK(fs, v);
      break;
  }
}

static void codebinop(FuncState* fs, expdesc* res, BinOpr op, int o1, int o2) {
  if (op <= OPR_POW) {
    // Relies on the arithmetic opcodes from OP_ADD being in the same order as OPR_ADD to OPR_POW.
    OpCode opc = cast(OpCode, (op - OPR_ADD) + OP_ADD);
    res->info = luaK_codeABC(fs, opc, 0, o1, o2);
    res->k = VRELOCABLE;
  } else {
    // Indexed from OPR_NE: NE and EQ both use EQ, and GT and GE use LT and LE with the operands
    // swapped. For example, a > b emits LT on b, a with cond 1, and NE uses cond 0.
    static const OpCode ops[] = {OP_EQ, OP_EQ, OP_LT, OP_LE, OP_LT, OP_LE};
    int cond = 1;
    if (op >= OPR_GT) {
      int temp;
      temp = o1;
      o1 = o2;
      o2 = temp;
    } else if (op == OPR_NE)
      cond = 0;
    res->info = luaK_condjump(fs, ops[op - OPR_NE], cond, o1, o2);
    res->k = VJMP;
  }
}

// Emits a binary operation once both operands are parsed; consecutive
// concatenations share one CONCAT over adjacent registers.
void luaK_posfix(FuncState* fs, BinOpr op, expdesc* e1, expdesc* e2) {
  switch (op) {
    case OPR_AND: {
      // luaK_infix has already emptied the left operand's true list. The result takes the right
      // operand's value and true list, and the two false lists join.
      lua_assert(e1->t == NO_JUMP);
      luaK_dischargevars(fs, e2);
      luaK_concat(fs, &e1->f, e2->f);
      e1->k = e2->k;
      e1->info = e2->info;
      e1->aux = e2->aux;
      e1->t = e2->t;
      break;
    }
    case OPR_OR: {
      lua_assert(e1->f == NO_JUMP);
      luaK_dischargevars(fs, e2);
      luaK_concat(fs, &e1->t, e2->t);
      e1->k = e2->k;
      e1->info = e2->info;
      e1->aux = e2->aux;
      e1->f = e2->f;
      break;
    }
    case OPR_CONCAT: {
      luaK_exp2val(fs, e2);
      // When the right side is itself a CONCAT, its B is lowered to e1's register instead of
      // emitting a second one. For a..b..c, the CONCAT over b and c is widened to start at a's
      // register.
      if (e2->k == VRELOCABLE && GET_OPCODE(getcode(fs, e2)) == OP_CONCAT) {
        lua_assert(e1->info == GETARG_B(getcode(fs, e2)) - 1);
        freeexp(fs, e1);
        SETARG_B(getcode(fs, e2), e1->info);
        e1->k = e2->k;
        e1->info = e2->info;
      } else {
        luaK_exp2nextreg(fs, e2);
        freeexp(fs, e2);
        freeexp(fs, e1);
        e1->info = luaK_codeABC(fs, OP_CONCAT, 0, e1->info, e2->info);
        e1->k = VRELOCABLE;
      }
      break;
    }
    default: {
      int o1 = luaK_exp2RK(fs, e1);
      int o2 = luaK_exp2RK(fs, e2);
      freeexp(fs, e2);
      freeexp(fs, e1);
      codebinop(fs, e1, op, o1, o2);
    }
  }
}

void* luaK_growaux(FuncState* fs, void* block, int* size, int size_elem, int limit, const char* errormsg) {
  // luaM_growaux's own error would name no place: no script function runs
  // while a chunk compiles, so the run-time error finds no line.
  if (luaM_atlimit(*size, limit)) luaX_limiterror(fs->ls, errormsg);
  return luaM_growaux(fs->L, block, size, size_elem, limit, errormsg);
}

// Rewrites the line of the last emitted instruction.
void luaK_fixline(FuncState* fs, int line) { fs->f->lineinfo[fs->pc - 1] = line; }

int luaK_code(FuncState* fs, Instruction i, int line) {
  Proto* f = fs->f;
  // Pending jumps resolve to this pc first. code and lineinfo then grow in step, so each
  // instruction has a line.
  luaK_dischargejpc(fs);
  luaK_growvector(fs, f->code, fs->pc, f->sizecode, Instruction, MAX_INT, "code size overflow");
  f->code[fs->pc] = i;
  luaK_growvector(fs, f->lineinfo, fs->pc, f->sizelineinfo, int, MAX_INT, "code size overflow");
  f->lineinfo[fs->pc] = line;
  return fs->pc++;
}

int luaK_codeABC(FuncState* fs, OpCode o, int a, int b, int c) {
  lua_assert(getOpMode(o) == iABC);
  // The line recorded is the lexer's lastline.
  return luaK_code(fs, CREATE_ABC(o, a, b, c), fs->ls->lastline);
}

int luaK_codeABx(FuncState* fs, OpCode o, int a, unsigned int bc) {
  lua_assert(getOpMode(o) == iABx || getOpMode(o) == iAsBx);
  return luaK_code(fs, CREATE_ABx(o, a, bc), fs->ls->lastline);
}
