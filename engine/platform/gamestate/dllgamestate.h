// TDllGameState: the bus handler that forwards every call to the handler
// object a game-state plug-in library made. Plug-ins are native code run
// with the player's rights, so they load only from disk files that lie in
// the program's own folders and that nobody else can write: never from the
// user, common or desktop folders, packs or memory files.
#pragma once

#include <string>

#include "engine/platform/gamestate/gamestatehandler.h"
#include "engine/platform/gamestate/gamestateplugin.h"
#include "engine/platform/str.h"
#include "oslayer/win32/types.h"

// What one loaded plug-in consists of.
struct TGameStatePluginRecord {
  win32::HMODULE module = nullptr;
  TCreateHandlerFunction createHandler = nullptr;
  TDestroyHandlerFunction destroyHandler = nullptr;
  TGameStatePluginHandler* handler = nullptr;
};

class TDllGameState : public TGameStateHandler {
 public:
  TDllGameState();
  // Destroys the plug-in's handler (when it made one and has DestroyHandler),
  // then unloads the library.
  ~TDllGameState() override;
  TDllGameState(const TDllGameState&) = delete;
  TDllGameState& operator=(const TDllGameState&) = delete;

  // Loads the library a virtual name stands for and makes its handler. False
  // for a name that does not resolve or lies outside the program's folders,
  // a library that does not load, a missing export or a null handler; the
  // caller then deletes the object, which frees what was loaded.
  bool Load(TStr name);

  bool SetState(const char* key, const char* value) override;
  const char* GetState(const char* key, const char* value) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool QueryPaused() override;

  // The absolute path of the loaded library (empty before a load).
  TStr GetPath() const { return mPath; }

 private:
  TGameStatePluginRecord* mRecord;
  TStr mPath;
};

// The disk path a plug-in name may be loaded from, made absolute with links
// resolved; empty (and the reason logged) when the name resolves to nothing
// trusted.
TStr ResolvePluginPath(TStr name);

// The test harness library's real path in the program folder when it may be
// loaded: the same rules as for plug-ins, for a library that is loaded before
// the folders and the file map exist. Empty when there is none, or (logged and
// said on stderr) when it is refused.
TStr ResolveHarnessPath(const std::string& programFolder, const char* fileName);

// Start-up: every top-level name of the file map containing ".qxmod" is
// loaded and, on success, joins the bus's handler chain (creating the bus
// when the facade exists). Answers how many joined.
int LoadGameStatePlugins();
