#include "engine/platform/dxerror.h"

#include "engine/platform/log.h"
#include "engine/platform/platform.h"

namespace {

// DDERR_OUTOFVIDEOMEMORY, spelled out because the platform layer does not
// depend on the DirectX layer; DirectSound answers it too.
constexpr win32::HRESULT kOutOfVideoMemory = static_cast<win32::HRESULT>(0x8876017Cu);

}  // namespace

void ReportDxError(win32::HRESULT result, const char* file, int line) {
  if (result == kOutOfVideoMemory) TPlatform::OutOfVideoMemory();
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<unsigned>(result), file, line);
}
