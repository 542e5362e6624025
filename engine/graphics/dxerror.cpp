/*
 * Reports a failed DirectX call: an out-of-video-memory result goes to the platform first, then
 * every result is logged in hex with the caller's file and site number.
 */
#include "engine/graphics/dxerror.h"

#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "oslayer/directx/ddraw.h"

void ReportDxError(win32::HRESULT result, const char* file, int line) {
  if (result == dx::DDERR_OUTOFVIDEOMEMORY) TPlatform::OutOfVideoMemory();
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<unsigned>(result), file, line);
}
