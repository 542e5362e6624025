#include "game/scenes/playerdata.h"

#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/settings.h"
#include "engine/platform/log.h"
#include "engine/platform/prefs/prefs.h"

namespace {

// The default key of the profile store names "playerdata".
constexpr const char* kRecordKey = "";

constexpr int32_t kPanelThresholds[PlayerData::kPanelCount] = {0, 2, 4, 6, 9, 12, 15, 18, 20};

}  // namespace

PlayerData::PlayerData() : mGameDataKey("gamedata") {
  mBindings.SetState(GetGameScriptState());
  if (mBindings.GetState()) {
    mBindings.BindMember("LoadProfile", this, &PlayerData::LoadProfile);
    mBindings.BindMember("SaveProfile", this, &PlayerData::SaveProfile);
    mBindings.BindMember("NewGame", this, &PlayerData::NewGame);
    mBindings.BindMember("GetGameState", this, &PlayerData::GetGameState);
    mBindings.BindMember("GetCurrentPanel", this, &PlayerData::GetCurrentPanel);
    mBindings.BindMember("GetCurrentScene", this, &PlayerData::GetCurrentScene);
    mBindings.BindMember("SetGameComplete", this, &PlayerData::SetGameComplete);
    mBindings.BindMember("GetGameComplete", this, &PlayerData::GetGameComplete);
  }
  LoadProfile();
  for (int i = 0; i < kPanelCount; ++i) panelThresholds[i] = kPanelThresholds[i];
}

PlayerData::~PlayerData() { mBindings.UnbindAll(); }

void PlayerData::LoadProfile() {
  TSettings* settings = TSettings::Instance();
  if (!settings) return;
  const int size = settings->GetUserData(kRecordKey, nullptr, 0);
  if (size == static_cast<int>(sizeof(PlayerDataRecord))) {
    settings->GetUserData(kRecordKey, &record, sizeof(PlayerDataRecord));
    return;
  }
  if (size > 0) ReportError("size mismatch", "playerdata", 52, false);
  // A profile without a readable record (damaged, or never finished being
  // made) starts afresh: keeping what memory holds would hand it the zeros
  // of a first start or another player's progress.
  const int user = settings->GetCurrentUser();
  if (user < 0 || !settings->prefs || user >= settings->prefs->GetUserCount()) return;
  record = PlayerDataRecord{};
  if (size < 0 && settings->IsNewUser(user)) {
    // Made in this run: its record is not written yet, nothing was lost.
    // The new game its maker starts next writes it.
    ResetRecord();
    return;
  }
  LogPrintf("playerdata: no readable record for player %d, starting a new game", user);
  NewGame();
}

void PlayerData::SaveProfile() {
  TSettings* settings = TSettings::Instance();
  if (!settings || !settings->prefs || settings->prefs->GetUserCount() == 0) return;
  settings->SetUserData(kRecordKey, &record, sizeof(PlayerDataRecord));
}

void PlayerData::NewGame() {
  ResetRecord();
  // The record and the cleared visit in one rewrite: a visit of the old
  // game must never outlive its end beside the new record.
  SaveWithVisit(nullptr, 0);
}

void PlayerData::ResetRecord() {
  record.money = kStartMoney;
  record.tutorialMask = 0;
  record.currentScene = 0;
  record.gameState = kNewGame;
  record.hintParts[0] = 0;
  record.hintParts[1] = 0;
  record.hintParts[2] = 3;
  record.hintParts[3] = 3;
  record.mapDialogShown = 0;
  record.gameComplete = 0;
}

int PlayerData::GetGameState() { return record.gameState; }

int PlayerData::GetCurrentPanel() {
  for (int i = 0; i < kPanelCount; ++i) {
    if (panelThresholds[i] == record.currentScene) return i + 1;
    if (panelThresholds[i] > record.currentScene) break;
  }
  return -1;
}

int PlayerData::GetCurrentScene(bool zeroBased) { return zeroBased ? record.currentScene : record.currentScene + 1; }

void PlayerData::SetGameComplete() { record.gameComplete = 1; }

bool PlayerData::GetGameComplete() { return record.gameComplete != 0; }

PlayerDataRecord* PlayerData::CurrentRecord() {
  PlayerData* player = Instance();
  return player ? &player->record : nullptr;
}

bool PlayerData::IsGameComplete() {
  const PlayerDataRecord* record = CurrentRecord();
  return record && record->gameComplete != 0;
}

bool PlayerData::SaveWithVisit(const void* visit, int size) {
  TSettings* settings = TSettings::Instance();
  TPrefs* prefs = settings ? settings->prefs : nullptr;
  if (!prefs) return false;
  // Without a current player (its index lost while players exist) the
  // record and the visit belong to nobody: the global entry is no place
  // for them.
  const int user = settings->GetCurrentUser();
  if (user < 0 || user >= prefs->GetUserCount()) return false;
  const uint8_t deleted = 0;
  const bool stored = prefs->SetData("playerdata", &record, sizeof(PlayerDataRecord), user, false) &&
                      prefs->SetData(mGameDataKey, visit ? visit : &deleted, visit ? size : 1, user, false);
  return prefs->Save() && stored;
}

void PlayerData::ClearGameData() {
  if (TSettings* settings = TSettings::Instance()) settings->DeletePlayerData(mGameDataKey);
}
