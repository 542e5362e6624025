// Compiled chunks loaded and run under a step budget and a memory cap: a
// chunk the loader accepts runs to a result, whatever its code, without
// reading or writing outside what the state owns.
#include <cstdint>
#include <cstdlib>

#include "engine/script/vm/lstate.h"
#include "fuzz/scriptstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sources have targets of their own.
  if (size == 0 || data[0] != 0x1B) return 0;
  fuzz::ScriptState state;
  lua_State* L = state.L;
  G(L)->stepbudget = 20000;
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=chunk") != 0) return 0;
  lua_pcall(L, 0, 0, 0);
  lua_settop(L, 0);
  // Finalisers run when the state closes: they get a budget of their own.
  G(L)->stepbudget = 20000;
  return 0;
}
