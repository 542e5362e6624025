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

// Another instance's window. Windows of other processes are out of reach on
// Linux, so the holder of a claim writes its process id and the classes of
// its top-level windows into its lock files; a start that finds a name taken
// can then find the holder by a window class and ask it, by a signal
// (SIGUSR1, which the holder listens for while it holds a claim), to bring
// its window to the front. Nothing else crosses between the processes.

// Names a class of this process's top-level windows in the lock files it
// holds (and in those it claims later).
void PublishWindowClass(const std::string& className);
// The process holding a name this process failed to claim whose lock file
// names `className` (in any case); 0 when there is none.
int OtherInstanceWithClass(const std::string& className);
// Asks that process to bring its window to the front; false when it could
// not be asked.
bool AskToFront(int pid);
// What the request does in the holder: notes it for the thread that pumps
// the window's messages (safe in a signal handler).
void NoteFrontRequest();
// True once for any number of requests noted since the last call.
bool TakeFrontRequest();

}  // namespace win32::instancelock
