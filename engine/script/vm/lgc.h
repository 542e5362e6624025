// The stop-the-world mark and sweep collector.
#pragma once

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"

// Mark bits of collectable objects.
#define MARKBIT 0
#define FINALIZEDBIT 1  // userdata: not finalised yet when set
#define KEYWEAKBIT 2
#define VALUEWEAKBIT 3
#define FIXEDBIT 4

// Whether an allocation point collects now.
#define luaC_needsGC(L) (G(L)->nblocks >= G(L)->GCthreshold || G(L)->gcstress)
#define luaC_checkGC(L) \
  { if (luaC_needsGC(L)) luaC_collectgarbage(L); }

void luaC_separateudata(lua_State* L);
void luaC_callGCTM(lua_State* L);
// Frees what the mark left unmarked (everything when `all'); `nmarkedgc' is
// the number of objects of the rootgc list the mark reached.
void luaC_sweep(lua_State* L, int all, lu_mem nmarkedgc);
void luaC_collectgarbage(lua_State* L);
// Puts a new object on the collector's list. Inline: every table, closure
// and closed upvalue passes here.
inline void luaC_link(lua_State* L, GCObject* o, lu_byte tt) {
  global_State* g = G(L);
  o->gch.next = g->rootgc;
  g->rootgc = o;
  g->strt.nrootgc++;
  o->gch.marked = g->strt.white;  // not marked
  o->gch.tt = tt;
}
// Frees every object (closing a state): finalisers must have run before.
void luaC_freeall(lua_State* L);
// Runs the "__gc" finaliser of every userdata that has one (closing a state).
void luaC_callallgcTM(lua_State* L);
