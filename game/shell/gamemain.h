// The game's side of start-up and the program's one event loop. The program
// entry stores the game's configuration (ConfigureGame) and runs the engine
// main with GameMain, which creates the framework's managers, runs the
// start-up script, loops over the engine's events until a close or a quit,
// and shuts the game down in order before the engine tears itself down.
#pragma once

#include <span>

#include "engine/platform/event.h"
#include "engine/ui/window.h"

class TPlatform;

// The four engine settings of the game: its name, its publisher (both name
// its data folders), the key of the preferences cipher and the indexed
// vertices workaround.
void ConfigureGame();

// A window type of the game: scripts create it by name.
struct GameWindowType {
  const char* name;
  TWindowCreator creator;
};

// The game's window types in their registration order. Start-up registers
// them all, replacing the engine's "Button", "Slider" and "TextEdit".
std::span<const GameWindowType> GameWindowTypes();

// The game's main function: start-up, the loop, shutdown.
int GameMain(TPlatform* platform, const char* commandLine);

// GameMain's stages, for a caller that needs its own steps between them.
void GameStartUp(TPlatform* platform);
// The game's side of one event, then the window manager's; false on a close
// or a quit, which the manager is not given.
bool GameHandleEvent(TPlatform* platform, TEvent& event);
// Events until a close or a quit, which is left in `event`.
void GameLoop(TPlatform* platform, TEvent& event);
// Pops the modals above the root top first, delivers what that posted,
// then destroys the managers: every window below the root is gone first, and
// all of it happens before the engine tears down its sound manager.
void GameShutDown(TPlatform* platform, TEvent& event);
