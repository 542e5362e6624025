// GameWindow: the base of the game's full-screen windows (menus, map,
// scenes, story pages, splash, options, player selection, dialogs). On top
// of a plain window it gives every screen:
//   - an opening transition: a scrim texture faded in behind the content, or
//     a fade from black over the whole screen with the controls switched off
//     until it has ended;
//   - a closing transition started from script ("FadeOut"): a fade to black,
//     then a script string runs (usually the swap to the next screen); and a
//     scrim fade-out for windows that close without leaving the screen;
//   - its own music, faded in, faded out with the closing transition and,
//     when asked, paused while another modal window covers the screen;
//   - Pause and Resume when it becomes covered or uncovered;
//   - a hook to rebuild its own textures after the display lost them.
#pragma once

#include <cstdint>

#include "Framework/src/screenquad.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/sprite.h"
#include "engine/script/luabinding.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"

// What every game screen's description says about its scrim, fades and
// music, read by Init and PostInit.
struct GameWindowLooks {
  TStr scrim;
  float scrimAlpha = 0.0f;
  // Milliseconds.
  int scrimTime = 0;
  int fadeTime = 0;
  int musicFadeTime = 0;
  bool pauseMusicOnPause = false;
  bool fade = false;       // read only without a scrim
  bool skipIntro = false;  // read only with a scrim or a fade
  TStr music;
};

class GameWindow : public TWindow {
  QX_CLASS(GameWindow, TWindow)

 public:
  // The states of the transitions.
  enum State {
    kFadingIn = 0,       // fade from black
    kFadingOut = 1,      // FadeOut running
    kShown = 2,          // idle
    kScrimFadingIn = 3,
    kScrimFadingOut = 4,
    kScriptPending = 5,  // FadeOut finished; its script runs at the next Update
  };
  // Posted by every new game window, so that the others re-check whether
  // they are still on top.
  static constexpr int kCreatedMessage = 1000;
  static constexpr float kEasing = -0.5f;

  // The creator registered under the window type "GameWindow".
  static TWindow* Create();

  // Registers with the window manager's listeners and posts kCreatedMessage.
  GameWindow();
  // Unregisters the music, the listener and the tweens; "FadeOut" is
  // unbound when it is still this window's.
  ~GameWindow() override;

  // Reads the transition keys and starts the opening transition.
  void Init(TWindowStyle* style) override;
  // Starts the music of "music" and restarts the frame clock's frame.
  void PostInit(TWindowStyle* style) override;
  // The scrim, under the content.
  void Draw() override;
  // The black cover, over the content.
  void PostDraw() override;
  // Runs the script of a finished FadeOut, once.
  bool Update() override;

  // Another modal window now covers this one: pauses the music when
  // "pausemusiconpause" is set; Resume undoes that.
  virtual void Pause();
  virtual void Resume();
  // Runs just before the script of a finished FadeOut.
  virtual void OnClosing() {}
  // Rebuilds textures the window made itself after the display lost them;
  // false asks to be called again on the next frame.
  virtual bool CreateTextures() { return true; }

  // Registers the path with the audio manager and starts it.
  void SetMusic(TStr path);
  // Plays the music looping, fading in at the start of each pass and out at
  // its end; nothing while it plays or without music.
  void StartMusic();
  // Fades to black, then runs `script` (empty: stays black). Only when
  // shown; the script function "FadeOut" calls it.
  void FadeOut(TStr script);
  // Fades the scrim out; the window stays, and `script` is not run.
  void FadeScrimOut(TStr script);

  int GetState() const { return mState; }
  bool HasScrim() const { return mScrim; }
  bool HasOverlay() const { return mOverlay; }
  bool IsCovered() const { return mCovered; }
  bool AreControlsEnabled() const { return mUIEnabled; }
  bool IsMusicStopped() const { return mMusicStopped; }
  TStr GetMusic() const { return mMusic; }
  TStr GetPendingScript() const { return mPendingScript; }
  float GetAlpha() const { return mSprite->GetSpec().alpha; }
  const TSpritePtr& GetSprite() const { return mSprite; }
  const TM_Transform* GetTransform() const { return &mTransform; }

  // Switches the controls among a window's descendants (GameControl).
  class UIEnabler : public TWindowSpider {
   public:
    explicit UIEnabler(bool on = false) : enable(on) {}
    bool Visit(TWindow* window) override;
    bool enable;
  };

 private:
  // What the fade step's end means to the window.
  class AnimationComplete : public TM_CallBack {
   public:
    enum Kind { kScrimIn = 0, kScrimOut = 1, kFadeIn = 2, kFadeOut = 3, kNone = 4 };
    explicit AnimationComplete(GameWindow* owner) : mOwner(owner) {}
    void OnComplete(TM_Transform* target) override;
    int kind = kNone;

   private:
    GameWindow* mOwner;
  };

  // Offered the messages without a target: new game windows and closed
  // modals re-check the coverage; the rest goes to the window's OnMessage.
  class MessageListener : public TMessageListener {
   public:
    explicit MessageListener(GameWindow* owner) : mOwner(owner) {}
    bool OnMessage(TMessage* message) override;

   private:
    GameWindow* mOwner;
  };

  // Starts one alpha tween of the fades, told to `kind` when it ends.
  void StartFade(int kind, uint32_t duration, float from, float to);
  void EnableControls(bool enable);
  void CheckCoverage();
  // Fades the music to silence, where it stays paused.
  void FadeMusicOut();

  int mState = kShown;
  GameWindowLooks mWindowLooks;
  TSpritePtr mSprite;
  TM_Transform mTransform;
  bool mScrim = false;
  bool mOverlay = false;
  bool mScriptArmed = false;
  TStr mPendingScript;
  AnimationComplete mAnimationComplete;
  ScreenQuad mQuad;
  UIEnabler mUIEnabler;
  bool mUIEnabled = true;
  MessageListener* mListener;
  bool mListenerRegistered = false;
  bool mCovered = false;
  bool mMusicStopped = true;
  TStr mMusic;
  TLuaBindings mBindings;
};
