// The binary pack pair of the string library, kept in its own file; the
// string library's opener adds it to the `string' table.
#pragma once

#include "engine/script/vm/lua.h"

// Registers `pack' and `unpack' into the table on the stack top.
void luaI_openstrpack(lua_State* L);
