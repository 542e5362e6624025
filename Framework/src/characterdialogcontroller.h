// CharacterDialogController: runs a conversation of CharacterDialog lines
// over a darkening scrim. The owner (a scene or the world map) builds it
// from its "dialogs" table and the dialog-info table, shows a line by name
// with its own callback as the listener, forwards clicks, pauses and frames,
// draws the scrim and then the dialogs, and is told once, with the last
// dialog's portrait target, when the conversation has ended and the last
// portrait has slid away.
//
// Each line names the one that follows ("nextdialog"). A new line slides
// in, takes over from the character standing on its side, or only opens its
// bubble when its character already stands there; the speaker of the
// following line walks in early on the other side.
//
// Entries of the "dialogs" table named "dialog_<number>" are the scenes'
// dialog triggers, not lines: they are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Framework/src/characterdialog.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/texture.h"
#include "engine/platform/str.h"

class TLuaTable;

// What the dialogs' shared "info" table says about their scrim and sounds.
struct DialogScrimLooks {
  TStr enterSound;
  TStr exitSound;
  std::unique_ptr<TLuaTable> scrim;  // let go once read
  float maxAlpha = 0.0f;
  int fadeTime = 0;
  TStr picture;
};

class CharacterDialogController {
 public:
  using DialogMap = std::map<TStr, std::shared_ptr<CharacterDialog>>;
  static constexpr float kEasing = -0.5f;

  CharacterDialogController(const TLuaTable& dialogs, const TLuaTable& info);
  ~CharacterDialogController();
  CharacterDialogController(const CharacterDialogController&) = delete;
  CharacterDialogController& operator=(const CharacterDialogController&) = delete;

  // Shows the line stored under `name`; `listener` (not owned) replaces the
  // previous one even when there is no such line.
  void Show(TStr name, TM_CallBack* listener);
  // Per frame: drops fired callbacks and tells the listener once the
  // current line's portrait has slid out.
  void Update();
  // The scrim, when there is one and it is not transparent.
  void DrawScrim();
  // Every visible dialog, in key order.
  void Draw();
  // A click: every speaking dialog closes its bubble.
  void Skip();
  // The dialogs only; the scrim's fade goes on.
  void Pause();
  void Resume();

  // Whether `key` names a dialog trigger of the scenes.
  static bool IsTriggerName(TStr key);

  bool IsRunning() const { return mCurrent != mDialogs.end(); }
  const DialogMap& GetDialogs() const { return mDialogs; }
  CharacterDialog* Find(TStr name) const;
  CharacterDialog* GetCurrent() const { return IsRunning() ? mCurrent->second.get() : nullptr; }
  TM_CallBack* GetListener() const { return mListener; }
  TStr GetSoundEnter() const { return mSoundEnter; }
  TStr GetSoundExit() const { return mSoundExit; }
  bool HasScrim() const { return mScrimOn; }
  float GetScrimAlpha() const { return mScrimSpec.alpha; }
  float GetScrimMaxAlpha() const { return mLooks.maxAlpha; }
  const TM_Transform* GetScrimTransform() const { return &mScrimTransform; }

 private:
  class CallBack : public TM_CallBack {
   public:
    explicit CallBack(CharacterDialogController* owner) : mOwner(owner) {}
    void OnComplete(TM_Transform* target) override;

   private:
    CharacterDialogController* mOwner;
  };

  // A shown line's bubble has closed: the following line, or the end.
  void Next();
  // Every dialog leaves; the scrim fades out.
  void DismissAll();
  void FadeScrim(float to);

  DialogMap mDialogs;
  DialogMap::iterator mCurrent;
  TM_CallBack* mListener = nullptr;
  CallBack mCallBack;
  TStr mSoundEnter;
  TStr mSoundExit;
  bool mScrimOn = false;
  TTexturePtr mScrimTexture;
  TDrawSpec mScrimSpec;
  TM_Transform mScrimTransform;
  DialogScrimLooks mLooks;
  ScreenQuad mScrimQuad;
};
