// Helpers of the native API used by other modules.
#pragma once

#include "engine/script/vm/lobject.h"

void luaA_pushobject(lua_State* L, const TObject* o);
