/*
 * Implements the window-system facade over TWindowManager: it creates and deletes managers,
 * installs one TWindowScript and builds the root TScreen. Calls that need a script return null or
 * false, or do nothing, when none is installed.
 */
#include "engine/ui/enginewindowsystem.h"

#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"

TWindowManager* TEngineWindowSystem::CreateWindowManager() { return new TWindowManager; }

void TEngineWindowSystem::DeleteWindowManager(TWindowManager* manager) { delete manager; }

void TEngineWindowSystem::InstallWindowScript(TWindowManager* manager) {
  // A manager that already has a script keeps it, so repeated calls install only one.
  if (!manager->GetWindowScript()) manager->SetWindowScript(new TWindowScript(nullptr));
}

lua_State* TEngineWindowSystem::GetScriptState(TWindowManager* manager) {
  TWindowScript* script = manager->GetWindowScript();
  return script ? script->GetState() : nullptr;
}

bool TEngineWindowSystem::SwapScriptFlag(TWindowManager* manager, bool on) {
  if (!manager->GetWindowScript()) return false;
  return manager->SwapScriptFlag(on);
}

void TEngineWindowSystem::MakeRootScreen(TWindowManager* manager, int width, int height) {
  // An existing root is kept, and width and height are then ignored.
  if (manager->GetRootWindow()) return;
  TScreen* screen = new TScreen;
  manager->SetRootWindow(screen);
  screen->SetSize(width, height);
}

void TEngineWindowSystem::AbortMovie(TWindowManager* manager) {
  if (TWindowScript* script = manager->GetWindowScript()) script->AbortMovie();
}

TWindowSystem* GetEngineWindowSystem() {
  // A function-local static, built on the first call; every call returns the same address.
  static TEngineWindowSystem system;
  return &system;
}
