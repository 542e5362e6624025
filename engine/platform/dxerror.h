// The one report of a failed DirectX call, shared by the display and sound
// code: an out-of-video-memory code goes to TPlatform::OutOfVideoMemory
// first, then the "DX Error" line is logged.
#pragma once

#include "oslayer/win32/types.h"

// Logs "DX Error: (code), File file, Line line"; callers pass their own
// source name and a number naming the call site.
void ReportDxError(win32::HRESULT result, const char* file, int line);
