// The settings store: the engine-wide configuration, one ordered map of text
// values read anywhere by key. Only SetConfig writes, and some keys have
// side effects (cheat mode, legacy line wrap, and whatever the registered
// change hook does with "vsync", "viewportscale" and the rest).
#pragma once

#include "engine/platform/str.h"
#include "engine/platform/stringmap.h"

// Stores the value, then runs the side effects.
void SetConfig(TStr key, TStr value);
// The stored value (also when stored empty), else `defaultValue`; inserts nothing.
TStr GetConfig(TStr key, TStr defaultValue = TStr());
// The stored value read as an integer is not 0.
bool IsEnabled(TStr key);
// Sets "cheatmode" to "1" when "cheatcode" deciphers, with the key
// "encryptionkey", to "computerid", else "0"; unchanged while either is empty.
void UpdateCheatMode();

// The store itself (the facade's teardown empties it with ClearSettings).
TStringMap& GetSettings();
void ClearSettings();

// On from the first write of "legacylinewrap", whatever its value.
bool IsLegacyLineWrap();
void SetLegacyLineWrap(bool on);

// A higher layer (the platform record) learns of every written setting
// through this hook, registered while the facade exists.
class TSettingChangeHook {
 public:
  virtual ~TSettingChangeHook() = default;
  virtual void OnSettingChanged(TStr key, TStr value) = 0;
};
void SetSettingChangeHook(TSettingChangeHook* hook);
TSettingChangeHook* GetSettingChangeHook();
