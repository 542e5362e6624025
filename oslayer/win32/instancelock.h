// The single-instance lock: a named mutex that a program creates already
// owned is its claim on that name, and other processes must see the claim.
// Linux has no named mutexes across processes, so the claim is an exclusive
// flock on a file of that name in $XDG_RUNTIME_DIR (or /tmp), held until the
// process ends. The headless machine may fake it instead (oslayer/win32/knobs.h).
#pragma once

#include <string>

namespace win32::instancelock {

// Claims `name` for this process. False when another process holds it (or
// the knob says another instance runs); true when the claim is ours now,
// was ours already, or cannot be made at all (no usable lock folder), so that
// a broken runtime folder never keeps the program from starting.
bool Claim(const char* name);

// The file that stands for `name`; empty when the name cannot be a file name
// in the lock folder.
std::string LockFilePath(const std::string& name);

}  // namespace win32::instancelock
