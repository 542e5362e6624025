// Basic internal types and limits of the scripting language.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "engine/script/vm/lua.h"

// Hash values keep 32 bits on every host.
typedef uint32_t lu_hash;
// Memory counts (bytes in use, threshold).
typedef size_t lu_mem;
typedef ptrdiff_t l_mem;
// Number of strings in the string table.
typedef uint32_t ls_nstr;
typedef unsigned char lu_byte;

#define MAX_SIZET ((size_t)(~(size_t)0) - 2)
#define MAX_INT (INT_MAX - 2)
// Requests of this size or more are refused ("block too big").
#define MAX_BLOCKSIZE ((size_t)0xFFFFFFFDu)

#define IntPoint(p) ((lu_hash)((uintptr_t)(p) ^ ((uintptr_t)(p) >> 32)))

typedef union {
  double u;
  void* s;
  long l;
} L_Umaxalign;

typedef double l_uacNumber;

#define cast(t, exp) ((t)(exp))

#define lua_assert(c) ((void)0)

#define api_check(L, o) lua_assert(o)

// One instruction: 32 bits.
typedef uint32_t Instruction;

// Maximum stack size of one function (registers).
#define MAXSTACK 250
// Active local variables per function.
#define MAXVARS 200
// Upvalues per function.
#define MAXUPVALUES 32
// Parameters per function.
#define MAXPARAMS 100
// Call records per thread.
#define LUA_MAXCALLS 4096
// Nested native calls.
#define LUA_MAXCCALLS 200
// Nesting of syntax levels.
#define LUA_MAXPARSERLEVEL 200
// Minimum size of the string table.
#define MINSTRTABSIZE 32
// Minimum size of the scratch buffer.
#define LUA_MINBUFFER 32
// Maximum items per SETLIST.
#define LFIELDS_PER_FLUSH 32
// Limit of a `while' condition, in instructions.
#define MAXEXPWHILE 100
// Size of the ``extra'' stack area.
#define EXTRA_STACK 5
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)
#define BASIC_CI_SIZE 8
// Slots a native function may request per frame.
#define LUA_MAXCSTACK 2048
