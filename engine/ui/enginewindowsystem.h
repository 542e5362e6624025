// The window system as the engine's start-up and event pump see it: the
// implementation of TWindowSystem over TWindowManager, TWindowScript and
// TScreen. A program registers it (SetWindowSystem) before the engine main
// runs; the facade then owns a real window manager.
#pragma once

#include "engine/platform/windowsystem.h"

class TEngineWindowSystem : public TWindowSystem {
 public:
  TWindowManager* CreateWindowManager() override;
  void DeleteWindowManager(TWindowManager* manager) override;
  void InstallWindowScript(TWindowManager* manager) override;
  lua_State* GetScriptState(TWindowManager* manager) override;
  bool SwapScriptFlag(TWindowManager* manager, bool on) override;
  void MakeRootScreen(TWindowManager* manager, int width, int height) override;
  void AbortMovie(TWindowManager* manager) override;
};

// The one instance a program registers.
TWindowSystem* GetEngineWindowSystem();
