/*
 * Runs particle programs on a slot stack. A TParticleEvalStack records slot widths and running
 * offsets over floats it does not own. It serves as the scratch value stack and, through
 * SetParticleState, as a view of one particle's members. RunParticleProgram points the context's
 * base and argc at each node's arguments before calling the node, and each Push writes a result at
 * base and drops the slots above it.
 */
#include "engine/graphics/particles/particlefunction.h"

#include <climits>
#include <cmath>
#include <cstring>

// Widths {2, 1, 4} from slot 0 give offsets 0, 2, 3, 7. Slots past first + n are dropped from
// count, and a failing check changes nothing.
bool TParticleEvalStack::AddSlots(int first, const uint8_t* slotWidths, int n) {
  if (first < 0 || n < 0 || first + n > kParticleStackSlots) return false;
  int end = offsets[first];
  for (int i = 0; i < n; ++i) end += slotWidths[i];
  if (end > capacity) return false;
  count = first + n;
  // memmove is used because the widths may come from the stack's own array; when they already sit
  // at widths + first, nothing is copied.
  if (n > 0 && slotWidths != widths + first) std::memmove(widths + first, slotWidths, static_cast<size_t>(n));
  for (int i = first; i < first + n; ++i) offsets[i + 1] = offsets[i] + widths[i];
  return true;
}

// AddSlots of one slot at `base`, written out: every node pushes through
// here, once per particle.
bool TParticleEvalContext::Push(const float* values, int width) {
  // Widths are stored as bytes, and a base below 255 keeps offsets[base + 1] inside the table.
  if (width <= 0 || width > 255 || base >= kParticleStackSlots) return false;
  int start = stack->offsets[base];
  if (start + width > stack->capacity) return false;
  stack->widths[base] = static_cast<uint8_t>(width);
  stack->offsets[base + 1] = start + width;
  stack->count = base + 1;
  std::memmove(stack->floats + start, values, static_cast<size_t>(width) * sizeof(float));
  ++base;
  top = base;
  return true;
}

void TParticleEvalContext::SetResults(uint8_t n) {
  if (top >= n) {
    base = static_cast<uint8_t>(top - n);
    argc = n;
  }
}

TParticleFunction* TParticleEvalContext::BoundNode(int memberBase) const {
  int index = -memberBase - 1;
  if (memberBase >= 0 || index >= boundCount || boundNodes == nullptr) return nullptr;
  return boundNodes[index];
}

TParticleValueStack::TParticleValueStack() {
  floats = mFloats;
  widths = mWidths;
  capacity = kParticleStackFloats;
  std::memset(mFloats, 0, sizeof(mFloats));
  Clear();
}

void TParticleValueStack::Clear() {
  std::memset(mWidths, 0, sizeof(mWidths));
  std::memset(offsets, 0, sizeof(offsets));
  count = 0;
}

void SetParticleState(TParticleState& state, float* particleFloats, const uint8_t* memberWidths, int memberCount,
                      uint32_t elapsedMs) {
  state.floats = particleFloats;
  state.widths = const_cast<uint8_t*>(memberWidths);
  // INT_MAX lets AddSlots take the member widths whatever the block size; capacity then shrinks to
  // their total.
  state.capacity = INT_MAX;
  state.offsets[0] = 0;
  // AddSlots copies nothing when the widths are already in place.
  if (memberCount > kParticleStackSlots) memberCount = kParticleStackSlots;
  state.AddSlots(0, memberWidths, memberCount);
  state.capacity = state.TotalFloats();
  state.elapsedMs = elapsedMs;
  state.alive = 1;
}

bool RunParticleProgram(const std::vector<TParticleInstr>& program, TParticleState& state,
                        TParticleEvalContext& context) {
  state.alive = 1;
  context.base = 0;
  context.top = 0;
  context.boundDepth = 0;
  // Each particle starts on an empty stack, so no node sees the values of the
  // particle before.
  context.stack->count = 0;
  context.stack->offsets[0] = 0;
  for (const TParticleInstr& instr : program) {
    if (context.top >= instr.argc) {
      context.base = static_cast<uint8_t>(context.top - instr.argc);
      context.argc = instr.argc;
    }
    if (!instr.node || !instr.node->Evaluate(state, context)) return false;
    // A node that pushed nothing leaves base at its first argument, so this drops its arguments.
    context.top = context.base;
  }
  return true;
}

int ParticleTrunc(float v) {
  // NaN fails every comparison below, so it is caught before the cast.
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}
