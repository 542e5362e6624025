// Value and object layouts of the scripting language.
#pragma once

#include <cstring>

#include "engine/script/vm/llimits.h"

// Internal tags (never visible as values).
#define LUA_TPROTO (LUA_TWSTRING + 1)
#define LUA_TUPVAL (LUA_TWSTRING + 2)
// Number of tags with a per-type metatable slot.
#define NUM_TYPETAGS 11

typedef union GCObject GCObject;

#define CommonHeader \
  GCObject* next;    \
  lu_byte tt;        \
  lu_byte marked

struct GCheader {
  CommonHeader;
};

union Value {
  GCObject* gc;
  void* p;
  lua_Number n;
  int b;
};

struct TObject {
  int tt;
  Value value;
};

typedef TObject* StkId;

#define ttisnil(o) (ttype(o) == LUA_TNIL)
#define ttisnumber(o) (ttype(o) == LUA_TNUMBER)
#define ttisstring(o) (ttype(o) == LUA_TSTRING)
#define ttiswstring(o) (ttype(o) == LUA_TWSTRING)
#define ttisanystring(o) (ttisstring(o) || ttiswstring(o))
#define ttistable(o) (ttype(o) == LUA_TTABLE)
#define ttisfunction(o) (ttype(o) == LUA_TFUNCTION)
#define ttisboolean(o) (ttype(o) == LUA_TBOOLEAN)
#define ttisuserdata(o) (ttype(o) == LUA_TUSERDATA)
#define ttisthread(o) (ttype(o) == LUA_TTHREAD)
#define ttislightuserdata(o) (ttype(o) == LUA_TLIGHTUSERDATA)

#define ttype(o) ((o)->tt)
#define gcvalue(o) ((o)->value.gc)
#define pvalue(o) ((o)->value.p)
#define nvalue(o) ((o)->value.n)
#define tsvalue(o) (&(o)->value.gc->ts)
#define uvalue(o) (&(o)->value.gc->u)
#define clvalue(o) (&(o)->value.gc->cl)
#define hvalue(o) (&(o)->value.gc->h)
#define bvalue(o) ((o)->value.b)
#define thvalue(o) (&(o)->value.gc->th)

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

#define setnvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TNUMBER; i_o->value.n = (x); }
#define chgnvalue(obj, x) ((obj)->value.n = (x))
#define setpvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TLIGHTUSERDATA; i_o->value.p = (x); }
#define setbvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TBOOLEAN; i_o->value.b = (x); }
#define setsvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TSTRING; i_o->value.gc = cast(GCObject*, (x)); }
#define setwsvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TWSTRING; i_o->value.gc = cast(GCObject*, (x)); }
// Sets a string of either kind, taking the tag from the string object.
#define setanysvalue(obj, x) { TObject* i_o = (obj); TString* i_s = (x); i_o->tt = i_s->tsv.tt; i_o->value.gc = cast(GCObject*, i_s); }
#define setuvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TUSERDATA; i_o->value.gc = cast(GCObject*, (x)); }
#define setthvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TTHREAD; i_o->value.gc = cast(GCObject*, (x)); }
#define setclvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TFUNCTION; i_o->value.gc = cast(GCObject*, (x)); }
#define sethvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TTABLE; i_o->value.gc = cast(GCObject*, (x)); }
#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)

#define setobj(obj1, obj2) { const TObject* o2 = (obj2); TObject* o1 = (obj1); o1->tt = o2->tt; o1->value = o2->value; }
#define setobjs2s setobj
#define setobj2s setobj
#define setsvalue2s setsvalue
#define setobjt2t setobj
#define setobj2t setobj
#define setobj2n setobj
#define setsvalue2n setsvalue

#define setttype(obj, tt) (ttype(obj) = (tt))

#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

// Strings. Narrow strings hold bytes and a terminating zero byte; wide
// strings (tag LUA_TWSTRING) hold 16-bit units and a terminating zero unit.
// Both live in the one string table; `len' counts bytes or units.
union TString {
  L_Umaxalign dummy;  // aligns the text that follows the header
  struct {
    CommonHeader;
    lu_byte reserved;
    lu_hash hash;
    size_t len;
  } tsv;
};

#define getstr(ts) cast(char*, (ts) + 1)
#define svalue(o) getstr(tsvalue(o))
#define getwstr(ts) cast(lua_WChar*, (ts) + 1)
#define wsvalue(o) getwstr(tsvalue(o))

// Full userdata. The stored size is even for ordinary userdata; a stored size
// of 1 marks a box whose block holds a pointer to an outside object.
union Udata {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    struct Table* metatable;
    size_t len;
  } uv;
};

#define isboxeduserdata(u) (((u)->uv.len & 1) != 0)
// Bytes of a userdata's block: a box holds one full pointer.
#define udatablocksize(u) (isboxeduserdata(u) ? sizeof(void*) : (u)->uv.len)

// Function prototypes.
struct LocVar {
  union TString* varname;
  int startpc;  // first instruction where the variable is in scope
  int endpc;    // first instruction after its scope
};

struct Proto {
  CommonHeader;
  TObject* k;  // the constant table
  Instruction* code;
  struct Proto** p;  // nested functions
  int* lineinfo;     // source line of each instruction
  struct LocVar* locvars;
  union TString** upvalues;  // names of the upvalues
  union TString* source;
  int sizeupvalues;
  int sizek;
  int sizecode;
  int sizelineinfo;
  int sizep;
  int sizelocvars;
  int lineDefined;
  GCObject* gclist;
  lu_byte nups;  // upvalue count
  lu_byte numparams;
  lu_byte is_vararg;
  lu_byte maxstacksize;
};

// Upvalues: open ones point into a stack; closed ones hold their value.
struct UpVal {
  CommonHeader;
  TObject* v;
  TObject value;
};

#define ClosureHeader \
  CommonHeader;       \
  lu_byte isC;        \
  lu_byte nupvalues;  \
  GCObject* gclist

struct CClosure {
  ClosureHeader;
  lua_CFunction f;
  TObject upvalue[1];
};

struct LClosure {
  ClosureHeader;
  struct Proto* p;
  TObject g;  // the function's globals table
  UpVal* upvals[1];
};

union Closure {
  CClosure c;
  LClosure l;
};

#define iscfunction(o) (ttype(o) == LUA_TFUNCTION && clvalue(o)->c.isC)
#define isLfunction(o) (ttype(o) == LUA_TFUNCTION && !clvalue(o)->c.isC)

// Tables. A node's key keeps the chain link in the padding after its type
// tag: 32 bytes a node instead of 40. The link is read and written only as
// `nk.next', the key only as `tvk', whose stores leave the padding alone.
union TKey {
  struct {
    int tt;
    int next;  // offset in nodes to the next node of the chain, 0 at its end
    Value value;
  } nk;
  TObject tvk;
};

struct Node {
  TKey i_key;
  TObject i_val;
};

static_assert(offsetof(TKey, nk.value) == offsetof(TObject, value), "a key's value must lie where a value's does");
static_assert(sizeof(void*) != 8 || sizeof(Node) == 32, "Node grew");

inline Node* gnext(Node* n) { return n->i_key.nk.next ? n + n->i_key.nk.next : nullptr; }
inline void setgnext(Node* n, Node* to) { n->i_key.nk.next = to ? static_cast<int>(to - n) : 0; }

struct Table {
  CommonHeader;
  lu_byte flags;  // bit e set: event e is known to be missing here
  lu_byte lsizenode;  // node count as a power of two
  // Where the last `next' found its entry (array slots first, then nodes):
  // a traversal's next step starts there without looking its key up again.
  // Only a hint: it is used when the entry there still holds the key.
  int nexthint;
  struct Table* metatable;  // never null: own, per-type or default
  TObject* array;
  Node* node;
  Node* firstfree;  // free-slot search goes down from here
  GCObject* gclist;
  int sizearray;
  // log2 of the node count made in the table's own block (0: none). Those
  // nodes serve as the hash part until it first moves to a block of its own.
  lu_byte lsizeinline;
};

#define lmod(s, size) cast(int, (s) & ((size) - 1))
#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))
#define sizearray(t) ((t)->sizearray)

extern const TObject luaO_nilobject;

int luaO_log2(unsigned int x);
int luaO_int2fb(unsigned int x);
// The exponent is capped so that any byte (also one read from a chunk) gives a
// defined value; sizes that large then fail as allocations.
#define fb2int(x) (((x) & 7) << (((x) >> 3) < 27 ? ((x) >> 3) : 27))

int luaO_rawequalObj(const TObject* t1, const TObject* t2);
// Narrow conversion: strtod, white space only after, no other forms.
int luaO_str2d(const char* s, lua_Number* result);
// Wide conversion with its own grammar (hexadecimal with binary exponent).
int luaO_wstr2d(const lua_WChar* s, size_t len, lua_Number* result);

const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* luaO_pushfstring(lua_State* L, const char* fmt, ...);
void luaO_chunkid(char* out, const char* source, int len);

// Defined conversion of a double to the low 32 bits of its truncation to a
// 64-bit integer; values outside the 64-bit range give -2^63 (low word 0).
uint32_t luaO_lowword(lua_Number n);

// Byte copies and compares of the few bytes most script texts hold, inline:
// a library call costs more than the work for them. Every load and store
// stays inside [0, n) of its buffer (a buffer may end at a page's end);
// longer texts go to the C library.
inline uint64_t luaO_load8(const char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}
inline uint32_t luaO_load4(const char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

inline void luaO_copybytes(char* dst, const char* src, size_t n) {
  if (n > 16) {
    memcpy(dst, src, n);
  } else if (n >= 8) {  // two 8-byte moves, overlapping below 16
    uint64_t head = luaO_load8(src), tail = luaO_load8(src + n - 8);
    memcpy(dst, &head, 8);
    memcpy(dst + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head = luaO_load4(src), tail = luaO_load4(src + n - 4);
    memcpy(dst, &head, 4);
    memcpy(dst + n - 4, &tail, 4);
  } else if (n > 0) {  // 1 to 3 bytes: the first, middle and last cover them
    char first = src[0], middle = src[n / 2], last = src[n - 1];
    dst[0] = first;
    dst[n / 2] = middle;
    dst[n - 1] = last;
  }
}

inline bool luaO_samebytes(const char* a, const char* b, size_t n) {
  if (n > 16) return memcmp(a, b, n) == 0;
  if (n >= 8) return ((luaO_load8(a) ^ luaO_load8(b)) | (luaO_load8(a + n - 8) ^ luaO_load8(b + n - 8))) == 0;
  if (n >= 4) return ((luaO_load4(a) ^ luaO_load4(b)) | (luaO_load4(a + n - 4) ^ luaO_load4(b + n - 4))) == 0;
  if (n == 0) return true;
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}
