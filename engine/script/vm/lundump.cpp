// The precompiled chunk loader. The whole chunk is read into the scratch buffer
// first, so that every count and size can be checked against the bytes that
// are really there before anything is allocated or read.
#include "engine/script/vm/lundump.h"

#include <cstring>
#include <string>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lopcodes.h"
#include "engine/script/vm/lstring.h"

namespace {

// Functions nest no deeper than the parser can nest them.
const int kMaxNesting = LUA_MAXPARSERLEVEL;
// The least bytes one nested function takes: source size, line, four bytes,
// and the five counts.
const size_t kMinFunctionSize = 4 + 4 + 4 + 5 * 4;
// The least bytes of one local-variable record: name size and two ints.
const size_t kMinLocVarSize = 3 * 4;

struct LoadState {
  lua_State* L;
  const unsigned char* data;
  size_t size;
  size_t pos;
  bool swap;
  const char* name;
};

[[noreturn]] void Error(LoadState* S, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaO_pushvfstring(S->L, fmt, argp);
  va_end(argp);
  luaD_throw(S->L, LUA_ERRRUN);
}

size_t Remaining(const LoadState* S) { return S->size - S->pos; }

// Raises the end-of-file error unless n more bytes are there.
void Need(LoadState* S, size_t n) {
  if (n > Remaining(S)) Error(S, "unexpected end of file in %s", S->name);
}

// Raises the end-of-file error unless count items of at least itemSize bytes
// each can still be there.
void NeedItems(LoadState* S, size_t count, size_t itemSize) {
  if (count > Remaining(S) / itemSize) Error(S, "unexpected end of file in %s", S->name);
}

int LoadByte(LoadState* S) {
  Need(S, 1);
  return S->data[S->pos++];
}

// Reads n bytes of one value in host order (little-endian), reversing them
// when the chunk was written in the other order.
void LoadValue(LoadState* S, void* out, size_t n) {
  Need(S, n);
  unsigned char* o = static_cast<unsigned char*>(out);
  for (size_t i = 0; i < n; i++) o[i] = S->data[S->pos + (S->swap ? n - 1 - i : i)];
  S->pos += n;
}

int LoadInt(LoadState* S) {
  int32_t x;
  LoadValue(S, &x, 4);
  if (x < 0) Error(S, "bad integer in %s", S->name);
  return x;
}

size_t LoadSize(LoadState* S) {
  uint32_t x;
  LoadValue(S, &x, 4);
  return x;
}

lua_Number LoadNumber(LoadState* S) {
  double x;
  LoadValue(S, &x, 8);
  return x;
}

TString* LoadString(LoadState* S) {
  size_t n = LoadSize(S);
  if (n == 0) return NULL;
  Need(S, n);
  const char* s = reinterpret_cast<const char*>(S->data + S->pos);
  S->pos += n;
  return luaS_newlstr(S->L, s, n - 1);
}

TString* LoadWideString(LoadState* S) {
  size_t n = LoadSize(S);
  if (n == 0) return NULL;
  NeedItems(S, n, 2);
  std::u16string units(n - 1, u'\0');
  for (size_t i = 0; i + 1 < n; i++) {
    const unsigned char* b = S->data + S->pos + 2 * i;
    units[i] = static_cast<lua_WChar>(S->swap ? (b[0] << 8) | b[1] : b[0] | (b[1] << 8));
  }
  S->pos += 2 * n;
  return luaS_newlwstr(S->L, units.data(), n - 1);
}

void LoadLines(LoadState* S, Proto* f) {
  int n = LoadInt(S);
  NeedItems(S, n, 4);
  f->lineinfo = luaM_newvector(S->L, n, int);
  f->sizelineinfo = n;
  for (int i = 0; i < n; i++) f->lineinfo[i] = LoadInt(S);
}

// A missing name in the debug information reads as the empty string.
TString* LoadName(LoadState* S) {
  TString* s = LoadString(S);
  return s ? s : luaS_newliteral(S->L, "");
}

void LoadLocals(LoadState* S, Proto* f) {
  int n = LoadInt(S);
  NeedItems(S, n, kMinLocVarSize);
  f->locvars = luaM_newvector(S->L, n, LocVar);
  for (int i = 0; i < n; i++) f->locvars[i].varname = NULL;
  f->sizelocvars = n;
  for (int i = 0; i < n; i++) {
    f->locvars[i].varname = LoadName(S);
    f->locvars[i].startpc = LoadInt(S);
    f->locvars[i].endpc = LoadInt(S);
  }
}

void LoadUpvalueNames(LoadState* S, Proto* f) {
  int n = LoadInt(S);
  if (n != 0 && n != f->nups)
    Error(S, "bad nupvalues in %s: read %d; expected %d", S->name, n, f->nups);
  NeedItems(S, n, 4);
  f->upvalues = luaM_newvector(S->L, n, TString*);
  for (int i = 0; i < n; i++) f->upvalues[i] = NULL;
  f->sizeupvalues = n;
  for (int i = 0; i < n; i++) f->upvalues[i] = LoadName(S);
}

Proto* LoadFunction(LoadState* S, TString* parentSource, int depth);

void LoadConstants(LoadState* S, Proto* f, int depth) {
  int n = LoadInt(S);
  NeedItems(S, n, 1);
  f->k = luaM_newvector(S->L, n, TObject);
  for (int i = 0; i < n; i++) setnilvalue(&f->k[i]);
  f->sizek = n;
  for (int i = 0; i < n; i++) {
    TObject* o = &f->k[i];
    int t = LoadByte(S);
    switch (t) {
      case LUA_TNIL: setnilvalue(o); break;
      case LUA_TNUMBER: setnvalue(o, LoadNumber(S)); break;
      case LUA_TSTRING:
      case LUA_TWSTRING: {
        TString* s = (t == LUA_TSTRING) ? LoadString(S) : LoadWideString(S);
        // The virtual machine relies on string constants being there.
        if (s == NULL) Error(S, "bad constant in %s", S->name);
        setanysvalue(o, s);
        break;
      }
      default: Error(S, "bad constant type (%d) in %s", t, S->name);
    }
  }
  n = LoadInt(S);
  NeedItems(S, n, kMinFunctionSize);
  f->p = luaM_newvector(S->L, n, Proto*);
  for (int i = 0; i < n; i++) f->p[i] = NULL;
  f->sizep = n;
  for (int i = 0; i < n; i++) f->p[i] = LoadFunction(S, f->source, depth + 1);
}

void LoadCode(LoadState* S, Proto* f) {
  int n = LoadInt(S);
  NeedItems(S, n, 4);
  f->code = luaM_newvector(S->L, n, Instruction);
  f->sizecode = n;
  for (int i = 0; i < n; i++) LoadValue(S, &f->code[i], 4);
}

// Checks beyond the code checker: an empty body, the frame holding the
// parameters and a line table that matches the code.
bool FrameIsSound(const Proto* f) {
  if (f->sizecode == 0) return false;
  if (f->numparams + f->is_vararg > f->maxstacksize) return false;
  if (f->sizelineinfo != 0 && f->sizelineinfo != f->sizecode) return false;
  return luaG_checkcode(f) != 0;
}

Proto* LoadFunction(LoadState* S, TString* parentSource, int depth) {
  if (depth > kMaxNesting) Error(S, "bad code in %s", S->name);
  Proto* f = luaF_newproto(S->L);
  f->source = LoadString(S);
  if (f->source == NULL) f->source = parentSource;
  f->lineDefined = LoadInt(S);
  f->nups = static_cast<lu_byte>(LoadByte(S));
  f->numparams = static_cast<lu_byte>(LoadByte(S));
  f->is_vararg = static_cast<lu_byte>(LoadByte(S));
  f->maxstacksize = static_cast<lu_byte>(LoadByte(S));
  LoadLines(S, f);
  LoadLocals(S, f);
  LoadUpvalueNames(S, f);
  LoadConstants(S, f, depth);
  LoadCode(S, f);
  if (!FrameIsSound(f)) Error(S, "bad code in %s", S->name);
  return f;
}

void LoadSignature(LoadState* S) {
  const char* s = LUA_SIGNATURE;
  for (; *s != 0; s++) {
    Need(S, 1);
    if (S->data[S->pos] != static_cast<unsigned char>(*s)) Error(S, "bad signature in %s", S->name);
    S->pos++;
  }
}

void TestSize(LoadState* S, int expected, const char* what) {
  int r = LoadByte(S);
  if (r != expected)
    Error(S, "virtual machine mismatch in %s: size of %s is %d but read %d", S->name, what,
          expected, r);
}

void LoadHeader(LoadState* S) {
  LoadSignature(S);
  int version = LoadByte(S);
  if (version > VERSION)
    Error(S, "%s too new: read version %d.%d; expected at most %d.%d", S->name, version >> 4,
          version & 0x0F, VERSION >> 4, VERSION & 0x0F);
  if (version < VERSION0)
    Error(S, "%s too old: read version %d.%d; expected at least %d.%d", S->name, version >> 4,
          version & 0x0F, VERSION0 >> 4, VERSION0 & 0x0F);
  S->swap = (LoadByte(S) != 1);  // this host is little-endian
  TestSize(S, 4, "int");
  TestSize(S, 4, "size_t");
  TestSize(S, 4, "Instruction");
  TestSize(S, SIZE_OP, "OP");
  TestSize(S, SIZE_A, "A");
  TestSize(S, SIZE_B, "B");
  TestSize(S, SIZE_C, "C");
  TestSize(S, 8, "number");
  lua_Number x = LoadNumber(S);
  // The test number truncated to an integer must match.
  if (!(x >= 31415926.0 && x < 31415927.0)) Error(S, "unknown number format in %s", S->name);
}

// Reads the rest of the stream into the scratch buffer; answers its length.
size_t ReadAll(lua_State* L, ZIO* Z, Mbuffer* buff) {
  size_t used = 0;
  for (;;) {
    size_t want = 512;
    if (luaZ_sizebuffer(buff) < used + want) {
      size_t grown = luaZ_sizebuffer(buff) * 2;
      if (grown < used + want) grown = used + want;
      luaZ_openspace(L, buff, grown);
    }
    size_t missing = luaZ_read(Z, luaZ_buffer(buff) + used, want);
    used += want - missing;
    if (missing > 0) return used;
  }
}

}  // namespace

Proto* luaU_undump(lua_State* L, ZIO* Z, Mbuffer* buff) {
  const char* chunkName = zname(Z);
  LoadState S;
  S.L = L;
  if (*chunkName == '@' || *chunkName == '=') S.name = chunkName + 1;
  else if (*chunkName == LUA_SIGNATURE[0]) S.name = "binary string";
  else S.name = chunkName;
  S.size = ReadAll(L, Z, buff);
  S.data = reinterpret_cast<const unsigned char*>(luaZ_buffer(buff));
  S.pos = 0;
  S.swap = false;
  LoadHeader(&S);
  // The main function always carries a source; should one lack it, the
  // chunk name stands in.
  Proto* f = LoadFunction(&S, luaS_new(L, chunkName), 0);
  // The main function becomes a closure without upvalues: code that used one
  // would read past the closure.
  if (f->nups != 0) Error(&S, "bad code in %s", S.name);
  return f;
}
