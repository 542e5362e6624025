/*
 * Keeps the game's settings in a TPrefs store. The store holds global values such as the current
 * profile, the version and the display mode, and per-profile names, game modes and data blobs. The
 * constructor opens the store, binds the script functions, writes back a valid current profile and
 * then checks the stored version. Profiles made in this run are tracked in mNewUsers and shifted
 * on deletion.
 */
#include "Framework/src/settings.h"

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundmanager.h"
#include "engine/ui/text.h"

namespace {

TDisplayControl gDisplay;

constexpr const char* kCurrentUser = "curuser";

// Indices compared as the store compares them: -1 is never below a count.
bool Below(int index, int count) { return static_cast<unsigned>(index) < static_cast<unsigned>(count); }

}  // namespace

// Replaces the display hooks used by IsFullScreen and SetDisplay; an empty hook leaves the default
// behaviour.
void SetDisplayControl(TDisplayControl control) { gDisplay = std::move(control); }

TSettings::TSettings() {
  assets.autoLoad = true;
  prefs = new TPrefs(true);
  BindScriptFunctions(GetGameScriptState());
  const int current = GetCurrentUser();
  // Only an index within the profile count is written back; -1 or a stale index stays as stored.
  if (Below(current, prefs->GetUserCount())) prefs->SetInt(kCurrentUser, current, -1, true);
  CheckVersion();
}

TSettings::~TSettings() {
  mBindings.UnbindAll();
  delete prefs;
  prefs = nullptr;
}

void TSettings::BindScriptFunctions(lua_State* state) {
  mBindings.SetState(state);
  if (state == nullptr) return;
  mBindings.BindMember("CreateNewUser", this, &TSettings::CreateNewUser);
  mBindings.BindMember("GetCurrentUserName", this, &TSettings::GetCurrentUserNameMarkup);
  mBindings.BindMember("SetCurrentUser", this, &TSettings::SetCurrentUser);
  mBindings.BindMember("GetNumUsers", this, &TSettings::GetNumUsers);
  mBindings.BindMember("DeleteUser", this, &TSettings::DeleteUser);
  mBindings.BindMember("IsUserNameInUse", this, &TSettings::IsUserNameInUse);
  mBindings.BindMember("ToggleFullScreen", this, &TSettings::ToggleFullScreen);
  mBindings.BindMember("DeletePlayerData", this, &TSettings::DeletePlayerData);
  mBindings.BindMember("HasPlayerData", this, &TSettings::HasPlayerData);
  mBindings.BindMember("SetGameMode", this, &TSettings::SetGameMode);
  mBindings.BindMember("GetGameMode", this, &TSettings::GetGameMode);
  mBindings.BindMember("GetGameVersion", this, &TSettings::GetGameVersion);
}

// Gives -1 when no current profile is stored; the last -1 reads the global value rather than a
// profile's.
int TSettings::GetCurrentUser() const { return prefs->GetInt(kCurrentUser, -1, -1); }

boost::shared_ptr<TTexture> TSettings::FindTexture(TStr name) { return assets.GetTexture(name); }

// An empty key falls back to one default data key.
TStr TSettings::DataKey(TStr key) { return key.IsEmpty() ? TStr("playerdata") : key; }

void TSettings::CheckVersion() {
  const TStr game = GetGameVersion();
  const TStr stored = prefs->GetString("version", "", -1);
  if (stored == game) return;
  // A missing version (a first start, or a value dropped as damaged) names
  // no other version: the profiles stay.
  if (!stored.IsEmpty()) {
    ReportError("Different version of profile data found.  Clearing profiles...", "settings", 252, false);
    // A copy of the old store is kept before the profiles are deleted one by one from index 0.
    prefs->KeepCopy(TPrefs::kOldSuffix);
    while (prefs->GetUserCount() > 0) DeleteUser(0);
  }
  // Written also when nothing was stored, so the next start matches.
  prefs->SetString("version", game, -1, true);
}

bool TSettings::IsFullScreen() const {
  // A set hook overrides the display handler; with neither, the answer is windowed.
  if (gDisplay.isFullScreen) return gDisplay.isFullScreen();
  TDxDisplayHandler* display = TDxDisplayHandler::Instance();
  return display && display->IsFullScreen();
}

void TSettings::SetDisplay(bool fullScreen) {
  if (gDisplay.setDisplay) gDisplay.setDisplay(kScreenWidth, kScreenHeight, fullScreen);
}

void TSettings::ApplySettings() {
  // Levels are stored in thousandths, so the default 750 gives 0.75.
  const float effects = static_cast<float>(prefs->GetInt("soundlevel", 750, -1) / 1000.0);
  SetDisplay(prefs->GetInt("fullscreen", 1, -1) == 1);
  TPlatform* platform = TPlatform::GetInstance();
  // The sound manager stays at full volume; the groups below carry the levels.
  if (TSoundManager* sound = platform ? platform->GetSoundManager() : nullptr) sound->SetVolume(1.0f);
  const float music = static_cast<float>(prefs->GetInt("musiclevel", 750, -1) / 1000.0);
  if (AudioManager* audio = AudioManager::Instance()) {
    // Group 0 gets the effects level as well.
    audio->SetGroupVolume(0, effects);
    audio->SetGroupVolume(AudioManager::kEffectsGroup, effects);
    audio->SetGroupVolume(AudioManager::kMusicGroup, music);
  }
}

TStr TSettings::GetUserName(int index) const { return prefs->GetString("name", "", index); }

int TSettings::GetUserData(TStr key, void* buffer, int size) const {
  return prefs->GetData(DataKey(key), buffer, size, GetCurrentUser());
}

void TSettings::SetUserData(TStr key, const void* bytes, int size) {
  prefs->SetData(DataKey(key), bytes, size, GetCurrentUser(), true);
}

void TSettings::CreateNewUser(TStr name) {
  const int index = prefs->GetUserCount();
  // A full store, or a name made only of blanks or control characters, is ignored.
  if (index >= kMaxUsers) return;
  // A name of nothing but blanks would be a player nobody can see or pick.
  bool visible = false;
  for (int i = 0; i < name.Length() && !visible; ++i) visible = static_cast<unsigned char>(name.CharAt(i)) > ' ';
  if (!visible) return;
  prefs->SetString("name", name, index, true);
  prefs->SetInt("gamemode", 1, index, true);
  // If the store did not take the name, the profile is neither marked new nor made current.
  if (prefs->GetUserCount() <= index) return;
  mNewUsers.insert(index);
  prefs->SetInt(kCurrentUser, index, -1, true);
}

TStr TSettings::GetCurrentUserName() { return prefs->GetString("name", "", GetCurrentUser()); }

TStr TSettings::GetCurrentUserNameMarkup() { return EscapeMarkup(GetCurrentUserName()); }

void TSettings::SetCurrentUser(int index) {
  if (Below(index, prefs->GetUserCount())) prefs->SetInt(kCurrentUser, index, -1, true);
}

int TSettings::GetNumUsers() { return prefs->GetUserCount(); }

void TSettings::DeleteUser(int index) {
  const int current = GetCurrentUser();
  if (!prefs->DeleteUser(index)) return;
  // The later profiles move down, those made in this run with them.
  std::set<int> moved;
  for (int made : mNewUsers) {
    // For example, new profiles {1, 3, 4} with profile 3 deleted become {1, 3}, as 4 moves down to
    // 3.
    if (made != index) moved.insert(made > index ? made - 1 : made);
  }
  mNewUsers.swap(moved);
  // The deletion and the current profile's new index reach the file in one
  // rewrite: the program may end between any two.
  if (!Below(current, index) && current != 0 && Below(current - 1, prefs->GetUserCount())) {
    prefs->SetInt(kCurrentUser, current - 1, -1, false);
  }
  prefs->Save();
}

bool TSettings::IsNewUser(int index) const { return mNewUsers.count(index) != 0; }

bool TSettings::IsUserNameInUse(TStr name) {
  for (int index = prefs->GetUserCount() - 1; index >= 0; --index) {
    if (GetUserName(index) == name) return true;
  }
  return false;
}

bool TSettings::ToggleFullScreen() {
  const bool full = !IsFullScreen();
  SetDisplay(full);
  prefs->SetInt("fullscreen", full ? 1 : 0, -1, true);
  return full;
}

void TSettings::DeletePlayerData(TStr key) {
  // A one-byte blob marks the data as deleted, and HasPlayerData treats it as absent.
  const uint8_t deleted = 0;
  prefs->SetData(DataKey(key), &deleted, 1, GetCurrentUser(), true);
}

bool TSettings::HasPlayerData(TStr key) {
  const int size = prefs->GetData(DataKey(key), nullptr, 0, GetCurrentUser());
  // Sizes of -1 and 1 both count as no data; 1 is the mark DeletePlayerData writes.
  return size != -1 && size != 1;
}

void TSettings::SetGameMode(int mode) { prefs->SetInt("gamemode", mode, GetCurrentUser(), true); }

// The default mode 1 matches the mode CreateNewUser stores.
int TSettings::GetGameMode() { return prefs->GetInt("gamemode", 1, GetCurrentUser()); }

TStr TSettings::GetGameVersion() { return GetConfig("version", ""); }
