// The one way the display code reports a failed DirectX call: an
// out-of-video-memory code is handed on first, then the "DX Error" line.
#pragma once

#include <functional>

#include "oslayer/win32/types.h"

// Logs "DX Error: (code), File file, Line line"; callers pass their own
// source name and a number naming the call site.
void ReportDxError(win32::HRESULT result, const char* file, int line);

// Who hears of DDERR_OUTOFVIDEOMEMORY before it is logged (the display
// handler registers itself); none by default. Returns the previous one.
std::function<void()> SetDxOutOfVideoMemoryHandler(std::function<void()> handler);
