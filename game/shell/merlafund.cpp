// The game's process entry: the game's configuration, the window system,
// then the engine with the game's main function.
#include "engine/platform/shell/programentry.h"
#include "engine/platform/windowsystem.h"
#include "engine/ui/enginewindowsystem.h"
#include "game/shell/gamemain.h"

int main(int argc, char** argv) {
  ConfigureGame();
  SetWindowSystem(GetEngineWindowSystem());
  return RunEngine(argc, argv, &GameMain);
}
