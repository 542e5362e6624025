// Source streams: UTF-16LE text behind a byte-order mark, block boundaries,
// and what the code generator emits for the dialect's constructs.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

// Writes each UTF-16 unit as two bytes, low byte first, optionally behind FF FE. For example, u"A"
// gives the bytes 41 00.
std::string Utf16Le(const std::u16string& text, bool mark) {
  std::string bytes;
  if (mark) bytes += "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Runs bytes as a chunk read in blocks of `block' bytes.
std::string RunBytes(vmtest::Vm& vm, const std::string& bytes, size_t block) {
  // The block size goes to ReadBuffer, where 0 hands over all bytes in one read.
  int status = vmtest::LoadBuffer(vm.L, bytes, "=test", block);
  if (status == 0) status = lua_pcall(vm.L, 0, 0, 0);
  std::string result;
  // Failures are reported as "<status>: <message>", the same form Vm::Run uses, and the stack is
  // emptied afterwards.
  if (status != 0) result = std::to_string(status) + ": " + vmtest::ValueText(vm.L, -1);
  lua_settop(vm.L, 0);
  return result;
}

// Reads the prototype of the function lua_load left on top of the stack. The closure is not
// popped, so each call leaves one more on the stack.
Proto* LoadedProto(lua_State* L, const std::string& src) {
  EXPECT_EQ(vmtest::LoadBuffer(L, src), 0);
  return clvalue(L->top - 1)->l.p;
}

// Scans only p->code, so instructions of nested functions are not counted.
int CountOps(const Proto* p, OpCode op) {
  int n = 0;
  for (int i = 0; i < p->sizecode; i++)
    if (GET_OPCODE(p->code[i]) == op) n++;
  return n;
}

}  // namespace

TEST(VmSource, Utf16TextBehindAByteOrderMark) {
  const std::u16string text = u"out(L\"\u263A\u00E9\", \"\u263A\", 'A')\n-- \u4E2D\nout(2)";
  // Block sizes 1 and 3 split a character's two bytes across reads, and 0 hands over everything at
  // once.
  for (size_t block : {0, 1, 2, 3}) {
    vmtest::Vm vm;
    EXPECT_EQ(RunBytes(vm, Utf16Le(text, true), block), "") << block;
    // narrow literals keep the low byte of each character
    EXPECT_EQ(vm.output, "L\"\\u263A\\u00E9\"\t:\tA\n2\n") << block;
  }
}

// Both the variable a ^ b and the constant 2 ^ 3 must give an OP_POW, which shows constants are
// not folded.
TEST(VmSource, PowIsOneInstructionAndNotFolded) {
  vmtest::Vm vm;
  Proto* p = LoadedProto(vm.L, "local a, b = 1, 2 local x = a ^ b local y = 2 ^ 3");
  EXPECT_EQ(CountOps(p, OP_POW), 2);
  p = LoadedProto(vm.L, "local a, b = 1, 2 local x = a & b | a << b >> 1");
  EXPECT_EQ(CountOps(p, OP_AND), 1);
  EXPECT_EQ(CountOps(p, OP_OR), 1);
  EXPECT_EQ(CountOps(p, OP_SHL), 1);
  EXPECT_EQ(CountOps(p, OP_SHR), 1);
}

TEST(VmSource, WideConstantsAreStoredOnce) {
  vmtest::Vm vm;
  // Two equal wide literals share one constant, while the narrow "x" takes a second constant of
  // the narrow type, so sizek is 2.
  Proto* p = LoadedProto(vm.L, "local a = L\"x\" local b = L\"x\" local c = \"x\"");
  ASSERT_EQ(p->sizek, 2);
  EXPECT_EQ(ttype(&p->k[0]), LUA_TWSTRING);
  EXPECT_EQ(ttype(&p->k[1]), LUA_TSTRING);
}

TEST(VmSource, ConstructorSizeHintsSizeTheTableUnlessTheFieldsNeedMore) {
  vmtest::Vm vm;
  Proto* p = LoadedProto(vm.L, "local t = {&10 &20 1, 2}");
  Instruction i = p->code[0];
  ASSERT_EQ(GET_OPCODE(i), OP_NEWTABLE);
  // B holds the array size in the floating-byte form, so it is decoded with fb2int, and the
  // rounding may leave it above 20.
  EXPECT_GE(fb2int(GETARG_B(i)), 20);
  EXPECT_EQ(GETARG_C(i), 4);  // log2(10) + 1: 16 nodes
  p = LoadedProto(vm.L, "local t = {&1.9, a = 1, b = 2, c = 3}");
  EXPECT_EQ(GETARG_C(p->code[0]), 2);  // three fields win over the hint 1
}

