// TGameState: the game-state bus, a board of text values through which the
// game tells the outside world what it does (level, score, pause, game over)
// and asks whether to pause, mute, restart or go to the menu. Every write is
// offered along the handler chain.
//
// The bus lives below the sound layer and the scripts, so both reach it
// through hooks registered from above: a volume control for the mute rule
// and a creation hook that lets the script side bind the bus's script
// functions (and attach what must die with the bus).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/platform/gamestate/gamestatehandler.h"
#include "engine/platform/str.h"
#include "engine/platform/stringmap.h"

// The global sound volume as the mute rule sees it; the sound side registers
// one forwarding to the sound manager.
class TGameStateVolume {
 public:
  virtual ~TGameStateVolume() = default;
  // Whether a sound manager exists right now.
  virtual bool HasSound() = 0;
  virtual float GetVolume() = 0;
  virtual void SetVolume(float volume) = 0;
};

// Something owned by the bus and deleted first when the bus goes (the script
// bindings, so that the script functions are unbound before the bus dies).
class TGameStateAttachment {
 public:
  virtual ~TGameStateAttachment() = default;
};

class TGameState {
 public:
  // The bus, created on first use; null while no platform facade exists, and
  // then nothing is created.
  static TGameState* GetInstance();
  // The bus when it exists, never creating it.
  static TGameState* GetExisting();
  // Deletes the bus (and with it every handler); the facade's teardown runs it.
  static void DeleteInstance();

  // Appends to the chain, which owns the handler from now on. The chain
  // exists without the bus, so handlers may join before it is created.
  static void AddHandler(TGameStateHandler* handler);
  static int GetHandlerCount();
  // Deletes every handler of the chain (the destructor does this too).
  static void DeleteHandlers();

  // Not owned; null (the default): no sound, so muting changes nothing.
  static void SetVolumeControl(TGameStateVolume* control);
  // Runs once for every bus right after it was created.
  static void SetCreateHook(std::function<void(TGameState*)> hook);

  virtual ~TGameState();
  TGameState(const TGameState&) = delete;
  TGameState& operator=(const TGameState&) = delete;

  // Stores the value and offers it along the chain. A key written "++name"
  // stores the current value of "name" plus one instead of the given value.
  void SetState(TStr key, TStr value);
  void SetStateInt(TStr key, int value);
  // The stored value (a missing key is entered empty), passed through every
  // handler in chain order.
  TStr GetState(TStr key);
  // True as soon as one handler answers true; later ones are not asked.
  bool QueryRestartMode();
  bool QueryJumpToMenu();
  bool QueryPaused();
  // A handler's true, or else the state "mute" as a number not 0.
  bool QueryMuteGame();

  // The bus owns it from now on and deletes it first in its destructor.
  void Attach(TGameStateAttachment* attachment);

  // The stored value without entering the key or asking handlers (tests,
  // diagnostics); empty when missing.
  TStr PeekState(TStr key) const;
  bool HasState(TStr key) const { return mStore.count(key) != 0; }
  float GetSavedVolume() const { return mSavedVolume; }

 private:
  TGameState() = default;
  void ApplyMute(const TStr& previous, const TStr& value);

  TStringMap mStore;
  float mSavedVolume = 0.0f;  // the volume before the game muted itself
  bool mVolumeSaved = false;  // mSavedVolume holds a volume to restore
  std::vector<std::unique_ptr<TGameStateAttachment>> mAttachments;
};
