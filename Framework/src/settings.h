// TSettings: the player profiles and the game's settings, kept in the
// enciphered preferences store ("user:prefs.dat"), applied at start and
// offered to the screen scripts as global functions. It also holds a little
// shared run-time state: the last mouse position and left-button state the
// game loop saw, and windows published by name (the cursor overlay under
// "mouse").
//
// The current profile is whatever "curuser" of the store's global entry says
// at the moment of each call (-1: none; per-user reads and writes then go to
// the global entry). Every write saves the file at once.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "Framework/src/singleton.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/str.h"
#include "engine/script/luabinding.h"

class TPrefs;
class TTexture;
class TWindow;

// How the settings set and read the display mode. The platform facade's
// SetDisplay comes with the engine shell; until the game main installs it
// here, the display is left as it is. Without a reader, the display
// handler's mode is read (windowed when there is none).
struct TDisplayControl {
  std::function<void(int width, int height, bool fullScreen)> setDisplay;
  std::function<bool()> isFullScreen;
};
void SetDisplayControl(TDisplayControl control);

class TSettings : public Singleton<TSettings> {
 public:
  static constexpr int kMaxUsers = 1024;
  static constexpr int kScreenWidth = 800;
  static constexpr int kScreenHeight = 600;

  // Loads the store, binds the script functions into the window script,
  // re-stores a valid "curuser" and checks the stored version.
  TSettings();
  // Unbinds the script functions and frees the store (which writes nothing).
  ~TSettings() override;

  // The display mode and the volumes the player chose.
  void ApplySettings();
  // A store written by another version of the game loses its profiles.
  void CheckVersion();

  TStr GetUserName(int index) const;
  // The current user's raw value under the key ("playerdata" when empty):
  // -1 missing; its size when `buffer` is null or smaller; 0 once copied.
  int GetUserData(TStr key, void* buffer, int size) const;
  void SetUserData(TStr key, const void* bytes, int size);
  int GetCurrentUser() const;
  // The shared texture held under the name, loaded and kept on first use;
  // empty (logged by the asset set) when there is no such picture.
  boost::shared_ptr<TTexture> FindTexture(TStr name);

  // The script functions, also called natively.
  void CreateNewUser(TStr name);
  TStr GetCurrentUserName();
  void SetCurrentUser(int index);
  int GetNumUsers();
  // Later profiles move down; "curuser" keeps naming the same profile, or
  // the one before a deleted current one. One rewrite of the file.
  void DeleteUser(int index);
  // Whether CreateNewUser made the profile in this run: a record missing
  // there is one not written yet, not one lost.
  bool IsNewUser(int index) const;
  bool IsUserNameInUse(TStr name);
  bool ToggleFullScreen();
  // A deleted value is one zero byte; it then counts as absent.
  void DeletePlayerData(TStr key);
  bool HasPlayerData(TStr key);
  void SetGameMode(int mode);
  int GetGameMode();
  TStr GetGameVersion();

  // Binds the twelve functions into a script state (the constructor uses
  // the window script's); they become uncallable when this object goes.
  void BindScriptFunctions(lua_State* state);

  bool leftButtonDown = false;
  TAssetMap assets;  // textures the screens share, loaded on first use
  TPrefs* prefs;     // owned
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  std::map<TStr, TWindow*> namedWindows;  // not owned

 private:
  // What the script function "GetCurrentUserName" hands out: content puts
  // names into its markup texts, where a name must stay plain text.
  TStr GetCurrentUserNameMarkup();
  // The store key of a raw value: "playerdata" for an empty key.
  static TStr DataKey(TStr key);
  bool IsFullScreen() const;
  void SetDisplay(bool fullScreen);

  TLuaBindings mBindings;
  std::set<int> mNewUsers;  // indices of the profiles made in this run
};
