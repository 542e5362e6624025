// Compiled chunks through the loader and its code checker: each loads or
// fails, and what loads dumps to a chunk that loads to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scriptstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sources have targets of their own.
  if (size == 0 || data[0] != 0x1B) return 0;
  fuzz::ScriptState state;
  lua_State* L = state.L;
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=chunk") != 0) return 0;
  std::string first, second;
  // lua_dump answers 1 when it wrote the function.
  if (lua_dump(L, &fuzz::CollectChunk, &first) == 0) return 0;
  if (luaL_loadbuffer(L, first.data(), first.size(), "=again") != 0) {
    if (std::string(lua_tostring(L, -1)) == "not enough memory") return 0;
    std::abort();
  }
  if (lua_dump(L, &fuzz::CollectChunk, &second) != 0 && second != first) std::abort();
  return 0;
}
