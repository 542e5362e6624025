/*
 * Chooses and installs the process's backend. Headless is used when it is asked for, or when the
 * automatic choice finds no display named in the environment. Otherwise an SDL backend is opened
 * on the display, with headless as the fallback if that fails. InstallResult records which backend
 * was installed, why, the named display, the SDL error and the headless backend's pointer, and
 * Describe turns these into one message.
 */
#include "oslayer/backend/default/defaultbackend.h"

#include <cstdlib>
#include <memory>

#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/backend/sdl/sdlbackend.h"

namespace backend {
namespace {

// The display the environment names: X11 first, as SDL tries it first.
std::string NamedDisplay() {
  // DISPLAY wins when both are set; a variable set to an empty string counts as unset.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return std::string();
}

InstallResult InstallHeadless(InstallResult result) {
  auto headless = std::make_unique<HeadlessBackend>();
  result.installed = InstallResult::Installed::kHeadless;
  // The raw pointer is taken before the move, and it stays valid until another SetBackend replaces
  // this backend.
  result.headless = headless.get();
  SetBackend(std::move(headless));
  return result;
}

}  // namespace

std::string InstallResult::Describe() const {
  // Example: display ":0", reason kDisplayNotOpened and error "x" give "cannot open the display :0
  // (x)".
  const std::string named = display.empty() ? std::string("the display") : "the display " + display;
  switch (reason) {
    case Reason::kDisplayOpened: return "showing on " + named;
    case Reason::kNoDisplay: return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    case Reason::kDisplayNotOpened:
      return "cannot open " + named + (error.empty() ? std::string() : " (" + error + ")");
    case Reason::kHeadlessAsked: break;
  }
  // kHeadlessAsked, and any reason value outside the enum, end here.
  return "headless as asked";
}

InstallResult InstallDefault(BackendChoice choice) {
  InstallResult result;
  result.display = NamedDisplay();
  if (choice == BackendChoice::kHeadless) {
    result.reason = InstallResult::Reason::kHeadlessAsked;
    return InstallHeadless(result);
  }
  // Any choice other than headless or automatic tries SDL even when no display is named.
  if (choice == BackendChoice::kAuto && result.display.empty()) {
    result.reason = InstallResult::Reason::kNoDisplay;
    return InstallHeadless(result);
  }
  // On failure the error text may be filled in, and Describe adds it in parentheses.
  std::unique_ptr<SdlBackend> sdl = SdlBackend::CreateOnDisplay(&result.error);
  if (!sdl) {
    result.reason = InstallResult::Reason::kDisplayNotOpened;
    return InstallHeadless(result);
  }
  result.installed = InstallResult::Installed::kSdl;
  result.reason = InstallResult::Reason::kDisplayOpened;
  SetBackend(std::move(sdl));
  return result;
}

}  // namespace backend
