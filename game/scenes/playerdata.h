// PlayerData: the current profile's progress through the story, kept in one
// fixed 16-byte record stored as the profile's raw value "playerdata". The
// scene, its HUD and summary, the minigames, the tutorial and the map read
// and change the record in place; it reaches the store only through
// SaveProfile. The object also owns the key of the in-scene save
// ("gamedata") and deletes that save when asked.
#pragma once

#include <bit>
#include <cstdint>

#include "Framework/src/singleton.h"
#include "engine/platform/str.h"
#include "engine/script/luabinding.h"

// The saved progress: written and read as one little-endian block.
struct PlayerDataRecord {
  int32_t money;
  uint16_t tutorialMask;  // bit n: tutorial n was seen
  uint8_t currentScene;   // counted from 0; the scene script is this plus 1
  uint8_t gameState;      // PlayerData::GameState
  uint8_t hintParts[4];   // filled parts of each hint meter
  uint8_t mapDialogShown;
  uint8_t gameComplete;
  uint8_t reserved[2];  // never written by the game
};
static_assert(sizeof(PlayerDataRecord) == 16, "the stored record is 16 bytes");
static_assert(std::endian::native == std::endian::little, "the record is stored as it lies in memory");

class PlayerData : public Singleton<PlayerData> {
 public:
  enum GameState { kNewGame = 0, kAtMap = 1, kSceneInProgress = 2, kPanelDue = 3 };
  static constexpr int kPanelCount = 9;
  static constexpr int kHintMeters = 4;
  static constexpr int32_t kStartMoney = 1000000;

  // Binds the script functions into the game script and loads the current
  // profile's record.
  PlayerData();
  // Saves nothing: the game main saves before it ends.
  ~PlayerData() override;

  // The script functions, also called natively.
  void LoadProfile();
  void SaveProfile();
  void NewGame();
  int GetGameState();
  // The storyboard panel (1..9) due after `currentScene`, else -1.
  int GetCurrentPanel();
  int GetCurrentScene(bool zeroBased);
  void SetGameComplete();
  bool GetGameComplete();

  // The record of the one instance (null before it exists), and whether
  // its story is complete; the scene's screens read both.
  static PlayerDataRecord* CurrentRecord();
  static bool IsGameComplete();

  // Deletes the current profile's in-scene save.
  void ClearGameData();
  // Stores the record and the in-scene save (`visit`, or the deleted value
  // when null) in one rewrite of the store, so that no end of the program
  // can leave one without the other. False when nothing was written (also
  // when no player is current).
  bool SaveWithVisit(const void* visit, int size);
  const TStr& GetGameDataKey() const { return mGameDataKey; }

  PlayerDataRecord record{};
  int32_t panelThresholds[kPanelCount] = {};

 private:
  // The new-game values, in memory only (the reserved bytes untouched).
  void ResetRecord();

  TStr mGameDataKey;
  TLuaBindings mBindings;
};
