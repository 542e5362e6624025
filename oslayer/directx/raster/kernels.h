// Internal to the rasterizer: the loops that turn texels into stored 32-bit
// pixels, one set per instruction set (kernels_<set>.cpp), reached through
// one table (kernels.cpp) that picks the widest set the processor has.
//
// Every set stores the same bits: the portable set is the reference, and
// the vector sets compute its rounding lane for lane.
//
// A vector set's file gives its functions a target attribute instead of
// being compiled with a whole-file instruction-set flag, and keeps its
// helpers in an unnamed namespace: a shared inline function compiled with a
// wider set could otherwise be kept by the linker for every caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oslayer/directx/raster/format.h"

// The vector sets are written for x86-64 with GCC's or Clang's target
// attributes; elsewhere only the portable set is built.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QX_RASTER_X86_SETS 1
#endif

namespace dx::raster {

// The colour a pixel gets from its texel t: the stage t x mul + add per
// channel (Mul8 rounding; the channels that come from a constant have 0 in
// mul and the constant in add), then the alpha test as alpha >= threshold
// (0: every pixel passes), then blend mode 0 (copy), 1 (source alpha over
// the target) or 2 (source alpha added to the target). destOr is ORed into
// the target pixel before it is blended (an X8R8G8B8 target's alpha reads
// as 255); pixels that fail the test keep their stored bits.
struct SpanParams {
  uint32_t mul = 0xFFFFFFFFu;
  uint32_t add = 0;
  int threshold = 0;
  uint32_t destOr = 0;
};

// n pixels from n texels. The passing form (mul all ones, add 0) skips the
// stage.
using SpanKernel = void (*)(const uint32_t* tex, int n, const SpanParams& p, uint32_t* dst);

// How a rectangle's stage makes a pixel's colour from its texel t.
enum RectStage {
  kStageMask,   // t & mul | add (every byte of mul 0x00 or 0xFF, where Mul8 is exact masking)
  kStageMul,    // Mul8(t, mul) | add, per channel
  kStageSolid,  // the colour `add`, no texel
  kStagePass,   // t itself (mul all ones, add 0)
  kStageCount
};

// A whole axis-aligned rectangle whose pixels each take one texel.
struct RectJob {
  const uint32_t* tex = nullptr;  // texel of the first pixel
  ptrdiff_t texPitch = 0;         // texels from one pixel row's first texel to the next's
  int texStep = 1;                // texels from one pixel to the next
  uint32_t* dst = nullptr;
  ptrdiff_t dstPitch = 0;  // in pixels
  int width = 0, height = 0;
  uint32_t mul = 0, add = 0;
  int threshold = 0;  // used only by the kernels that test
  uint32_t destOr = 0;
};

using RectKernel = void (*)(const RectJob& job);

// Blended rectangles at least this many pixels wide ask for each next
// target row ahead (its pixels are a short run a pitch away, which the
// processor's prefetchers do not see coming); for narrower ones (glyphs)
// the asking costs more than the wait.
constexpr int kPrefetchWidth = 16;

// A row of samples stepping linearly through a 32-bit texture in 16.16
// fixed point (texel space, less half a texel when filtered). Samples whose
// texels lie inside are read directly; the rest go through `edge`, which
// applies the address modes. Bilinear weights are the fraction rounded to
// 1/256, so samples at texel centres take that texel exactly; the blend goes
// across, then down, each step rounded to nearest.
using EdgeSample = uint32_t (*)(const Image& t, int64_t s, int64_t r, bool linear, uint8_t au, uint8_t av);
struct SampleRowJob {
  const Image* texture = nullptr;
  int64_t s = 0, r = 0, ds = 0, dr = 0;
  bool linear = false;
  uint8_t addressU = 0, addressV = 0;
  EdgeSample edge = nullptr;
};

struct Kernels {
  const char* name;
  int bits;  // the widest vectors the set uses
  // t x mul + add per channel, exact Mul8.
  void (*mulAdd)(const uint32_t* tex, int n, uint32_t mul, uint32_t add, uint32_t* out);
  // The four-texel blend with weights 0..256 across (wx) and down (wy).
  uint32_t (*bilerp)(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy);
  void (*sampleRow)(const SampleRowJob& job, int n, uint32_t* out);
  SpanKernel span[3][2];             // [blend mode][passing stage]
  RectKernel rect[kStageCount][3][2];  // [stage][blend mode][alpha test]
};

// The widest set the processor has within the limit SetVectorBitsLimit set.
const Kernels& ActiveKernels();

// The sets, each from its own file. The portable one is always built; the
// others only where their instruction set can be compiled.
const Kernels& PortableKernels();
const Kernels& Sse2Kernels();
const Kernels& Avx2Kernels();
const Kernels& Avx512Kernels();

// The least texel alpha whose tinted alpha Mul8(alpha, tintAlpha) is at
// least the threshold, 256 when none is. Mul8 never falls as either side
// grows, so a tinted stage that adds no constant alpha passes the alpha test
// exactly where the texel's own alpha reaches this: the vector sets test the
// texels as loaded, which settles each group's branch (mispredicted along
// sprite edges) before the multiplies, and skips those for groups that fail.
int LeastPassingAlpha(uint32_t tintAlpha, int threshold);

// The SSE2 set's sampling, which the wider sets share.
uint32_t Sse2Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy);
void Sse2SampleRow(const SampleRowJob& job, int n, uint32_t* out);

// The rectangle kernels of one stage (for MakeKernels).
template <class K, int kStage>
constexpr void RectForStage(Kernels& k) {
  k.rect[kStage][0][0] = &K::template Rect<kStage, 0, false>;
  k.rect[kStage][0][1] = &K::template Rect<kStage, 0, true>;
  k.rect[kStage][1][0] = &K::template Rect<kStage, 1, false>;
  k.rect[kStage][1][1] = &K::template Rect<kStage, 1, true>;
  k.rect[kStage][2][0] = &K::template Rect<kStage, 2, false>;
  k.rect[kStage][2][1] = &K::template Rect<kStage, 2, true>;
}

// Fills a set's table from a type K with the static member templates
// Span<kMode, kPass>, Rect<kStage, kBlend, kTest> and the functions MulAdd,
// Bilerp and SampleRow.
template <class K>
constexpr Kernels MakeKernels(const char* name, int bits) {
  Kernels k{name, bits, &K::MulAdd, &K::Bilerp, &K::SampleRow, {}, {}};
  k.span[0][0] = &K::template Span<0, false>;
  k.span[0][1] = &K::template Span<0, true>;
  k.span[1][0] = &K::template Span<1, false>;
  k.span[1][1] = &K::template Span<1, true>;
  k.span[2][0] = &K::template Span<2, false>;
  k.span[2][1] = &K::template Span<2, true>;
  RectForStage<K, kStageMask>(k);
  RectForStage<K, kStageMul>(k);
  RectForStage<K, kStageSolid>(k);
  RectForStage<K, kStagePass>(k);
  return k;
}

// A bilinear weight: the 16.16 fraction rounded to 1/256.
inline uint32_t Weight(int64_t fixed) { return static_cast<uint32_t>(((fixed & 0xFFFF) + 128) >> 8); }

// The row of samples, texels inside read directly (see SampleRowJob), for
// the sets compiled for the baseline (the template carries no target).
template <uint32_t (*kBlend)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>
void SampleRowWith(const SampleRowJob& j, int n, uint32_t* out) {
  const Image& t = *j.texture;
  const uint8_t* base = t.pixels;
  const ptrdiff_t pitch = t.pitch;
  const uint32_t orMask = t.format == Format::kX8R8G8B8 ? 0xFF000000u : 0;
  const bool linear = j.linear;
  // Largest first texel index whose neighbours are still inside.
  const unsigned lastI = static_cast<unsigned>(t.width - (linear ? 2 : 1));
  const unsigned lastJ = static_cast<unsigned>(t.height - (linear ? 2 : 1));
  int64_t s = j.s, r = j.r;
  for (int k = 0; k < n; ++k, s += j.ds, r += j.dr) {
    int i0 = static_cast<int>(s >> 16), j0 = static_cast<int>(r >> 16);
    if (static_cast<unsigned>(i0) > lastI || static_cast<unsigned>(j0) > lastJ) {
      out[k] = j.edge(t, s, r, linear, j.addressU, j.addressV);
      continue;
    }
    const uint32_t* row = reinterpret_cast<const uint32_t*>(base + j0 * pitch) + i0;
    if (!linear) {
      out[k] = row[0] | orMask;
      continue;
    }
    const uint32_t* next = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(row) + pitch);
    out[k] = kBlend(row[0], row[1], next[0], next[1], Weight(s), Weight(r)) | orMask;
  }
}

}  // namespace dx::raster
