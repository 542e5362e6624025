/*
 * Runs one step's instructions on its target. Update stamps the start on its first call and begins
 * each pending instruction once the elapsed time reaches its delay. It then drops every active
 * instruction whose Update reports it is done.
 */
#include "Framework/src/tween/tmstep.h"

#include "Framework/src/tween/tminstruction.h"

TM_Step::~TM_Step() {
  for (TM_Instruction* instruction : instructions) delete instruction;
}

bool TM_Step::Update(uint32_t now) {
  if (startTime == 0) startTime = now;
  const uint32_t elapsed = now - startTime;
  for (size_t i = 0; i < pending.size();) {
    TM_Instruction* instruction = pending[i];
    if (elapsed < instruction->GetDelay()) {
      ++i;
      continue;
    }
    // Erasing without advancing i means the element that slid into slot i is checked next.
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    instruction->Begin(target);
    active.push_back(instruction);
  }
  std::erase_if(active, [elapsed](TM_Instruction* instruction) { return !instruction->Update(elapsed); });
  return !pending.empty() || !active.empty();
}

void TM_Step::Reset() {
  for (TM_Instruction* instruction : instructions) instruction->Reset();
  pending = instructions;
  active.clear();
  startTime = 0;
}
