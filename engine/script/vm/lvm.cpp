// The virtual machine: conversions, indexing with per-type metatables,
// arithmetic, bit operations, concatenation, comparisons and the
// instruction loop.
#include "engine/script/vm/lvm.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/ltm.h"

#define MAXTAGLOOP 100

const TObject* luaV_tonumber(const TObject* obj, TObject* n) {
  lua_Number num;
  if (ttisnumber(obj)) return obj;
  if (ttisstring(obj) && luaO_str2d(svalue(obj), &num)) {
    setnvalue(n, num);
    return n;
  }
  if (ttiswstring(obj) && luaO_wstr2d(wsvalue(obj), tsvalue(obj)->tsv.len, &num)) {
    setnvalue(n, num);
    return n;
  }
  return NULL;
}

// Numbers print as "%.14g" does. A whole number of at most 14 digits prints
// as its plain digits under that format, so those are written here without
// the C library's floating-point formatting, which costs most of the time of
// scripts that build keys or texts from counters. The digits are counted
// first and written in place, two a step from the last.
size_t luaV_number2str(lua_Number n, char* s, size_t size) {
  if (n > -1e14 && n < 1e14) {
    long long i = cast(long long, n);
    if (cast(lua_Number, i) == n && (i != 0 || !std::signbit(n))) {
      static const char kPairs[] =
          "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
          "8081828384858687888990919293949596979899";
      static const unsigned long long kPow10[15] = {
          1ull,           10ull,           100ull,           1000ull,           10000ull,
          100000ull,      1000000ull,      10000000ull,      100000000ull,      1000000000ull,
          10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull};
      unsigned long long u = i < 0 ? 0ull - cast(unsigned long long, i) : cast(unsigned long long, i);
      // The digit count from the bit length: 1233 / 4096 is just above
      // log10(2), and one compare corrects the estimate. u | 1 has as many
      // digits as u and counts 0 as one digit.
      int t = ((64 - __builtin_clzll(u | 1)) * 1233) >> 12;
      size_t len = cast(size_t, t + 1 - ((u | 1) < kPow10[t])) + (i < 0);
      if (len < size) {
        char* p = s + len;
        *p = '\0';
        while (u > 0xFFFFFFFFull) {
          p -= 2;
          memcpy(p, kPairs + (u % 100) * 2, 2);
          u /= 100;
        }
        uint32_t v = cast(uint32_t, u);  // the rest in cheaper 32-bit divisions
        while (v >= 100) {
          p -= 2;
          memcpy(p, kPairs + (v % 100) * 2, 2);
          v /= 100;
        }
        if (v >= 10) {
          p -= 2;
          memcpy(p, kPairs + v * 2, 2);
        } else {
          *--p = cast(char, '0' + v);
        }
        if (i < 0) *--p = '-';
        return len;
      }
    }
  }
  int len = snprintf(s, size, "%.14g", n);
  return len < 0 ? 0 : cast(size_t, len);
}

int luaV_tostring(lua_State* L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[32];
  size_t len = luaV_number2str(nvalue(obj), s, sizeof(s));
  setsvalue2s(obj, luaS_newlstr(L, s, len));
  return 1;
}

int luaV_towstring(lua_State* L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[32];
  lua_WChar w[32];
  size_t len = luaV_number2str(nvalue(obj), s, sizeof(s));
  for (size_t i = 0; i < len; i++) w[i] = cast(unsigned char, s[i]);
  setwsvalue(obj, luaS_newlwstr(L, w, len));
  return 1;
}

// Calls a metamethod with two arguments; its result is left at the top.
static void callTMres(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2) {
  setobj2s(L->top, f);
  setobj2s(L->top + 1, p1);
  setobj2s(L->top + 2, p2);
  luaD_checkstack(L, 3);
  L->top += 3;
  luaD_call(L, L->top - 3, 1);
  L->top--;
}

static void callTM(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2, const TObject* p3) {
  setobj2s(L->top, f);
  setobj2s(L->top + 1, p1);
  setobj2s(L->top + 2, p2);
  setobj2s(L->top + 3, p3);
  luaD_checkstack(L, 4);
  L->top += 4;
  luaD_call(L, L->top - 4, 0);
}

void luaV_gettable(lua_State* L, const TObject* t, TObject* key, StkId val) {
  TObject utmp;
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TObject* tm;
    if (ttistable(t)) {
      Table* h = hvalue(t);
      const TObject* res = luaH_get(h, key);
      if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == NULL) {
        setobj2s(val, res);
        return;
      }
    } else if (ttisuserdata(t)) {
      Table* mt = uvalue(t)->uv.metatable;
      tm = fasttm(L, mt, TM_INDEX);
      if (tm == NULL) {
        // Without "__index" a userdata reads its metatable itself.
        sethvalue(&utmp, mt);
        t = &utmp;
        continue;
      }
    } else if (ttisnil(t)) {
      luaG_typeerror(L, t, "index");
    } else {
      // Other types read their per-type table.
      t = typemeta(L, ttype(t));
      if (!ttistable(t)) luaG_typeerror(L, t, "index");
      continue;
    }
    if (ttisfunction(tm)) {
      ptrdiff_t res = savestack(L, val);  // the call may move the stack
      callTMres(L, tm, t, key);
      val = restorestack(L, res);
      setobj2s(val, L->top);
      return;
    }
    t = tm;
  }
  luaG_runerror(L, "loop in gettable");
}

void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val) {
  // A "__newindex" table to go on with, copied out of its metatable's node:
  // the key going into it may grow that table and free the node.
  TObject next;
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TObject* tm;
    if (ttistable(t)) {
      Table* h = hvalue(t);
      TObject* oldval = luaH_set(L, h, key);
      if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == NULL) {
        setobj2t(oldval, val);
        return;
      }
    } else if (ttisuserdata(t)) {
      tm = fasttm(L, uvalue(t)->uv.metatable, TM_NEWINDEX);
      if (tm == NULL) luaG_typeerror(L, t, "index");
    } else if (ttisnil(t)) {
      luaG_typeerror(L, t, "index");
    } else {
      t = typemeta(L, ttype(t));  // other types store into their per-type table
      if (!ttistable(t)) luaG_typeerror(L, t, "index");
      continue;
    }
    if (ttisfunction(tm)) {
      callTM(L, tm, t, key, val);
      return;
    }
    setobj(&next, tm);
    t = &next;
  }
  luaG_runerror(L, "loop in settable");
}

// The slot a table holds for a key the interpreter reads or writes most, an
// integer inside the array part or a narrow string, found without the general
// path's type dispatch; NULL for any other key, and luaO_nilobject for a
// string the table does not hold.
[[gnu::always_inline]] static inline const TObject* rawslot(Table* h, const TObject* key) {
  if (ttisnumber(key)) {
    lua_Number n = nvalue(key);
    if (n >= 1 && n <= h->sizearray) {
      int k = cast(int, n);
      if (cast(lua_Number, k) == n) return &h->array[k - 1];
    }
    return NULL;
  }
  if (ttisstring(key)) return luaH_getstr(h, tsvalue(key));
  return NULL;
}

// Reads as luaV_gettable does when the table holds a value for the key
// itself; answers 0 to leave every other case to luaV_gettable.
[[gnu::always_inline]] static inline int fastget(const TObject* t, const TObject* key, StkId val) {
  if (!ttistable(t)) return 0;
  const TObject* res = rawslot(hvalue(t), key);
  if (res == NULL || ttisnil(res)) return 0;
  setobj2s(val, res);
  return 1;
}

// Writes as luaV_settable does when the key already has a slot and either
// holds a value or no "__newindex" applies, or when the key is a narrow
// string the table lacks and no "__newindex" applies; answers 0 otherwise.
// The caller saves the position first: a new key may grow the table.
[[gnu::always_inline]] static inline int fastset(lua_State* L, const TObject* t, const TObject* key, const TObject* val) {
  if (!ttistable(t)) return 0;
  Table* h = hvalue(t);
  const TObject* slot = rawslot(h, key);
  if (slot == NULL) return 0;
  if (slot == &luaO_nilobject) {
    // A narrow string the table lacks, where no "__newindex" applies, goes in
    // as luaV_settable puts it, without the second lookup. A table that is
    // its own metatable takes the general path: there the insertion itself
    // changes what the metamethod lookup answers.
    if (h->metatable == h || fasttm(L, h->metatable, TM_NEWINDEX) != NULL) return 0;
    h->flags = 0;
    setobj2t(luaH_newstrkey(L, h, key), val);
    return 1;
  }
  if (ttisnil(slot) && fasttm(L, h->metatable, TM_NEWINDEX) != NULL) return 0;
  h->flags = 0;
  setobj2t(cast(TObject*, slot), val);
  return 1;
}

static int call_binTM(lua_State* L, const TObject* p1, const TObject* p2, StkId res, TMS event) {
  const TObject* tm = luaT_gettmbyobj(L, p1, event);
  ptrdiff_t result = savestack(L, res);
  if (ttisnil(tm)) tm = luaT_gettmbyobj(L, p2, event);
  if (!ttisfunction(tm)) return 0;
  callTMres(L, tm, p1, p2);
  res = restorestack(L, result);
  setobjs2s(res, L->top);
  return 1;
}

static const TObject* get_compTM(lua_State* L, Table* mt1, Table* mt2, TMS event) {
  const TObject* tm1 = fasttm(L, mt1, event);
  if (tm1 == NULL) return NULL;
  if (mt1 == mt2) return tm1;
  const TObject* tm2 = fasttm(L, mt2, event);
  if (tm2 == NULL) return NULL;
  if (luaO_rawequalObj(tm1, tm2)) return tm1;
  return NULL;
}

static int call_orderTM(lua_State* L, const TObject* p1, const TObject* p2, TMS event) {
  const TObject* tm1 = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm1)) return -1;
  const TObject* tm2 = luaT_gettmbyobj(L, p2, event);
  if (!luaO_rawequalObj(tm1, tm2)) return -1;
  callTMres(L, tm1, p1, p2);
  return !l_isfalse(L->top);
}

// String order with the locale's collation; embedded zeros allowed.
static int luaV_strcmp(const TString* ls, const TString* rs) {
  const char* l = getstr(ls);
  size_t ll = ls->tsv.len;
  const char* r = getstr(rs);
  size_t lr = rs->tsv.len;
  for (;;) {
    int temp = strcoll(l, r);
    if (temp != 0) return temp;
    size_t len = strlen(l);
    if (len == lr)
      return (len == ll) ? 0 : 1;
    else if (len == ll)
      return -1;
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r) {
  int res;
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) < nvalue(r);
  if (ttisstring(l)) return luaV_strcmp(tsvalue(l), tsvalue(r)) < 0;
  if ((res = call_orderTM(L, l, r, TM_LT)) != -1) return res;
  luaG_ordererror(L, l, r);
}

static int luaV_lessequal(lua_State* L, const TObject* l, const TObject* r) {
  int res;
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) <= nvalue(r);
  if (ttisstring(l)) return luaV_strcmp(tsvalue(l), tsvalue(r)) <= 0;
  if ((res = call_orderTM(L, l, r, TM_LE)) != -1) return res;
  if ((res = call_orderTM(L, r, l, TM_LT)) != -1) return !res;
  luaG_ordererror(L, l, r);
}

int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2) {
  const TObject* tm;
  switch (ttype(t1)) {
    case LUA_TNIL:
      return 1;
    case LUA_TNUMBER:
      return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
      return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
      return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA: {
      if (uvalue(t1) == uvalue(t2)) return 1;
      tm = get_compTM(L, uvalue(t1)->uv.metatable, uvalue(t2)->uv.metatable, TM_EQ);
      break;
    }
    case LUA_TTABLE: {
      if (hvalue(t1) == hvalue(t2)) return 1;
      tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;
    }
    default:
      return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == NULL) return 0;
  callTMres(L, tm, t1, t2);
  return !l_isfalse(L->top);
}

// Converts an operand of the concatenation in place; answers 0 when it is
// not of the mode's string kind (strings of the other kind never convert).
static int concatconv(lua_State* L, StkId o, int wide) {
  if (wide) return ttiswstring(o) || luaV_towstring(L, o);
  return ttisstring(o) || luaV_tostring(L, o);
}

// The numbers of one narrow join, written out once: they join as their text
// without becoming strings of their own (the operands are temporaries).
// Numbers past the first kMax are converted in place as strings.
struct JoinNumbers {
  static constexpr int kMax = 16;
  StkId slot[kMax];
  char text[kMax][32];
  size_t len[kMax];
  int count = 0;
};

// The length of a narrow operand as it joins; false when it is neither a
// string nor a number.
static bool joinlength(lua_State* L, StkId o, JoinNumbers* numbers, size_t* len) {
  if (ttisstring(o)) {
    *len = tsvalue(o)->tsv.len;
    return true;
  }
  if (!ttisnumber(o)) return false;
  if (numbers->count == JoinNumbers::kMax) {
    luaV_tostring(L, o);
    *len = tsvalue(o)->tsv.len;
    return true;
  }
  int i = numbers->count++;
  numbers->slot[i] = o;
  numbers->len[i] = luaV_number2str(nvalue(o), numbers->text[i], sizeof(numbers->text[i]));
  *len = numbers->len[i];
  return true;
}

static bool isjoinable(const TObject* o) { return ttisstring(o) || ttisnumber(o); }

// The text of a joinable operand; a number's is written in `number'.
static inline const char* jointext(const TObject* o, char (&number)[32], size_t* len) {
  if (ttisstring(o)) {
    *len = tsvalue(o)->tsv.len;
    return getstr(tsvalue(o));
  }
  *len = luaV_number2str(nvalue(o), number, sizeof(number));
  return number;
}

// A join of just two operands, both joinable, the right one not empty: the
// commonest, done as the general step does it without its bookkeeping.
static int concattwo(lua_State* L, StkId top, const Table* keyof) {
  char numbers[2][32];
  size_t l1, l2;
  const char* s2 = jointext(top - 1, numbers[1], &l2);
  const char* s1 = jointext(top - 2, numbers[0], &l1);
  lu_mem tl = cast(lu_mem, l1) + cast(lu_mem, l2);
  if (tl >= 0xFFFFFFFEu) luaG_runerror(L, "string size overflow");
  char* buffer = luaZ_openspace(L, &G(L)->buff, tl);
  luaO_copybytes(buffer, s1, l1);
  luaO_copybytes(buffer + l1, s2, l2);
  setsvalue2s(top - 2, keyof != NULL ? luaS_newlstrfor(L, buffer, tl, keyof) : luaS_newlstr(L, buffer, tl));
  return 2;
}

// One step of a narrow concatenation at the top two operands and as many
// below them as join; answers how many it took (one result replaces them).
// A step that calls a metamethod clears `*keyof': the metamethod, or a
// collection it runs, may free that table.
static int concatnarrow(lua_State* L, StkId top, int total, const Table** keyof) {
  if (!isjoinable(top - 2) || !isjoinable(top - 1)) {
    // The first operand is converted before the second is looked at, so a
    // metamethod sees a number below a non-string as its text.
    if (isjoinable(top - 2) && ttisnumber(top - 2)) luaV_tostring(L, top - 2);
    *keyof = NULL;
    if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
    return 2;
  }
  if (ttisstring(top - 1) && tsvalue(top - 1)->tsv.len == 0) {
    if (ttisnumber(top - 2)) luaV_tostring(L, top - 2);  // "x" .. "" is "x" as a string
    return 2;
  }
  if (total == 2) return concattwo(L, top, *keyof);
  JoinNumbers numbers;
  size_t l1 = 0, l2 = 0;
  joinlength(L, top - 1, &numbers, &l1);
  joinlength(L, top - 2, &numbers, &l2);
  lu_mem tl = cast(lu_mem, l1) + cast(lu_mem, l2);
  int n;
  for (n = 2; n < total; n++) {
    size_t l = 0;
    if (!joinlength(L, top - n - 1, &numbers, &l)) break;
    tl += l;
    if (tl >= 0xFFFFFFFEu) luaG_runerror(L, "string size overflow");
  }
  if (tl >= 0xFFFFFFFEu) luaG_runerror(L, "string size overflow");
  char* buffer = luaZ_openspace(L, &G(L)->buff, tl);
  lu_mem pos = 0;
  for (int j = n; j > 0; j--) {
    StkId o = top - j;
    if (ttisstring(o)) {
      TString* s = tsvalue(o);
      luaO_copybytes(buffer + pos, getstr(s), s->tsv.len);
      pos += s->tsv.len;
      continue;
    }
    int i = 0;
    while (numbers.slot[i] != o) i++;
    luaO_copybytes(buffer + pos, numbers.text[i], numbers.len[i]);
    pos += numbers.len[i];
  }
  setsvalue2s(top - n, luaS_newlstr(L, buffer, tl));
  return n;
}

// `keyof', when not null, is a table the result is about to index: a hint
// for making the result, good only while no metamethod has run.
static void concatwith(lua_State* L, int total, int last, const Table* keyof) {
  // The last string of either kind (scanning from the end) picks the mode.
  int wide = 0;
  for (int j = last; j > last - total; j--) {
    StkId o = L->base + j;
    if (ttisstring(o)) break;
    if (ttiswstring(o)) {
      wide = 1;
      break;
    }
  }
  if (!wide) {
    do {
      int n = concatnarrow(L, L->base + last + 1, total, &keyof);
      total -= n - 1;
      last -= n - 1;
    } while (total > 1);
    return;
  }
  size_t unit = sizeof(lua_WChar);
  do {
    StkId top = L->base + last + 1;
    int n = 2;
    if (!concatconv(L, top - 2, wide) || !concatconv(L, top - 1, wide)) {
      if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
    } else if (tsvalue(top - 1)->tsv.len > 0) {
      lu_mem tl = cast(lu_mem, tsvalue(top - 1)->tsv.len) + cast(lu_mem, tsvalue(top - 2)->tsv.len);
      for (n = 2; n < total && concatconv(L, top - n - 1, wide); n++) {
        tl += tsvalue(top - n - 1)->tsv.len;
        if (tl >= 0xFFFFFFFEu) luaG_runerror(L, "string size overflow");
      }
      if (tl >= 0xFFFFFFFEu) luaG_runerror(L, "string size overflow");
      char* buffer = luaZ_openspace(L, &G(L)->buff, tl * unit);
      lu_mem pos = 0;
      for (int j = n; j > 0; j--) {
        TString* s = tsvalue(top - j);
        size_t l = s->tsv.len;
        memcpy(buffer + pos * unit, getwstr(s), l * unit);
        pos += l;
      }
      setwsvalue(top - n, luaS_newlwstr(L, cast(const lua_WChar*, buffer), tl));
    }
    total -= n - 1;
    last -= n - 1;
  } while (total > 1);
}

void luaV_concat(lua_State* L, int total, int last) { concatwith(L, total, last, NULL); }

// The table the next instruction indexes with register `a', when it is a
// read or write of a table at that key: a join making a key names it. It is
// read before the join, so the join forgets it once a metamethod runs.
static const Table* keytable(const Instruction* pc, StkId base, int a) {
  Instruction next = *pc;
  const TObject* t = NULL;
  if (GET_OPCODE(next) == OP_SETTABLE && GETARG_B(next) == a)
    t = base + GETARG_A(next);
  else if (GET_OPCODE(next) == OP_GETTABLE && GETARG_C(next) == a)
    t = base + GETARG_B(next);
  return t != NULL && ttistable(t) ? hvalue(t) : NULL;
}

static void Arith(lua_State* L, StkId ra, const TObject* rb, const TObject* rc, TMS op) {
  TObject tempb, tempc;
  const TObject *b, *c;
  if ((b = luaV_tonumber(rb, &tempb)) != NULL && (c = luaV_tonumber(rc, &tempc)) != NULL) {
    switch (op) {
      case TM_ADD:
        setnvalue(ra, nvalue(b) + nvalue(c));
        break;
      case TM_SUB:
        setnvalue(ra, nvalue(b) - nvalue(c));
        break;
      case TM_MUL:
        setnvalue(ra, nvalue(b) * nvalue(c));
        break;
      case TM_DIV:
        setnvalue(ra, nvalue(b) / nvalue(c));
        break;
      case TM_POW: {
        // Numeric strings: the exponentiation lives in the global `__pow'.
        const TObject* f = luaH_getstr(hvalue(gt(L)), G(L)->tmname[TM_POW]);
        ptrdiff_t res = savestack(L, ra);
        if (!ttisfunction(f)) luaG_runerror(L, "`__pow' (`^' operator) is not a function");
        TObject bb = *b, cc = *c;
        callTMres(L, f, &bb, &cc);
        ra = restorestack(L, res);
        setobjs2s(ra, L->top);
        break;
      }
      default:
        lua_assert(0);
        break;
    }
  } else if (!call_binTM(L, rb, rc, ra, op)) {
    luaG_aritherror(L, rb, rc);
  }
}

// Bit operations work on the low 32-bit words of two numbers only.
static void Bitop(lua_State* L, StkId ra, const TObject* rb, const TObject* rc, OpCode op) {
  if (!ttisnumber(rb) || !ttisnumber(rc)) luaG_aritherror(L, rb, rc);
  uint32_t b = luaO_lowword(nvalue(rb));
  uint32_t c = luaO_lowword(nvalue(rc));
  uint32_t r;
  switch (op) {
    case OP_AND:
      r = b & c;
      break;
    case OP_OR:
      r = b | c;
      break;
    case OP_SHL:
      r = b << (c & 31);
      break;
    case OP_SHR:
      r = b >> (c & 31);
      break;
    default:
      r = b ^ c;
      break;
  }
  setnvalue(ra, cast(lua_Number, r));
}

#define RA(i) (base + GETARG_A(i))
#define XRA(i) (L->base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
#define RKB(i) ((GETARG_B(i) < MAXSTACK) ? RB(i) : k + GETARG_B(i) - MAXSTACK)
#define RC(i) (base + GETARG_C(i))
#define RKC(i) ((GETARG_C(i) < MAXSTACK) ? RC(i) : k + GETARG_C(i) - MAXSTACK)
#define KBx(i) (k + GETARG_Bx(i))

void luaV_countstep(lua_State* L) {
  global_State* g = G(L);
  if (g->stepbudget == 0) return;
  if (g->stepbudget == 1) luaG_runerror(L, "step budget exhausted");
  g->stepbudget--;
}

// The running frame's record holds the position after the instruction being
// run whenever anything outside the loop can look at it: errors (their line
// and the names in their messages), calls, collections and their finalisers.
// It is stored before each such step rather than at every instruction.
#define savepc() (L->ci->u.l.savedpc = pc)
// Every loop and every call passes through a jump or a call, so counting
// those bounds a run.
#define countstep(L)                          \
  do {                                        \
    if (G(L)->stepbudget) {                   \
      savepc();                               \
      luaV_countstep(L);                      \
    }                                         \
  } while (0)
#define dojump(pc, i) \
  do {                \
    countstep(L);     \
    (pc) += (i);      \
  } while (0)
#define Protect(x) { savepc(); x; base = L->base; }
// Arithmetic on two numbers at once, anything else through its metamethod.
#define vmarith(numop, event)                           \
  do {                                                  \
    TObject* rb = RKB(i);                               \
    TObject* rc = RKC(i);                               \
    if (ttisnumber(rb) && ttisnumber(rc)) {             \
      setnvalue(ra, nvalue(rb) numop nvalue(rc));       \
    } else                                              \
      Protect(Arith(L, ra, rb, rc, event));             \
    vmnext();                                           \
  } while (0)
// A comparison skips the jump that follows it unless its result is A: two
// numbers are compared at once, anything else through `slow'.
#define vmcompare(numop, slow)                      \
  do {                                              \
    TObject* rb = RKB(i);                           \
    TObject* rc = RKC(i);                           \
    int res;                                        \
    if (ttisnumber(rb) && ttisnumber(rc))           \
      res = nvalue(rb) numop nvalue(rc);            \
    else                                            \
      Protect(res = slow);                          \
    if (res != GETARG_A(i))                         \
      pc++;                                         \
    else                                            \
      dojump(pc, GETARG_sBx(*pc) + 1);              \
    vmnext();                                       \
  } while (0)
// luaC_checkGC, with the position saved only when a collection runs.
#define checkGC()                                                   \
  do {                                                              \
    if (luaC_needsGC(L)) {                                          \
      savepc();                                                     \
      luaC_collectgarbage(L);                                       \
      base = L->base;                                               \
    }                                                               \
  } while (0)

// Each instruction's code ends by fetching and dispatching the next one, so
// every instruction has its own indirect jump for the predictor.
#define vmcase(op) L_##op:
// GCC would merge those jumps into one again; clang keeps them apart itself.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEPDISPATCHJUMPS [[gnu::optimize("no-crossjumping")]]
#else
#define KEEPDISPATCHJUMPS
#endif
#define vmnext()                           \
  do {                                     \
    i = *pc++;                             \
    ra = RA(i);                            \
    goto* kDispatch[GET_OPCODE(i)];        \
  } while (0)

KEEPDISPATCHJUMPS void luaV_execute(lua_State* L, int nexeccalls) {
  // Instruction numbers without an instruction are ignored.
  static const void* const kDispatch[1 << SIZE_OP] = {
      &&L_OP_MOVE,     &&L_OP_LOADK,    &&L_OP_LOADBOOL, &&L_OP_LOADNIL,  &&L_OP_GETUPVAL, &&L_OP_GETGLOBAL,
      &&L_OP_GETTABLE, &&L_OP_SETGLOBAL, &&L_OP_SETUPVAL, &&L_OP_SETTABLE, &&L_OP_NEWTABLE, &&L_OP_SELF,
      &&L_OP_ADD,      &&L_OP_SUB,      &&L_OP_MUL,      &&L_OP_DIV,      &&L_OP_AND,      &&L_OP_OR,
      &&L_OP_SHL,      &&L_OP_SHR,      &&L_OP_POW,      &&L_OP_UNM,      &&L_OP_NOT,      &&L_OP_CONCAT,
      &&L_OP_JMP,      &&L_OP_EQ,       &&L_OP_LT,       &&L_OP_LE,       &&L_OP_TEST,     &&L_OP_CALL,
      &&L_OP_TAILCALL, &&L_OP_RETURN,   &&L_OP_FORLOOP,  &&L_OP_TFORLOOP, &&L_OP_TFORPREP, &&L_OP_SETLIST,
      &&L_OP_SETLISTO, &&L_OP_CLOSE,    &&L_OP_CLOSURE,  &&L_none,        &&L_none,        &&L_none,
      &&L_none,        &&L_none,        &&L_none,        &&L_none,        &&L_none,        &&L_none,
      &&L_none,        &&L_none,        &&L_none,        &&L_none,        &&L_none,        &&L_none,
      &&L_none,        &&L_none,        &&L_none,        &&L_none,        &&L_none,        &&L_none,
      &&L_none,        &&L_none,        &&L_none,        &&L_none};
  static_assert(NUM_OPCODES == 39, "every instruction needs its entry in kDispatch");
  LClosure* cl;
  StkId base;
  TObject* k;
  const Instruction* pc;
  Instruction i;
  StkId ra;
reentry:
  cl = &clvalue(L->base - 1)->l;
  base = L->base;
  k = cl->p->k;
  pc = L->ci->u.l.savedpc;
  vmnext();
  vmcase(OP_MOVE) {
    setobjs2s(ra, RB(i));
    vmnext();
  }
  vmcase(OP_LOADK) {
    setobj2s(ra, KBx(i));
    vmnext();
  }
  vmcase(OP_LOADBOOL) {
    setbvalue(ra, GETARG_B(i));
    if (GETARG_C(i)) pc++;
    vmnext();
  }
  vmcase(OP_LOADNIL) {
    TObject* rb = RB(i);
    do {
      setnilvalue(rb--);
    } while (rb >= ra);
    vmnext();
  }
  vmcase(OP_GETUPVAL) {
    int b = GETARG_B(i);
    setobj2s(ra, cl->upvals[b]->v);
    vmnext();
  }
  vmcase(OP_GETGLOBAL) {
    TObject* rb = KBx(i);
    if (!fastget(&cl->g, rb, ra)) Protect(luaV_gettable(L, &cl->g, rb, ra));
    vmnext();
  }
  vmcase(OP_GETTABLE) {
    StkId rb = RB(i);
    TObject* rc = RKC(i);
    if (!fastget(rb, rc, ra)) Protect(luaV_gettable(L, rb, rc, ra));
    vmnext();
  }
  vmcase(OP_SETGLOBAL) {
    savepc();  // a new key may grow the table
    if (!fastset(L, &cl->g, KBx(i), ra)) Protect(luaV_settable(L, &cl->g, KBx(i), ra));
    vmnext();
  }
  vmcase(OP_SETUPVAL) {
    UpVal* uv = cl->upvals[GETARG_B(i)];
    setobj(uv->v, ra);
    vmnext();
  }
  vmcase(OP_SETTABLE) {
    TObject* rb = RKB(i);
    TObject* rc = RKC(i);
    savepc();  // a new key may grow the table
    if (!fastset(L, ra, rb, rc)) Protect(luaV_settable(L, ra, rb, rc));
    vmnext();
  }
  vmcase(OP_NEWTABLE) {
    int b = GETARG_B(i);
    if (b != 0) b = fb2int(b);  // most constructors have no list part
    savepc();
    Table* t = luaH_new(L, b, GETARG_C(i));
    sethvalue(ra, t);
    checkGC();
    vmnext();
  }
  vmcase(OP_SELF) {
    StkId rb = RB(i);
    TObject* rc = RKC(i);
    setobjs2s(ra + 1, rb);
    if (!fastget(rb, rc, ra)) Protect(luaV_gettable(L, rb, rc, ra));
    vmnext();
  }
  vmcase(OP_ADD) vmarith(+, TM_ADD);
  vmcase(OP_SUB) vmarith(-, TM_SUB);
  vmcase(OP_MUL) vmarith(*, TM_MUL);
  vmcase(OP_DIV) vmarith(/, TM_DIV);
  vmcase(OP_AND) vmcase(OP_OR) vmcase(OP_SHL) vmcase(OP_SHR) {
    savepc();
    Bitop(L, ra, RKB(i), RKC(i), GET_OPCODE(i));
    vmnext();
  }
  vmcase(OP_POW) {
    TObject* rb = RKB(i);
    TObject* rc = RKC(i);
    if (ttisnumber(rb) && ttisnumber(rc))
      Bitop(L, ra, rb, rc, OP_POW);
    else
      Protect(Arith(L, ra, rb, rc, TM_POW));
    vmnext();
  }
  vmcase(OP_UNM) {
    const TObject* rb = RB(i);
    TObject temp;
    if (tonumber(rb, &temp)) {
      setnvalue(ra, -nvalue(rb));
    } else {
      setnilvalue(&temp);
      Protect(if (!call_binTM(L, RB(i), &temp, ra, TM_UNM)) luaG_aritherror(L, RB(i), &temp));
    }
    vmnext();
  }
  vmcase(OP_NOT) {
    int res = l_isfalse(RB(i));
    setbvalue(ra, res);
    vmnext();
  }
  vmcase(OP_CONCAT) {
    int b = GETARG_B(i);
    int c = GETARG_C(i);
    const Table* keyof = keytable(pc, base, GETARG_A(i));
    Protect(concatwith(L, c - b + 1, c, keyof); luaC_checkGC(L));
    setobjs2s(RA(i), base + b);
    vmnext();
  }
  vmcase(OP_JMP) {
    dojump(pc, GETARG_sBx(i));
    vmnext();
  }
  vmcase(OP_EQ) vmcompare(==, equalobj(L, rb, rc));
  vmcase(OP_LT) vmcompare(<, luaV_lessthan(L, rb, rc));
  vmcase(OP_LE) vmcompare(<=, luaV_lessequal(L, rb, rc));
  vmcase(OP_TEST) {
    TObject* rb = RB(i);
    if (l_isfalse(rb) == GETARG_C(i))
      pc++;
    else {
      setobjs2s(ra, rb);
      dojump(pc, GETARG_sBx(*pc) + 1);
    }
    vmnext();
  }
  vmcase(OP_CALL) {
    savepc();
    countstep(L);
    int b = GETARG_B(i);
    int nresults = GETARG_C(i) - 1;
    if (b != 0) L->top = ra + b;
    // A script function with fixed parameters, room on the stack and a free
    // call record enters its frame here; everything else goes through
    // luaD_precall.
    if (ttisfunction(ra) && !clvalue(ra)->c.isC) {
      Proto* p = clvalue(ra)->l.p;
      if (!p->is_vararg && L->ci + 1 < L->end_ci &&
          (char*)L->stack_last - (char*)L->top > p->maxstacksize * (int)sizeof(TObject)) {
        luaD_enterframe(L, ra, p, nresults);
        nexeccalls++;
        goto reentry;
      }
    }
    switch (luaD_precall(L, ra, nresults)) {
      case PCRLUA:
        nexeccalls++;
        goto reentry;
      case PCRC:
        if (nresults >= 0) L->top = L->ci->top;
        base = L->base;
        break;
      default:
        return;
    }
    vmnext();
  }
  vmcase(OP_TAILCALL) {
    savepc();
    countstep(L);
    int b = GETARG_B(i);
    if (b != 0) L->top = ra + b;
    switch (luaD_precall(L, ra, LUA_MULTRET)) {
      case PCRLUA: {
        CallInfo* ci2 = L->ci;
        CallInfo* ci1 = ci2 - 1;
        StkId func = ci1->base - 1;
        StkId pfunc = ci2->base - 1;
        if (L->openupval) luaF_close(L, ci1->base);
        int aux;
        for (aux = 0; pfunc + aux < ci2->top; aux++)
          setobjs2s(func + aux, pfunc + aux);
        ci1->base = L->base = func + 1;
        ci1->top = L->top = func + aux;
        ci1->u.l.savedpc = ci2->u.l.savedpc;
        ci1->u.l.tailcalls++;
        ci1->state = CI_SAVEDPC | (ci1->state & CI_HASFRAME);
        L->ci = ci1;
        goto reentry;
      }
      case PCRC:
        base = L->base;
        break;
      default:
        return;
    }
    vmnext();
  }
  vmcase(OP_RETURN) {
    int b = GETARG_B(i);
    if (b != 0) L->top = ra + b - 1;
    if (L->openupval) luaF_close(L, base);
    int wanted = L->ci->nresults;
    luaD_poscall(L, ra);
    if (--nexeccalls == 0) return;
    if (wanted >= 0) L->top = L->ci->top;
    goto reentry;
  }
  vmcase(OP_FORLOOP) {
    if (ttisnumber(ra) && ttisnumber(ra + 1) && ttisnumber(ra + 2)) {
      lua_Number step = nvalue(ra + 2);
      lua_Number idx = nvalue(ra) + step;
      lua_Number limit = nvalue(ra + 1);
      if (step > 0 ? idx <= limit : idx >= limit) {
        dojump(pc, GETARG_sBx(i));
        chgnvalue(ra, idx);
      }
      vmnext();
    }
    savepc();
    lua_Number step, idx, limit;
    const TObject* plimit = ra + 1;
    const TObject* pstep = ra + 2;
    if (!ttisnumber(ra)) luaG_runerror(L, "`for' initial value must be a number");
    if (!tonumber(plimit, ra + 1)) luaG_runerror(L, "`for' limit must be a number");
    if (!tonumber(pstep, ra + 2)) luaG_runerror(L, "`for' step must be a number");
    step = nvalue(pstep);
    idx = nvalue(ra) + step;
    limit = nvalue(plimit);
    if (step > 0 ? idx <= limit : idx >= limit) {
      dojump(pc, GETARG_sBx(i));
      chgnvalue(ra, idx);
    }
    vmnext();
  }
  vmcase(OP_TFORLOOP) {
    int nvar = GETARG_C(i) + 1;
    StkId cb = ra + nvar + 2;
    setobjs2s(cb, ra);
    setobjs2s(cb + 1, ra + 1);
    setobjs2s(cb + 2, ra + 2);
    L->top = cb + 3;
    Protect(luaD_call(L, cb, nvar));
    L->top = L->ci->top;
    ra = XRA(i) + 2;
    cb = ra + nvar;
    do {
      nvar--;
      setobjs2s(ra + nvar, cb + nvar);
    } while (nvar > 0);
    if (ttisnil(ra))
      pc++;
    else
      dojump(pc, GETARG_sBx(*pc) + 1);
    vmnext();
  }
  vmcase(OP_TFORPREP) {
    if (ttistable(ra)) {
      savepc();
      setobjs2s(ra + 1, ra);
      setobj2s(ra, luaH_getstr(hvalue(gt(L)), luaS_newliteral(L, "next")));
    }
    dojump(pc, GETARG_sBx(i));
    vmnext();
  }
  vmcase(OP_SETLIST) vmcase(OP_SETLISTO) {
    savepc();
    int bc = GETARG_Bx(i);
    int n;
    if (!ttistable(ra)) luaG_runerror(L, "bad table in SETLIST");
    Table* h = hvalue(ra);
    if (GET_OPCODE(i) == OP_SETLIST)
      n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
    else {
      n = cast(int, L->top - ra) - 1;
      L->top = L->ci->top;
    }
    bc &= ~(LFIELDS_PER_FLUSH - 1);
    for (; n > 0; n--) setobj2t(luaH_setnum(L, h, bc + n), ra + n);
    vmnext();
  }
  vmcase(OP_CLOSE) {
    luaF_close(L, ra);
    vmnext();
  }
  vmcase(OP_CLOSURE) {
    savepc();
    Proto* p = cl->p->p[GETARG_Bx(i)];
    int nup = p->nups;
    Closure* ncl = luaF_newLclosure(L, nup, &cl->g);
    ncl->l.p = p;
    for (int j = 0; j < nup; j++, pc++) {
      if (GET_OPCODE(*pc) == OP_GETUPVAL)
        ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
      else {
        lua_assert(GET_OPCODE(*pc) == OP_MOVE);
        ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
      }
    }
    setclvalue(ra, ncl);
    checkGC();
    vmnext();
  }
  L_none:
    vmnext();
}
