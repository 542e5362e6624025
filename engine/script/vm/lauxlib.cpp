// The auxiliary library over the script API.
#include "engine/script/vm/lauxlib.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/platform/files/file.h"
#include "engine/script/vm/lapi.h"
#include "engine/script/vm/lstate.h"

// Registry slot of the weak table of explicit table sizes.
static const int kSizesRef = 2;

int luaL_numbertoint(lua_Number n) {
  if (!(n > -2147483649.0 && n < 2147483648.0)) return INT_MIN;
  return static_cast<int>(n);
}

unsigned int luaL_numbertouint32(lua_Number n) {
  int64_t i = INT64_MIN;
  if (n > -9223372036854775808.0 && n < 9223372036854775808.0) i = static_cast<int64_t>(n);
  return static_cast<unsigned int>(static_cast<uint64_t>(i) & 0xFFFFFFFFu);
}

static int AbsIndex(lua_State* L, int i) {
  return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1;
}

// ---- errors -----------------------------------------------------------------

int luaL_argerror(lua_State* L, int narg, const char* extramsg) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
  lua_getinfo(L, "n", &ar);
  if (ar.namewhat != NULL && strcmp(ar.namewhat, "method") == 0) {
    narg--;
    if (narg == 0)
      return luaL_error(L, "calling `%s' on bad self (%s)", ar.name ? ar.name : "?", extramsg);
  }
  return luaL_error(L, "bad argument #%d to `%s' (%s)", narg, ar.name ? ar.name : "?", extramsg);
}

int luaL_typerror(lua_State* L, int narg, const char* tname) {
  const char* msg =
      lua_pushfstring(L, "%s expected, got %s", tname, lua_typename(L, lua_type(L, narg)));
  return luaL_argerror(L, narg, msg);
}

static void TagError(lua_State* L, int narg, int tag) {
  luaL_typerror(L, narg, lua_typename(L, tag));
}

void luaL_where(lua_State* L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

int luaL_error(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_concat(L, 2);
  return lua_error(L);
}

void luaL_checkstack(lua_State* L, int space, const char* mes) {
  if (!lua_checkstack(L, space)) luaL_error(L, "stack overflow (%s)", mes);
}

// ---- argument checks --------------------------------------------------------

// The argument's slot when it is on the stack, else NULL; the checks below
// answer the common case, a value of the asked type, without the API's calls.
static const TObject* ArgSlot(lua_State* L, int narg) {
  if (narg <= 0) return NULL;
  const TObject* o = L->base + (narg - 1);
  return o < L->top ? o : NULL;
}

void luaL_checktype(lua_State* L, int narg, int t) {
  const TObject* o = ArgSlot(L, narg);
  if (o != NULL && ttype(o) == t) return;
  if (lua_type(L, narg) != t) TagError(L, narg, t);
}

void luaL_checkany(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

const char* luaL_checklstring(lua_State* L, int narg, size_t* len) {
  const TObject* o = ArgSlot(L, narg);
  if (o != NULL && ttisstring(o)) {
    if (len) *len = tsvalue(o)->tsv.len;
    return svalue(o);
  }
  const char* s = lua_tostring(L, narg);
  if (!s) TagError(L, narg, LUA_TSTRING);
  if (len) *len = lua_strlen(L, narg);
  return s;
}

const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
  if (lua_isnoneornil(L, narg)) {
    if (len) *len = def ? strlen(def) : 0;
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

const lua_WChar* luaL_checklwstring(lua_State* L, int narg, size_t* len) {
  const lua_WChar* s = lua_towstring(L, narg);
  if (!s) TagError(L, narg, LUA_TWSTRING);
  if (len) *len = lua_strlen(L, narg);
  return s;
}

lua_Number luaL_checknumber(lua_State* L, int narg) {
  const TObject* o = ArgSlot(L, narg);
  if (o != NULL && ttisnumber(o)) return nvalue(o);
  lua_Number d = lua_tonumber(L, narg);
  if (d == 0 && !lua_isnumber(L, narg)) TagError(L, narg, LUA_TNUMBER);
  return d;
}

lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def) {
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checknumber(L, narg);
}

// ---- metatables and libraries -----------------------------------------------

int luaL_getmetafield(lua_State* L, int obj, const char* event) {
  if (!lua_getmetatable(L, obj)) return 0;
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_remove(L, -2);
  return 1;
}

int luaL_callmeta(lua_State* L, int obj, const char* event) {
  obj = AbsIndex(L, obj);
  if (!luaL_getmetafield(L, obj, event)) return 0;
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup) {
  if (libname) {
    lua_pushstring(L, libname);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, libname);
      lua_pushvalue(L, -2);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
    lua_insert(L, -(nup + 1));  // the library table goes below the upvalues
  }
  for (; l->name; l++) {
    lua_pushstring(L, l->name);
    for (int i = 0; i < nup; i++) lua_pushvalue(L, -(nup + 1));
    lua_pushcclosure(L, l->func, nup);
    lua_settable(L, -(nup + 3));
  }
  lua_pop(L, nup);
}

// ---- table sizes --------------------------------------------------------------

// The number on the top as a size, or -1 when it is no number; pops topop values.
static int CheckInt(lua_State* L, int topop) {
  int n = luaL_numbertoint(lua_tonumber(L, -1));
  if (n == 0 && !lua_isnumber(L, -1)) n = -1;
  lua_pop(L, topop);
  return n;
}

static void GetSizes(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSizesRef);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2);  // its own metatable, with weak keys
    lua_pushliteral(L, "__mode");
    lua_pushliteral(L, "k");
    lua_rawset(L, -3);
    lua_pushvalue(L, -1);
    lua_rawseti(L, LUA_REGISTRYINDEX, kSizesRef);
  }
}

void luaL_setn(lua_State* L, int t, int n) {
  t = AbsIndex(L, t);
  lua_pushliteral(L, "n");
  lua_rawget(L, t);
  if (CheckInt(L, 1) >= 0) {
    lua_pushliteral(L, "n");
    lua_pushnumber(L, n);
    lua_rawset(L, t);
  } else {
    GetSizes(L);
    lua_pushvalue(L, t);
    lua_pushnumber(L, n);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

int luaL_getn(lua_State* L, int t) {
  t = AbsIndex(L, t);
  lua_pushliteral(L, "n");
  lua_rawget(L, t);
  int n = CheckInt(L, 1);
  if (n >= 0) return n;
  GetSizes(L);
  lua_pushvalue(L, t);
  lua_rawget(L, -2);
  n = CheckInt(L, 2);
  if (n >= 0) return n;
  return luaA_border(L, t);
}

// ---- string buffer ----------------------------------------------------------

static size_t BuffLen(const luaL_Buffer* B) { return static_cast<size_t>(B->p - B->buffer); }
static size_t BuffFree(const luaL_Buffer* B) { return LUAL_BUFFERSIZE - BuffLen(B); }

// Pushes the block as one piece; answers whether anything was pushed.
static int EmptyBuffer(luaL_Buffer* B) {
  size_t l = BuffLen(B);
  if (l == 0) return 0;
  if (B->wide)
    lua_pushlwstring(B->L, reinterpret_cast<const lua_WChar*>(B->buffer), l / 2);
  else
    lua_pushlstring(B->L, B->buffer, l);
  B->p = B->buffer;
  B->lvl++;
  return 1;
}

// Joins the newest pieces so that the stack stays shallow and joins stay cheap.
static void AdjustStack(luaL_Buffer* B) {
  if (B->lvl <= 1) return;
  lua_State* L = B->L;
  const int limit = LUA_MINSTACK / 2;
  int toget = 1;
  size_t toplen = lua_strlen(L, -1);
  do {
    size_t l = lua_strlen(L, -(toget + 1));
    if (B->lvl - toget + 1 >= limit || toplen > l) {
      toplen += l;
      toget++;
    } else {
      break;
    }
  } while (toget < B->lvl);
  lua_concat(L, toget);
  B->lvl = B->lvl - toget + 1;
}

char* luaL_prepbuffer(luaL_Buffer* B) {
  if (EmptyBuffer(B)) AdjustStack(B);
  return B->buffer;
}

void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l) {
  if (l <= BuffFree(B)) {
    luaO_copybytes(B->p, s, l);
    B->p += l;
    return;
  }
  while (l > 0) {
    if (BuffFree(B) == 0) luaL_prepbuffer(B);
    size_t n = l < BuffFree(B) ? l : BuffFree(B);
    memcpy(B->p, s, n);
    B->p += n;
    s += n;
    l -= n;
  }
}

void luaL_addstring(luaL_Buffer* B, const char* s) { luaL_addlstring(B, s, strlen(s)); }

void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, size_t l) {
  for (size_t i = 0; i < l; i++) {
    if (BuffFree(B) < 2) luaL_prepbuffer(B);
    memcpy(B->p, &s[i], 2);
    B->p += 2;
  }
}

void luaL_pushresult(luaL_Buffer* B) {
  EmptyBuffer(B);
  if (B->lvl == 0 && B->wide)
    lua_pushlwstring(B->L, u"", 0);
  else if (B->lvl != 1)  // one piece is the result as it is
    lua_concat(B->L, B->lvl);
  B->lvl = 1;
}

void luaL_addvalue(luaL_Buffer* B) {
  lua_State* L = B->L;
  size_t vl = lua_strlen(L, -1);
  const void* src = NULL;
  size_t bytes = 0;
  if (B->wide) {
    src = lua_towstring(L, -1);
    bytes = vl * 2;
  } else {
    src = lua_tostring(L, -1);
    bytes = vl;
  }
  if (src != NULL && bytes <= BuffFree(B)) {
    memcpy(B->p, src, bytes);
    B->p += bytes;
    lua_pop(L, 1);
  } else {
    if (EmptyBuffer(B)) lua_insert(L, -2);  // keep the value on top
    B->lvl++;
    AdjustStack(B);
  }
}

void luaL_buffinit(lua_State* L, luaL_Buffer* B) {
  B->L = L;
  B->p = B->buffer;
  B->lvl = 0;
  B->wide = 0;
}

void luaL_wbuffinit(lua_State* L, luaL_Buffer* B) {
  luaL_buffinit(L, B);
  B->wide = 1;
}
// ---- loading ------------------------------------------------------------------

namespace {

struct CloseFile {
  void operator()(TFile* file) const { FileClose(file); }
};
// One file opened for loading; closed on every path out, unwinding included.
typedef std::unique_ptr<TFile, CloseFile> FileHandle;

struct FileReader {
  TFile* file;
  char block[LUAL_BUFFERSIZE];
};

const char* ReadFileBlock(lua_State*, void* ud, size_t* size) {
  FileReader* r = static_cast<FileReader*>(ud);
  *size = 0;
  if (FileEof(r->file)) return NULL;
  int got = FileRead(r->file, r->block, static_cast<int>(sizeof(r->block)));
  if (got <= 0) return NULL;
  *size = static_cast<size_t>(got);
  return r->block;
}

struct BufferReader {
  const char* s;
  size_t size;
};

const char* ReadBufferOnce(lua_State*, void* ud, size_t* size) {
  BufferReader* r = static_cast<BufferReader*>(ud);
  if (r->size == 0) return NULL;
  *size = r->size;
  r->size = 0;
  return r->s;
}

// Replaces the chunk name at fnameindex by the file error; status 2. A name
// that the file layer does not resolve sets no error number: it is missing.
int PushFileError(lua_State* L, int fnameindex, int err) {
  const char* filename = lua_tostring(L, fnameindex) + 1;  // without the "@"
  lua_pushfstring(L, "cannot read %s: %s", filename, strerror(err != 0 ? err : ENOENT));
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

// Opens the file in the given mode; the error number of a failure goes to *err.
FileHandle OpenFile(const char* name, int mode, int* err) {
  errno = 0;
  FileHandle file(FileOpen(name, mode));
  *err = errno;
  return file;
}

}  // namespace

int luaL_loadfile(lua_State* L, const char* filename) {
  int fnameindex = lua_gettop(L) + 1;
  if (filename == NULL) {  // there is no standard-input variant
    lua_pushliteral(L, "@?");
    return PushFileError(L, fnameindex, ENOENT);
  }
  lua_pushfstring(L, "@%s", filename);
  int err = 0;
  FileHandle file = OpenFile(filename, kFileReadText, &err);
  if (!file) return PushFileError(L, fnameindex, err);
  // A first byte that is neither blank nor printable (a chunk, a UTF-16 mark,
  // an empty file) means the file is read in binary mode.
  int c = FileGetChar(file.get());
  if (c != -1) FileUngetChar(file.get());
  if (c == -1 || !(isspace(c) || isprint(c))) {
    file.reset();
    file = OpenFile(filename, kFileReadBinary, &err);
    if (!file) return PushFileError(L, fnameindex, err);
  }
  FileReader reader;
  reader.file = file.get();
  int status = lua_load(L, ReadFileBlock, &reader, lua_tostring(L, -1));
  bool failed = FileError(file.get());
  file.reset();
  if (failed) {
    lua_settop(L, fnameindex);
    return PushFileError(L, fnameindex, EIO);
  }
  lua_remove(L, fnameindex);
  return status;
}

int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  BufferReader reader{buff, size};
  return lua_load(L, ReadBufferOnce, &reader, name);
}

// ---- running ------------------------------------------------------------------

// Hands a failure message to _ALERT, or to standard error when there is none.
// The alert is read raw and runs protected: a failing report must not turn
// into a raise (a globals __index or an alert that fails itself would reach
// the panic), so then the message goes to standard error as well.
static void CallAlert(lua_State* L, int status) {
  if (status == 0) return;
  lua_pushliteral(L, "_ALERT");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 0, 0) == 0) {
      lua_pop(L, 1);
      return;
    }
  }
  const char* msg = lua_tostring(L, -2);
  fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
  lua_pop(L, 2);
}

static int AuxDo(lua_State* L, int status) {
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  CallAlert(L, status);
  return status;
}

int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  return AuxDo(L, luaL_loadbuffer(L, buff, size, name));
}

int lua_dostring(lua_State* L, const char* str) { return lua_dobuffer(L, str, strlen(str), str); }
