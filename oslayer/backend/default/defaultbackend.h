// The one choice of backend at start-up, for the program and the tools: SDL
// when a display can be opened, else headless. The answer says what was
// installed and why, so the caller can tell the user.
#pragma once

#include <string>

namespace backend {

class HeadlessBackend;

enum class BackendChoice {
  kAuto,      // SDL when DISPLAY or WAYLAND_DISPLAY names a display SDL can open
  kSdl,       // SDL whatever the environment says; headless when it fails
  kHeadless,  // headless without looking for a display
};

struct InstallResult {
  enum class Installed { kSdl, kHeadless };
  enum class Reason {
    kDisplayOpened,     // SDL shows windows on the display
    kNoDisplay,         // neither DISPLAY nor WAYLAND_DISPLAY is set
    kDisplayNotOpened,  // a display was named (or SDL asked for) but could not be opened
    kHeadlessAsked,     // the caller chose headless
  };

  Installed installed = Installed::kHeadless;
  Reason reason = Reason::kHeadlessAsked;
  std::string display;  // the display the environment names, empty when none
  std::string error;    // SDL's reason when the display could not be opened
  // The installed headless backend (frames and knobs, for tests and tools
  // that read them); null under SDL.
  HeadlessBackend* headless = nullptr;

  bool OnDisplay() const { return installed == Installed::kSdl; }
  // What happened, for a line to the user: "cannot open the display :9
  // (...)"; the caller adds what it does about it.
  std::string Describe() const;
};

// Installs the backend (backend::SetBackend) and answers which one. SDL's
// invisible fallback drivers ("offscreen", "dummy") never count as a display:
// when a display is named but only they start, the result is headless with
// kDisplayNotOpened. The clock is left as it is.
InstallResult InstallDefault(BackendChoice choice = BackendChoice::kAuto);

}  // namespace backend
