// Generic functions over values: conversions, formatting, chunk ids.
#include "engine/script/vm/lobject.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/lvm.h"

// Shared value helpers for the virtual machine and the parser: packing sizes into a one-byte
// floating form, raw equality of two values, text-to-number parsing of narrow and wide strings, a
// double-to-32-bit conversion, messages formatted onto the script stack, and readable chunk names
// for messages. luaO_nilobject is a single read-only nil value that code can point at. The
// formatters push their pieces onto the given state's stack and concatenate them there, leaving
// one string behind.
const TObject luaO_nilobject = {LUA_TNIL, {NULL}};

// Packs x into the floating byte that fb2int reads back, rounding up: each halving (rounded up)
// adds one exponent step until the mantissa fits in 3 bits. Example, x = 100: 50, 25, 13, then 7
// after four steps, giving (4 << 3) | 7 = 39; fb2int(39) = 7 << 4 = 112, the smallest value of
// that form not below 100.
int luaO_int2fb(unsigned int x) {
  int m = 0;
  while (x >= (1 << 3)) {
    x = (x + 1) >> 1;
    m++;
  }
  return (m << 3) | cast(int, x);
}

// Floor of the base-2 logarithm, and -1 for zero: 1 gives 0, 8 gives 3, 9 gives 3.
int luaO_log2(unsigned int x) {
  int l = -1;
  while (x) {
    x >>= 1;
    l++;
  }
  return l;
}

// Values with different tags are never equal. Numbers compare with ==, so NaN is unequal even to
// itself, and collectable values compare by object identity.
int luaO_rawequalObj(const TObject* t1, const TObject* t2) {
  if (ttype(t1) != ttype(t2)) return 0;
  switch (ttype(t1)) {
    case LUA_TNIL:
      return 1;
    case LUA_TNUMBER:
      return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
      return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
      return pvalue(t1) == pvalue(t2);
    default:
      return gcvalue(t1) == gcvalue(t2);
  }
}

static bool isspace_ascii(int c) { return c == ' ' || (c >= 9 && c <= 13); }

int luaO_str2d(const char* s, lua_Number* result) {
  // The run-time library also reads hexadecimal, "inf" and "nan" forms; the
  // language has only the decimal one, so anything else is refused up front.
  const char* q = s;
  while (isspace_ascii(cast(unsigned char, *q))) q++;
  if (*q == '+' || *q == '-') q++;
  // The first character after an optional sign must be a digit or a point, which also refuses word
  // forms such as inf and nan.
  if (!(isdigit(cast(unsigned char, *q)) || *q == '.')) return 0;
  // Checked after the sign, so "-0x10" is refused as well.
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) return 0;
  char* endptr;
  lua_Number res = strtod(s, &endptr);
  // Trailing white space is accepted and anything else refuses the whole text: "12 " converts,
  // "12a" does not; *result is written only on success.
  if (endptr == s) return 0;
  while (isspace_ascii(cast(unsigned char, *endptr))) endptr++;
  if (*endptr != '\0') return 0;
  *result = res;
  return 1;
}

static int hexdigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two forms: decimal with an optional sign, fraction and e exponent, or 0x hexadecimal with an
// optional fraction and a p exponent scaling by powers of 2. A sign is read only in the decimal
// form. All len units must be used, with only white space after the number; *result is written
// only on success.
int luaO_wstr2d(const lua_WChar* s, size_t len, lua_Number* result) {
  size_t i = 0;
  int neg = 0;
  double ipart = 0, frac = 0;
  int expo = 0, base = 10;
  // Reads past len give -1, so the parse never looks beyond len and the text need not end in a
  // zero unit.
  auto at = [&](size_t k) -> int { return k < len ? s[k] : -1; };
  // Example "0x1.8p3": ipart 1, frac 8/16 = 0.5, expo 3, so 1.5 * 2^3 = 12. The p exponent is read
  // only when the fraction has at least one digit.
  if (at(0) == '0' && (at(1) == 'x' || at(1) == 'X')) {
    base = 2;
    i = 2;
    while (hexdigit(at(i)) >= 0) ipart = ipart * 16 + hexdigit(at(i++));
    if (at(i) == '.') {
      i++;
      double w = 1.0 / 16;
      bool anyfrac = false;
      while (hexdigit(at(i)) >= 0) {
        frac += w * hexdigit(at(i++));
        w /= 16;
        anyfrac = true;
      }
      if (anyfrac && (at(i) == 'p' || at(i) == 'P')) {
        i++;
        int eneg = 0;
        // Exponent digits stop accumulating past 100000 so expo cannot overflow; the rest are
        // skipped, and pow then yields an infinite or zero result.
        if (at(i) == '+' || at(i) == '-') eneg = (at(i++) == '-');
        while (at(i) >= '0' && at(i) <= '9' && expo < 100000) expo = expo * 10 + (at(i++) - '0');
        while (at(i) >= '0' && at(i) <= '9') i++;
        if (eneg) expo = -expo;
      }
    }
  } else {
    if (at(i) == '+' || at(i) == '-') neg = (at(i++) == '-');
    while (at(i) >= '0' && at(i) <= '9') ipart = ipart * 10 + (at(i++) - '0');
    if (at(i) == '.') {
      i++;
      double w = 0.1;
      while (at(i) >= '0' && at(i) <= '9') {
        frac += w * (at(i++) - '0');
        w /= 10;
      }
    }
    // i > 0 requires something before the e, so a text starting with e is not a number.
    if (i > 0 && (at(i) == 'e' || at(i) == 'E')) {
      i++;
      int eneg = 0;
      if (at(i) == '+' || at(i) == '-') eneg = (at(i++) == '-');
      while (at(i) >= '0' && at(i) <= '9' && expo < 100000) expo = expo * 10 + (at(i++) - '0');
      while (at(i) >= '0' && at(i) <= '9') i++;
      if (eneg) expo = -expo;
    }
  }
  if (i == 0) return 0;
  while (at(i) >= 0 && at(i) < 256 && isspace_ascii(at(i))) i++;
  if (i != len) return 0;
  double v = ipart + frac;
  if (v == 0)
    expo = 0;  // zero stays zero whatever the exponent (no 0 * inf)
  if (expo > 0)
    v *= pow(base, expo);
  else if (expo < 0)
    v /= pow(base, -expo);
  *result = neg ? -v : v;
  return 1;
}

uint32_t luaO_lowword(lua_Number n) {
  // Truncation toward zero to 64 bits; out of range (and NaN) gives -2^63.
  if (!(n > -9223372036854775808.0 && n < 9223372036854775808.0)) return 0;
  return cast(uint32_t, cast(uint64_t, cast(int64_t, n)));
}

static void pushstr(lua_State* L, const char* str) {
  setsvalue2s(L->top, luaS_new(L, str));
  incr_top(L);
}

// Formats into a new string on the stack; knows %d, %c, %f, %p, %s and %%.
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  // n counts pieces pushed: the leading empty string plus, for each directive, the literal text
  // before it and its converted argument. Example "a%db": "", "a", the number, then "b" after the
  // loop, so n is 3 and n + 1 = 4 values are concatenated; L->top -= n then leaves the single
  // result on top.
  int n = 1;
  pushstr(L, "");
  for (;;) {
    const char* e = strchr(fmt, '%');
    if (e == NULL) break;
    setsvalue2s(L->top, luaS_newlstr(L, fmt, e - fmt));
    incr_top(L);
    switch (*(e + 1)) {
      case 's': {
        const char* s = va_arg(argp, char*);
        // A null %s argument is shown as "(null)".
        pushstr(L, s ? s : "(null)");
        break;
      }
      case 'c': {
        char buff[2];
        buff[0] = cast(char, va_arg(argp, int));
        buff[1] = '\0';
        pushstr(L, buff);
        break;
      }
      case 'd':
        setnvalue(L->top, cast(lua_Number, va_arg(argp, int)));
        incr_top(L);
        break;
      case 'f':
        setnvalue(L->top, cast(lua_Number, va_arg(argp, l_uacNumber)));
        incr_top(L);
        break;
      case 'p': {
        char buff[4 * sizeof(void*) + 8];
        snprintf(buff, sizeof(buff), "%p", va_arg(argp, void*));
        pushstr(L, buff);
        break;
      }
      case '%':
        pushstr(L, "%");
        break;
      // Any other character after a percent sign is copied out as the percent sign followed by
      // that character.
      default: {
        char buff[3] = {'%', *(e + 1), '\0'};
        pushstr(L, buff);
        break;
      }
    }
    n += 2;
    fmt = e + 2;
  }
  pushstr(L, fmt);
  luaV_concat(L, n + 1, cast(int, L->top - L->base) - 1);
  L->top -= n;
  return svalue(L->top - 1);
}

const char* luaO_pushfstring(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return msg;
}

// A source starting with "=" is copied without the mark, cut to bufflen - 1 characters; one
// starting with "@" is a file name that keeps its tail, behind "...", when too long; any other is
// shown as its first line inside [string "..."], with "..." added when cut by the limit or by a
// newline. out must hold at least bufflen bytes.
void luaO_chunkid(char* out, const char* source, int bufflen) {
  if (*source == '=') {
    strncpy(out, source + 1, bufflen);
    out[bufflen - 1] = '\0';
  } else {
    if (*source == '@') {
      int l;
      source++;
      bufflen -= sizeof(" `...' ");
      l = cast(int, strlen(source));
      strcpy(out, "");
      if (l > bufflen) {
        source += (l - bufflen);
        strcat(out, "...");
      }
      strcat(out, source);
    } else {
      int len = cast(int, strcspn(source, "\n"));
      bufflen -= sizeof(" [string \"...\"] ");
      if (len > bufflen) len = bufflen;
      strcpy(out, "[string \"");
      if (source[len] != '\0') {
        strncat(out, source, len);
        strcat(out, "...");
      } else
        strcat(out, source);
      strcat(out, "\"]");
    }
  }
}
