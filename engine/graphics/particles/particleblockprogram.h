// TParticleBlockProgram: a node program resolved once per run into plain
// operations on value rows, so that it runs over many particles side by side
// without a virtual call, a width check or a stack push per node and particle.
//
// Resolving follows the value stack through the program as the nodes would
// (widths, offsets, slots past the values reading as 0) and records where
// every operation reads and writes. It refuses a program it cannot follow
// exactly: a node of another class, a bound node, a node that would fail or
// report, a member target that is not a constant. Such programs run node by
// node as before.
//
// Every draw from the shared generator and every cycle counter step happens
// in the same order as node by node: particles run side by side only when at
// most one operation draws random numbers and no cycle node appears twice;
// otherwise the resolved program runs one particle at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/particles/particlefunction.h"

class TRandom;

class TParticleBlockProgram {
 public:
  // Particles evaluated side by side at most.
  static constexpr int kLanes = 64;

  // Resolves `program` for a run over particles with these member widths,
  // the frame's milliseconds and the shared generator. False when the program
  // must run node by node.
  bool Resolve(const std::vector<TParticleInstr>& program, const uint8_t* memberWidths, int memberCount,
               uint32_t elapsedMs, TRandom* random);
  // Particles this program takes side by side (1 when order forbids more).
  int GetLanes() const { return mLanes; }
  // Runs the program over n particle blocks (n at most GetLanes()), setting
  // alive[i] as the node-by-node run leaves the particle's alive flag.
  void Run(float* const* blocks, int n, uint8_t* alive);

 private:
  enum class TOpCode : uint8_t {
    kConst, kCopy, kLoad, kStore, kAdd, kSub, kMul, kDiv, kUnm, kTimeScale, kDistance, kLt, kLe,
    kExpire, kOpenCycle, kClosedCycle, kRange, kPick, kRadius, kRotation, kFade
  };
  struct TOp {
    TOpCode code;
    uint8_t width = 0;  // floats of the result (or of the stored value)
    uint8_t count = 0;  // kPick: arguments; kFade: segments; kDistance: floats compared
    uint16_t dst = 0;   // first result row
    int src = 0;        // first of the op's rows in mSources
    int member = 0;     // kLoad, kStore: first member float
    float value[kParticleMaxWidth] = {};
    unsigned* counter = nullptr;  // the cycle node's counter
  };

  // The resolver's view of the value stack.
  struct TSim;

  bool ResolveNode(TParticleFunction* node, TSim& sim);
  // The ops that draw, count, branch or keep state, one particle after another.
  void RunPerLane(const TOp& op, int n, uint8_t* alive);
  // The op's rows from the source list.
  const uint16_t* Sources(const TOp& op) const { return mSources.data() + op.src; }
  float* Row(int row) { return mRows.data() + static_cast<size_t>(row) * kLanes; }

  std::vector<TOp> mOps;
  std::vector<uint16_t> mSources;
  std::vector<float> mRows;
  uint16_t mZeroRow = 0;
  int mLanes = 1;
  TRandom* mRandom = nullptr;
};
