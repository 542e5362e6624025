// The bytecode checker on hand-made functions: what it accepts and rejects.
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/llex.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

// A function with the given code, 4 registers, one number and one string constant.
Proto* Make(lua_State* L, std::initializer_list<Instruction> code, int maxstack = 4) {
  Proto* p = luaF_newproto(L);
  p->maxstacksize = static_cast<lu_byte>(maxstack);
  p->code = luaM_newvector(L, code.size(), Instruction);
  p->sizecode = static_cast<int>(code.size());
  int i = 0;
  for (Instruction c : code) p->code[i++] = c;
  p->k = luaM_newvector(L, 2, TObject);
  p->sizek = 2;
  setnvalue(&p->k[0], 1);
  setsvalue(&p->k[1], luaS_newliteral(L, "g"));
  return p;
}

Instruction ABC(OpCode o, int a, int b, int c) { return CREATE_ABC(o, a, b, c); }
Instruction ABx(OpCode o, int a, int bx) { return CREATE_ABx(o, a, bx); }
Instruction AsBx(OpCode o, int a, int sbx) { return CREATE_ABx(o, a, sbx + MAXARG_sBx); }

}  // namespace

TEST(VmCheck, AcceptsSoundCodeAndRejectsEachBrokenRule) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  lua_setgcthreshold(L, 1 << 20);  // the hand-made functions are not rooted
  const Instruction ret = ABC(OP_RETURN, 0, 1, 0);
  struct {
    Proto* p;
    bool ok;
    const char* what;
  } cases[] = {
      {Make(L, {ABx(OP_LOADK, 0, 0), ABC(OP_AND, 1, 0, MAXSTACK), ret}), true, "bit instruction with a constant"},
      {Make(L, {ABx(OP_LOADK, 0, 0), ABC(OP_SHR, 1, 0, MAXSTACK + 2), ret}), false, "constant out of range"},
      {Make(L, {ABx(OP_LOADK, 0, 0)}), false, "last instruction is not a return"},
      {Make(L, {ABC(OP_LOADBOOL, 0, 1, 1), ret}), false, "LOADBOOL skipping past the end"},
      {Make(L, {ABC(OP_EQ, 0, 0, 1), ret, ret}), false, "test not followed by a jump"},
      {Make(L, {ABC(OP_EQ, 0, 0, 1), AsBx(OP_JMP, 0, 0), ret}), true, "test followed by a jump"},
      {Make(L, {AsBx(OP_JMP, 0, 5), ret}), false, "jump outside the code"},
      {Make(L, {ABC(OP_MOVE, 4, 0, 0), ret}), false, "register beyond the frame"},
      {Make(L, {ABx(OP_GETGLOBAL, 0, 0), ret}), false, "global name that is not a string"},
      {Make(L, {ABx(OP_GETGLOBAL, 0, 1), ret}), true, "global name"},
      {Make(L, {ABC(OP_GETUPVAL, 0, 0, 0), ret}), false, "missing upvalue"},
      {Make(L, {ABC(OP_CONCAT, 0, 1, 1), ret}), false, "concatenation of one operand"},
      {Make(L, {ABC(OP_CALL, 0, 1, 0), ret}), false, "open call not followed by a consumer"},
      {Make(L, {ABC(OP_CALL, 0, 1, 0), ABC(OP_RETURN, 0, 0, 0)}), true, "open call returned"},
      {Make(L, {ABC(OP_MOVE, 0, 1, 0), ret}, 251), false, "frame too large"},
      {Make(L, {ABx(OP_CLOSURE, 0, 0), ret}), false, "missing nested function"},
  };
  for (const auto& c : cases) EXPECT_EQ(luaG_checkcode(c.p) != 0, c.ok) << c.what;
}

// Instruction and token numbers are part of the chunk format and messages.
static_assert(OP_MOVE == 0 && OP_GETGLOBAL == 5 && OP_GETTABLE == 6 && OP_SELF == 11);
static_assert(OP_ADD == 12 && OP_DIV == 15 && OP_AND == 16 && OP_OR == 17 && OP_SHL == 18 && OP_SHR == 19);
static_assert(OP_POW == 20 && OP_UNM == 21 && OP_NOT == 22 && OP_CONCAT == 23 && OP_JMP == 24);
static_assert(OP_EQ == 25 && OP_LT == 26 && OP_LE == 27 && OP_TEST == 28 && OP_CALL == 29 && OP_TAILCALL == 30);
static_assert(OP_RETURN == 31 && OP_FORLOOP == 32 && OP_TFORLOOP == 33 && OP_TFORPREP == 34);
static_assert(OP_SETLIST == 35 && OP_SETLISTO == 36 && OP_CLOSE == 37 && OP_CLOSURE == 38 && NUM_OPCODES == 39);
static_assert(MAXARG_sBx == 131071 && MAXARG_Bx == 262143 && MAXSTACK == 250);
static_assert(TK_AND == 257 && TK_CONTINUE == 259 && TK_WHILE == 278 && TK_NAME == 279 && TK_NUMBER == 286);
static_assert(TK_WSTRING == 288 && TK_SHL == 289 && TK_SHR == 290 && TK_EOS == 291 && NUM_RESERVED == 22);

TEST(VmCheck, InstructionFieldsSitAtTheirBitPositions) {
  Instruction i = CREATE_ABC(OP_ADD, 7, 300, 5);
  EXPECT_EQ(i & 0x3F, 12u);
  EXPECT_EQ((i >> 6) & 0x1FF, 5u);
  EXPECT_EQ((i >> 15) & 0x1FF, 300u);
  EXPECT_EQ(i >> 24, 7u);
  Instruction j = CREATE_ABx(OP_JMP, 0, -5 + MAXARG_sBx);
  EXPECT_EQ(GETARG_sBx(j), -5);
  EXPECT_EQ((j >> 6) & 0x3FFFF, static_cast<Instruction>(131066));
}

// Sizes in a NEWTABLE that no compiler produces fail as allocations.
TEST(VmCheck, HugeTableSizesFailCleanly) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  struct {
    int b, c;
    const char* error;
  } cases[] = {{511, 0, "?:0: memory allocation error: block too big"}, {0, 511, "?:0: table overflow"}, {0, 25, "?:0: table overflow"}};
  for (const auto& c : cases) {
    Proto* p = Make(L, {ABC(OP_NEWTABLE, 0, c.b, c.c), ABC(OP_RETURN, 0, 2, 0)});
    ASSERT_TRUE(luaG_checkcode(p));
    Closure* cl = luaF_newLclosure(L, 0, gt(L));
    cl->l.p = p;
    setclvalue(L->top, cl);
    L->top++;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), c.error);
    lua_pop(L, 1);
  }
}
