// What the engine's start-up and its event pump ask of the window system,
// which lies above them: the window manager the platform record owns, the
// window script with its string-table flag, the root screen and the abort of
// a movie when the window closes. The window system registers its
// implementation before the engine main runs (the program's main does it),
// as the settings store's change hook is registered; with none registered
// the engine runs without windows: no window manager, no window script.
#pragma once

struct lua_State;
class TWindowManager;

class TWindowSystem {
 public:
  virtual ~TWindowSystem() = default;

  // A new, empty window manager (no root window, no modal, no window
  // script). The platform record owns it from now on.
  virtual TWindowManager* CreateWindowManager() = 0;
  // Deletes it: the first step of the facade's teardown, while the sound
  // manager, the renderer and the script states' hosts still exist.
  virtual void DeleteWindowManager(TWindowManager* manager) = 0;

  // Creates the window script (its constructor's argument 0) and installs
  // it in the manager (SetWindowScript: ownership passes).
  virtual void InstallWindowScript(TWindowManager* manager) = 0;
  // The installed window script's state, where the facade and the game-state
  // bus bind their script functions; null while there is none.
  virtual lua_State* GetScriptState(TWindowManager* manager) = 0;
  // Sets the window script's string-table flag (labels of text windows are
  // looked up in the string table) and answers its previous value; false
  // and nothing set without a window script.
  virtual bool SwapScriptFlag(TWindowManager* manager, bool on) = 0;

  // When the manager has no root window yet: makes a TScreen the root
  // (SetRootWindow) and sizes it to width x height. Nothing otherwise.
  virtual void MakeRootScreen(TWindowManager* manager, int width, int height) = 0;

  // The main window is being closed: when the window script exists and a
  // movie is open, the movie closes and its waiting script resumes.
  virtual void AbortMovie(TWindowManager* manager) = 0;
};

void SetWindowSystem(TWindowSystem* system);
// Null while none is registered.
TWindowSystem* GetWindowSystem();
