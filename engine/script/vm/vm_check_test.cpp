// The bytecode checker on hand-made functions: what it accepts and rejects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/llex.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/lundump.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

// A function with the given code, 4 registers, one number and one string constant.
Proto* Make(lua_State* L, const std::vector<Instruction>& code, int maxstack = 4) {
  // Builds the function directly. Nothing roots it, so callers keep the collector away while it is
  // in use. Constant 0 is the number 1 and constant 1 is the string "g", so a global named by
  // constant 0 is refused and one named by constant 1 is accepted.
  Proto* p = luaF_newproto(L);
  p->maxstacksize = static_cast<lu_byte>(maxstack);
  // The code is copied, so the vector may go away afterwards.
  p->code = luaM_newvector(L, code.size(), Instruction);
  p->sizecode = static_cast<int>(code.size());
  int i = 0;
  for (Instruction c : code) p->code[i++] = c;
  // There are exactly two constants, so RK operand K + 2 and Bx 2 are the first ones out of range.
  p->k = luaM_newvector(L, 2, TObject);
  p->sizek = 2;
  setnvalue(&p->k[0], 1);
  setsvalue(&p->k[1], luaS_newliteral(L, "g"));
  return p;
}

Instruction ABC(OpCode o, int a, int b, int c) { return CREATE_ABC(o, a, b, c); }
Instruction ABx(OpCode o, int a, int bx) { return CREATE_ABx(o, a, bx); }
// The signed offset is stored with MAXARG_sBx added, so -5 is kept as 131066, as the bit-position
// check confirms.
Instruction AsBx(OpCode o, int a, int sbx) { return CREATE_ABx(o, a, sbx + MAXARG_sBx); }

// A hand-made function for the loader: its code, frame size, upvalue count
// and nested functions (the constants are Make's two).
struct Fn {
  std::vector<Instruction> code;
  int maxstack = 4;
  // Becomes the built function's nups. Each upvalue needs its own MOVE or GETUPVAL right after the
  // enclosing CLOSURE.
  int nups = 0;
  // Built into p->p in order, so a CLOSURE with Bx 0 names the first one.
  std::vector<Fn> nested;
};

Fn Code(std::initializer_list<Instruction> code, int maxstack = 4) { return Fn{code, maxstack, 0, {}}; }

// A main function that makes a closure of `nested` with its code.
Fn Enclosing(std::initializer_list<Instruction> code, Fn nested) { return Fn{code, 4, 0, {std::move(nested)}}; }

// Works depth first: nested functions are built before the parent points to them, and each one
// gets Make's two constants.
Proto* Build(lua_State* L, const Fn& f) {
  Proto* p = Make(L, f.code, f.maxstack);
  p->nups = static_cast<lu_byte>(f.nups);
  p->p = luaM_newvector(L, f.nested.size(), Proto*);
  p->sizep = static_cast<int>(f.nested.size());
  for (size_t i = 0; i < f.nested.size(); i++) p->p[i] = Build(L, f.nested[i]);
  return p;
}

// Writer for luaU_dump: appends each piece to the string and answers 0 so that dumping goes on.
int Append(lua_State*, const void* p, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
  return 0;
}

// Writes the function as a precompiled chunk and loads that; answers the
// load status, leaving the function or the message.
int LoadMade(lua_State* L, const Fn& f) {
  std::string chunk;
  // -1 marks a failed dump, which happens before any load. Debug information is kept (strip 0),
  // and the name "=made" is why refusals read "bad code in made".
  if (luaU_dump(L, Build(L, f), Append, &chunk, 0) != 0) return -1;
  return luaL_loadbuffer(L, chunk.data(), chunk.size(), "=made");
}

}  // namespace

TEST(VmCheck, AcceptsSoundCodeAndRejectsEachBrokenRule) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  lua_setgcthreshold(L, 1 << 20);  // the hand-made functions are not rooted
  // RETURN with B = 1 returns nothing. Each case ends with it unless the case is about the last
  // instruction.
  const Instruction ret = ABC(OP_RETURN, 0, 1, 0);
  // Functions are checked directly, without the loader. An RK operand of MAXSTACK or more names
  // constant operand - MAXSTACK, so MAXSTACK + 2 asks for a third constant. A frame of 251
  // registers exceeds MAXSTACK.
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
  // Any nonzero answer counts as accepted.
  for (const auto& c : cases) EXPECT_EQ(luaG_checkcode(c.p) != 0, c.ok) << c.what;
}

// Instruction and token numbers are part of the chunk format and messages.
static_assert(OP_MOVE == 0 && OP_GETGLOBAL == 5 && OP_GETTABLE == 6 && OP_SELF == 11);
static_assert(OP_ADD == 12 && OP_DIV == 15 && OP_AND == 16 && OP_OR == 17 && OP_SHL == 18 && OP_SHR == 19);
static_assert(OP_POW == 20 && OP_UNM == 21 && OP_NOT == 22 && OP_CONCAT == 23 && OP_JMP == 24);
static_assert(OP_EQ == 25 && OP_LT == 26 && OP_LE == 27 && OP_TEST == 28 && OP_CALL == 29 && OP_TAILCALL == 30);
static_assert(OP_RETURN == 31 && OP_FORLOOP == 32 && OP_TFORLOOP == 33 && OP_TFORPREP == 34);
static_assert(OP_SETLIST == 35 && OP_SETLISTO == 36 && OP_CLOSE == 37 && OP_CLOSURE == 38 && NUM_OPCODES == 39);
// MAXARG_Bx is 2^18 - 1, and MAXARG_sBx is half of it rounded down, so offsets from -131071 to
// 131072 fit. MAXSTACK is also where RK constants begin.
static_assert(MAXARG_sBx == 131071 && MAXARG_Bx == 262143 && MAXSTACK == 250);
static_assert(TK_AND == 257 && TK_CONTINUE == 259 && TK_WHILE == 278 && TK_NAME == 279 && TK_NUMBER == 286);
// The 22 reserved words run from TK_AND at 257 through TK_WHILE at 278.
static_assert(TK_WSTRING == 288 && TK_SHL == 289 && TK_SHR == 290 && TK_EOS == 291 && NUM_RESERVED == 22);

TEST(VmCheck, InstructionFieldsSitAtTheirBitPositions) {
  // The opcode sits in bits 0-5, C in bits 6-14, B in bits 15-23 and A from bit 24 up. Here OP_ADD
  // is 12, C is 5, B is 300 and A is 7.
  Instruction i = CREATE_ABC(OP_ADD, 7, 300, 5);
  EXPECT_EQ(i & 0x3F, 12u);
  EXPECT_EQ((i >> 6) & 0x1FF, 5u);
  EXPECT_EQ((i >> 15) & 0x1FF, 300u);
  EXPECT_EQ(i >> 24, 7u);
  Instruction j = CREATE_ABx(OP_JMP, 0, -5 + MAXARG_sBx);
  EXPECT_EQ(GETARG_sBx(j), -5);
  // Bx fills bits 6-23 and holds -5 + 131071 = 131066.
  EXPECT_EQ((j >> 6) & 0x3FFFF, static_cast<Instruction>(131066));
}

// Sizes in a NEWTABLE that no compiler produces fail as allocations.
TEST(VmCheck, HugeTableSizesFailCleanly) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  // Each NEWTABLE passes the checker, yet fails when run inside lua_pcall with the given message.
  struct {
    int b, c;
    const char* error;
  } cases[] = {{511, 0, "?:0: memory allocation error: block too big"}, {0, 511, "?:0: table overflow"}, {0, 25, "?:0: table overflow"}};
  for (const auto& c : cases) {
    Proto* p = Make(L, {ABC(OP_NEWTABLE, 0, c.b, c.c), ABC(OP_RETURN, 0, 2, 0)});
    ASSERT_TRUE(luaG_checkcode(p));
    // Wrapped by hand in a closure with no upvalues over the globals table, then pushed, because
    // no loader is involved.
    Closure* cl = luaF_newLclosure(L, 0, gt(L));
    cl->l.p = p;
    setclvalue(L->top, cl);
    L->top++;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), c.error);
    lua_pop(L, 1);
  }
}

// Every operand the interpreter trusts, through the loader: each broken
// function next to a sound one that differs only in that operand. A chunk
// that loads must not let the interpreter read or write outside its frame,
// its constants, its upvalues, its nested functions or its code.
TEST(VmCheck, LoaderRefusesEveryOperandOutsideWhatTheFunctionOwns) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  lua_setgcthreshold(L, 1 << 20);  // the hand-made functions are not rooted
  const Instruction ret = ABC(OP_RETURN, 0, 1, 0);
  const int K = MAXSTACK;  // RK operands from here on name constants
  // Reads its one upvalue, so it is sound only under a CLOSURE followed by exactly one describing
  // instruction.
  const Fn upvalueUser{{ABC(OP_GETUPVAL, 0, 0, 0), ret}, 4, 1, {}};
  // A frame of 4 holds registers 0 to 3. Jump targets count from the next instruction: JMP +1 at 0
  // lands on 2, FORLOOP -1 at 0 lands on itself, and +2 in a two-instruction function lands past
  // the end. Each refused case differs from an accepted neighbour in one operand.
  const struct {
    Fn f;
    bool loads;
    const char* what;
  } cases[] = {
      // Registers: A, B and C within the frame of 4.
      {Code({ABC(OP_MOVE, 3, 0, 0), ret}), true, "last register"},
      {Code({ABC(OP_MOVE, 4, 0, 0), ret}), false, "A beyond the frame"},
      {Code({ABC(OP_MOVE, 0, 4, 0), ret}), false, "MOVE B beyond the frame"},
      {Code({ABC(OP_NOT, 0, 4, 0), ret}), false, "NOT B beyond the frame"},
      {Code({ABC(OP_GETTABLE, 0, 0, 4), ret}), false, "GETTABLE C beyond the frame"},
      {Code({ABC(OP_TEST, 0, 4, 0), AsBx(OP_JMP, 0, 0), ret}), false, "TEST B beyond the frame"},
      {Code({ABC(OP_SELF, 2, 0, K + 1), ret}), true, "SELF's second register last"},
      {Code({ABC(OP_SELF, 3, 0, K + 1), ret}), false, "SELF's second register beyond the frame"},
      // Constants: RK operands and Bx within the two constants.
      {Code({ABC(OP_ADD, 0, K + 1, K), ret}), true, "two constant operands"},
      {Code({ABC(OP_ADD, 0, K + 2, 0), ret}), false, "B constant missing"},
      {Code({ABC(OP_SETTABLE, 0, 0, K + 2), ret}), false, "C constant missing"},
      {Code({ABC(OP_EQ, 0, K + 2, 0), AsBx(OP_JMP, 0, 0), ret}), false, "compared constant missing"},
      {Code({ABx(OP_LOADK, 0, 1), ret}), true, "last constant"},
      {Code({ABx(OP_LOADK, 0, 2), ret}), false, "Bx constant missing"},
      {Code({ABx(OP_SETGLOBAL, 0, 1), ret}), true, "global named by a string"},
      {Code({ABx(OP_SETGLOBAL, 0, 2), ret}), false, "global name missing"},
      {Code({ABx(OP_GETGLOBAL, 0, 0), ret}), false, "global named by a number"},
      // Upvalues: within the closure's count.
      {Enclosing({ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 1, 0), ret}, upvalueUser), true, "upvalue of a closure"},
      {Enclosing({ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 1, 0), ret}, Fn{{ABC(OP_GETUPVAL, 0, 1, 0), ret}, 4, 1, {}}),
       false, "GETUPVAL beyond the upvalues"},
      {Enclosing({ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 1, 0), ret}, Fn{{ABC(OP_SETUPVAL, 0, 1, 0), ret}, 4, 1, {}}),
       false, "SETUPVAL beyond the upvalues"},
      // Closures: an existing nested function and one MOVE or GETUPVAL per upvalue.
      {Enclosing({ABx(OP_CLOSURE, 0, 1), ABC(OP_MOVE, 0, 1, 0), ret}, upvalueUser), false, "nested function missing"},
      {Enclosing({ABx(OP_CLOSURE, 4, 0), ABC(OP_MOVE, 0, 1, 0), ret}, upvalueUser), false, "closure beyond the frame"},
      {Enclosing({ABx(OP_CLOSURE, 0, 0), ABC(OP_LOADNIL, 0, 0, 0), ret}, upvalueUser), false,
       "upvalue described by another instruction"},
      {Enclosing({ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 4, 0), ret}, upvalueUser), false,
       "upvalue captured beyond the frame"},
      {Enclosing({ABx(OP_CLOSURE, 0, 0), ABC(OP_GETUPVAL, 0, 0, 0), ret}, upvalueUser), false,
       "upvalue taken from an enclosing function without one"},
      {Enclosing({ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 1, 0), ret}, Fn{{ret}, 4, 2, {}}), false,
       "fewer upvalue descriptions than upvalues"},
      {Enclosing({ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 1, 0), ret}, Fn{{ret}, 4, 3, {}}), false,
       "upvalue descriptions past the end"},
      // Jumps of every jumping instruction stay inside the code.
      {Code({AsBx(OP_JMP, 0, 1), ABC(OP_LOADNIL, 0, 0, 0), ret}), true, "jump to the last instruction"},
      {Code({AsBx(OP_JMP, 0, 2), ret}), false, "jump past the end"},
      {Code({AsBx(OP_JMP, 0, -2), ret}), false, "jump before the start"},
      {Code({AsBx(OP_FORLOOP, 0, -1), ret}), true, "loop back to itself"},
      {Code({AsBx(OP_FORLOOP, 0, 1), ret}), false, "FORLOOP jump past the end"},
      {Code({AsBx(OP_FORLOOP, 2, -1), ret}), false, "FORLOOP registers beyond the frame"},
      {Code({AsBx(OP_TFORPREP, 0, 0), ret}), true, "TFORPREP to the next instruction"},
      {Code({AsBx(OP_TFORPREP, 0, 1), ret}), false, "TFORPREP jump past the end"},
      {Code({AsBx(OP_TFORPREP, 0, 5000), ret}), false, "TFORPREP jump far past the end"},
      {Code({AsBx(OP_TFORPREP, 0, -2), ret}), false, "TFORPREP jump before the start"},
      {Code({AsBx(OP_TFORPREP, 3, 0), ret}), false, "TFORPREP table moved beyond the frame"},
      {Code({ABC(OP_TFORLOOP, 0, 0, 0), AsBx(OP_JMP, 0, -2), ret}, 6), true, "TFORLOOP with its registers"},
      {Code({ABC(OP_TFORLOOP, 0, 0, 0), AsBx(OP_JMP, 0, -2), ret}, 5), false, "TFORLOOP results beyond the frame"},
      {Code({ABC(OP_TFORLOOP, 0, 0, 0), AsBx(OP_JMP, 0, 1), ret}, 6), false, "TFORLOOP's jump past the end"},
      {Code({ABC(OP_LOADBOOL, 0, 1, 1), ABC(OP_LOADNIL, 0, 0, 0), ret}), true, "LOADBOOL skipping one"},
      {Code({ABC(OP_LOADBOOL, 0, 1, 1), ret}), false, "LOADBOOL skipping past the end"},
      // Ranges of registers.
      {Code({ABC(OP_LOADNIL, 0, 3, 0), ret}), true, "LOADNIL over the frame"},
      {Code({ABC(OP_LOADNIL, 0, 4, 0), ret}), false, "LOADNIL beyond the frame"},
      {Code({ABC(OP_LOADNIL, 2, 1, 0), ret}), false, "LOADNIL range upside down"},
      {Code({ABC(OP_CONCAT, 0, 1, 3), ret}), true, "CONCAT of three"},
      {Code({ABC(OP_CONCAT, 0, 2, 2), ret}), false, "CONCAT of one"},
      {Code({ABC(OP_CONCAT, 0, 0, K), ret}), false, "CONCAT up to a constant"},
      {Code({ABx(OP_SETLIST, 0, 2), ret}), true, "SETLIST of the frame"},
      {Code({ABx(OP_SETLIST, 0, 3), ret}), false, "SETLIST beyond the frame"},
      {Code({ABC(OP_CALL, 0, 4, 2), ret}), true, "call with the frame's registers"},
      {Code({ABC(OP_CALL, 0, 5, 1), ret}), false, "call arguments beyond the frame"},
      {Code({ABC(OP_CALL, 0, 1, 6), ret}), false, "call results beyond the frame"},
      {Code({ABC(OP_RETURN, 0, 5, 0)}), true, "return of the frame"},
      {Code({ABC(OP_RETURN, 0, 6, 0)}), false, "return beyond the frame"},
      // Open results: taken by the next instruction, from below them.
      {Code({ABC(OP_CALL, 1, 1, 0), ABC(OP_CALL, 0, 0, 1), ret}), true, "open results as arguments"},
      {Code({ABC(OP_CALL, 1, 1, 0), ABC(OP_CALL, 1, 0, 1), ret}), false, "called function among the open results"},
      {Code({ABC(OP_CALL, 1, 1, 0), ABC(OP_CALL, 2, 0, 1), ret}), false, "called function above the open results"},
      {Code({ABC(OP_CALL, 1, 1, 0), ABC(OP_RETURN, 1, 0, 0)}), true, "open results returned"},
      {Code({ABC(OP_CALL, 1, 1, 0), ABC(OP_RETURN, 2, 0, 0)}), false, "return above the open results"},
      {Code({ABC(OP_CALL, 1, 1, 0), ABC(OP_RETURN, 1, 1, 0)}), false, "open results not taken"},
      {Code({ABC(OP_CALL, 1, 1, 0), ABx(OP_SETLISTO, 0, 0), ret}), true, "open results listed"},
      {Code({ABC(OP_CALL, 1, 1, 0), ABx(OP_SETLISTO, 1, 0), ret}), false, "list's table among the open results"},
      {Code({ABC(OP_TAILCALL, 0, 1, 0), ABC(OP_RETURN, 0, 0, 0)}), true, "tail call returned"},
      {Code({ABC(OP_TAILCALL, 0, 1, 0), ret}), false, "tail call results not taken"},
      {Code({ABC(OP_TAILCALL, 0, 1, 2), ABC(OP_MOVE, 0, 0, 0), ret}), false, "tail call claiming one result"},
      // Instruction numbers without an instruction.
      {Code({static_cast<Instruction>(NUM_OPCODES), ret}), false, "first number without an instruction"},
      {Code({static_cast<Instruction>(MASK1(SIZE_OP, 0)), ret}), false, "last number without an instruction"},
      {Code({ABC(OP_MOVE, 0, 1, 0), ABC(OP_MOVE, 0, 1, 0) | static_cast<Instruction>(NUM_OPCODES), ret}), false,
       "number without an instruction after sound code"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty stack, so the loaded function or the message is on top.
    lua_settop(L, 0);
    const int status = LoadMade(L, c.f);
    if (c.loads) {
      EXPECT_EQ(status, 0) << c.what << ": " << lua_tostring(L, -1);
    } else {
      EXPECT_NE(status, 0) << c.what;
      // Refusals come from the check of the loaded code, not from a malformed chunk, so every one
      // of them carries the same message.
      EXPECT_STREQ(lua_tostring(L, -1), "bad code in made") << c.what;
    }
  }
}

// The instructions the compiler writes all pass: every script of the game's
// content and of the script tests, compiled, dumped with and without debug
// information, loads again.
TEST(VmCheck, EveryCompiledScriptOfTheTreeLoads) {
  // The root of the source tree comes from the environment; without it, no scripts can be found.
  const char* root = std::getenv("QX_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  namespace fs = std::filesystem;
  struct Script {
    fs::path path;
    bool mustCompile;  // some script tests are about compile errors
  };
  std::vector<Script> files;
  // Scripts under content must compile. Those under tests/script may be about compile errors, and
  // the two are told apart by the folder's first letter.
  for (const char* folder : {"content", "tests/script"})
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(root) / folder))
      if (entry.path().extension() == ".lua") files.push_back({entry.path(), folder[0] == 'c'});
  // Requiring more than 50 files guards against a wrong root that finds almost nothing.
  ASSERT_GT(files.size(), 50u);
  int compiled = 0;
  for (const auto& [path, mustCompile] : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    vmtest::Vm vm;
    lua_State* L = vm.L;
    const std::string name = "@" + path.string();
    // A failing compile is accepted only where the script may be about compile errors.
    if (luaL_loadbuffer(L, source.data(), source.size(), name.c_str()) != 0) {
      EXPECT_FALSE(mustCompile) << lua_tostring(L, -1);
      continue;
    }
    compiled++;
    // strip 0 keeps the debug information and 1 drops it, and both chunks must load.
    for (int strip : {0, 1}) {
      std::string chunk;
      // Dumps the function compiled from source, which stays below each reloaded chunk. Popping
      // the reloaded chunk keeps the compiled function on top for the next round.
      ASSERT_EQ(luaU_dump(L, clvalue(L->top - 1)->l.p, Append, &chunk, strip), 0) << path;
      EXPECT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=compiled"), 0)
          << path << " stripped " << strip << ": " << lua_tostring(L, -1);
      lua_pop(L, 1);
    }
  }
  // At least 50 scripts must have reached the dump.
  EXPECT_GT(compiled, 50);
}
