// Reading the description tables of the scene's windows (HUD, summary,
// tutorial): required sub-tables, pictures, registered sounds and
// string-table texts, each with the defaults those windows share.
#pragma once

#include <initializer_list>
#include <memory>

#include "engine/graphics/renderer.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/str.h"
#include "engine/script/luatable.h"

class TWindowStyle;

namespace scenestyle {

// The table under the key, or null when the key is missing or holds no table.
std::unique_ptr<TLuaTable> GetTable(const TWindowStyle* style, const char* key);
std::unique_ptr<TLuaTable> GetTable(const TLuaTable* table, const char* key);
// The picture of that name; empty for an empty name (a missing file is
// logged by the asset set and leaves the picture undrawn).
TTexturePtr GetPicture(TStr name);
// Registers a preloaded effect sound and answers its key; empty for an empty
// path, so that the sound stays silent.
TStr RegisterSound(TStr path);
// Drops a key RegisterSound gave; nothing for an empty key.
void UnregisterSound(TStr key);
// Pauses or resumes the registered sounds of those keys (empty ones skipped).
void PauseSounds(std::initializer_list<TStr> keys, bool paused);
// The string table's text of a label; the label itself without a table.
TStr LookUp(TStr label);

}  // namespace scenestyle
