// The global state shared by all threads of one script state, and the thread.
#pragma once

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/ltm.h"
#include "engine/script/vm/lzio.h"

struct lua_longjmp;  // defined in ldo.cpp

// Table of all strings (narrow and wide).
struct stringtable {
  GCObject** hash;
  ls_nstr nuse;  // number of elements
  int size;
};

// Call-record state bits.
#define CI_C (1 << 0)         // 1 if function is a native function
#define CI_HASFRAME (1 << 1)  // 1 if (Lua) function has an active luaV_execute running it
#define CI_CALLING (1 << 2)   // 1 if Lua function is calling another Lua function
#define CI_SAVEDPC (1 << 3)   // 1 if `savedpc' is updated
#define CI_YIELD (1 << 4)     // 1 if thread is suspended by a yield

// Information about a call.
struct CallInfo {
  StkId base;  // base for called function
  StkId top;   // top for this function
  int state;   // bit fields; see above
  int nresults;  // results the caller expects (LUA_MULTRET for all)
  union {
    struct {  // for Lua functions
      const Instruction* savedpc;
      int tailcalls;  // number of tail calls lost under this entry
    } l;
    struct {  // for native functions
      int dummy;
    } c;
  } u;
};

#define curr_func(L) (clvalue(L->base - 1))
#define ci_func(ci) (clvalue((ci)->base - 1))
#define f_isLua(ci) (!((ci)->state & CI_C))
#define isLua(ci) (ttisfunction((ci)->base - 1) && f_isLua(ci))

// The state shared by all threads.
struct global_State {
  stringtable strt;
  lua_Alloc alloc;
  void* allocUserData;
  GCObject* rootgc;      // list of (almost) all collectable objects
  GCObject* rootudata;   // (separated) list of all userdata
  GCObject* tmudata;     // list of userdata to be finalised
  Mbuffer buff;          // temporary buffer for string concatenation
  lu_mem GCthreshold;
  lu_mem nblocks;        // bytes in use
  lua_CFunction panic;
  TObject _registry;
  TObject _defaultmeta;
  struct lua_State* mainthread;
  Node dummynode[1];  // common node array for all empty tables
  TString* tmname[TM_N];
  TObject typeMetatables[NUM_TYPETAGS];
  // Resumes running inside one another; each one nests native frames.
  int nestedresumes;
  // Tests set this to collect at every allocation point.
  int gcstress;
};

// One thread (coroutine) of a state.
struct lua_State {
  CommonHeader;
  StkId top;   // first free slot in the stack
  StkId base;  // base of current function
  global_State* l_G;
  CallInfo* ci;  // call info for current function
  StkId stack_last;  // last free slot in the stack
  StkId stack;       // stack base
  int stacksize;
  CallInfo* end_ci;   // points after end of ci array
  CallInfo* base_ci;  // array of CallInfo's
  unsigned short size_ci;
  unsigned short nCcalls;     // number of nested native calls
  unsigned short baseCcalls;  // nested native calls when the thread was resumed
  lu_byte hookmask;
  lu_byte allowhook;
  int allocTag;  // handed to the allocator: 1 while the scratch buffer grows
  TObject _gt;   // table of globals
  GCObject* openupval;  // list of open upvalues in this stack
  GCObject* gclist;
  struct lua_longjmp* errorJmp;  // current error recover point
  ptrdiff_t errfunc;  // current error handling function (stack index)
};

#define G(L) (L->l_G)
#define registry(L) (&G(L)->_registry)
#define defaultmeta(L) (&G(L)->_defaultmeta)
#define gt(L) (&L->_gt)
#define typemeta(L, t) (&G(L)->typeMetatables[t])

// Union of all collectable objects.
union GCObject {
  GCheader gch;
  union TString ts;
  union Udata u;
  union Closure cl;
  struct Table h;
  struct Proto p;
  struct UpVal uv;
  struct lua_State th;
};

// Conversions from the union to its members (all start at offset 0).
#define gcotots(o) (reinterpret_cast<union TString*>(o))
#define gcotou(o) (reinterpret_cast<union Udata*>(o))
#define gcotocl(o) (reinterpret_cast<union Closure*>(o))
#define gcotoh(o) (reinterpret_cast<struct Table*>(o))
#define gcotop(o) (reinterpret_cast<struct Proto*>(o))
#define gcotouv(o) (reinterpret_cast<struct UpVal*>(o))
#define ngcotouv(o) (reinterpret_cast<struct UpVal*>(o))
#define gcototh(o) (reinterpret_cast<struct lua_State*>(o))

#define valtogco(v) (cast(GCObject*, (v)))

lua_State* luaE_newthread(lua_State* L);
void luaE_freethread(lua_State* L, lua_State* L1);
