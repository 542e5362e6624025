// Particle expression programs: TParticleFunction is the base of every node.
// A compiled expression is a flat postfix list of instructions; it runs once
// per particle, each node taking its arguments from a small value stack of
// slots 1 to 4 floats wide and leaving its result there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/classid.h"
#include "engine/platform/str.h"

class TLuaParticleSystem;
class TRandom;
struct TParticleState;
struct TParticleEvalContext;

class TParticleFunction {
  QX_ROOT_CLASS(TParticleFunction)

  virtual ~TParticleFunction() = default;
  // Kept free for future use; does nothing.
  virtual void SpareHook() {}
  // The width (floats) of the node's value for the compiler and the script;
  // evaluation relies on the widths recorded on the stack instead.
  virtual uint8_t GetWidth(uint8_t argc, const uint8_t* widths) = 0;
  // Runs the node once for one particle; false when it cannot be evaluated,
  // which abandons the rest of the program for that particle.
  virtual bool Evaluate(TParticleState& state, TParticleEvalContext& context) = 0;

  // Empty for nodes made by a factory; the script name of registered and
  // bound nodes.
  TStr name;
};

inline constexpr int kParticleStackSlots = 255;
inline constexpr int kParticleMaxWidth = 4;
inline constexpr int kParticleStackFloats = kParticleStackSlots * kParticleMaxWidth;

// A table of value slots over an array of floats.
struct TParticleEvalStack {
  float* floats = nullptr;    // not owned
  uint8_t* widths = nullptr;  // not owned; one per slot
  int offsets[kParticleStackSlots + 1] = {};
  int count = 0;
  // Floats the storage holds, so that no slot reaches past it.
  int capacity = 0;

  // Records n slots from slot `first` on with the given widths and their
  // offsets as running sums. False (and nothing changed) when they would not
  // fit the slot table or the float storage.
  bool AddSlots(int first, const uint8_t* slotWidths, int n);
  // Floats of all recorded slots.
  int TotalFloats() const { return offsets[count]; }
};

// The particle being evaluated: its members as slots over its float block.
struct TParticleState : TParticleEvalStack {
  uint32_t elapsedMs = 0;  // of the current frame; 0 while a particle is created
  uint8_t alive = 1;       // cleared by FExpire
};

// One evaluation of a program for one particle.
struct TParticleEvalContext {
  TLuaParticleSystem* system = nullptr;
  TParticleEvalStack* stack = nullptr;
  uint8_t base = 0;  // the current node's first argument, and where its result goes
  uint8_t top = 0;   // slots in use
  uint8_t argc = 0;  // arguments of the current node
  // What the nodes use of the system: its bound member nodes (FIndex,
  // FGetParticleParam with a negative base) and the shared random generator.
  TParticleFunction* const* boundNodes = nullptr;
  int boundCount = 0;
  TRandom* random = nullptr;
  // Bound nodes evaluated inside one another, so that a node bound to itself
  // fails instead of recursing without end.
  int boundDepth = 0;

  // Pushes `width` floats as one slot at `base` (the source may lie in the
  // stack above that place); base and top move above it. False when the
  // stack is full or the width is 0 or above 255.
  bool Push(const float* values, int width);
  // Takes the last n slots as the current node's arguments.
  void SetResults(uint8_t n);

  // Arguments of the current node, counted from 0. Slots below the stack's
  // count always have consistent offsets inside the storage; a slot at or
  // above it (an argument count the stack cannot satisfy) reads as width 0 at
  // the end of the storage, so width checks make every read safe.
  int ArgWidth(int i) const {
    int slot = base + i;
    return slot < stack->count ? stack->widths[slot] : 0;
  }
  int ArgOffset(int i) const {
    int slot = base + i;
    return slot <= stack->count ? stack->offsets[slot] : stack->capacity;
  }
  const float* Arg(int i) const { return stack->floats + ArgOffset(i); }
  // A float of the values on the stack by its index; past them (a node
  // reading more floats than its arguments hold) it reads as 0, never as
  // what an earlier evaluation left behind.
  float FloatAt(int index) const {
    return index >= 0 && index < stack->offsets[stack->count] ? stack->floats[index] : 0.0f;
  }
  // The bound node of a negative member base (-1 is the first), or null.
  TParticleFunction* BoundNode(int base) const;
};

// One instruction of a program: a node and the number of arguments it takes
// from the stack. The widths are what the compiler reported, for information.
// Up to three are held inline; more live in the system's width pool. The
// inline case is found through ArgWidths rather than a stored pointer, so
// that instructions stay valid when a program's array grows and moves them.
struct TParticleInstr {
  std::shared_ptr<TParticleFunction> node;
  const uint8_t* argWidths = nullptr;  // in the width pool, when argc > 3
  uint8_t inlineWidths[3] = {};
  uint8_t argc = 0;

  const uint8_t* ArgWidths() const { return argc <= 3 ? inlineWidths : argWidths; }
};

// The scratch value stack of a run: 255 slots of at most 4 floats.
class TParticleValueStack : public TParticleEvalStack {
 public:
  TParticleValueStack();
  TParticleValueStack(const TParticleValueStack&) = delete;
  TParticleValueStack& operator=(const TParticleValueStack&) = delete;
  // Zeroes the widths; done at the start of each run.
  void Clear();

 private:
  float mFloats[kParticleStackFloats];
  uint8_t mWidths[kParticleStackSlots];
};

// Sets a particle state over a particle's float block with the member widths
// (the block holds at least the members' floats).
void SetParticleState(TParticleState& state, float* particleFloats, const uint8_t* memberWidths, int memberCount,
                      uint32_t elapsedMs);

// Runs a program for the particle of `state`: alive becomes 1, then every
// instruction in order; stops at the first node that fails (answering false).
bool RunParticleProgram(const std::vector<TParticleInstr>& program, TParticleState& state,
                        TParticleEvalContext& context);

// Conversion toward zero that cannot overflow: NaN reads as 0, values past
// the int range clamp to it.
int ParticleTrunc(float v);
