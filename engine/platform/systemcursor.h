// The engine's built-in cursor picture: a 32 x 32 arrow (its tip at 2, 2) on
// the magenta colour key, drawn here and kept as PNG bytes for the run. It
// is what the cursor shows until the game sets its own, and an asset of the
// same name replaces it.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr const char* kSystemCursorName = "__systemcursor__.png";

// The picture as a palette PNG file.
const std::vector<uint8_t>& SystemCursorPng();
// Enters the picture as a memory file under kSystemCursorName, unless a file
// of that name exists already.
void RegisterSystemCursorImage();
