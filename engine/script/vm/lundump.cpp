// Placeholder chunk loader and dumper until the chunk format is written:
// loading refuses every precompiled chunk, dumping reports failure.
#include "engine/script/vm/lundump.h"

#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lobject.h"

Proto* luaU_undump(lua_State* L, ZIO* Z, Mbuffer* buff) {
  (void)Z;
  (void)buff;
  luaO_pushfstring(L, "binary chunks are not supported");
  luaD_throw(L, LUA_ERRSYNTAX);
}

int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data, int strip) {
  (void)L;
  (void)f;
  (void)w;
  (void)data;
  (void)strip;
  return 1;
}
