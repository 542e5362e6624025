// The shell's part of the facade: the shell, a higher layer, registers it
// at start-up so that constructing TPlatform builds the rest of the facade
// (settings, file roots, managers) and destroying it tears that down first.
#pragma once

class TPlatform;

class TPlatformShell {
 public:
  virtual ~TPlatformShell() = default;
  // Runs once the instance pointer is set.
  virtual void Build(TPlatform* platform) = 0;
  // Runs first in the destructor, with the record still there: tears down
  // the managers the record points at, in the engine's order.
  virtual void Teardown(TPlatform* platform) = 0;
};
// Registered by the shell at start-up, before the facade is made.
void SetPlatformShell(TPlatformShell* shell);
