/*
 * Implements the node operations. Each Evaluate reads its arguments through the context (ArgWidth,
 * ArgOffset, Arg, FloatAt) and pushes its result at the first argument's slot. FAssign and FDebug
 * push nothing, and FNewIndex pushes the value it wrote into the particle. Shared helpers cover
 * elementwise arithmetic, comparisons, the cycle counters and bound-node evaluation; the depth
 * counter on the context stops nodes bound to themselves. GetWidth only reports widths to the
 * compiler and scripts.
 */
#include "engine/graphics/particles/particlenodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/platform/log.h"
#include "engine/platform/random.h"

namespace {

// Bound nodes evaluated inside one another beyond this depth fail.
constexpr int kMaxBoundDepth = 8;
constexpr float kTwoPi = 2.0f * 3.1415927410125732f;

// Missing arguments and a null width table read as width 0, which nodes forwarding an argument's
// width then report.
uint8_t WidthOf(uint8_t argc, const uint8_t* widths, int i) { return i < argc && widths ? widths[i] : 0; }

// n floats from float index `offset` of the stack (0 past its values).
void ReadFloats(const TParticleEvalContext& c, int offset, int n, float* out) {
  for (int i = 0; i < n; ++i) out[i] = c.FloatAt(offset + i);
}

// Widths that a computed result may have.
bool IsValueWidth(int w) { return w >= 1 && w <= kParticleMaxWidth; }

// Evaluates a bound node in place, failing when bound nodes nest too deep.
bool EvaluateBound(TParticleFunction* node, TParticleState& state, TParticleEvalContext& context) {
  // The depth is raised around the call so nested bound evaluations add up; at 8 deep the
  // evaluation fails instead of recursing.
  if (node == nullptr || context.boundDepth >= kMaxBoundDepth) return false;
  ++context.boundDepth;
  bool ok = node->Evaluate(state, context);
  --context.boundDepth;
  return ok;
}

// The number given is passed through as the report's line and shows in the log as
// luaparticlesystem(number).
void ReportIndex(const TStr& message, int line) { gFailure->Report(message.CStr(), line, "luaparticlesystem"); }

// a[i] op b[i] for the width of a; `scalar` reads b as one float.
template <class Op>
bool Elementwise(TParticleEvalContext& c, bool scalar, Op op) {
  // b is read at a's width by float index, so a narrower last argument reads 0 past its values:
  // {1, 2} + {10} gives {11, 2}. The result is built in r before Push writes over the argument
  // slots.
  if (c.argc != 2) return false;
  int w = c.ArgWidth(0);
  if (!IsValueWidth(w) || (scalar && c.ArgWidth(1) != 1)) return false;
  float a[kParticleMaxWidth], b[kParticleMaxWidth], r[kParticleMaxWidth];
  ReadFloats(c, c.ArgOffset(0), w, a);
  ReadFloats(c, c.ArgOffset(1), scalar ? 1 : w, b);
  for (int i = 0; i < w; ++i) r[i] = op(a[i], scalar ? b[0] : b[i]);
  return c.Push(r, w);
}

bool Compare(TParticleEvalContext& c, bool orEqual) {
  if (c.argc != 2 || c.ArgWidth(0) != 1 || c.ArgWidth(1) != 1) return false;
  float a = c.Arg(0)[0];
  float b = c.Arg(1)[0];
  float r = (orEqual ? a <= b : a < b) ? 1.0f : 0.0f;
  return c.Push(&r, 1);
}

// Shared by both cycle forms. Where k / n (open) or k / (n - 1) (closed)
// would be 0 / 0, the open form answers its start value and the closed form
// its end value instead of NaN; every other count divides as it stands.
bool EvaluateCycle(unsigned& counter, TParticleEvalContext& c, bool closed) {
  // Only the first float of a and b is used; a, b and n are read at steps of a's width from the
  // first argument's offset. The counter lives on the node, so it advances once per evaluation
  // across every particle. With n = 4 the open form gives 0, 0.25, 0.5, 0.75 and the closed form
  // 0, 1/3, 2/3, 1.
  if (c.argc != 3 || c.ArgWidth(0) != c.ArgWidth(1)) return false;
  int wa = c.ArgWidth(0);
  float a = c.FloatAt(c.ArgOffset(0));
  float b = c.FloatAt(c.ArgOffset(0) + wa);
  float n = c.FloatAt(c.ArgOffset(0) + 2 * wa);
  unsigned k = counter;
  float steps = closed ? n - 1 : n;
  float fraction = steps != 0 ? static_cast<float>(k) / steps : (closed ? 1.0f : 0.0f);
  float r = a + fraction * (b - a);
  // The counter returns to 0 once k + 1 reaches n. For n = 2.5 the steps are k = 0, 1, 2, and a
  // count of 0 or below keeps the counter at 0.
  counter = n <= static_cast<float>(k + 1) ? 0 : k + 1;
  return c.Push(&r, 1);
}

}  // namespace

// FAssign (value, base, size): copies the value into the particle's floats.
uint8_t FAssign::GetWidth(uint8_t, const uint8_t*) { return 0; }
// The size argument is counted but never read: the value's own width sets how many floats are
// copied. Nothing is pushed, so the run drops the three arguments afterwards.
bool FAssign::Evaluate(TParticleState& state, TParticleEvalContext& c) {
  if (c.argc != 3) return false;
  // The base truncates and clamps, so 1e30 becomes INT_MAX and fails below. With 6 member floats
  // and a 2-float value, the highest accepted base is 4.
  int base = ParticleTrunc(c.FloatAt(c.ArgOffset(1)));
  int w = c.ArgWidth(0);
  // A target past the particle's members would write into the next particle.
  if (base < 0 || base > state.TotalFloats() - w) return false;
  std::memcpy(state.floats + base, c.Arg(0), static_cast<size_t>(w) * sizeof(float));
  return true;
}

uint8_t FTimeScale::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 0); }
bool FTimeScale::Evaluate(TParticleState& state, TParticleEvalContext& c) {
  if (c.argc != 1 || !IsValueWidth(c.ArgWidth(0))) return false;
  int w = c.ArgWidth(0);
  float r[kParticleMaxWidth];
  // Scales by the frame time in seconds: 4 with elapsedMs 250 gives 1.
  for (int i = 0; i < w; ++i) r[i] = c.Arg(0)[i] * static_cast<float>(state.elapsedMs) / 1000.0f;
  return c.Push(r, w);
}

uint8_t FExpire::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FExpire::Evaluate(TParticleState& state, TParticleEvalContext& c) {
  if (c.argc != 1 || c.ArgWidth(0) != 1) return false;
  float r = 0;
  // Any nonzero float, NaN included, expires the particle; the pushed 1 or 0 tells which happened.
  if (c.Arg(0)[0] != 0) {
    state.alive = 0;
    r = 1;
  }
  return c.Push(&r, 1);
}

uint8_t FAge::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FAge::Evaluate(TParticleState& state, TParticleEvalContext& c) {
  if (c.argc != 0) return false;
  float r = static_cast<float>(state.elapsedMs);
  return c.Push(&r, 1);
}

// Reported as 1 whatever the count: only the compiler and scripts read the
// reported width, and evaluation takes the widths recorded on the stack.
uint8_t FVec::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FVec::Evaluate(TParticleState&, TParticleEvalContext& c) {
  // The argc floats are read from the first argument's offset on, across slot boundaries, so {1,
  // 2}, {3} yields {1, 2}.
  if (c.argc == 0 || c.argc > kParticleMaxWidth) return false;
  float r[kParticleMaxWidth];
  ReadFloats(c, c.ArgOffset(0), c.argc, r);
  return c.Push(r, c.argc);
}

uint8_t FAdd::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 0); }
bool FAdd::Evaluate(TParticleState&, TParticleEvalContext& c) {
  return Elementwise(c, false, [](float a, float b) { return a + b; });
}

uint8_t FSub::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 0); }
bool FSub::Evaluate(TParticleState&, TParticleEvalContext& c) {
  return Elementwise(c, false, [](float a, float b) { return a - b; });
}

uint8_t FMul::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 0); }
bool FMul::Evaluate(TParticleState&, TParticleEvalContext& c) {
  return Elementwise(c, true, [](float a, float s) { return a * s; });
}

uint8_t FDiv::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 0); }
bool FDiv::Evaluate(TParticleState&, TParticleEvalContext& c) {
  return Elementwise(c, true, [](float a, float s) { return a / s; });
}

uint8_t FUnm::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 0); }
bool FUnm::Evaluate(TParticleState&, TParticleEvalContext& c) {
  if (c.argc != 1 || !IsValueWidth(c.ArgWidth(0))) return false;
  int w = c.ArgWidth(0);
  float r[kParticleMaxWidth];
  for (int i = 0; i < w; ++i) r[i] = -c.Arg(0)[i];
  return c.Push(r, w);
}

uint8_t FDistance::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FDistance::Evaluate(TParticleState&, TParticleEvalContext& c) {
  if (c.argc != 2) return false;
  int w = c.ArgWidth(0);
  const float* a = c.Arg(0);
  float sum = 0;
  for (int i = 0; i < w; ++i) {
    // b is read by float index from its offset for a's width, and floats past the stack's values
    // read 0, so {3, 4} against {0} gives 5.
    float d = a[i] - c.FloatAt(c.ArgOffset(1) + i);
    sum += d * d;
  }
  float r = std::sqrt(sum);
  return c.Push(&r, 1);
}

uint8_t FOpenCycle::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FOpenCycle::Evaluate(TParticleState&, TParticleEvalContext& c) { return EvaluateCycle(counter, c, false); }

uint8_t FClosedCycle::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FClosedCycle::Evaluate(TParticleState&, TParticleEvalContext& c) { return EvaluateCycle(counter, c, true); }

uint8_t FDebug::GetWidth(uint8_t, const uint8_t*) { return 0; }
bool FDebug::Evaluate(TParticleState&, TParticleEvalContext& c) {
  std::string text;
  char number[64];
  // Each argument prints as its floats in parentheses; with no arguments only the prefix is
  // logged. Nothing is pushed.
  for (int i = 0; i < c.argc; ++i) {
    text += "(";
    for (int j = 0; j < c.ArgWidth(i); ++j) {
      std::snprintf(number, sizeof(number), j ? ",%f" : "%f", static_cast<double>(c.Arg(i)[j]));
      text += number;
    }
    text += ") ";
  }
  LogPrintf("Particle Values: %s", text.c_str());
  return true;
}

uint8_t FAlpha::GetWidth(uint8_t, const uint8_t*) { return 4; }
bool FAlpha::Evaluate(TParticleState&, TParticleEvalContext& c) {
  // The argument count is not checked. The first three floats come from argument 0, and the fourth
  // is the float right after it: argument 1's first float, or 0 when nothing follows. So {0.1,
  // 0.2, 0.3, 0.9}, {0.5} gives alpha 0.5.
  int w = c.ArgWidth(0);
  if (w < 3) return false;
  float r[4];
  ReadFloats(c, c.ArgOffset(0), 3, r);
  r[3] = c.FloatAt(c.ArgOffset(0) + w);
  return c.Push(r, 4);
}

uint8_t FVIndex::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FVIndex::Evaluate(TParticleState&, TParticleEvalContext& c) {
  if (c.argc != 2) return false;
  // k counts from 1 and truncates, so 3.9 selects the third float.
  int k = ParticleTrunc(c.FloatAt(c.ArgOffset(1)));
  if (k < 1 || k > c.ArgWidth(0)) return false;
  float r = c.Arg(0)[k - 1];
  return c.Push(&r, 1);
}

uint8_t FIndex::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FIndex::Evaluate(TParticleState& state, TParticleEvalContext& c) {
  if (c.argc != 2 || c.ArgWidth(0) != 1 || c.ArgWidth(1) != 1) return false;
  // Both arguments truncate to int; a negative base names a bound node, with -1 the first.
  int base = ParticleTrunc(c.Arg(0)[0]);
  int k = ParticleTrunc(c.Arg(1)[0]);
  // k - 1 is taken in unsigned arithmetic, so k = 0 wraps to the largest value.
  unsigned position = static_cast<unsigned>(k) - 1u;
  if (base >= 0) {
    // The base keeps only its low byte, so 259 reads as 3. The unsigned sum wraps, so base 1 with
    // k = 0 gives float 0, while base 0 with k = 0 lands past the particle and is reported.
    unsigned index = static_cast<uint8_t>(base) + position;
    if (index >= static_cast<unsigned>(state.TotalFloats())) {
      ReportIndex(TStr::Format("Out of range parameter index [%d]", k), 607);
      return false;
    }
    float r = state.floats[index];
    return c.Push(&r, 1);
  }
  TParticleFunction* node = c.BoundNode(base);
  if (node == nullptr) return false;
  // The bound node's reported width limits the index, not what the node pushes when evaluated.
  if (position >= node->GetWidth(0, nullptr)) {
    ReportIndex(TStr::Format("Out of range parameter index [%d] when indexing %s", k, node->name.CStr()), 581);
    return false;
  }
  // Dropping the arguments makes the bound node push at this node's result slot. It runs with this
  // node's base and argc of 2, so a node that checks its own argument count may fail; r then stays
  // 0 and the program goes on.
  c.top = c.base;
  float r = 0;
  if (EvaluateBound(node, state, c)) {
    // Takes the last pushed slot as argument 0 so its floats can be indexed.
    c.SetResults(1);
    // A node that pushed less than it promised reads as 0 past its value.
    if (position < static_cast<unsigned>(c.ArgWidth(0))) r = c.Arg(0)[position];
  }
  // The bound value is dropped and the chosen float is pushed in its place.
  c.top = c.base;
  return c.Push(&r, 1);
}

uint8_t FNewIndex::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FNewIndex::Evaluate(TParticleState& state, TParticleEvalContext& c) {
  if (c.argc != 3 || c.ArgWidth(0) != 1 || c.ArgWidth(1) != 1 || c.ArgWidth(2) != 1) return false;
  int base = ParticleTrunc(c.Arg(0)[0]);
  if (base < 0) return false;
  // Uses the same low-byte base and unsigned sum as FIndex: base 3 with k 2 writes float 4, and k
  // = 0 at base 0 wraps past the particle and fails. The written value is also the result.
  unsigned target = static_cast<uint8_t>(base) + static_cast<unsigned>(ParticleTrunc(c.Arg(1)[0])) - 1u;
  if (target >= static_cast<unsigned>(state.TotalFloats())) return false;
  float v = c.Arg(2)[0];
  state.floats[target] = v;
  return c.Push(&v, 1);
}

uint8_t FLt::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FLt::Evaluate(TParticleState&, TParticleEvalContext& c) { return Compare(c, false); }

uint8_t FLe::GetWidth(uint8_t, const uint8_t*) { return 1; }
bool FLe::Evaluate(TParticleState&, TParticleEvalContext& c) { return Compare(c, true); }

uint8_t FRange::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 0); }
bool FRange::Evaluate(TParticleState&, TParticleEvalContext& c) {
  if (c.argc != 2 || c.ArgWidth(0) != c.ArgWidth(1) || !IsValueWidth(c.ArgWidth(0)) || c.random == nullptr) {
    return false;
  }
  int w = c.ArgWidth(0);
  const float* lo = c.Arg(0);
  const float* hi = c.Arg(1);
  float r[kParticleMaxWidth];
  // Each component gets one draw, in order, scaling its own span. The width and generator checks
  // come first, so a failing call draws nothing.
  for (int i = 0; i < w; ++i) r[i] = lo[i] + c.random->NextFloat() * (hi[i] - lo[i]);
  return c.Push(r, w);
}

uint8_t FPick::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 0); }
bool FPick::Evaluate(TParticleState&, TParticleEvalContext& c) {
  if (c.argc == 0 || c.random == nullptr) return false;
  // The clamp covers a product that reaches argc.
  int pick = static_cast<int>(c.random->NextDouble() * c.argc);
  if (pick >= c.argc) pick = c.argc - 1;
  // Moves the picked argument down to the result slot; Push copies with memmove.
  return c.Push(c.Arg(pick), c.ArgWidth(pick));
}

uint8_t FFade::GetWidth(uint8_t argc, const uint8_t* widths) { return WidthOf(argc, widths, 1); }
bool FFade::Evaluate(TParticleState&, TParticleEvalContext& c) {
  // The arguments are a time, then a start value followed by (duration, value) pairs. Each
  // duration is read as one float and each value at the start value's width, all by float offset
  // from argument 1.
  if (c.argc < 2) return false;
  int w = c.ArgWidth(1);
  if (!IsValueWidth(w)) return false;
  float b = c.FloatAt(c.ArgOffset(0));
  // A negative time clamps to 0, which gives the start value.
  if (b < 0) b = 0;
  float current[kParticleMaxWidth], next[kParticleMaxWidth];
  int at = c.ArgOffset(1);
  ReadFloats(c, at, w, current);
  for (int value = 1;; value += 2) {
    int durationArg = value + 1;
    // The loop ends when no duration-value pair is left. A trailing duration without a value is
    // ignored, and a time past all keys yields the last value.
    if (durationArg >= c.argc - 1) return c.Push(current, w);
    float duration = c.FloatAt(at + w);
    ReadFloats(c, at + w + 1, w, next);
    // Time 1250 with keys {0, 0}, 500, {10, 20}, 1000, {30, 40} passes the first 500 and stops 750
    // of 1000 into the next, giving {25, 35}. A zero duration never exceeds the remaining time, so
    // it is passed over.
    if (duration > b) {
      float fraction = b / duration;
      for (int i = 0; i < w; ++i) current[i] += fraction * (next[i] - current[i]);
      return c.Push(current, w);
    }
    b -= duration;
    at += w + 1;
    std::memcpy(current, next, sizeof(current));
  }
}

uint8_t F2dRadius::GetWidth(uint8_t, const uint8_t*) { return 2; }
bool F2dRadius::Evaluate(TParticleState&, TParticleEvalContext& c) {
  // Only a second argument is checked; further ones are ignored.
  if (c.argc < 1 || c.ArgWidth(0) != 1 || c.random == nullptr) return false;
  if (c.argc == 2 && c.ArgWidth(1) != 2) return false;
  float radius = c.Arg(0)[0];
  // The angle is one draw scaled to a full turn; the radius sets the length.
  float theta = c.random->NextFloat() * kTwoPi;
  float r[2] = {radius * std::cos(theta), radius * std::sin(theta)};
  return c.Push(r, 2);
}

uint8_t F2dRotation::GetWidth(uint8_t, const uint8_t*) { return 2; }
bool F2dRotation::Evaluate(TParticleState&, TParticleEvalContext& c) {
  if (c.argc < 1 || c.ArgWidth(0) != 1) return false;
  float angle = c.Arg(0)[0];
  // Arguments after the first are ignored; the result is the unit vector at the angle in radians.
  float r[2] = {std::cos(angle), std::sin(angle)};
  return c.Push(r, 2);
}

// Clamped because widths are bytes; a size above 255 reports 255 but fails to evaluate.
uint8_t FGetParticleParam::GetWidth(uint8_t, const uint8_t*) { return static_cast<uint8_t>(size > 255 ? 255 : size); }
bool FGetParticleParam::Evaluate(TParticleState& state, TParticleEvalContext& c) {
  // A bound node is evaluated in place, so its push is this node's result; a node bound to itself
  // fails at the depth limit.
  if (base < 0) return EvaluateBound(c.BoundNode(base), state, c);
  // Only the low byte of the base counts, so 259 reads from float 3.
  int first = static_cast<uint8_t>(base);
  if (size == 0 || size > 255 || first + size > state.TotalFloats()) return false;
  return c.Push(state.floats + first, size);
}
