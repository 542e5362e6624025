// The native API: stack indices (with registry integer indices below
// -40000), pushes that grow the stack, wide strings, per-type metatables.
#include "engine/script/vm/lapi.h"

#include <cstring>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/ltm.h"
#include "engine/script/vm/lundump.h"
#include "engine/script/vm/lvm.h"

namespace {

// Every push first makes room (the stack grows by itself, and moves): a
// value read from the stack for a push is copied out before it.
inline void api_push(lua_State* L) { luaD_checkapipush(L); }
// Only raises top; the api_push before it has already made room, so the two stay paired around
// each write at L->top.
inline void api_incr_top(lua_State* L) { L->top++; }

// Maps a non-positive index to a slot, tested in this order. Indices below LUA_REGISTRYINTBASE
// read the registry's integer entries: LUA_REGISTRYINTBASE - 3 reads entry 3. Indices above
// LUA_REGISTRYINDEX count down from the top, so -1 is top - 1. Next come the registry and the
// globals. Anything else is an upvalue of the running C function, with LUA_GLOBALSINDEX - 1 as
// upvalue 1, or NULL when there is no such upvalue.
TObject* negindex(lua_State* L, int idx) {
  if (idx < LUA_REGISTRYINTBASE) {
    // registry integer entries, read only
    return cast(TObject*, luaH_getnum(hvalue(registry(L)), LUA_REGISTRYINTBASE - idx));
  }
  if (idx > LUA_REGISTRYINDEX) return L->top + idx;
  switch (idx) {
    case LUA_REGISTRYINDEX:
      return registry(L);
    case LUA_GLOBALSINDEX:
      return gt(L);
    default: {
      // The running function sits just below base; only a C closure has upvalues that can be
      // reached this way.
      TObject* func = (L->base - 1);
      idx = LUA_GLOBALSINDEX - idx;
      if (ttisfunction(func) && clvalue(func)->c.isC && idx <= clvalue(func)->c.nupvalues)
        return &clvalue(func)->c.upvalue[idx - 1];
      return NULL;
    }
  }
}

// An index that must be valid.
TObject* luaA_index(lua_State* L, int idx) {
  // Positive indices count from base without any bound check: 1 is the first value of the frame.
  if (idx > 0) return L->base + (idx - 1);
  return negindex(L, idx);
}

// An index that may be above the top (answers NULL then).
TObject* luaA_indexAcceptable(lua_State* L, int idx) {
  if (idx > 0) {
    TObject* o = L->base + (idx - 1);
    // A slot at or above the top reads as absent, which the queries below turn into LUA_TNONE, 0
    // or NULL.
    if (o >= L->top) return NULL;
    return o;
  }
  return negindex(L, idx);
}

// For reading: invalid indices read as nil.
const TObject* readindex(lua_State* L, int idx) {
  const TObject* o = luaA_indexAcceptable(L, idx);
  return o ? o : &luaO_nilobject;
}

// With LUA_MULTRET the results may reach past the frame's limit; raising ci->top keeps the limit
// at or above the stack top. A fixed result count needs no change.
void adjustresults(lua_State* L, int nres) {
  if (nres == LUA_MULTRET && L->top >= L->ci->top) L->ci->top = L->top;
}

}

void luaA_pushobject(lua_State* L, const TObject* o) {
  TObject v = *o;  // `o' may lie in the stack, or in an open upvalue's slot there
  api_push(L);
  setobj2s(L->top, &v);
  api_incr_top(L);
}

// Refuses when the frame would hold more than LUA_MAXCSTACK values. Otherwise it grows the stack
// and raises the frame limit so that size more values fit: with 10 values and size 5, the limit
// becomes top + 5.
int lua_checkstack(lua_State* L, int size) {
  if ((L->top - L->base + size) > LUA_MAXCSTACK) return 0;
  luaD_checkstack(L, size);
  if (L->ci->top < L->top + size) L->ci->top = L->top + size;
  return 1;
}

// Moves the top n values, in the same order, from one state to the other. Nothing happens for the
// same state or for n of 0 or less.
void lua_xmove(lua_State* from, lua_State* to, int n) {
  if (from == to || n <= 0) return;
  luaD_checkstack(to, n);
  from->top -= n;
  for (int i = 0; i < n; i++) {
    setobj2s(to->top, from->top + i);
    to->top++;
  }
  if (to->top > to->ci->top) to->ci->top = to->top;
}

lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf) {
  lua_CFunction old = G(L)->panic;
  G(L)->panic = panicf;
  return old;
}

lua_Alloc lua_getallocf(lua_State* L, void** ud) {
  if (ud) *ud = G(L)->allocUserData;
  return G(L)->alloc;
}

void lua_setallocf(lua_State* L, lua_Alloc f, void* ud) {
  G(L)->alloc = f;
  G(L)->allocUserData = ud;
}

lua_State* lua_newthread(lua_State* L) {
  luaC_checkGC(L);
  lua_State* L1 = luaE_newthread(L);
  api_push(L);
  setthvalue(L->top, L1);
  api_incr_top(L);
  return L1;
}


int lua_gettop(lua_State* L) { return cast(int, L->top - L->base); }

// A non-negative idx sets the count of values: settop(3) with 1 value grows the stack if needed
// and pushes two nils. A negative idx drops -(idx + 1) values, so -1 keeps all of them and -2 pops
// one.
void lua_settop(lua_State* L, int idx) {
  if (idx >= 0) {
    if (L->base + idx > L->top) {
      luaD_checkstack(L, cast(int, L->base + idx - L->top));
      if (L->base + idx > L->ci->top) L->ci->top = L->base + idx;
    }
    while (L->top < L->base + idx) setnilvalue(L->top++);
    L->top = L->base + idx;
  } else {
    L->top += idx + 1;
  }
}

// Shifts every value above idx down one slot, so idx has to name a stack slot.
void lua_remove(lua_State* L, int idx) {
  StkId p = luaA_index(L, idx);
  while (++p < L->top) setobjs2s(p - 1, p);
  L->top--;
}

// Shifts the slots from idx up by one, which copies the top value into the slot at L->top, then
// writes that copy back at idx. Top is not raised, so the count is unchanged and the old top value
// now sits at idx.
void lua_insert(lua_State* L, int idx) {
  StkId p = luaA_index(L, idx);
  for (StkId q = L->top; q > p; q--) setobjs2s(q, q - 1);
  setobjs2s(p, L->top);
}

void lua_replace(lua_State* L, int idx) {
  TObject* o = luaA_index(L, idx);
  // The registry's integer entries (indices below LUA_REGISTRYINTBASE) are never written, but the
  // value is still popped.
  if (o != NULL && idx >= LUA_REGISTRYINTBASE) setobj(o, L->top - 1);
  L->top--;
}

void lua_pushvalue(lua_State* L, int idx) { luaA_pushobject(L, readindex(L, idx)); }


int lua_type(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  return (o == NULL) ? LUA_TNONE : ttype(o);
}

const char* lua_typename(lua_State* L, int t) {
  (void)L;
  // Any tag outside LUA_TNIL through LUA_TWSTRING answers "no value".
  if (t < LUA_TNIL || t > LUA_TWSTRING) return "no value";
  return luaT_typenames[t];
}

int lua_iscfunction(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  return (o == NULL) ? 0 : iscfunction(o);
}

int lua_isnumber(lua_State* L, int idx) {
  TObject n;
  const TObject* o = luaA_indexAcceptable(L, idx);
  return (o != NULL && tonumber(o, &n));
}

int lua_isstring(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  // Numbers count as strings because they convert; wide strings count too.
  return (t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TWSTRING);
}

int lua_isuserdata(lua_State* L, int idx) {
  const TObject* o = luaA_indexAcceptable(L, idx);
  return (o != NULL && (ttisuserdata(o) || ttislightuserdata(o)));
}

int lua_rawequal(lua_State* L, int index1, int index2) {
  StkId o1 = luaA_indexAcceptable(L, index1);
  StkId o2 = luaA_indexAcceptable(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaO_rawequalObj(o1, o2);
}

int lua_equal(lua_State* L, int index1, int index2) {
  StkId o1 = luaA_indexAcceptable(L, index1);
  StkId o2 = luaA_indexAcceptable(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : equalobj(L, o1, o2);
}

int lua_lessthan(lua_State* L, int index1, int index2) {
  StkId o1 = luaA_indexAcceptable(L, index1);
  StkId o2 = luaA_indexAcceptable(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaV_lessthan(L, o1, o2);
}

// A value that does not convert answers 0, the same as a real zero; luaL_checknumber asks
// lua_isnumber to tell the two apart.
lua_Number lua_tonumber(lua_State* L, int idx) {
  TObject n;
  const TObject* o = luaA_indexAcceptable(L, idx);
  if (o != NULL && tonumber(o, &n)) return nvalue(o);
  return 0;
}

int lua_toboolean(lua_State* L, int idx) {
  const TObject* o = luaA_indexAcceptable(L, idx);
  return (o != NULL) && !l_isfalse(o);
}

// A number is converted in place: the slot itself becomes a string, so later type queries on idx
// see a string.
const char* lua_tostring(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  if (o == NULL) return NULL;
  if (ttisstring(o)) return svalue(o);
  if (!ttisnumber(o)) return NULL;
  luaC_checkGC(L);
  o = luaA_indexAcceptable(L, idx);
  luaV_tostring(L, o);
  return svalue(o);
}

// Only wide strings and numbers are answered; a narrow string gives NULL here.
const lua_WChar* lua_towstring(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  if (o == NULL) return NULL;
  if (ttiswstring(o)) return wsvalue(o);
  if (!ttisnumber(o)) return NULL;
  luaC_checkGC(L);
  o = luaA_indexAcceptable(L, idx);
  luaV_towstring(L, o);
  return wsvalue(o);
}

// For wide strings the length counts units, not bytes: the test sees 3 for x, zero, y. A number is
// first converted in place to a narrow string.
size_t lua_strlen(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  if (o == NULL) return 0;
  if (ttisstring(o) || ttiswstring(o)) return tsvalue(o)->tsv.len;
  if (ttisnumber(o)) {
    luaV_tostring(L, o);
    return tsvalue(o)->tsv.len;
  }
  return 0;
}

lua_CFunction lua_tocfunction(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  return (o == NULL || !iscfunction(o)) ? NULL : clvalue(o)->c.f;
}

void* lua_touserdata(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TUSERDATA: {
      Udata* u = uvalue(o);
      // A boxed userdata stores a pointer in its block; that stored pointer is answered, copied
      // out byte by byte, not the block's address.
      if (isboxeduserdata(u)) {
        void* p;
        memcpy(&p, u + 1, sizeof(p));
        return p;
      }
      return (u + 1);
    }
    case LUA_TLIGHTUSERDATA:
      return pvalue(o);
    default:
      return NULL;
  }
}

lua_State* lua_tothread(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  return (o == NULL || !ttisthread(o)) ? NULL : thvalue(o);
}

const void* lua_topointer(lua_State* L, int idx) {
  StkId o = luaA_indexAcceptable(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TTHREAD:
      return gcvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      // Userdata goes through lua_touserdata, so a boxed one answers its stored pointer.
      return lua_touserdata(L, idx);
    default:
      return NULL;
  }
}


void lua_pushnil(lua_State* L) {
  api_push(L);
  setnilvalue(L->top);
  api_incr_top(L);
}

void lua_pushnumber(lua_State* L, lua_Number n) {
  api_push(L);
  setnvalue(L->top, n);
  api_incr_top(L);
}

void lua_pushlstring(lua_State* L, const char* s, size_t len) {
  luaC_checkGC(L);
  // A zero length takes a literal empty string, so s may be NULL then; lua_pushlwstring does the
  // same with its static empty array.
  TString* ts = luaS_newlstr(L, len ? s : "", len);
  api_push(L);
  setsvalue2s(L->top, ts);
  api_incr_top(L);
}

void lua_pushstring(lua_State* L, const char* s) {
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlstring(L, s, strlen(s));
}

void lua_pushlwstring(lua_State* L, const lua_WChar* s, size_t len) {
  static const lua_WChar empty[1] = {0};
  luaC_checkGC(L);
  TString* ts = luaS_newlwstr(L, len ? s : empty, len);
  api_push(L);
  setwsvalue(L->top, ts);
  api_incr_top(L);
}

// Counts units up to the first zero unit; a string with embedded zeros needs lua_pushlwstring.
void lua_pushwstring(lua_State* L, const lua_WChar* s) {
  if (s == NULL) {
    lua_pushnil(L);
    return;
  }
  size_t len = 0;
  while (s[len] != 0) len++;
  lua_pushlwstring(L, s, len);
}

const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  luaC_checkGC(L);
  // Only makes room: luaO_pushvfstring pushes the formatted string itself, so no api_incr_top
  // follows.
  api_push(L);
  return luaO_pushvfstring(L, fmt, argp);
}

const char* lua_pushfstring(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* ret = lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  return ret;
}

// Pops the n upvalues into the closure in stack order, then pushes the closure where they were.
// With a, b on top and n of 2, upvalue 1 is a.
void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) {
  luaC_checkGC(L);
  Closure* cl = luaF_newCclosure(L, n);
  cl->c.f = fn;
  L->top -= n;
  while (n--) setobj2n(&cl->c.upvalue[n], L->top + n);
  api_push(L);
  setclvalue(L->top, cl);
  api_incr_top(L);
}

void lua_pushboolean(lua_State* L, int b) {
  api_push(L);
  setbvalue(L->top, (b != 0));
  api_incr_top(L);
}

void lua_pushlightuserdata(lua_State* L, void* p) {
  api_push(L);
  setpvalue(L->top, p);
  api_incr_top(L);
}

// Takes pointer-sized room but records size 1. Odd sizes mark boxes, while lua_newuserdata rounds
// every ordinary size to even (5 becomes 6), so the two kinds never share a size.
void lua_pushboxeduserdata(lua_State* L, void* p) {
  luaC_checkGC(L);
  Udata* u = luaS_newudata(L, sizeof(void*));
  u->uv.len = 1;  // odd stored size: a box
  memcpy(u + 1, &p, sizeof(p));
  api_push(L);
  setuvalue(L->top, u);
  api_incr_top(L);
}


// The key on top is replaced by its value, metamethods included; the count of values is unchanged.
void lua_gettable(lua_State* L, int idx) {
  StkId t = luaA_index(L, idx);
  luaV_gettable(L, t, L->top - 1, L->top - 1);
}

void lua_rawget(lua_State* L, int idx) {
  StkId t = luaA_index(L, idx);
  setobj2s(L->top - 1, luaH_get(hvalue(t), L->top - 1));
}

// Unlike lua_rawget, this pushes the value and leaves the rest of the stack as it is.
void lua_rawgeti(lua_State* L, int idx, int n) {
  StkId o = luaA_index(L, idx);
  const TObject* v = luaH_getnum(hvalue(o), n);
  api_push(L);
  setobj2s(L->top, v);
  api_incr_top(L);
}

void lua_newtable(lua_State* L) {
  luaC_checkGC(L);
  Table* t = luaH_new(L, 0, 0);
  api_push(L);
  sethvalue(L->top, t);
  api_incr_top(L);
}

void* lua_newuserdata(lua_State* L, size_t size) {
  // Too-large sizes raise before the rounding, so the rounding cannot overflow.
  if (size >= MAX_BLOCKSIZE) luaG_runerror(L, "memory allocation error: block too big");
  size = (size + 1) & ~cast(size_t, 1);  // stored sizes of ordinary userdata are even
  luaC_checkGC(L);
  Udata* u = luaS_newudata(L, size);
  api_push(L);
  setuvalue(L->top, u);
  api_incr_top(L);
  return u + 1;
}

// Tables and userdata carry their own metatable, nil never has one, and other types use their
// per-type entry when it is a table. Nothing is pushed when 0 is answered.
int lua_getmetatable(lua_State* L, int objindex) {
  StkId obj = luaA_indexAcceptable(L, objindex);
  Table* mt = NULL;
  if (obj != NULL) {
    switch (ttype(obj)) {
      case LUA_TTABLE:
        mt = hvalue(obj)->metatable;
        break;
      case LUA_TUSERDATA:
        mt = uvalue(obj)->uv.metatable;
        break;
      case LUA_TNIL:
        break;
      default: {
        const TObject* tm = typemeta(L, ttype(obj));
        if (ttistable(tm)) mt = hvalue(tm);
        break;
      }
    }
  }
  if (mt == NULL) return 0;
  api_push(L);
  sethvalue(L->top, mt);
  api_incr_top(L);
  return 1;
}

void lua_getfenv(lua_State* L, int idx) {
  StkId o = luaA_index(L, idx);
  // Only a Lua function has its own environment; C functions and any other value push the globals
  // table.
  luaA_pushobject(L, ttisfunction(o) && !clvalue(o)->c.isC ? &clvalue(o)->l.g : gt(L));
}

void lua_pushtypemetatable(lua_State* L, int tag) {
  // A tag out of range pushes nil.
  const TObject* mt = (tag >= 0 && tag < NUM_TYPETAGS) ? typemeta(L, tag) : &luaO_nilobject;
  api_push(L);
  setobj2s(L->top, mt);
  api_incr_top(L);
}


void lua_settable(lua_State* L, int idx) {
  StkId t = luaA_index(L, idx);
  luaV_settable(L, t, L->top - 2, L->top - 1);
  L->top -= 2;
}

void lua_rawset(lua_State* L, int idx) {
  StkId t = luaA_index(L, idx);
  setobj2t(luaH_set(L, hvalue(t), L->top - 2), L->top - 1);
  L->top -= 2;
}

void lua_rawseti(lua_State* L, int idx, int n) {
  StkId o = luaA_index(L, idx);
  setobj2t(luaH_setnum(L, hvalue(o), n), L->top - 1);
  L->top--;
}

// A nil value installs the default metatable rather than clearing it. A value that is no table, a
// missing slot, or an object that is neither table nor userdata answers 0. The value is popped in
// every case.
int lua_setmetatable(lua_State* L, int objindex) {
  TObject* obj = luaA_index(L, objindex);
  TObject* mt = L->top - 1;
  Table* h = ttisnil(mt) ? hvalue(defaultmeta(L)) : (ttistable(mt) ? hvalue(mt) : NULL);
  int res = 1;
  if (h == NULL || obj == NULL) {
    res = 0;
  } else {
    switch (ttype(obj)) {
      case LUA_TTABLE:
        hvalue(obj)->metatable = h;
        break;
      case LUA_TUSERDATA:
        uvalue(obj)->uv.metatable = h;
        break;
      default:
        res = 0;
        break;
    }
  }
  L->top--;
  return res;
}

void lua_settypemetatable(lua_State* L, int tag) {
  TObject* mt = L->top - 1;
  // Accepts only a table, for tags from 1 up to below NUM_TYPETAGS; tag 0 is refused here, though
  // lua_pushtypemetatable reads it.
  if (ttistable(mt) && tag > 0 && tag < NUM_TYPETAGS) setobj(typemeta(L, tag), mt);
  L->top--;
}

int lua_setfenv(lua_State* L, int idx) {
  int res = 0;
  StkId o = luaA_index(L, idx);
  // Pops first, so L->top then addresses the popped value; only a table given to a Lua function is
  // kept.
  L->top--;
  if (ttistable(L->top) && isLfunction(o)) {
    setobj(&clvalue(o)->l.g, L->top);
    res = 1;
  }
  return res;
}


void lua_call(lua_State* L, int nargs, int nresults) {
  // The function sits just below its nargs arguments.
  StkId func = L->top - (nargs + 1);
  luaD_call(L, func, nresults);
  adjustresults(L, nresults);
}

namespace {
struct CallS {
  StkId func;
  int nresults;
};

void f_call(lua_State* L, void* ud) {
  CallS* c = cast(CallS*, ud);
  luaD_call(L, c->func, c->nresults);
  adjustresults(L, c->nresults);
}

struct CCallS {
  lua_CFunction func;
  void* ud;
};

// Wraps func in a new closure and calls it with ud as its single light userdata argument; results
// are dropped.
void f_Ccall(lua_State* L, void* ud) {
  CCallS* c = cast(CCallS*, ud);
  Closure* cl = luaF_newCclosure(L, 0);
  cl->c.f = c->func;
  setclvalue(L->top, cl);
  incr_top(L);
  setpvalue(L->top, c->ud);
  incr_top(L);
  luaD_call(L, L->top - 2, 0);
}
}

int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
  // The handler and the function are passed as stack offsets, not pointers, because the stack may
  // move during the call; errfunc 0 means no handler.
  ptrdiff_t func = (errfunc == 0) ? 0 : savestack(L, luaA_index(L, errfunc));
  CallS c;
  c.func = L->top - (nargs + 1);
  c.nresults = nresults;
  return luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
}

int lua_cpcall(lua_State* L, lua_CFunction func, void* ud) {
  CCallS c;
  c.func = func;
  c.ud = ud;
  return luaD_pcall(L, f_Ccall, &c, savestack(L, L->top), 0);
}

int lua_load(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname) {
  ZIO z;
  if (!chunkname) chunkname = "?";
  luaZ_init(&z, reader, data, chunkname);
  return luaD_protectedparser(L, &z, NULL);
}

int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data) {
  TObject* o = L->top - 1;
  // Only a Lua function without upvalues is dumped; anything else answers 0. A zero from luaU_dump
  // becomes 1.
  if (isLfunction(o) && clvalue(o)->l.nupvalues == 0) return luaU_dump(L, clvalue(o)->l.p, writer, data, 0) == 0;
  return 0;
}


// Reported in kilobytes by shifting bytes right by 10: 5000 bytes reads as 4.
int lua_getgcthreshold(lua_State* L) { return cast(int, G(L)->GCthreshold >> 10); }

int lua_getgccount(lua_State* L) { return cast(int, G(L)->nblocks >> 10); }

void lua_setgcthreshold(lua_State* L, int newthreshold) {
  // Negative values clamp to 0, and the following check may start a collection at once.
  if (newthreshold < 0) newthreshold = 0;
  G(L)->GCthreshold = cast(lu_mem, newthreshold) << 10;
  luaC_checkGC(L);
}


const char* lua_version(void) { return LUA_VERSION; }

int lua_error(lua_State* L) { luaG_errormsg(L); }

// The key on top is replaced by the next key, and its value goes above it; only the count needs
// raising after api_push. At the end the key is popped and 0 answered.
int lua_next(lua_State* L, int idx) {
  StkId t = luaA_index(L, idx);
  int more = luaH_next(L, hvalue(t), L->top - 1);
  if (more) {
    api_push(L);
    api_incr_top(L);
  } else
    L->top -= 1;
  return more;
}

// Two or more values join into one; one value stays as it is; zero pushes an empty string.
void lua_concat(lua_State* L, int n) {
  if (n >= 2) {
    luaC_checkGC(L);
    luaV_concat(L, n, cast(int, L->top - L->base) - 1);
    L->top -= (n - 1);
  } else if (n == 0) {
    luaC_checkGC(L);
    TString* ts = luaS_newlstr(L, "", 0);
    api_push(L);
    setsvalue2s(L->top, ts);
    api_incr_top(L);
  }
}

int luaA_border(lua_State* L, int idx) {
  Table* h = hvalue(luaA_index(L, idx));
  // Scans the array part from 1, then goes on key by key through the hash: with 1..3 set and 4 nil
  // it answers 3.
  int n = 1;
  while (n <= h->sizearray && !ttisnil(&h->array[n - 1])) n++;
  while (!ttisnil(luaH_getnum(h, n))) n++;
  return n - 1;
}

int lua_getn(lua_State* L, int idx) {
  StkId t = luaA_index(L, idx);
  Table* h = hvalue(t);
  TObject key;
  setsvalue(&key, luaS_newliteral(L, "n"));
  const TObject* n = luaH_get(h, &key);
  // A numeric "n" field wins, clamped to the int range; NaN fails both tests and clamps to
  // INT_MIN. Otherwise the table's own size is used.
  if (ttisnumber(n)) {
    lua_Number v = nvalue(n);
    if (!(v > -2147483648.0)) return INT_MIN;
    if (!(v < 2147483647.0)) return INT_MAX;
    return cast(int, v);
  }
  return luaH_getn(h);
}


// C upvalues have empty names. Lua ones take their name from the prototype, or "?" when it has
// none for n. An unset Lua upvalue answers NULL.
static const char* aux_upvalue(lua_State* L, int funcindex, int n, TObject** val) {
  StkId fi = luaA_index(L, funcindex);
  if (!ttisfunction(fi)) return NULL;
  Closure* f = clvalue(fi);
  if (f->c.isC) {
    if (n > f->c.nupvalues || n < 1) return NULL;
    *val = &f->c.upvalue[n - 1];
    return "";
  }
  Proto* p = f->l.p;
  if (n > f->l.nupvalues || n < 1 || f->l.upvals[n - 1] == NULL) return NULL;
  *val = f->l.upvals[n - 1]->v;
  return (n <= p->sizeupvalues && p->upvalues[n - 1] != NULL) ? getstr(p->upvalues[n - 1]) : "?";
}

const char* lua_getupvalue(lua_State* L, int funcindex, int n) {
  TObject* val;
  const char* name = aux_upvalue(L, funcindex, n, &val);
  if (name) luaA_pushobject(L, val);
  return name;
}

const char* lua_setupvalue(lua_State* L, int funcindex, int n) {
  TObject* val;
  const char* name = aux_upvalue(L, funcindex, n, &val);
  // Only a found upvalue pops the value; with NULL the stack is left as it is.
  if (name) {
    L->top--;
    setobj(val, L->top);
  }
  return name;
}
