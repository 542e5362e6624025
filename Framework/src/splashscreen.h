// SplashScreen: the game's first screen. On a black page it shows the
// publisher's picture (the first asset named "screenbranding..."), fades it
// out, then shows the two title screens while a particle effect sweeps
// across them and the sound logo plays, and finally fades to black and runs
// the swap to the main menu. Meanwhile it loads, one per frame, the textures
// the main menu needs. A click or a key skips ahead: from the publisher's
// picture to the titles, from the titles to the final fade.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/gamewindow.h"
#include "Framework/src/particlevector.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/str.h"

// What a splash screen's description says, read by PostInit.
struct SplashLooks {
  // The particle sweep across the titles.
  TStr particleScript;
  float locusStartX = 0.0f;
  float locusEndX = 0.0f;
  float locusY = 0.0f;
  int locusTime = 0;
  // Milliseconds.
  int publisherDelay = 0;
  int publisherFadeTime = 0;
  int screenDelay = 0;
  int screenFadeTime = 0;
  int scrimFadeTime = 0;
  TStr soundLogo;
  TStr screen1;
  TStr screen2;
  // The assets to load while the titles show.
  std::vector<TStr> assets;
};

class SplashScreen : public GameWindow {
  QX_CLASS(SplashScreen, GameWindow)

 public:
  enum Stage {
    kStarting = 0,
    kBranding = 1,
    kBrandingFading = 2,
    kTitles = 3,
    kFadingToBlack = 4,
  };
  // The script that leaves for the main menu.
  static constexpr const char* kNextScreenScript = "SwapToModal( 'scripts/mainmenu.lua' );";
  static constexpr const char* kBrandingPrefix = "screenbranding";

  // The creator registered under the window type "SplashScreen".
  static TWindow* Create();

  // Takes the keyboard focus at once.
  SplashScreen();
  ~SplashScreen() override;

  void PostInit(TWindowStyle* style) override;
  bool Update() override;
  void Draw() override;
  void PostDraw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnKeyDown(char key, int modifiers) override;

  int GetStage() const { return mStage; }
  bool IsLoading() const { return mLoading; }
  uint32_t GetTimer() const { return mTimer; }
  float GetCoverAlpha() const { return mCoverSpec.alpha; }
  float GetBrandingAlpha() const { return mBranding->GetSpec().alpha; }
  float GetTitleAlpha() const { return mScreen2->GetSpec().alpha; }
  TVec2 GetLocus() const { return TVec2(mLocus.value.x, mLocus.value.y); }
  const TSpritePtr& GetBranding() const { return mBranding; }
  TStr GetSoundLogo() const { return mSoundLogo; }
  int GetPendingAssetCount() const { return static_cast<int>(mAssets.size()); }
  TLuaParticleSystem* GetParticles() const { return mParticles.get(); }
  bool HasLeft() const { return mLeft; }

 private:
  class CallBack : public TM_CallBack {
   public:
    enum Kind { kSweepEnded = 1, kBrandingGone = 2 };
    CallBack(SplashScreen* screen, int kind) : mScreen(screen), mKind(kind) {}
    void OnComplete(TM_Transform* target) override;
    bool IsFired() const { return mFired; }

   private:
    SplashScreen* mScreen;
    int mKind;
    bool mFired = false;
  };

  CallBack* NewCallBack(int kind);
  void FadeBranding();
  void StartTitles();
  void Finish();
  // A click or a key.
  void SkipAhead();
  void RunParticleScript(const char* code);

  int mStage = kStarting;
  bool mLoading = true;
  TSpritePtr mBranding;
  TSpritePtr mScreen1;
  TSpritePtr mScreen2;
  TDrawSpec mCoverSpec;
  TDrawSpec mLocusSpec;
  TM_Transform mBrandingTransform;
  TM_Transform mScreen1Transform;
  TM_Transform mScreen2Transform;
  TM_Transform mCoverTransform;
  TM_Transform mLocusTransform;
  std::unique_ptr<TLuaParticleSystem> mParticles;
  ParticleVector mLocus;
  std::vector<std::shared_ptr<CallBack>> mCallBacks;
  std::vector<TStr> mAssets;
  TStr mSoundLogo;
  uint32_t mTimer = 0;
  SplashLooks mLooks;
  ScreenQuad mQuad;
  // The swap to the main menu has been asked for; it is asked once.
  bool mLeft = false;
};
