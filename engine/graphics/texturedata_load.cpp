/*
 * Defines TTextureData::Load, which answers false without reading its name or mask.
 */
#include "engine/graphics/texturedata.h"

bool TTextureData::Load(const char*, const char*) { return false; }
