/*
 * Helpers the scene windows use to read their description tables and reach shared services. Each
 * one accepts a null style, table, audio manager, platform or string table, and an empty name or
 * key; in those cases it answers an empty value or does nothing. Sounds are registered, paused and
 * dropped by key through the audio manager's singleton.
 */
#include "game/scenes/scenestyle.h"

#include "Framework/src/audio/audiomanager.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/windowstyle.h"

namespace scenestyle {

std::unique_ptr<TLuaTable> GetTable(const TWindowStyle* style, const char* key) {
  // The unique_ptr takes ownership of the table the style hands back, so the table is deleted on
  // reset or when the caller drops it.
  std::unique_ptr<TLuaTable> table(style ? style->GetTable(key) : nullptr);
  // The style answers whatever value it found; only a table will do here.
  if (table && table->GetType() != LUA_TTABLE) table.reset();
  return table;
}

std::unique_ptr<TLuaTable> GetTable(const TLuaTable* table, const char* key) {
  return std::unique_ptr<TLuaTable>(table ? table->GetTable(key) : nullptr);
}

TTexturePtr GetPicture(TStr name) { return name.IsEmpty() ? TTexturePtr() : TTexture::Get(name, 0); }

TStr RegisterSound(TStr path) {
  AudioManager* audio = AudioManager::Instance();
  if (path.IsEmpty() || !audio) return TStr();
  // The key answered here is what UnregisterSound and PauseSounds expect.
  return audio->Register(path, false, -1);
}

void UnregisterSound(TStr key) {
  AudioManager* audio = AudioManager::Instance();
  if (!key.IsEmpty() && audio) audio->Unregister(key);
}

void PauseSounds(std::initializer_list<TStr> keys, bool paused) {
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  for (const TStr& key : keys) {
    // An empty key is what RegisterSound gives for an empty path, so skipping it keeps an absent
    // sound silent.
    if (key.IsEmpty()) continue;
    if (paused) {
      audio->Pause(key);
    } else {
      audio->Resume(key);
    }
  }
}

TStr LookUp(TStr label) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : label;
}

}  // namespace scenestyle
