// Test helper for the language core: a state with an `out' function that
// records its arguments, and loading plus protected calls of source text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"

namespace vmtest {

// Text of a value as the tests expect it: wide strings as L"..." with
// non-ASCII units as \uXXXX.
inline std::string ValueText(lua_State* L, int i) {
  char buff[64];
  switch (lua_type(L, i)) {
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, i) ? "true" : "false";
    case LUA_TNUMBER:
      snprintf(buff, sizeof(buff), "%.14g", lua_tonumber(L, i));
      return buff;
    case LUA_TSTRING:
      return std::string(lua_tostring(L, i), lua_strlen(L, i));
    case LUA_TWSTRING: {
      const lua_WChar* w = lua_towstring(L, i);
      size_t n = lua_strlen(L, i);
      std::string s = "L\"";
      for (size_t k = 0; k < n; k++) {
        if (w[k] >= 32 && w[k] < 127) {
          s.push_back(static_cast<char>(w[k]));
        } else {
          snprintf(buff, sizeof(buff), "\\u%04X", static_cast<unsigned>(w[k]));
          s += buff;
        }
      }
      return s + "\"";
    }
    default:
      return lua_typename(L, lua_type(L, i));
  }
}

// out(...): appends the arguments, separated by tabs, and a newline.
inline int Out(lua_State* L) {
  std::string* sink = static_cast<std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    if (i > 1) sink->push_back('\t');
    *sink += ValueText(L, i);
  }
  sink->push_back('\n');
  return 0;
}

struct BufferReader {
  const char* data;
  size_t size;
  size_t block;  // bytes per block handed out (0: all at once)
};

inline const char* ReadBuffer(lua_State* L, void* ud, size_t* size) {
  (void)L;
  BufferReader* r = static_cast<BufferReader*>(ud);
  if (r->size == 0) return nullptr;
  size_t n = (r->block == 0 || r->block > r->size) ? r->size : r->block;
  const char* p = r->data;
  r->data += n;
  r->size -= n;
  *size = n;
  return p;
}

// Loads a buffer as a chunk; answers the load status.
inline int LoadBuffer(lua_State* L, const std::string& src, const char* name = "=test", size_t block = 0) {
  BufferReader r{src.data(), src.size(), block};
  return lua_load(L, ReadBuffer, &r, name);
}

inline int Type(lua_State* L) {
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

inline int SetMt(lua_State* L) {
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

inline int PCall(lua_State* L) {
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

inline int Error(lua_State* L) {
  lua_settop(L, 1);
  return lua_error(L);
}

inline int SetTypeMt(lua_State* L) {
  int tag = static_cast<int>(lua_tonumber(L, 1));
  lua_settop(L, 2);
  lua_settypemetatable(L, tag);
  return 0;
}

inline void Register(lua_State* L, const char* name, lua_CFunction f) {
  lua_pushstring(L, name);
  lua_pushcclosure(L, f, 0);
  lua_settable(L, LUA_GLOBALSINDEX);
}

// An allocator hook that keeps count of the bytes it holds and the tags it
// sees, and fails on demand: every request while `fail', or just the requests
// of `failSize' bytes.
struct CountingAlloc {
  bool fail = false;
  size_t failSize = 0;
  long long inuse = 0;
  int maxTag = 0;
  int tagOneRequests = 0;
  long requests = 0;  // requests for a block or a new size
  void* lastBlock = nullptr;  // the last block handed out
};

inline void* CountingHook(void* ud, void* block, size_t osize, size_t nsize, int unused, int tag) {
  (void)unused;
  CountingAlloc* a = static_cast<CountingAlloc*>(ud);
  if (nsize == 0) {
    if (block) a->inuse -= static_cast<long long>(osize);
    free(block);
    return nullptr;
  }
  if (tag > a->maxTag) a->maxTag = tag;
  if (tag == 1) a->tagOneRequests++;
  a->requests++;
  if (a->fail || (a->failSize != 0 && nsize == a->failSize)) return nullptr;
  void* nb = realloc(block, nsize);
  if (nb) a->inuse += static_cast<long long>(nsize) - static_cast<long long>(block ? osize : 0);
  a->lastBlock = nb;
  return nb;
}

// One state with `out' and a few helpers (type, setmt, pcall, error,
// settypemt) installed.
class Vm {
 public:
  Vm() : L(lua_open()) {
    lua_pushstring(L, "out");
    lua_pushlightuserdata(L, &output);
    lua_pushcclosure(L, Out, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
    Register(L, "type", Type);
    Register(L, "setmt", SetMt);
    Register(L, "pcall", PCall);
    Register(L, "error", Error);
    Register(L, "settypemt", SetTypeMt);
  }
  ~Vm() { lua_close(L); }
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  // Loads and runs source text; answers "" on success, else the status and
  // the error message as "<status>: <message>".
  std::string Run(const std::string& src, const char* name = "=test") {
    int top = lua_gettop(L);
    int status = LoadBuffer(L, src, name);
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    std::string result;
    if (status != 0) result = std::to_string(status) + ": " + ValueText(L, -1);
    lua_settop(L, top);
    return result;
  }

  lua_State* L;
  std::string output;
};

// A fresh state with the base, string and table libraries, an empty stack,
// closed after the test.
class LibraryStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    luaopen_base(L);
    luaopen_string(L);
    luaopen_table(L);
    lua_settop(L, 0);
  }
  void TearDown() override { lua_close(L); }

  lua_State* L = nullptr;
};

}  // namespace vmtest
