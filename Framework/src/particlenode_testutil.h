// Runs one particle node outside any system: arguments pushed on a value
// stack as a compiled program would leave them, then the node evaluated, so
// tests read exactly what it pushed.
#pragma once

#include <vector>

#include "engine/graphics/particles/particlefunction.h"

namespace particletest {

struct NodeRun {
  TParticleValueStack stack;
  TParticleState particle;
  TParticleEvalContext context;
  bool ok = false;

  // Pushes each argument (1 to 4 floats) and evaluates `node` over them.
  NodeRun(TParticleFunction& node, const std::vector<std::vector<float>>& args) {
    context.stack = &stack;
    for (const std::vector<float>& arg : args) context.Push(arg.data(), static_cast<int>(arg.size()));
    context.SetResults(static_cast<uint8_t>(args.size()));
    if (args.empty()) context.argc = 0;
    ok = node.Evaluate(particle, context);
  }
  // The value the node left in its result slot (empty when it failed).
  std::vector<float> Result() const {
    if (!ok || stack.count == 0) return {};
    const int slot = stack.count - 1;
    return std::vector<float>(stack.floats + stack.offsets[slot], stack.floats + stack.offsets[slot + 1]);
  }
  // Slots left on the stack: a node replaces its arguments with one value.
  int Slots() const { return stack.count; }
};

}  // namespace particletest
