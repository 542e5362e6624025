// Helpers of the native API used by other modules.
#pragma once

#include "engine/script/vm/lobject.h"

void luaA_pushobject(lua_State* L, const TObject* o);

// The table at idx's border: one less than the first positive integer key
// whose raw value is nil, counted without pushing each value.
int luaA_border(lua_State* L, int idx);
