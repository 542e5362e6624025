/*
 * Compiles a stack-based particle node program into a flat list of row operations, then runs those
 * operations for a batch of particles at once, one lane per particle. Resolve walks the
 * instructions with TSim, a model of the value stack that gives each pushed float a fixed row and
 * records which rows hold constants, so nodes that take a member offset from a constant can bind
 * it at resolve time. Each operation lists its source rows in mSources, and reads past the stack's
 * values point at one extra zero row placed after the highest row used. Resolve returns false for
 * any node, width or argument shape it does not handle, and Run is only meaningful after it
 * succeeds. Run then executes the operations in order: copies, loads, stores and arithmetic row by
 * row across lanes, the rest lane by lane in RunPerLane, where expire operations clear the lane's
 * alive flag.
 */
#include "engine/graphics/particles/particleblockprogram.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/graphics/particles/particlenodes.h"
#include "engine/platform/random.h"

namespace {

// Stands for "past the values: reads as 0" until the zero row's number is known.
constexpr uint16_t kZeroSentinel = 0xFFFF;
constexpr float kTwoPi = 2.0f * 3.1415927410125732f;

// Width 0 is what ArgWidth gives for a missing slot, so this also rejects absent arguments.
bool IsValueWidth(int w) { return w >= 1 && w <= kParticleMaxWidth; }

// Exact type match: a subclass of T does not match, falls through every test in ResolveNode and
// makes Resolve fail.
template <class T>
bool Is(const TParticleFunction* node) {
  return typeid(*node) == typeid(T);
}

}  // namespace

// The value stack as the nodes would leave it, slot by slot, with the rows
// that hold a constant known at resolve time.
struct TParticleBlockProgram::TSim {
  uint8_t widths[kParticleStackSlots] = {};
  // offsets[s] is the first row of slot s; offsets[count] is one past the last value, which
  // FloatRow uses as its bound.
  int offsets[kParticleStackSlots + 1] = {};
  int count = 0;
  // During ResolveNode, the node's first argument slot; Push moves it one past the result.
  int base = 0;
  int top = 0;
  int argc = 0;
  int memberFloats = 0;
  uint32_t elapsedMs = 0;
  // Rows whose value is a compile-time constant, needed by FAssign, FIndex, FNewIndex and FVIndex
  // to fix their offsets.
  bool known[kParticleStackFloats] = {};
  float constant[kParticleStackFloats] = {};
  // -1 until the first push, so a program that pushes nothing gets zero row 0.
  int maxRow = -1;
  int randomOps = 0;
  // Every cycle node met, duplicates included, so Resolve can spot one node used twice.
  std::vector<TParticleFunction*> cycles;

  // Slots at or past count hold no value and read as width 0.
  int ArgWidth(int i) const {
    int slot = base + i;
    return slot < count ? widths[slot] : 0;
  }
  int ArgOffset(int i) const {
    // A slot past count maps to kParticleStackFloats, which FloatRow turns into the zero row.
    int slot = base + i;
    return slot <= count ? offsets[slot] : kParticleStackFloats;
  }
  // The row of a float of the stack, or the zero row past the values.
  uint16_t FloatRow(int index) const {
    return index >= 0 && index < offsets[count] ? static_cast<uint16_t>(index) : kZeroSentinel;
  }
  bool Known(uint16_t row) const { return row == kZeroSentinel || known[row]; }
  float Constant(uint16_t row) const { return row == kZeroSentinel ? 0.0f : constant[row]; }
  // A push of `width` floats at the current slot, as TParticleEvalContext::Push
  // checks and records it; the first row of the result, or -1.
  int Push(int width) {
    if (width <= 0 || width > 255 || base >= kParticleStackSlots) return -1;
    int start = offsets[base];
    if (start + width > kParticleStackFloats) return -1;
    widths[base] = static_cast<uint8_t>(width);
    offsets[base + 1] = start + width;
    // Slots above the result are dropped: the arguments consumed by the node stop counting as
    // values.
    count = base + 1;
    ++base;
    top = base;
    if (start + width - 1 > maxRow) maxRow = start + width - 1;
    for (int i = 0; i < width; ++i) known[start + i] = false;
    return start;
  }
};

bool TParticleBlockProgram::Resolve(const std::vector<TParticleInstr>& program, const uint8_t* memberWidths,
                                    int memberCount, uint32_t elapsedMs, TRandom* random) {
  mOps.clear();
  mSources.clear();
  mRandom = random;
  TSim sim;
  sim.elapsedMs = elapsedMs;
  // Widths past the stack's slot count are ignored when summing member floats.
  if (memberCount > kParticleStackSlots) memberCount = kParticleStackSlots;
  for (int i = 0; i < memberCount; ++i) sim.memberFloats += memberWidths[i];
  for (const TParticleInstr& instr : program) {
    // A node with fewer values below it than it takes would see the previous
    // node's arguments: left to the node-by-node run.
    if (!instr.node || sim.top < instr.argc) return false;
    // The node's arguments are the top argc slots.
    sim.base = sim.top - instr.argc;
    sim.argc = instr.argc;
    if (!ResolveNode(instr.node.get(), sim)) return false;
    // After a store nothing is pushed, so its arguments simply leave the stack; after a push top
    // sits just past the result.
    sim.top = sim.base;
  }
  // The zero row follows every row an operation writes, so it keeps the 0 that assign gives it
  // below.
  mZeroRow = static_cast<uint16_t>(sim.maxRow + 1);
  for (uint16_t& row : mSources) {
    if (row == kZeroSentinel) row = mZeroRow;
  }
  // One generator and one counter per cycle node: particles side by side keep
  // their order only when no two operations share either.
  bool ordered = sim.randomOps <= 1;
  for (size_t i = 0; i < sim.cycles.size() && ordered; ++i) {
    for (size_t j = i + 1; j < sim.cycles.size(); ++j) {
      if (sim.cycles[i] == sim.cycles[j]) ordered = false;
    }
  }
  mLanes = ordered ? kLanes : 1;
  // kLanes floats per row, every row zeroed, the zero row included.
  mRows.assign(static_cast<size_t>(mZeroRow + 1) * kLanes, 0.0f);
  return true;
}

bool TParticleBlockProgram::ResolveNode(TParticleFunction* node, TSim& sim) {
  TOp op;
  // Sources for this operation start here in mSources; the lambdas below append to it.
  op.src = static_cast<int>(mSources.size());
  auto addArg = [&](int slot, int n) {
    // n consecutive floats of one argument, each mapped to its row or to the zero row.
    for (int i = 0; i < n; ++i) mSources.push_back(sim.FloatRow(sim.ArgOffset(slot) + i));
  };
  // Records the op with its result of `width` floats pushed.
  auto pushOp = [&](TOpCode code, int width) {
    op.code = code;
    op.width = static_cast<uint8_t>(width);
    int dst = sim.Push(width);
    if (dst < 0) return false;
    op.dst = static_cast<uint16_t>(dst);
    mOps.push_back(op);
    return true;
  };
  // A copy of the recorded sources keeps what is known of them.
  auto pushCopy = [&](int width) {
    // Known-ness is read before pushOp, because Push marks the result rows unknown and they may be
    // the source rows.
    bool known[kParticleMaxWidth];
    float constant[kParticleMaxWidth];
    for (int i = 0; i < width; ++i) {
      uint16_t row = mSources[op.src + i];
      known[i] = sim.Known(row);
      constant[i] = sim.Constant(row);
    }
    if (!pushOp(TOpCode::kCopy, width)) return false;
    for (int i = 0; i < width; ++i) {
      sim.known[op.dst + i] = known[i];
      sim.constant[op.dst + i] = constant[i];
    }
    return true;
  };
  auto pushConst = [&](const float* values, int width) {
    for (int i = 0; i < width; ++i) op.value[i] = values[i];
    if (!pushOp(TOpCode::kConst, width)) return false;
    for (int i = 0; i < width; ++i) {
      sim.known[op.dst + i] = true;
      sim.constant[op.dst + i] = values[i];
    }
    return true;
  };
  const int argc = sim.argc;

  if (Is<FPush<float>>(node)) return pushConst(&static_cast<FPush<float>*>(node)->value, 1);
  if (Is<FPush<TVec2>>(node)) return pushConst(&static_cast<FPush<TVec2>*>(node)->value.x, 2);
  if (Is<FPush<TVec3>>(node)) return pushConst(&static_cast<FPush<TVec3>*>(node)->value.x, 3);
  if (Is<FPush<TVec4>>(node)) return pushConst(&static_cast<FPush<TVec4>*>(node)->value.x, 4);
  if (Is<FGetParticleParam>(node)) {
    auto* get = static_cast<FGetParticleParam*>(node);
    // The offset is taken as a byte; negative bases are refused and the sum must stay within the
    // member floats.
    int first = static_cast<uint8_t>(get->base);
    if (get->base < 0 || get->size == 0 || get->size > 255 || first + get->size > sim.memberFloats) return false;
    op.member = first;
    return pushOp(TOpCode::kLoad, get->size);
  }
  if (Is<FAssign>(node)) {
    // Argument 0 is the value, argument 1 the constant member offset; argument 2 takes no part in
    // the store.
    if (argc != 3) return false;
    uint16_t baseRow = sim.FloatRow(sim.ArgOffset(1));
    if (!sim.Known(baseRow)) return false;
    int base = ParticleTrunc(sim.Constant(baseRow));
    int w = sim.ArgWidth(0);
    // The whole value must fit: base plus width at most the member floats.
    if (base < 0 || base > sim.memberFloats - w) return false;
    addArg(0, w);
    op.code = TOpCode::kStore;
    op.width = static_cast<uint8_t>(w);
    op.member = base;
    mOps.push_back(op);
    return true;
  }
  // Example: FAdd of two 2-wide values records rows a0, a1, b0, b1 and writes the sum over a0 and
  // a1; FMul and FDiv take a 1-wide second argument applied to every float.
  bool add = Is<FAdd>(node), sub = Is<FSub>(node), mul = Is<FMul>(node), div = Is<FDiv>(node);
  if (add || sub || mul || div) {
    bool scalar = mul || div;
    if (argc != 2) return false;
    int w = sim.ArgWidth(0);
    if (!IsValueWidth(w) || (scalar && sim.ArgWidth(1) != 1)) return false;
    addArg(0, w);
    addArg(1, scalar ? 1 : w);
    return pushOp(add ? TOpCode::kAdd : sub ? TOpCode::kSub : mul ? TOpCode::kMul : TOpCode::kDiv, w);
  }
  if (Is<FUnm>(node) || Is<FTimeScale>(node)) {
    int w = sim.ArgWidth(0);
    if (argc != 1 || !IsValueWidth(w)) return false;
    addArg(0, w);
    // The frame's elapsed milliseconds, fixed at resolve; only the time-scale operation reads it.
    op.value[0] = static_cast<float>(sim.elapsedMs);
    return pushOp(Is<FUnm>(node) ? TOpCode::kUnm : TOpCode::kTimeScale, w);
  }
  if (Is<FAge>(node)) {
    if (argc != 0) return false;
    // The age step is a constant: every particle ages by the same elapsed milliseconds.
    float age = static_cast<float>(sim.elapsedMs);
    return pushConst(&age, 1);
  }
  if (Is<FVec>(node)) {
    if (argc == 0 || argc > kParticleMaxWidth) return false;
    // argc consecutive floats from the first argument's first row, whatever the slot widths are;
    // floats past the values read as 0.
    for (int i = 0; i < argc; ++i) mSources.push_back(sim.FloatRow(sim.ArgOffset(0) + i));
    return pushCopy(argc);
  }
  if (Is<FExpire>(node)) {
    if (argc != 1 || sim.ArgWidth(0) != 1) return false;
    addArg(0, 1);
    return pushOp(TOpCode::kExpire, 1);
  }
  if (Is<FDistance>(node)) {
    if (argc != 2) return false;
    int w = sim.ArgWidth(0);
    // The node reads its first argument as it stands and its second from the
    // float index on, past the values as 0.
    if (w > kParticleMaxWidth) return false;
    addArg(0, w);
    for (int i = 0; i < w; ++i) mSources.push_back(sim.FloatRow(sim.ArgOffset(1) + i));
    op.count = static_cast<uint8_t>(w);
    return pushOp(TOpCode::kDistance, 1);
  }
  if (Is<FLt>(node) || Is<FLe>(node)) {
    if (argc != 2 || sim.ArgWidth(0) != 1 || sim.ArgWidth(1) != 1) return false;
    addArg(0, 1);
    addArg(1, 1);
    return pushOp(Is<FLt>(node) ? TOpCode::kLt : TOpCode::kLe, 1);
  }
  bool open = Is<FOpenCycle>(node);
  if (open || Is<FClosedCycle>(node)) {
    // Arguments 0 and 1 must share a width; the first float of each of the three arguments is
    // read, assuming the third follows the first two at the same spacing.
    if (argc != 3 || sim.ArgWidth(0) != sim.ArgWidth(1)) return false;
    int wa = sim.ArgWidth(0);
    int at = sim.ArgOffset(0);
    for (int i = 0; i < 3; ++i) mSources.push_back(sim.FloatRow(at + i * wa));
    // The counter lives in the node and persists across frames, so each run continues where the
    // last one stopped.
    op.counter = open ? &static_cast<FOpenCycle*>(node)->counter : &static_cast<FClosedCycle*>(node)->counter;
    sim.cycles.push_back(node);
    return pushOp(open ? TOpCode::kOpenCycle : TOpCode::kClosedCycle, 1);
  }
  if (Is<FAlpha>(node)) {
    int w = sim.ArgWidth(0);
    // Example: fAlpha(Vec3(1, 0.5, 0), 1) copies the three colour floats and the float just past
    // them, giving (1, 0.5, 0, 1).
    if (w < 3) return false;
    int at = sim.ArgOffset(0);
    for (int i = 0; i < 3; ++i) mSources.push_back(sim.FloatRow(at + i));
    mSources.push_back(sim.FloatRow(at + w));
    return pushCopy(4);
  }
  if (Is<FVIndex>(node)) {
    if (argc != 2) return false;
    // k is 1-based and must be a constant inside the first argument's width.
    uint16_t kRow = sim.FloatRow(sim.ArgOffset(1));
    if (!sim.Known(kRow)) return false;
    int k = ParticleTrunc(sim.Constant(kRow));
    if (k < 1 || k > sim.ArgWidth(0)) return false;
    mSources.push_back(sim.FloatRow(sim.ArgOffset(0) + k - 1));
    return pushCopy(1);
  }
  if (Is<FIndex>(node)) {
    // A member read by constant base and position; bound nodes and reported
    // errors stay with the node-by-node run.
    if (argc != 2 || sim.ArgWidth(0) != 1 || sim.ArgWidth(1) != 1) return false;
    uint16_t baseRow = sim.FloatRow(sim.ArgOffset(0)), kRow = sim.FloatRow(sim.ArgOffset(1));
    if (!sim.Known(baseRow) || !sim.Known(kRow)) return false;
    int base = ParticleTrunc(sim.Constant(baseRow));
    int k = ParticleTrunc(sim.Constant(kRow));
    if (base < 0) return false;
    // A k of 0 or less wraps the unsigned sum past the member floats, and the check below refuses
    // it.
    unsigned index = static_cast<uint8_t>(base) + (static_cast<unsigned>(k) - 1u);
    if (index >= static_cast<unsigned>(sim.memberFloats)) return false;
    op.member = static_cast<int>(index);
    return pushOp(TOpCode::kLoad, 1);
  }
  if (Is<FNewIndex>(node)) {
    // Three 1-wide arguments: constant base, constant position and the value stored.
    if (argc != 3 || sim.ArgWidth(0) != 1 || sim.ArgWidth(1) != 1 || sim.ArgWidth(2) != 1) return false;
    uint16_t baseRow = sim.FloatRow(sim.ArgOffset(0)), kRow = sim.FloatRow(sim.ArgOffset(1));
    if (!sim.Known(baseRow) || !sim.Known(kRow)) return false;
    int base = ParticleTrunc(sim.Constant(baseRow));
    if (base < 0) return false;
    unsigned target = static_cast<uint8_t>(base) + static_cast<unsigned>(ParticleTrunc(sim.Constant(kRow))) - 1u;
    if (target >= static_cast<unsigned>(sim.memberFloats)) return false;
    addArg(2, 1);
    op.code = TOpCode::kStore;
    op.width = 1;
    op.member = static_cast<int>(target);
    mOps.push_back(op);
    // A second operation leaves the stored value on the stack as the node's result.
    op = TOp();
    op.src = static_cast<int>(mSources.size());
    addArg(2, 1);
    return pushCopy(1);
  }
  if (Is<FRange>(node)) {
    int w = sim.ArgWidth(0);
    // Both bounds must have the same width, and a generator is needed because values are drawn at
    // run time.
    if (argc != 2 || sim.ArgWidth(1) != w || !IsValueWidth(w) || mRandom == nullptr) return false;
    addArg(0, w);
    addArg(1, w);
    ++sim.randomOps;
    return pushOp(TOpCode::kRange, w);
  }
  if (Is<FPick>(node)) {
    if (argc == 0 || mRandom == nullptr) return false;
    // Arguments of one width give a result of that width whichever is picked.
    int w = sim.ArgWidth(0);
    if (!IsValueWidth(w)) return false;
    for (int i = 0; i < argc; ++i) {
      if (sim.ArgWidth(i) != w) return false;
      addArg(i, w);
    }
    op.count = static_cast<uint8_t>(argc);
    ++sim.randomOps;
    return pushOp(TOpCode::kPick, w);
  }
  if (Is<F2dRadius>(node)) {
    if (argc < 1 || sim.ArgWidth(0) != 1 || mRandom == nullptr) return false;
    // A second argument is only checked for width 2; the radius is the only source recorded.
    if (argc == 2 && sim.ArgWidth(1) != 2) return false;
    addArg(0, 1);
    ++sim.randomOps;
    return pushOp(TOpCode::kRadius, 2);
  }
  if (Is<F2dRotation>(node)) {
    if (argc < 1 || sim.ArgWidth(0) != 1) return false;
    addArg(0, 1);
    return pushOp(TOpCode::kRotation, 2);
  }
  if (Is<FFade>(node)) {
    // Argument 0 is the time, argument 1 the start value, then a duration and a value of the
    // start's width for each segment, read as consecutive rows.
    if (argc < 2) return false;
    int w = sim.ArgWidth(1);
    if (!IsValueWidth(w)) return false;
    mSources.push_back(sim.FloatRow(sim.ArgOffset(0)));
    int at = sim.ArgOffset(1);
    for (int i = 0; i < w; ++i) mSources.push_back(sim.FloatRow(at + i));
    int segments = 0;
    // Example: fFade(pAge, 1, 300, 0) has argc 4, so value 1 counts one segment and value 3 ends
    // the loop.
    for (int value = 1; value + 1 < argc - 1; value += 2, ++segments) {
      mSources.push_back(sim.FloatRow(at + w));
      for (int i = 0; i < w; ++i) mSources.push_back(sim.FloatRow(at + w + 1 + i));
      at += w + 1;
    }
    if (segments > 255) return false;
    op.count = static_cast<uint8_t>(segments);
    return pushOp(TOpCode::kFade, w);
  }
  return false;
}

void TParticleBlockProgram::Run(float* const* blocks, int n, uint8_t* alive) {
  // Every lane starts alive; only an expire operation clears a flag.
  for (int l = 0; l < n; ++l) alive[l] = 1;
  for (const TOp& op : mOps) {
    const uint16_t* s = Sources(op);
    const int w = op.width;
    float* dst = Row(op.dst);
    switch (op.code) {
      // A constant is broadcast to every lane each run, so rows reused by other operations are
      // rewritten.
      case TOpCode::kConst:
        for (int i = 0; i < w; ++i) {
          float* d = dst + i * kLanes;
          for (int l = 0; l < n; ++l) d[l] = op.value[i];
        }
        break;
      case TOpCode::kCopy: {
        // Sources may overlap the result: read all before writing.
        float temp[kParticleMaxWidth][kLanes];
        // Only the first n lanes are copied; lanes past n keep stale values nobody reads.
        for (int i = 0; i < w; ++i) std::memcpy(temp[i], Row(s[i]), static_cast<size_t>(n) * sizeof(float));
        for (int i = 0; i < w; ++i) std::memcpy(dst + i * kLanes, temp[i], static_cast<size_t>(n) * sizeof(float));
        break;
      }
      case TOpCode::kLoad:
        for (int i = 0; i < w; ++i) {
          float* d = dst + i * kLanes;
          // Gather: lane l reads particle l's block at the member offset.
          for (int l = 0; l < n; ++l) d[l] = blocks[l][op.member + i];
        }
        break;
      case TOpCode::kStore:
        for (int i = 0; i < w; ++i) {
          const float* a = Row(s[i]);
          // Scatter back into each particle's block; stores are the only way results reach the
          // particles.
          for (int l = 0; l < n; ++l) blocks[l][op.member + i] = a[l];
        }
        break;
      case TOpCode::kAdd:
      case TOpCode::kSub:
      case TOpCode::kMul:
      case TOpCode::kDiv: {
        bool scalar = op.code == TOpCode::kMul || op.code == TOpCode::kDiv;
        // Results land on the first argument's rows: each row is read before
        // it is written, lane by lane.
        for (int i = 0; i < w; ++i) {
          const float* a = Row(s[i]);
          const float* b = Row(s[w + (scalar ? 0 : i)]);
          float* d = dst + i * kLanes;
          switch (op.code) {
            case TOpCode::kAdd: for (int l = 0; l < n; ++l) d[l] = a[l] + b[l]; break;
            case TOpCode::kSub: for (int l = 0; l < n; ++l) d[l] = a[l] - b[l]; break;
            case TOpCode::kMul: for (int l = 0; l < n; ++l) d[l] = a[l] * b[l]; break;
            default: for (int l = 0; l < n; ++l) d[l] = a[l] / b[l]; break;
          }
        }
        break;
      }
      case TOpCode::kUnm:
        for (int i = 0; i < w; ++i) {
          const float* a = Row(s[i]);
          float* d = dst + i * kLanes;
          for (int l = 0; l < n; ++l) d[l] = -a[l];
        }
        break;
      case TOpCode::kTimeScale:
        for (int i = 0; i < w; ++i) {
          const float* a = Row(s[i]);
          float* d = dst + i * kLanes;
          for (int l = 0; l < n; ++l) d[l] = a[l] * op.value[0] / 1000.0f;
        }
        break;
      default:
        // Remaining opcodes need per-lane branching or the generator.
        RunPerLane(op, n, alive);
        break;
    }
  }
}

void TParticleBlockProgram::RunPerLane(const TOp& op, int n, uint8_t* alive) {
  const uint16_t* s = Sources(op);
  const int w = op.width;
  float* dst = Row(op.dst);
  // Reads source i of this operation for one lane.
  auto at = [&](int source, int lane) { return Row(s[source])[lane]; };
  // Each lane's result is built in r and written only after all its sources are read, so a result
  // overlapping its arguments is safe.
  for (int l = 0; l < n; ++l) {
    float r[kParticleMaxWidth];
    switch (op.code) {
      case TOpCode::kDistance: {
        float sum = 0;
        for (int i = 0; i < op.count; ++i) {
          float d = at(i, l) - at(op.count + i, l);
          sum += d * d;
        }
        r[0] = std::sqrt(sum);
        break;
      }
      case TOpCode::kLt:
        r[0] = at(0, l) < at(1, l) ? 1.0f : 0.0f;
        break;
      case TOpCode::kLe:
        r[0] = at(0, l) <= at(1, l) ? 1.0f : 0.0f;
        break;
      case TOpCode::kExpire:
        r[0] = 0;
        if (at(0, l) != 0) {
          alive[l] = 0;
          r[0] = 1;
        }
        break;
      case TOpCode::kOpenCycle:
      case TOpCode::kClosedCycle: {
        bool closed = op.code == TOpCode::kClosedCycle;
        // Example: open cycle (0, 1000, 1000) with counter 0 gives 0, then 1, then 2 on the next
        // lanes; closed (1, 4, 3) steps by 3/2, giving 1, 2.5, 4.
        float a = at(0, l), b = at(1, l), count = at(2, l);
        unsigned k = *op.counter;
        float steps = closed ? count - 1 : count;
        float fraction = steps != 0 ? static_cast<float>(k) / steps : (closed ? 1.0f : 0.0f);
        r[0] = a + fraction * (b - a);
        *op.counter = count <= static_cast<float>(k + 1) ? 0 : k + 1;
        break;
      }
      case TOpCode::kRange:
        for (int i = 0; i < w; ++i) {
          float lo = at(i, l), hi = at(w + i, l);
          // One draw per float, so a 2-wide range draws two independent numbers.
          r[i] = lo + mRandom->NextFloat() * (hi - lo);
        }
        break;
      case TOpCode::kPick: {
        // One draw per particle picks the whole value; the clamp guards a draw that rounds up to
        // count.
        int pick = static_cast<int>(mRandom->NextDouble() * op.count);
        if (pick >= op.count) pick = op.count - 1;
        for (int i = 0; i < w; ++i) r[i] = at(pick * w + i, l);
        break;
      }
      case TOpCode::kRadius: {
        float radius = at(0, l);
        float theta = mRandom->NextFloat() * kTwoPi;
        r[0] = radius * std::cos(theta);
        r[1] = radius * std::sin(theta);
        break;
      }
      case TOpCode::kRotation: {
        float angle = at(0, l);
        r[0] = std::cos(angle);
        r[1] = std::sin(angle);
        break;
      }
      case TOpCode::kFade: {
        float b = at(0, l);
        // Negative times clamp to the start value.
        if (b < 0) b = 0;
        for (int i = 0; i < w; ++i) r[i] = at(1 + i, l);
        int next = 1 + w;
        for (int segment = 0; segment < op.count; ++segment, next += w + 1) {
          float duration = at(next, l);
          // Example: age 200, fade 1 to 0 over 300 gives 1 + 200/300 × (0 - 1), about 0.333; at
          // 300 the segment is used up and the value stays 0.
          if (duration > b) {
            float fraction = b / duration;
            for (int i = 0; i < w; ++i) r[i] += fraction * (at(next + 1 + i, l) - r[i]);
            break;
          }
          b -= duration;
          for (int i = 0; i < w; ++i) r[i] = at(next + 1 + i, l);
        }
        break;
      }
      default:
        // An unknown opcode leaves its result rows untouched.
        return;
    }
    for (int i = 0; i < w; ++i) dst[i * kLanes + l] = r[i];
  }
}
