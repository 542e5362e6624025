// The string library: byte-string functions, patterns, format with its
// extensions and lualex (escapes to bytes); the binary pack pair is in
// lstrpack.cpp.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstrpack.h"
#include "engine/script/vm/lualib.h"
#include "engine/script/vm/lvm.h"

namespace {

typedef long sint32;

unsigned char uchar(char c) { return static_cast<unsigned char>(c); }

// A negative position counts from the end.
sint32 PosRelat(sint32 pos, size_t len) {
  return (pos >= 0) ? pos : static_cast<sint32>(len) + pos + 1;
}

int str_len(lua_State* L) {
  size_t l;
  luaL_checklstring(L, 1, &l);
  lua_pushnumber(L, static_cast<lua_Number>(l));
  return 1;
}

int str_sub(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  sint32 start = PosRelat(luaL_checklong(L, 2), l);
  sint32 end = PosRelat(luaL_optlong(L, 3, -1), l);
  if (start < 1) start = 1;
  if (end > static_cast<sint32>(l)) end = static_cast<sint32>(l);
  if (start <= end)
    lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
  else
    lua_pushliteral(L, "");
  return 1;
}

int str_lower(lua_State* L) {
  size_t l;
  luaL_Buffer b;
  const char* s = luaL_checklstring(L, 1, &l);
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_putchar(&b, tolower(uchar(s[i])));
  luaL_pushresult(&b);
  return 1;
}

int str_upper(lua_State* L) {
  size_t l;
  luaL_Buffer b;
  const char* s = luaL_checklstring(L, 1, &l);
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_putchar(&b, toupper(uchar(s[i])));
  luaL_pushresult(&b);
  return 1;
}

int str_rep(lua_State* L) {
  size_t l;
  luaL_Buffer b;
  const char* s = luaL_checklstring(L, 1, &l);
  int n = luaL_checkint(L, 2);
  luaL_buffinit(L, &b);
  for (; n > 0; n--) {  // counting down past the smallest int would overflow
    luaV_countstep(L);
    luaL_addlstring(&b, s, l);
  }
  luaL_pushresult(&b);
  return 1;
}

int str_byte(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  sint32 pos = PosRelat(luaL_optlong(L, 2, 1), l);
  if (pos <= 0 || static_cast<size_t>(pos) > l) return 0;
  lua_pushnumber(L, uchar(s[pos - 1]));
  return 1;
}

int str_char(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    int c = luaL_checkint(L, i);
    luaL_argcheck(L, uchar(static_cast<char>(c)) == c, i, "invalid value");
    luaL_putchar(&b, uchar(static_cast<char>(c)));
  }
  luaL_pushresult(&b);
  return 1;
}

int DumpWriter(lua_State*, const void* p, size_t size, void* b) {
  luaL_addlstring(static_cast<luaL_Buffer*>(b), static_cast<const char*>(p), size);
  return 0;
}

int str_dump(lua_State* L) {
  luaL_Buffer b;
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 1);
  luaL_buffinit(L, &b);
  if (!lua_dump(L, DumpWriter, &b)) luaL_error(L, "unable to dump given function");
  luaL_pushresult(&b);
  return 1;
}

// ---- pattern matching -----------------------------------------------------------

const int kMaxCaptures = 32;
const int CAP_UNFINISHED = -1;
const int CAP_POSITION = -2;
const char ESC = '%';
const char* const SPECIALS = "^$*+?.([%-";

struct MatchState {
  const char* src_init;  // start of the subject
  const char* src_end;   // end ('\0') of the subject
  lua_State* L;
  int level;  // total number of captures (finished or not)
  int depth;  // nested calls of Match
  struct {
    const char* init;
    sint32 len;
  } capture[kMaxCaptures];
};

int CheckCapture(MatchState* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == CAP_UNFINISHED)
    return luaL_error(ms->L, "invalid capture index");
  return l;
}

int CaptureToClose(MatchState* ms) {
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == CAP_UNFINISHED) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

const char* ClassEnd(MatchState* ms, const char* p) {
  switch (*p++) {
    case ESC:
      if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with `%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {  // look for a ']'
        if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing `]')");
        if (*(p++) == ESC && *p != '\0') p++;  // skip escapes (e.g. `%]')
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

// Bits of the character classes, one table entry per byte, read from the C
// library once: a class test is then one load instead of a call per byte.
enum : uint16_t {
  kAlpha = 1 << 0, kCntrl = 1 << 1, kDigit = 1 << 2, kLower = 1 << 3, kPunct = 1 << 4,
  kSpace = 1 << 5, kUpper = 1 << 6, kAlnum = 1 << 7, kXdigit = 1 << 8,
};

struct ClassTable {
  uint16_t bits[256];
  ClassTable() {
    for (int c = 0; c < 256; c++) {
      bits[c] = static_cast<uint16_t>((isalpha(c) ? kAlpha : 0) | (iscntrl(c) ? kCntrl : 0) |
                                      (isdigit(c) ? kDigit : 0) | (islower(c) ? kLower : 0) |
                                      (ispunct(c) ? kPunct : 0) | (isspace(c) ? kSpace : 0) |
                                      (isupper(c) ? kUpper : 0) | (isalnum(c) ? kAlnum : 0) |
                                      (isxdigit(c) ? kXdigit : 0));
    }
  }
};

// Made before main runs, in the "C" locale every program starts in; no guard
// to test on each use.
const ClassTable kClasses;

// What each class letter tests: its bit, kZero for %z, and kNegate for the
// upper-case letters; 0 for a letter that names no class.
enum : uint16_t { kZero = 1 << 9, kNegate = 1 << 15 };

struct LetterTable {
  uint16_t bits[128] = {};
  constexpr LetterTable() {
    const struct {
      char letter;
      uint16_t bit;
    } classes[] = {{'a', kAlpha}, {'c', kCntrl}, {'d', kDigit},  {'l', kLower}, {'p', kPunct},
                   {'s', kSpace}, {'u', kUpper}, {'w', kAlnum},  {'x', kXdigit}, {'z', kZero}};
    for (const auto& k : classes) {
      bits[static_cast<int>(k.letter)] = k.bit;
      bits[k.letter - 'a' + 'A'] = static_cast<uint16_t>(k.bit | kNegate);
    }
  }
};

constexpr LetterTable kLetters;

int MatchClass(int c, int cl) {
  uint16_t bit = (cl >= 0 && cl < 128) ? kLetters.bits[cl] : 0;
  if (bit == 0) return (cl == c);
  int res = (bit & kZero) ? (c == 0) : (kClasses.bits[c & 0xFF] & bit) != 0;
  return (bit & kNegate) ? !res : res;
}

// p points at the '[' of a class; ec at its closing ']'.
int MatchBracketClass(int c, const char* p, const char* ec) {
  int sig = 1;
  if (*(p + 1) == '^') {
    sig = 0;
    p++;
  }
  while (++p < ec) {
    if (*p == ESC) {
      p++;
      if (MatchClass(c, uchar(*p))) return sig;
    } else if (*(p + 1) == '-' && (p + 2 < ec)) {
      p += 2;
      if (uchar(*(p - 2)) <= c && c <= uchar(*p)) return sig;
    } else if (uchar(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

int SingleMatch(int c, const char* p, const char* ep) {
  switch (*p) {
    case '.': return 1;
    case ESC: return MatchClass(c, uchar(*(p + 1)));
    case '[': return MatchBracketClass(c, p, ep - 1);
    default: return (uchar(*p) == c);
  }
}

const char* Match(MatchState* ms, const char* s, const char* p);

const char* MatchBalance(MatchState* ms, const char* s, const char* p) {
  if (*p == 0 || *(p + 1) == 0) luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->src_end || *s != *p) return NULL;
  int b = *p;
  int e = *(p + 1);
  int cont = 1;
  while (++s < ms->src_end) {
    if (*s == e) {
      if (--cont == 0) return s + 1;
    } else if (*s == b) {
      cont++;
    }
  }
  return NULL;  // string ends out of balance
}

const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  sint32 i = 0;  // counts maximum expand for item
  while ((s + i) < ms->src_end && SingleMatch(uchar(*(s + i)), p, ep)) i++;
  // keeps trying to match with the maximum repetitions
  while (i >= 0) {
    const char* res = Match(ms, (s + i), ep + 1);
    if (res) return res;
    i--;  // else didn't match; reduce 1 repetition to try again
  }
  return NULL;
}

const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    const char* res = Match(ms, s, ep + 1);
    if (res != NULL) return res;
    if (s < ms->src_end && SingleMatch(uchar(*s), p, ep))
      s++;  // try with one more repetition
    else
      return NULL;
  }
}

const char* StartCapture(MatchState* ms, const char* s, const char* p, int what) {
  int level = ms->level;
  if (level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = level + 1;
  const char* res = Match(ms, s, p);
  if (res == NULL) ms->level--;  // undo capture
  return res;
}

const char* EndCapture(MatchState* ms, const char* s, const char* p) {
  int l = CaptureToClose(ms);
  ms->capture[l].len = s - ms->capture[l].init;  // close capture
  const char* res = Match(ms, s, p);
  if (res == NULL) ms->capture[l].len = CAP_UNFINISHED;  // undo capture
  return res;
}

const char* MatchCapture(MatchState* ms, const char* s, int l) {
  l = CheckCapture(ms, l);
  size_t len = static_cast<size_t>(ms->capture[l].len);
  if (static_cast<size_t>(ms->src_end - s) >= len && memcmp(ms->capture[l].init, s, len) == 0)
    return s + len;
  return NULL;
}

const char* DoMatch(MatchState* ms, const char* s, const char* p) {
init:  // using goto's to optimize tail recursion
  switch (*p) {
    case '(':
      if (*(p + 1) == ')') return StartCapture(ms, s, p + 2, CAP_POSITION);
      return StartCapture(ms, s, p + 1, CAP_UNFINISHED);
    case ')':
      return EndCapture(ms, s, p + 1);
    case ESC:
      switch (*(p + 1)) {
        case 'b':
          s = MatchBalance(ms, s, p + 2);
          if (s == NULL) return NULL;
          p += 4;
          goto init;
        case 'f': {  // frontier
          p += 2;
          if (*p != '[') luaL_error(ms->L, "missing `[' after `%%f' in pattern");
          const char* ep = ClassEnd(ms, p);
          char previous = (s == ms->src_init) ? '\0' : *(s - 1);
          if (MatchBracketClass(uchar(previous), p, ep - 1) ||
              !MatchBracketClass(uchar(*s), p, ep - 1))
            return NULL;
          p = ep;
          goto init;
        }
        default:
          if (isdigit(uchar(*(p + 1)))) {
            s = MatchCapture(ms, s, *(p + 1));
            if (s == NULL) return NULL;
            p += 2;
            goto init;
          }
          goto dflt;
      }
    case '\0':
      return s;  // end of pattern
    case '$':
      if (*(p + 1) == '\0') return (s == ms->src_end) ? s : NULL;
      goto dflt;
    default:
    dflt: {
      const char* ep = ClassEnd(ms, p);
      int m = s < ms->src_end && SingleMatch(uchar(*s), p, ep);
      switch (*ep) {
        case '?': {
          const char* res;
          if (m && ((res = Match(ms, s + 1, ep + 1)) != NULL)) return res;
          p = ep + 1;
          goto init;
        }
        case '*':
          return MaxExpand(ms, s, p, ep);
        case '+':
          return (m ? MaxExpand(ms, s + 1, p, ep) : NULL);
        case '-':
          return MinExpand(ms, s, p, ep);
        default:
          if (!m) return NULL;
          s++;
          p = ep;
          goto init;
      }
    }
  }
}

// Matching recurses once per pattern item; a bound keeps a long pattern from
// running the native stack out.
const int kMaxMatchDepth = 200;

const char* Match(MatchState* ms, const char* s, const char* p) {
  if (ms->depth >= kMaxMatchDepth) luaL_error(ms->L, "pattern too complex");
  if (luaV_stepbounded(ms->L)) luaV_countstep(ms->L);
  ms->depth++;
  const char* res = DoMatch(ms, s, p);
  ms->depth--;
  return res;
}

// A pattern whose first item, after at most a few opening captures, must
// take one character of a plain class: where that character does not match,
// the match fails at once. The matcher takes one step for each opening and
// one for the item there, and a position ruled out so is charged as many.
struct FirstItem {
  const char* p = nullptr;  // null: the pattern does not start so
  const char* ep = nullptr;
  int steps = 0;
};

FirstItem FindFirstItem(const char* p) {
  FirstItem f;
  int opens = 0;
  while (*p == '(' && opens < 8) {
    p += (p[1] == ')') ? 2 : 1;  // a position capture, or a text capture's start
    opens++;
  }
  const char* ep;
  if (*p == ESC) {
    // Letters name classes; %b, %f and back-references match otherwise.
    if (!isalpha(uchar(p[1])) || p[1] == 'b' || p[1] == 'f') return f;
    ep = p + 2;
  } else {
    if (*p == '\0' || strchr("^$*+?([%-)", *p) != NULL) return f;
    ep = p + 1;
  }
  if (*ep == '*' || *ep == '?' || *ep == '-') return f;  // may take no character
  f.p = p;
  f.ep = ep;
  f.steps = opens + 1;
  return f;
}

// False when the match at s cannot start, its steps charged.
bool MayMatchAt(MatchState* ms, const FirstItem& first, const char* s) {
  if (first.p == nullptr || (s < ms->src_end && SingleMatch(uchar(*s), first.p, first.ep))) return true;
  if (luaV_stepbounded(ms->L))
    for (int i = 0; i < first.steps; i++) luaV_countstep(ms->L);
  return false;
}

const char* LMemFind(const char* s1, size_t l1, const char* s2, size_t l2) {
  if (l2 == 0) return s1;  // empty strings are everywhere
  if (l2 > l1) return NULL;
  l2--;  // the first char is checked by memchr
  l1 = l1 - l2;
  const char* init;
  while (l1 > 0 && (init = static_cast<const char*>(memchr(s1, *s2, l1))) != NULL) {
    init++;
    if (memcmp(init, s2 + 1, l2) == 0) return init - 1;
    l1 -= init - s1;
    s1 = init;
  }
  return NULL;
}

void PushOneCapture(MatchState* ms, int i) {
  sint32 l = ms->capture[i].len;
  if (l == CAP_UNFINISHED) luaL_error(ms->L, "unfinished capture");
  if (l == CAP_POSITION)
    lua_pushnumber(ms->L, static_cast<lua_Number>(ms->capture[i].init - ms->src_init + 1));
  else
    lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

int PushCaptures(MatchState* ms, const char* s, const char* e) {
  luaL_checkstack(ms->L, ms->level, "too many captures");
  if (ms->level == 0 && s) {  // no explicit captures: the whole match
    lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
    return 1;
  }
  for (int i = 0; i < ms->level; i++) PushOneCapture(ms, i);
  return ms->level;
}

int str_find(lua_State* L) {
  size_t l1, l2;
  const char* s = luaL_checklstring(L, 1, &l1);
  const char* p = luaL_checklstring(L, 2, &l2);
  sint32 init = PosRelat(luaL_optlong(L, 3, 1), l1) - 1;
  luaL_argcheck(L, 0 <= init && static_cast<size_t>(init) <= l1, 3, "out of range");
  if (lua_toboolean(L, 4) || strpbrk(p, SPECIALS) == NULL) {  // a plain search
    const char* s2 = LMemFind(s + init, l1 - init, p, l2);
    if (s2) {
      lua_pushnumber(L, static_cast<lua_Number>(s2 - s + 1));
      lua_pushnumber(L, static_cast<lua_Number>(s2 - s + l2));
      return 2;
    }
  } else {
    MatchState ms;
    int anchor = (*p == '^') ? (p++, 1) : 0;
    const char* s1 = s + init;
    ms.L = L;
    ms.src_init = s;
    ms.src_end = s + l1;
    FirstItem first = FindFirstItem(p);
    do {
      const char* res;
      ms.level = 0;
      ms.depth = 0;
      if (MayMatchAt(&ms, first, s1) && (res = Match(&ms, s1, p)) != NULL) {
        lua_pushnumber(L, static_cast<lua_Number>(s1 - s + 1));  // start
        lua_pushnumber(L, static_cast<lua_Number>(res - s));      // end
        return PushCaptures(&ms, NULL, 0) + 2;
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  lua_pushnil(L);  // not found
  return 1;
}

int GfindAux(lua_State* L) {
  MatchState ms;
  const char* s = lua_tostring(L, lua_upvalueindex(1));
  size_t ls = lua_strlen(L, lua_upvalueindex(1));
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  ms.L = L;
  ms.src_init = s;
  ms.src_end = s + ls;
  FirstItem first = FindFirstItem(p);
  for (const char* src = s + static_cast<size_t>(lua_tonumber(L, lua_upvalueindex(3)));
       src <= ms.src_end; src++) {
    ms.level = 0;
    ms.depth = 0;
    const char* e = MayMatchAt(&ms, first, src) ? Match(&ms, src, p) : NULL;
    if (e != NULL) {
      lua_Number newstart = static_cast<lua_Number>(e - s);
      if (e == src) newstart++;  // an empty match moves on by one
      lua_pushnumber(L, newstart);
      lua_replace(L, lua_upvalueindex(3));
      return PushCaptures(&ms, src, e);
    }
  }
  return 0;  // not found
}

int str_gfind(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, GfindAux, 3);
  return 1;
}

// A narrow string or a number: what a narrow buffer can take.
bool IsNarrow(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}

// `news' is the replacement text (l bytes), or null for a function.
void AddReplacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, const char* news, size_t l) {
  lua_State* L = ms->L;
  if (news != NULL) {
    for (size_t i = 0; i < l; i++) {
      if (news[i] != ESC) {
        luaL_putchar(b, news[i]);
        continue;
      }
      i++;  // skip ESC
      if (!isdigit(uchar(news[i]))) {
        luaL_putchar(b, news[i]);
      } else {
        int level = CheckCapture(ms, news[i]);
        sint32 len = ms->capture[level].len;
        if (len >= 0) {
          // A text capture goes straight into the buffer, with no string made of it.
          luaL_addlstring(b, ms->capture[level].init, static_cast<size_t>(len));
        } else {
          PushOneCapture(ms, level);
          luaL_addvalue(b);
        }
      }
    }
  } else {  // a function
    lua_pushvalue(L, 3);
    int n = PushCaptures(ms, s, e);
    lua_call(L, n, 1);
    if (IsNarrow(L, -1))
      luaL_addvalue(b);
    else
      lua_pop(L, 1);  // not a string: the match is replaced by nothing
  }
}

int str_gsub(lua_State* L) {
  size_t srcl;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checkstring(L, 2);
  int max_s = luaL_optint(L, 4, static_cast<int>(srcl) + 1);
  int anchor = (*p == '^') ? (p++, 1) : 0;
  int n = 0;
  MatchState ms;
  luaL_Buffer b;
  luaL_argcheck(L, lua_gettop(L) >= 3 && (IsNarrow(L, 3) || lua_isfunction(L, 3)), 3,
                "string or function expected");
  luaL_buffinit(L, &b);
  ms.L = L;
  ms.src_init = src;
  ms.src_end = src + srcl;
  FirstItem first = FindFirstItem(p);
  // The replacement text, read once (a number becomes its text).
  const char* news = NULL;
  size_t newl = 0;
  if (IsNarrow(L, 3)) {
    news = lua_tostring(L, 3);
    newl = lua_strlen(L, 3);
  }
  while (n < max_s) {
    ms.level = 0;
    ms.depth = 0;
    const char* e = MayMatchAt(&ms, first, src) ? Match(&ms, src, p) : NULL;
    if (e) {
      n++;
      AddReplacement(&ms, &b, src, e, news, newl);
    }
    if (e && e > src)  // a non-empty match: skip it
      src = e;
    else if (src < ms.src_end)
      luaL_putchar(&b, *src++);
    else
      break;
    if (anchor) break;
  }
  luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
  luaL_pushresult(&b);
  lua_pushnumber(L, static_cast<lua_Number>(n));
  return 2;
}

// ---- format ---------------------------------------------------------------------

const int kMaxItem = 512;
const int kMaxFormat = 20;
const char* const kFlags = "-+ #0";

void AddQuoted(lua_State* L, luaL_Buffer* b, int arg) {
  size_t l;
  const char* s = luaL_checklstring(L, arg, &l);
  luaL_putchar(b, '"');
  while (l--) {
    switch (*s) {
      case '"':
      case '\\':
      case '\n':
        luaL_putchar(b, '\\');
        luaL_putchar(b, *s);
        break;
      case '\0':
        luaL_addlstring(b, "\\000", 4);
        break;
      default:
        luaL_putchar(b, *s);
        break;
    }
    s++;
  }
  luaL_putchar(b, '"');
}

// Escape letters of the codes 7 to 13.
const char kControlEscapes[] = "abtnvfr";

// One unit or byte of a %Q literal.
void AddQuotedUnit(luaL_Buffer* b, unsigned int c, bool wide) {
  char buff[16];
  if (c >= 7 && c <= 13) {
    luaL_putchar(b, '\\');
    luaL_putchar(b, kControlEscapes[c - 7]);
  } else if (c == '"' || c == '\\') {
    luaL_putchar(b, '\\');
    luaL_putchar(b, c);
  } else if (c >= 256 || !isprint(static_cast<int>(c))) {
    snprintf(buff, sizeof(buff), wide ? "\\x%04x" : "\\x%02x", c);
    luaL_addstring(b, buff);
  } else {
    luaL_putchar(b, c & 0xFF);
  }
}

void AddQuotedLiteral(lua_State* L, luaL_Buffer* b, int arg) {
  if (lua_type(L, arg) == LUA_TWSTRING) {
    size_t l;
    const lua_WChar* w = luaL_checklwstring(L, arg, &l);
    luaL_putchar(b, 'L');
    luaL_putchar(b, '"');
    for (size_t i = 0; i < l; i++) AddQuotedUnit(b, w[i], true);
  } else {
    size_t l;
    const char* s = luaL_checklstring(L, arg, &l);
    luaL_putchar(b, '"');
    for (size_t i = 0; i < l; i++) AddQuotedUnit(b, uchar(s[i]), false);
  }
  luaL_putchar(b, '"');
}

// %b<letter>: the number's raw little-endian bytes.
void AddRawNumber(lua_State* L, luaL_Buffer* b, int arg, char letter) {
  lua_Number n = luaL_checknumber(L, arg);
  unsigned char bytes[8];
  size_t size = 0;
  switch (letter) {
    case 'F': memcpy(bytes, &n, 8); size = 8; break;
    case 'f': {
      float f = static_cast<float>(n);
      memcpy(bytes, &f, 4);
      size = 4;
      break;
    }
    case 'd': size = 4; break;
    case 'w': size = 2; break;
    case 'b': size = 1; break;
    default: return;
  }
  if (letter == 'd' || letter == 'w' || letter == 'b') {
    uint32_t v = luaL_numbertouint32(n);
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  }
  luaL_addlstring(b, reinterpret_cast<const char*>(bytes), size);
}

const char* ScanFormat(lua_State* L, const char* strfrmt, char* form, int* hasprecision) {
  const char* p = strfrmt;
  while (*p != '\0' && strchr(kFlags, *p)) p++;  // skip flags
  if (isdigit(uchar(*p))) p++;                   // skip width
  if (isdigit(uchar(*p))) p++;                   // (2 digits at most)
  if (*p == '.') {
    p++;
    *hasprecision = 1;
    if (isdigit(uchar(*p))) p++;  // skip precision
    if (isdigit(uchar(*p))) p++;  // (2 digits at most)
  }
  if (isdigit(uchar(*p))) luaL_error(L, "invalid format (width or precision too long)");
  if (p - strfrmt + 2 > kMaxFormat)  // +2 for the `%' and the option
    luaL_error(L, "invalid format (too long)");
  form[0] = '%';
  memcpy(form + 1, strfrmt, static_cast<size_t>(p - strfrmt + 1));
  form[p - strfrmt + 2] = 0;
  return p;
}

// The next `%' of a format, or its end: the few bytes before most items are
// looked at here, a longer run by the C library's search.
const char* FindItem(const char* p, const char* end) {
  for (const char* quick_end = end - p > 16 ? p + 16 : end; p < quick_end; p++)
    if (*p == '%') return p;
  if (p == end) return end;
  const void* item = memchr(p, '%', static_cast<size_t>(end - p));
  return item != NULL ? static_cast<const char*>(item) : end;
}

// An int's digits, written in the buffer when they fit in its free room.
void AddInt(luaL_Buffer* b, int value) {
  const size_t kMaxDigits = 12;  // "-2147483648" and the zero the writer ends with
  size_t room = static_cast<size_t>(b->buffer + LUAL_BUFFERSIZE - b->p);
  if (room >= kMaxDigits) {
    luaL_addsize(b, luaV_number2str(value, b->p, room));
    return;
  }
  char digits[kMaxDigits];
  size_t len = luaV_number2str(value, digits, sizeof(digits));
  luaL_addlstring(b, digits, len);
}

int str_format(lua_State* L) {
  int arg = 1;
  size_t sfl;
  const char* strfrmt = luaL_checklstring(L, arg, &sfl);
  const char* strfrmt_end = strfrmt + sfl;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (strfrmt < strfrmt_end) {
    if (*strfrmt != '%') {
      // The text up to the next item goes in at once.
      const char* run_end = FindItem(strfrmt, strfrmt_end);
      luaL_addlstring(&b, strfrmt, static_cast<size_t>(run_end - strfrmt));
      strfrmt = run_end;
      continue;
    }
    if (*++strfrmt == '%') {
      luaL_putchar(&b, *strfrmt++);  // %%
      continue;
    }
    if (strfrmt < strfrmt_end && *strfrmt == 'd') {
      // A plain %d, the commonest item, is written straight into the buffer.
      strfrmt++;
      AddInt(&b, luaL_checkint(L, ++arg));
      continue;
    }
    char form[kMaxFormat + 1];
    char buff[kMaxItem];
    int hasprecision = 0;
    if (isdigit(uchar(*strfrmt)) && *(strfrmt + 1) == '$')
      return luaL_error(L, "obsolete option (d$) to `format'");
    arg++;
    strfrmt = ScanFormat(L, strfrmt, form, &hasprecision);
    buff[0] = '\0';
    switch (*strfrmt++) {
      case 'c':
      case 'd':
      case 'i':
        // A plain %d or %i prints an int's digits, which the number writer
        // gives without the C library's formatting.
        if (form[1] != 'c' && form[2] == '\0') {
          AddInt(&b, luaL_checkint(L, arg));
          continue;
        } else {
          snprintf(buff, sizeof(buff), form, luaL_checkint(L, arg));
        }
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        snprintf(buff, sizeof(buff), form, luaL_numbertouint32(luaL_checknumber(L, arg)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        snprintf(buff, sizeof(buff), form, static_cast<double>(luaL_checknumber(L, arg)));
        break;
      case 'q':
        AddQuoted(L, &b, arg);
        continue;
      case 'Q':
        AddQuotedLiteral(L, &b, arg);
        continue;
      case 'B': {
        int t = lua_type(L, arg);
        if (t != LUA_TBOOLEAN && t != LUA_TNIL) luaL_typerror(L, arg, "boolean");
        luaL_addstring(&b, lua_toboolean(L, arg) ? "true" : "false");
        continue;
      }
      case 'b': {
        char letter = (strfrmt < strfrmt_end) ? *strfrmt++ : '\0';
        AddRawNumber(L, &b, arg, letter);
        continue;
      }
      case 's': {
        size_t l;
        const char* s = luaL_checklstring(L, arg, &l);
        if (!hasprecision && l >= 100) {
          // too long to be formatted: kept as it is
          lua_pushvalue(L, arg);
          luaL_addvalue(&b);
          continue;
        }
        if (form[2] == '\0') {
          // A plain %s copies up to the first zero byte, as the C library does.
          luaL_addlstring(&b, s, strlen(s));
          continue;
        }
        snprintf(buff, sizeof(buff), form, s);
        break;
      }
      default:
        return luaL_error(L, "invalid option to `format'");
    }
    luaL_addlstring(&b, buff, strlen(buff));
  }
  luaL_pushresult(&b);
  return 1;
}

// ---- lualex: escape sequences to bytes ------------------------------------------

int HexValue(int c) {
  if (isdigit(c)) return c - '0';
  return tolower(c) - 'a' + 10;
}

int SimpleEscape(int c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return -1;
  }
}

int str_lualex(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  bool wide = luaL_checknumber(L, 2) != 0;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  size_t i = 0;
  while (i < l) {
    unsigned int value;
    bool isHex = false;
    int c = uchar(s[i++]);
    if (c != '\\') {
      value = static_cast<unsigned int>(c);
    } else if (i >= l) {
      value = 0;  // a backslash at the very end
    } else {
      c = uchar(s[i++]);
      int simple = SimpleEscape(c);
      if (simple >= 0) {
        value = static_cast<unsigned int>(simple);
      } else if (c == 'x' && i < l && isxdigit(uchar(s[i]))) {
        const size_t maxDigits = wide ? 4 : 2;
        value = 0;
        for (size_t n = 0; n < maxDigits && i < l && isxdigit(uchar(s[i])); n++)
          value = value * 16 + static_cast<unsigned int>(HexValue(uchar(s[i++])));
        isHex = true;
      } else if (isdigit(c)) {
        value = static_cast<unsigned int>(c - '0');
        for (int n = 1; n < 3 && i < l && isdigit(uchar(s[i])); n++)
          value = value * 10 + static_cast<unsigned int>(s[i++] - '0');
        value %= 256;
      } else {
        value = static_cast<unsigned int>(c);  // x without digits, or any other
      }
    }
    luaL_putchar(&b, value & 0xFF);
    if (wide) luaL_putchar(&b, isHex ? (value >> 8) & 0xFF : 0);
  }
  luaL_pushresult(&b);
  return 1;
}

const luaL_reg kStrFuncs[] = {
    {"len", str_len},       {"sub", str_sub},       {"lower", str_lower},
    {"upper", str_upper},   {"char", str_char},     {"rep", str_rep},
    {"byte", str_byte},     {"format", str_format}, {"dump", str_dump},
    {"find", str_find},     {"gfind", str_gfind},   {"gsub", str_gsub},
    {"lualex", str_lualex}, {NULL, NULL},
};

}  // namespace

int luaopen_string(lua_State* L) {
  luaL_openlib(L, LUA_STRLIBNAME, kStrFuncs, 0);
  luaI_openstrpack(L);
  // Strings index the string table, so s:upper() works. The registry's name
  // for the per-type table follows, so that engine code finds this one.
  lua_pushvalue(L, -1);
  lua_settypemetatable(L, LUA_TSTRING);
  lua_pushliteral(L, "_string");
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 1;
}
