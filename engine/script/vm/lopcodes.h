// The instruction set and its encoding.
#pragma once

#include "engine/script/vm/llimits.h"

// Instruction fields: opcode bits 0-5, C bits 6-14, B bits 15-23, A bits 24-31;
// Bx and sBx span B and C.
enum OpMode { iABC, iABx, iAsBx };

#define SIZE_C 9
#define SIZE_B 9
#define SIZE_Bx (SIZE_C + SIZE_B)
#define SIZE_A 8
#define SIZE_OP 6

#define POS_C SIZE_OP
#define POS_B (POS_C + SIZE_C)
#define POS_Bx POS_C
#define POS_A (POS_B + SIZE_B)

#define MAXARG_Bx ((1 << SIZE_Bx) - 1)
#define MAXARG_sBx (MAXARG_Bx >> 1)
#define MAXARG_A ((1 << SIZE_A) - 1)
#define MAXARG_B ((1 << SIZE_B) - 1)
#define MAXARG_C ((1 << SIZE_C) - 1)

#define MASK1(n, p) ((~((~(Instruction)0) << (n))) << (p))
#define MASK0(n, p) (~MASK1(n, p))

#define GET_OPCODE(i) (cast(OpCode, (i) & MASK1(SIZE_OP, 0)))
#define SET_OPCODE(i, o) ((i) = (((i) & MASK0(SIZE_OP, 0)) | cast(Instruction, o)))

#define GETARG_A(i) (cast(int, (i) >> POS_A))
#define SETARG_A(i, u) ((i) = (((i) & MASK0(SIZE_A, POS_A)) | ((cast(Instruction, u) << POS_A) & MASK1(SIZE_A, POS_A))))

#define GETARG_B(i) (cast(int, ((i) >> POS_B) & MASK1(SIZE_B, 0)))
#define SETARG_B(i, b) ((i) = (((i) & MASK0(SIZE_B, POS_B)) | ((cast(Instruction, b) << POS_B) & MASK1(SIZE_B, POS_B))))

#define GETARG_C(i) (cast(int, ((i) >> POS_C) & MASK1(SIZE_C, 0)))
#define SETARG_C(i, b) ((i) = (((i) & MASK0(SIZE_C, POS_C)) | ((cast(Instruction, b) << POS_C) & MASK1(SIZE_C, POS_C))))

#define GETARG_Bx(i) (cast(int, ((i) >> POS_Bx) & MASK1(SIZE_Bx, 0)))
#define SETARG_Bx(i, b) ((i) = (((i) & MASK0(SIZE_Bx, POS_Bx)) | ((cast(Instruction, b) << POS_Bx) & MASK1(SIZE_Bx, POS_Bx))))

#define GETARG_sBx(i) (GETARG_Bx(i) - MAXARG_sBx)
#define SETARG_sBx(i, b) SETARG_Bx((i), cast(unsigned int, (b) + MAXARG_sBx))

#define CREATE_ABC(o, a, b, c) \
  (cast(Instruction, o) | (cast(Instruction, a) << POS_A) | (cast(Instruction, b) << POS_B) | (cast(Instruction, c) << POS_C))
#define CREATE_ABx(o, a, bc) (cast(Instruction, o) | (cast(Instruction, a) << POS_A) | (cast(Instruction, bc) << POS_Bx))

// Constants in RK operands start at this index.
#define MAXSTACK_RK MAXSTACK
#define ISK(x) ((x) >= MAXSTACK)

// No register is ever this number.
#define NO_REG MAXARG_A

enum OpCode {
  OP_MOVE,       // copy register B to A
  OP_LOADK,      // constant Bx to A
  OP_LOADBOOL,   // boolean B to A; skip the next instruction when C
  OP_LOADNIL,    // nil to registers A..B
  OP_GETUPVAL,   // upvalue B to A
  OP_GETGLOBAL,  // global named by constant Bx to A
  OP_GETTABLE,   // B[RK C] to A
  OP_SETGLOBAL,  // A to the global named by constant Bx
  OP_SETUPVAL,   // A to upvalue B
  OP_SETTABLE,   // A[RK B] = RK C
  OP_NEWTABLE,   // new table to A; B array size (floating byte), C log2 hash size + 1
  OP_SELF,       // B to A+1, B[RK C] to A
  OP_ADD,        // RK B + RK C to A, and so on for the next three
  OP_SUB,
  OP_MUL,
  OP_DIV,
  OP_AND,        // bitwise and of the low words
  OP_OR,         // bitwise or
  OP_SHL,        // shift left by C & 31
  OP_SHR,        // shift right by C & 31, zero fill
  OP_POW,        // exclusive-or of two numbers, else the global __pow
  OP_UNM,        // -B to A
  OP_NOT,        // not B to A
  OP_CONCAT,     // B .. ... .. C to A
  OP_JMP,        // pc += sBx
  OP_EQ,         // skip the next instruction unless (RK B == RK C) == A
  OP_LT,         // the same with <
  OP_LE,         // the same with <=
  OP_TEST,       // skip unless B is true (C 1) / false (C 0); else B to A and jump
  OP_CALL,       // call A with B-1 arguments, keep C-1 results
  OP_TAILCALL,   // return the call of A with B-1 arguments
  OP_RETURN,     // return B-1 values from A
  OP_FORLOOP,    // A += A+2; jump back while within A+1
  OP_TFORLOOP,   // A+2.. = A(A+1, A+2); take the following jump unless A+2 is nil
  OP_TFORPREP,   // a table in A iterates with next; pc += sBx
  OP_SETLIST,    // store A+1.. into the table A from index Bx - Bx % 32 + 1
  OP_SETLISTO,   // the same up to the stack top
  OP_CLOSE,      // close upvalues at A and above
  OP_CLOSURE     // closure of nested function Bx to A; upvalue pseudo-instructions follow
};

#define NUM_OPCODES (cast(int, OP_CLOSURE) + 1)

// Operand classes of each instruction, as the code checker uses them.
enum OpModeMask {
  OpModeBreg = 2,  // B names a register
  OpModeBrk,       // B names a register or a constant
  OpModeCrk,       // C names a register or a constant
  OpModesetA,      // writes register A
  OpModeK,         // Bx names a constant
  OpModeT          // a test: a jump follows
};

extern const lu_byte luaP_opmodes[NUM_OPCODES];
extern const char* const luaP_opnames[NUM_OPCODES];

#define getOpMode(m) (cast(enum OpMode, luaP_opmodes[m] & 3))
#define testOpMode(m, b) (luaP_opmodes[m] & (1 << (b)))
