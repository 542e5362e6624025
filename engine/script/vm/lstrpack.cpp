// string.pack and string.unpack: values to and from binary records, with
// byte order, fixed-size fields, length-prefixed and wide strings.
#include "engine/script/vm/lstrpack.h"

#include <cctype>
#include <cstdint>

#include "engine/script/vm/lauxlib.h"

namespace {

// A parsed format item: count is 1 unless a digit run gives a positive number, and for `@' it
// holds the field size as written, 0 included.
struct PackItem {
  bool wide;   // the `w' prefix
  char code;   // 0 at the end of the format
  bool hasCount;
  unsigned long count;
};

// Reads the next item; the format pointer moves past it.
PackItem NextItem(const char** fmt, const char* end) {
  // Code 0 tells the callers the format has ended, which also happens when a lone `w' is the
  // format's last character.
  PackItem item{false, 0, false, 1};
  const char* p = *fmt;
  if (p < end && *p == 'w') {
    item.wide = true;
    p++;
  }
  if (p < end) {
    item.code = *p++;
    unsigned long n = 0;
    while (p < end && isdigit(static_cast<unsigned char>(*p))) {
      item.hasCount = true;
      // Digits past the cap are still consumed but no longer added, so a long digit run ends near
      // 10^9 instead of overflowing n.
      if (n < 100000000ul) n = n * 10 + static_cast<unsigned long>(*p - '0');
      p++;
    }
    // "z" and "z0" both give a count of 1, while "@" keeps n, so a bare "@" is a field of size 0.
    item.count = (item.hasCount && n > 0) ? n : 1;
    if (item.code == '@') item.count = n;  // a field size, 0 allowed
  }
  *fmt = p;
  return item;
}

int BadCode(lua_State* L, char code) {
  char msg[] = "bad code `?'";
  // Index 10 is the `?' between the quotes, replaced by the offending code before luaL_argerror
  // raises the error.
  msg[10] = code;
  return luaL_argerror(L, 1, msg);
}

// The packed output and the count of bytes written to it.
struct PackOut {
  // count is the number of bytes added through Put and Add, which the `@' field measures its
  // padding against.
  luaL_Buffer b;
  size_t count;
  void Put(int c) {
    luaL_putchar(&b, c);
    count++;
  }
  void Add(const char* s, size_t n) {
    luaL_addlstring(&b, s, n);
    count += n;
  }
};

// Writes the low size bytes of v, e.g. 0x1234 with size 2 gives 12 34 big-endian and 34 12
// little-endian.
void PutUint(PackOut* b, uint32_t v, int size, bool bigEndian) {
  for (int i = 0; i < size; i++) {
    int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
    b->Put((v >> shift) & 0xFF);
  }
}

// Copies the object's bytes as they lie in memory, reversing them when bigEndian is set.
void PutBytes(PackOut* b, const void* data, int size, bool bigEndian) {
  const unsigned char* d = static_cast<const unsigned char*>(data);
  for (int i = 0; i < size; i++) b->Put(d[bigEndian ? size - 1 - i : i]);
}

// 0 marks a code that is not an integer, which IsValueCode relies on.
int IntegerSize(char code) {
  switch (code) {
    case 'c': case 'b': return 1;
    case 'h': case 'H': return 2;
    case 'i': case 'l': case 'I': case 'L': return 4;
    default: return 0;
  }
}

// The largest length each length prefix can hold.
uint32_t PrefixLimit(char code) {
  switch (code) {
    case 'p': return 0xFFu;
    case 'P': return 0xFFFFu;
    default: return 0xFFFFFFFFu;
  }
}

// `a' falls to the default and gets a 4-byte prefix, matching its PrefixLimit.
int PrefixSize(char code) { return code == 'p' ? 1 : code == 'P' ? 2 : 4; }

// Packs one string item (z, p, P, a, A) from argument arg.
void PackString(lua_State* L, PackOut* b, const PackItem& item, int arg, bool bigEndian) {
  size_t len;
  const char* s = NULL;
  const lua_WChar* w = NULL;
  // For wide strings len counts lua_WChar units, so the prefix below records units, not bytes.
  if (item.wide) w = luaL_checklwstring(L, arg, &len);
  else s = luaL_checklstring(L, arg, &len);
  if (item.code == 'p' || item.code == 'P' || item.code == 'a') {
    // A length the prefix cannot hold would be written wrongly: refuse it.
    if (len > PrefixLimit(item.code)) luaL_argerror(L, arg, "string too long for its length prefix");
    PutUint(b, static_cast<uint32_t>(len), PrefixSize(item.code), bigEndian);
  }
  if (item.wide) {
    // Each wide unit is written as 2 bytes in the current byte order; a wide `z' ends with two
    // zero bytes.
    for (size_t i = 0; i < len; i++) PutUint(b, w[i], 2, bigEndian);
    if (item.code == 'z') PutUint(b, 0, 2, bigEndian);
  } else {
    b->Add(s, len);
    if (item.code == 'z') b->Put(0);
  }
}

// Packs one numeric or boolean item from argument arg.
void PackValue(lua_State* L, PackOut* b, char code, int arg, bool bigEndian) {
  switch (code) {
    case 'B':
      // luaL_argerror raises the error, so a non-boolean never reaches Put.
      if (!lua_isboolean(L, arg)) luaL_argerror(L, arg, "expected a boolean");
      b->Put(lua_toboolean(L, arg) ? 1 : 0);
      return;
    case 'f': {
      float f = static_cast<float>(luaL_checknumber(L, arg));
      PutBytes(b, &f, 4, bigEndian);
      return;
    }
    case 'd': case 'n': {
      double d = luaL_checknumber(L, arg);
      PutBytes(b, &d, 8, bigEndian);
      return;
    }
    default:
      // Only the low IntegerSize bytes of the converted value are written, so `c' and `b' keep
      // just its lowest byte.
      PutUint(b, luaL_numbertouint32(luaL_checknumber(L, arg)), IntegerSize(code), bigEndian);
  }
}

bool IsStringCode(char code) {
  return code == 'z' || code == 'p' || code == 'P' || code == 'a' || code == 'A';
}

bool IsValueCode(char code) {
  return IntegerSize(code) > 0 || code == 'B' || code == 'f' || code == 'd' || code == 'n';
}

// Opens the one fixed-size field of a format ("@N" or "@N:F").
void OpenField(const char** fmt, const char* end, int* fill) {
  unsigned long f = 0;
  if (*fmt < end && **fmt == ':') {
    (*fmt)++;
    while (*fmt < end && isdigit(static_cast<unsigned char>(**fmt))) f = (f * 10 + static_cast<unsigned long>(*(*fmt)++ - '0')) % 256;
  }
  *fill = static_cast<int>(f);
}

// Arguments are taken from 2 onward, one per repeat of each value or string item, and output is
// little-endian until a `>' appears.
int str_pack(lua_State* L) {
  size_t fl;
  const char* fmt = luaL_checklstring(L, 1, &fl);
  const char* end = fmt + fl;
  bool bigEndian = false;
  int arg = 2;
  int fieldState = 0;  // 0 none yet, 1 open, 2 closed: one field per call
  unsigned long fieldSize = 0;
  size_t fieldStart = 0;
  int fill = 0;
  PackOut out;
  out.count = 0;
  luaL_buffinit(L, &out.b);
  while (fmt < end) {
    PackItem item = NextItem(&fmt, end);
    if (item.code == 0) break;
    char code = item.code;
    if (code == '<' || code == '=' || code == '>') {
      // `<' and `=' both select little-endian.
      bigEndian = (code == '>');
    } else if (code == ' ' || code == ',') {
      // nothing
    } else if (code == '@' && !item.wide) {
      // Every "@" item is read whole, its fill included, also where it has no
      // effect: only the first one opens the field.
      int itemFill = 0;
      // NextItem stopped at the colon, so the fill digits are read here.
      OpenField(&fmt, end, &itemFill);
      if (fieldState == 0) {
        // The first `@' records the size and the byte count at that point; the second pads with
        // the fill up to the size, e.g. "@4:255 b @" with 7 gives 07 FF FF FF. A field still open
        // at the end gets no padding, and one already longer is left as is.
        fieldSize = item.count;
        fill = itemFill;
        fieldStart = out.count;
        fieldState = 1;
      } else if (fieldState == 1) {
        while (out.count - fieldStart < fieldSize) out.Put(fill);
        fieldState = 2;
      }
    } else if (IsStringCode(code)) {
      // In pack the count repeats the string code, so "z3" and "A3" each take three arguments.
      for (unsigned long i = 0; i < item.count; i++) PackString(L, &out, item, arg++, bigEndian);
    } else if (IsValueCode(code)) {
      for (unsigned long i = 0; i < item.count; i++) PackValue(L, &out, code, arg++, bigEndian);
    } else {
      return BadCode(L, code);
    }
  }
  luaL_pushresult(&out.b);
  return 1;
}

// ---- unpack ----

struct Reader {
  const unsigned char* data;
  size_t size;
  size_t pos;
  bool bigEndian;
  // Valid because pos never passes size: every read checks Fits first, since Uint and Bytes do not
  // check.
  bool Fits(size_t n) const { return n <= size - pos; }
  uint32_t Uint(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
      int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
      v |= static_cast<uint32_t>(data[pos + i]) << shift;
    }
    pos += n;
    return v;
  }
  void Bytes(void* out, int n) {
    unsigned char* o = static_cast<unsigned char*>(out);
    for (int i = 0; i < n; i++) o[i] = data[pos + (bigEndian ? n - 1 - i : i)];
    pos += n;
  }
};

// Pushes one numeric or boolean value; false when it does not fit.
bool UnpackValue(lua_State* L, Reader* r, char code) {
  int size = IntegerSize(code);
  if (code == 'B') size = 1;
  if (code == 'f') size = 4;
  if (code == 'd' || code == 'n') size = 8;
  if (!r->Fits(static_cast<size_t>(size))) return false;
  switch (code) {
    case 'B': lua_pushboolean(L, r->Uint(1) != 0); break;
    // Codes c, h, i and l are sign-extended, e.g. bytes FF FF give -1 for `h' but 65535 for `H'.
    case 'c': lua_pushnumber(L, static_cast<int8_t>(r->Uint(1))); break;
    case 'h': lua_pushnumber(L, static_cast<int16_t>(r->Uint(2))); break;
    case 'i': case 'l': lua_pushnumber(L, static_cast<int32_t>(r->Uint(4))); break;
    case 'f': {
      float f;
      r->Bytes(&f, 4);
      lua_pushnumber(L, f);
      break;
    }
    case 'd': case 'n': {
      double d;
      r->Bytes(&d, 8);
      lua_pushnumber(L, d);
      break;
    }
    default: lua_pushnumber(L, r->Uint(size)); break;  // b H I L
  }
  return true;
}

// Pushes `units' units (or bytes) at the read position as a string.
void PushUnits(lua_State* L, Reader* r, size_t units, bool wide) {
  if (!wide) {
    // The caller has checked that units bytes remain.
    lua_pushlstring(L, reinterpret_cast<const char*>(r->data + r->pos), units);
    r->pos += units;
    return;
  }
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  for (size_t i = 0; i < units; i++) {
    lua_WChar c = static_cast<lua_WChar>(r->Uint(2));
    luaL_addlwstring(&b, &c, 1);
  }
  luaL_pushresult(&b);
}

// Pushes one string item; false when it does not fit.
bool UnpackString(lua_State* L, Reader* r, const PackItem& item) {
  const size_t unit = item.wide ? 2 : 1;
  size_t units;
  // `z' needs one unit; the scan stops at a zero unit or at the end, and an unterminated run is
  // taken whole without error.
  if (item.code == 'z') {
    if (!r->Fits(unit)) return false;
    size_t n = 0;
    while (r->Fits((n + 1) * unit) &&
           (item.wide ? (r->data[r->pos + 2 * n] | r->data[r->pos + 2 * n + 1]) : r->data[r->pos + n]) != 0)
      n++;
    bool terminated = r->Fits((n + 1) * unit);
    PushUnits(L, r, n, item.wide);
    if (terminated) r->pos += unit;
    return true;
  }
  size_t start = r->pos;
  // In unpack the count of `A' is its length in units, so "A3" reads three bytes and the item is
  // read once.
  if (item.code == 'A') {
    units = item.count;
  } else {
    int prefix = PrefixSize(item.code);
    if (!r->Fits(static_cast<size_t>(prefix))) return false;
    // Reading the prefix moves pos, so a length that does not fit rewinds to start and the
    // returned position points at the prefix.
    units = r->Uint(prefix);
  }
  // Dividing the remaining bytes keeps units * unit from overflowing.
  if (units > (r->size - r->pos) / unit) {
    r->pos = start;
    return false;
  }
  PushUnits(L, r, units, item.wide);
  return true;
}

// Returns the next read position first, then the values; at the first item that does not fit it
// stops and returns what it had, e.g. ("\1\2", "bh") gives 2 and 1.
int str_unpack(lua_State* L) {
  size_t dl, fl;
  const char* data = luaL_checklstring(L, 1, &dl);
  const char* fmt = luaL_checklstring(L, 2, &fl);
  const char* end = fmt + fl;
  int start = luaL_optint(L, 3, 1);
  // A start below 1 becomes 1, and one past the data becomes the end of the data.
  if (start < 1) start = 1;
  Reader r{reinterpret_cast<const unsigned char*>(data), dl, 0, false};
  r.pos = static_cast<size_t>(start - 1) < dl ? static_cast<size_t>(start - 1) : dl;
  int n = 0;
  bool stopped = false;
  while (fmt < end && !stopped) {
    PackItem item = NextItem(&fmt, end);
    if (item.code == 0) break;
    char code = item.code;
    if (code == '<' || code == '=' || code == '>') {
      r.bigEndian = (code == '>');
    } else if (code == ' ' || code == ',') {
      // nothing
    } else if (code == 'A' || IsStringCode(code)) {
      unsigned long repeat = (code == 'A') ? 1 : item.count;
      for (unsigned long i = 0; i < repeat && !stopped; i++) {
        luaL_checkstack(L, 1, "too many results to unpack");
        if (UnpackString(L, &r, item)) n++;
        else stopped = true;
      }
    } else if (IsValueCode(code)) {
      for (unsigned long i = 0; i < item.count && !stopped; i++) {
        luaL_checkstack(L, 1, "too many results to unpack");
        if (UnpackValue(L, &r, code)) n++;
        else stopped = true;
      }
    } else {
      return BadCode(L, code);
    }
  }
  lua_pushnumber(L, static_cast<lua_Number>(r.pos + 1));
  // The position, pushed last, is moved beneath the n values so that it comes out first.
  lua_insert(L, -(n + 1));
  return n + 1;
}

const luaL_reg kPackFuncs[] = {
    {"pack", str_pack},
    {"unpack", str_unpack},
    {NULL, NULL},
};

}  // namespace

// With a NULL library name luaL_openlib registers pack and unpack into the table on top of the
// stack.
void luaI_openstrpack(lua_State* L) { luaL_openlib(L, NULL, kPackFuncs, 0); }
