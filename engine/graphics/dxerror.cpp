#include "engine/graphics/dxerror.h"

#include <utility>

#include "engine/platform/log.h"
#include "oslayer/directx/ddraw.h"

namespace {

std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

std::function<void()> SetDxOutOfVideoMemoryHandler(std::function<void()> handler) {
  return std::exchange(Handler(), std::move(handler));
}

void ReportDxError(win32::HRESULT result, const char* file, int line) {
  if (result == dx::DDERR_OUTOFVIDEOMEMORY && Handler()) Handler()();
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<unsigned>(result), file, line);
}
