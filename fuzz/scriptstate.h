// A script state for the language's fuzz targets: opened like the engine's
// states (base, string and table libraries, and math), with a memory cap so
// that a script cannot take the machine, and print made silent.
#pragma once

#include <cstdlib>
#include <string>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"

namespace fuzz {

class ScriptState {
 public:
  static constexpr size_t kMemoryCap = 64u << 20;

  ScriptState() {
    L = lua_openalloc(&Allocate, this);
    if (L == nullptr) std::abort();
    luaopen_base(L);
    luaopen_string(L);
    luaopen_table(L);
    luaopen_math(L);
    lua_register(L, "print", [](lua_State*) { return 0; });
    lua_settop(L, 0);
  }
  ~ScriptState() { lua_close(L); }
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  lua_State* L;

 private:
  static void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize, int, int) {
    ScriptState* self = static_cast<ScriptState*>(ud);
    if (newSize == 0) {
      std::free(block);
      self->mInUse -= oldSize;
      return nullptr;
    }
    if (newSize > oldSize && self->mInUse + (newSize - oldSize) > kMemoryCap) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr) self->mInUse = self->mInUse - oldSize + newSize;
    return grown;
  }

  size_t mInUse = 0;
};

// A lua_dump writer that appends to the std::string at `out`.
inline int CollectChunk(lua_State*, const void* p, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
  return 0;
}

}  // namespace fuzz
