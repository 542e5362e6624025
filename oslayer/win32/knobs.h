// Conditions of the machine that the windowing layer answers from knobs
// rather than from the system. The headless backend is their one user: tests
// and automation set them through it, production never does. Each knob's
// default is the real machine.
#pragma once

#include <cstdint>
#include <string>

#include "oslayer/win32/types.h"

namespace win32::knobs {

// A special folder (CSIDL_*) answers `path`, created on request like a real
// one, or fails.
void SetSpecialFolder(int csidl, const std::string& path);
void FailSpecialFolder(int csidl);
void ResetSpecialFolders();

// The Windows version the program is told it runs on (6.1.7601 by default).
void SetWindowsVersion(DWORD major, DWORD minor, DWORD build);

// The network adapters are read from a folder laid out like /sys/class/net
// (one folder per interface holding "address", "type" and "ifindex"); null
// for the system's own.
void SetAdapterFolder(const char* folder);

// Another instance of the program holds the single-instance lock.
void SetInstanceRunning(bool running);
// Single-instance claims stay inside this process: no lock files, so tests
// running side by side never see each other's claims.
void SetInstanceLockPrivate(bool isPrivate);

// Another program holds the clipboard open: OpenClipboard fails.
void SetClipboardBusy(bool busy);

// A program in the background cannot take the foreground (SetForegroundWindow
// fails), as Windows' foreground lock does.
void SetForegroundLocked(bool locked);

// GUIDs (CoCreateGuid) come from a generator started at `seed` instead of the
// system's random source, so a run that seeds from them repeats; setting the
// seed again restarts the sequence. UseSystemGuids goes back to the system.
void SetGuidSeed(uint64_t seed);
void UseSystemGuids();

// Every knob above back to the real machine.
void ResetAll();

}  // namespace win32::knobs
