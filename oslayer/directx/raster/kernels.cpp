// The one place that picks a kernel set: the sets this build has, widest
// first, each with the test of whether the processor runs it.
#include "oslayer/directx/raster/kernels.h"

#include <atomic>

#include "oslayer/directx/raster/rasterizer.h"

namespace dx::raster {
namespace {

bool Always() { return true; }

#if defined(QX_RASTER_X86_SETS)
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl");
  return has;
}
#endif

struct Choice {
  int bits;
  bool (*runs)();
  const Kernels& (*kernels)();
};

constexpr Choice kChoices[] = {
#if defined(QX_RASTER_X86_SETS)
    {512, HasAvx512, Avx512Kernels},
    {256, HasAvx2, Avx2Kernels},
    {128, Always, Sse2Kernels},
#endif
    {32, Always, PortableKernels},
};

const Kernels& Choose(int limit) {
  for (const Choice& c : kChoices)
    if (c.bits <= limit && c.runs()) return c.kernels();
  return PortableKernels();
}

std::atomic<const Kernels*> gActive{nullptr};

}  // namespace

const Kernels& ActiveKernels() {
  const Kernels* k = gActive.load(std::memory_order_relaxed);
  if (k) return *k;
  // A limit set meanwhile wins over the default.
  const Kernels* widest = &Choose(512);
  return gActive.compare_exchange_strong(k, widest) ? *widest : *k;
}

int LeastPassingAlpha(uint32_t tintAlpha, int threshold) {
  if (static_cast<int>(Mul8(255, tintAlpha)) < threshold) return 256;
  int low = 0, high = 255;  // Mul8(high, tintAlpha) passes
  while (low < high) {
    int mid = (low + high) / 2;
    if (static_cast<int>(Mul8(static_cast<uint32_t>(mid), tintAlpha)) >= threshold) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

void SetVectorBitsLimit(int bits) { gActive.store(&Choose(bits), std::memory_order_relaxed); }

int WidestVectorBits() { return Choose(1 << 30).bits; }

}  // namespace dx::raster
