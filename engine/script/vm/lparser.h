// The parser.
#pragma once

#include "engine/script/vm/llimits.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lzio.h"

// Expression descriptor kinds.
enum expkind {
  VVOID,      // nothing (empty list)
  VNIL,
  VTRUE,
  VFALSE,
  VK,         // info = constant index
  VLOCAL,     // info = register of the local
  VUPVAL,     // info = upvalue index
  VGLOBAL,    // info = constant index of the name
  VINDEXED,   // info = table register; aux = key in RK form
  VJMP,       // info = the jump instruction
  VRELOCABLE, // info = instruction whose A is still open
  VNONRELOC,  // info = register holding the value
  VCALL       // info = the CALL instruction
};

struct expdesc {
  expkind k;
  int info, aux;
  int t;  // jumps taken when the value is true
  int f;  // jumps taken when the value is false
};

struct BlockCnt;  // defined in lparser.cpp

// One function being compiled.
struct FuncState {
  Proto* f;   // the prototype being built
  Table* h;   // constant value -> index
  struct FuncState* prev;
  struct LexState* ls;
  lua_State* L;
  struct BlockCnt* bl;  // innermost open block
  int pc;         // index of the next instruction
  int lasttarget; // last position a jump may land on
  int jpc;        // jumps waiting for the next instruction
  int freereg;    // first unused register
  int nk;         // constants so far
  int np;         // nested functions so far
  int nlocvars;   // local-variable records so far
  int nactvar;    // locals in scope
  expdesc upvalues[MAXUPVALUES];
  int actvar[MAXVARS];  // records of the locals in scope
};

Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff);
