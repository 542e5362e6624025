// TM_Step: one step of a target's animation, a set of instructions that run
// together, each beginning when the step's elapsed time reaches its delay.
// Created by the caller, owned by the transform manager once added.
#pragma once

#include <cstdint>
#include <vector>

class TM_Instruction;
struct TM_Transform;

class TM_Step {
 public:
  TM_Step() = default;
  ~TM_Step();
  TM_Step(const TM_Step&) = delete;
  TM_Step& operator=(const TM_Step&) = delete;

  // Takes the instruction.
  void Add(TM_Instruction* instruction) { instructions.push_back(instruction); }
  // Begins what is due and updates what runs; false once nothing is left.
  bool Update(uint32_t now);
  // Back to the start for another round of a looping sequence.
  void Reset();

  std::vector<TM_Instruction*> instructions;  // owned, in the order added
  std::vector<TM_Instruction*> pending;
  std::vector<TM_Instruction*> active;
  TM_Transform* target = nullptr;
  uint32_t startTime = 0;  // 0: not started
  uint32_t pauseTime = 0;
};
