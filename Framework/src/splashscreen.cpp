/*
 * Plays the opening sequence: an optional publisher picture that fades out, then two title
 * screens, the second fading in over the first while a particle sweep runs along a tweened path.
 * Finally a black cover fades in before a script swaps to the next screen. Update advances a stage
 * machine from kStarting through kBranding, kBrandingFading, kTitles and kFadingToBlack on a
 * millisecond timer. Tween completions move the stages on through CallBack objects the screen
 * owns. Assets named in the description are added one per update while the sequence plays, and the
 * swap waits for them; a click or key press skips the current wait.
 */
#include "Framework/src/splashscreen.h"

#include <algorithm>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/settings.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/texture.h"
#include "engine/platform/files/filemap.h"
#include "engine/script/luatable.h"
#include "engine/script/script.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

namespace {

// The point every picture is centred on.
constexpr float kCentreX = 400.0f;
constexpr float kCentreY = 300.0f;
// The largest the publisher's picture is shown.
constexpr float kBrandingMaxWidth = 400.0f;
constexpr float kBrandingMaxHeight = 300.0f;

void Place(TDrawSpec& spec, float x, float y) { spec.SetPosition(x, y); }

using L = SplashLooks;
// Keys read inside the "particles" table: the script, the sweep's start and end x, its y and its
// duration.
constexpr TStyleKey<L> kParticleKeys[] = {
    StyleString("script", &L::particleScript), StyleFloat("startx", &L::locusStartX),
    StyleFloat("endx", &L::locusEndX),         StyleFloat("y", &L::locusY),
    StyleInt("time", &L::locusTime),
};
constexpr TStyleKey<L> kSplashKeys[] = {
    StyleInValue<kParticleKeys>("particles", {"particlesTable", "splashscreen", 79, true}),
    StyleInt("publisherdelay", &L::publisherDelay),
    StyleInt("publisherfadetime", &L::publisherFadeTime),
    StyleInt("screendelay", &L::screenDelay),
    StyleInt("screenfadetime", &L::screenFadeTime),
    StyleInt("scrimfadetime", &L::scrimFadeTime),
    StyleString("soundlogo", &L::soundLogo),
    StyleString("screen1", &L::screen1),
    StyleString("screen2", &L::screen2),
    StyleStrings("assets", &L::assets),
};

// Queues one instruction on the target.
void Tween(TM_Transform* target, TM_Instruction* instruction) {
  TM_Step* step = new TM_Step;
  step->Add(instruction);
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Add(target, step);
  } else {
    delete step;
  }
}

}  // namespace

TWindow* SplashScreen::Create() { return new SplashScreen; }

// Each transform drives the spec it points at, so a tween on it changes that sprite's or the
// cover's alpha or position. The screen takes focus so key presses reach OnKeyDown.
SplashScreen::SplashScreen()
    : mBranding(TSprite::Create(0)),
      mScreen1(TSprite::Create(0)),
      mScreen2(TSprite::Create(0)),
      mParticles(std::make_unique<TLuaParticleSystem>()) {
  mBrandingTransform.drawing = &mBranding->GetSpec();
  mScreen1Transform.drawing = &mScreen1->GetSpec();
  mScreen2Transform.drawing = &mScreen2->GetSpec();
  mCoverTransform.drawing = &mCoverSpec;
  mLocusTransform.drawing = &mLocusSpec;
  mLocus.width = 2;
  AddOwnFlags(kWindowTakesFocus);
  if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(this);
}

// Tweens are removed from every transform before the callbacks and sprites they refer to are
// released. The sound logo is unregistered if one was registered.
SplashScreen::~SplashScreen() {
  if (!mSoundLogo.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Unregister(mSoundLogo);
  }
  mAssets.clear();
  mParticles.reset();
  for (TM_Transform* target :
       {&mBrandingTransform, &mScreen1Transform, &mScreen2Transform, &mCoverTransform, &mLocusTransform}) {
    RemoveTransforms(target);
  }
  mCallBacks.clear();
  mBranding.reset();
  mScreen1.reset();
  mScreen2.reset();
}

void SplashScreen::PostInit(TWindowStyle* style) {
  // A description that fails to read leaves the screen without titles, sound or assets, and the
  // base PostInit is skipped.
  if (!ReadStyle(*style, kSplashKeys, mLooks, ReportError)) return;
  if (!mLooks.soundLogo.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) mSoundLogo = audio->Register(mLooks.soundLogo, false);
  }

  TStr branding;
  // Takes the first file found under the branding prefix, unless its name contains ".db".
  const bool withBranding = EnumNextFile(kBrandingPrefix, &branding, false) && branding.Find(".db") < 0;
  if (withBranding) {
    const TTexturePtr texture = TTexture::Get(branding, 0);
    mBranding->SetTexture(texture);
    if (texture) {
      const float width = static_cast<float>(texture->GetWidth());
      const float height = static_cast<float>(texture->GetHeight());
      // A picture larger than 400 by 300 is scaled down whole by the smaller ratio: 800 by 300
      // gives min(0.5, 1) = 0.5, so it shows 400 by 150.
      if (height > kBrandingMaxHeight || width > kBrandingMaxWidth) {
        mBranding->GetSpec().matrix.Scale(std::min(kBrandingMaxWidth / width, kBrandingMaxHeight / height));
      }
    }
    Place(mBranding->GetSpec(), kCentreX, kCentreY);
  }

  mScreen1->SetTexture(TTexture::Get(mLooks.screen1, 0));
  mScreen2->SetTexture(TTexture::Get(mLooks.screen2, 0));
  Place(mScreen1->GetSpec(), kCentreX, kCentreY);
  Place(mScreen2->GetSpec(), kCentreX, kCentreY);
  // The second title starts hidden so StartTitles can fade it in, and the cover starts
  // transparent.
  mScreen2->GetSpec().alpha = 0.0f;
  mCoverSpec.alpha = 0.0f;

  // The script reads the sweep's position through the bound locus, which Update refreshes each
  // frame.
  mParticles->BindFunction("dLocus", &mLocus);
  mParticles->Load(mLooks.particleScript);
  mAssets = std::move(mLooks.assets);

  if (TModalWindow* modal = GetModalParent()) modal->SetFocusChild(this);
  GameWindow::PostInit(style);
  // Without a branding picture the titles start at once, but only now: the
  // sweep needs the particle script and its path, and the fade of the
  // second title its alpha of 0.
  if (!withBranding) StartTitles();
}

// The screen owns every callback; the returned pointer stays valid until Update erases the
// callback after it fires.
SplashScreen::CallBack* SplashScreen::NewCallBack(int kind) {
  mCallBacks.push_back(std::make_shared<CallBack>(this, kind));
  return mCallBacks.back().get();
}

void SplashScreen::RunParticleScript(const char* code) {
  if (TScript* script = mParticles->GetScript()) script->DoLuaString(code);
}

bool SplashScreen::Update() {
  // Nothing advances until the window is shown.
  if (GetState() != kShown) return true;
  std::erase_if(mCallBacks, [](const std::shared_ptr<CallBack>& callBack) { return callBack->IsFired(); });

  // One asset per update is added to the settings' assets, taken from the back of the list;
  // loading ends when the list is empty.
  if (mLoading) {
    if (mAssets.empty()) {
      mLoading = false;
    } else {
      if (TSettings* settings = TSettings::Instance()) settings->assets.AddAsset(mAssets.back());
      mAssets.pop_back();
      if (mAssets.empty()) mLoading = false;
    }
  }

  const DeltaTime* clock = DeltaTime::Instance();
  const int32_t delta = clock ? clock->GetDelta() : 0;
  mTimer += static_cast<uint32_t>(delta);
  // The locus copies the tweened spec's position, so the particles follow the sweep.
  mLocus.value.x = mLocusSpec.Position().x;
  mLocus.value.y = mLocusSpec.Position().y;
  mParticles->Update(delta);

  switch (mStage) {
    case kStarting:
      // The branding delay counts from the first shown update.
      mTimer = 0;
      mStage = kBranding;
      break;
    case kBranding:
      if (mTimer >= static_cast<uint32_t>(mLooks.publisherDelay)) FadeBranding();
      break;
    case kTitles:
      if (mTimer >= static_cast<uint32_t>(mLooks.screenDelay)) Finish();
      break;
    case kFadingToBlack:
      // The swap waits for the cover to reach full alpha and for the assets to finish; mLeft keeps
      // it to a single run.
      if (mCoverSpec.alpha == 1.0f && !mLoading && !mLeft) {
        // The swap replaces this screen: nothing of it is touched after.
        mLeft = true;
        if (TScript* script = GetGameScript()) script->DoLuaString(kNextScreenScript);
        return true;
      }
      break;
    default:
      break;
  }
  return GameWindow::Update();
}

// When this fade ends, its callback starts the titles; until then the stage only waits.
void SplashScreen::FadeBranding() {
  mBrandingTransform.callback = NewCallBack(CallBack::kBrandingGone);
  Tween(&mBrandingTransform,
        new TM_Alpha(static_cast<uint32_t>(mLooks.publisherFadeTime), 0, mBranding->GetSpec().alpha, 0.0f, kEasing));
  mStage = kBrandingFading;
  mTimer = 0;
}

// The locus is placed and the particles updated with no elapsed time before "gActive" is set, so
// the script sees the sweep's start point when it turns on.
void SplashScreen::StartTitles() {
  Tween(&mScreen2Transform,
        new TM_Alpha(static_cast<uint32_t>(mLooks.screenFadeTime), 0, mScreen2->GetSpec().alpha, 1.0f, kEasing));
  const TVec2 start(mLooks.locusStartX, mLooks.locusY);
  Place(mLocusSpec, start.x, start.y);
  mLocusTransform.callback = NewCallBack(CallBack::kSweepEnded);
  Tween(&mLocusTransform, new TM_Move(static_cast<uint32_t>(mLooks.locusTime), 0, start,
                                      TVec2(mLooks.locusEndX, mLooks.locusY), kEasing));
  mLocus.value.x = start.x;
  mLocus.value.y = start.y;
  mParticles->Update(0);
  RunParticleScript("gActive = true;");
  mStage = kTitles;
  mTimer = 0;
  if (!mSoundLogo.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(mSoundLogo);
  }
}

// The cover and the sound logo's fade share "scrimfadetime", so picture and sound end together.
void SplashScreen::Finish() {
  Tween(&mCoverTransform,
        new TM_Alpha(static_cast<uint32_t>(mLooks.scrimFadeTime), 0, mCoverSpec.alpha, 1.0f, kEasing));
  mStage = kFadingToBlack;
  mTimer = 0;
  if (!mSoundLogo.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) {
      audio->FadeOut(mSoundLogo, static_cast<uint32_t>(mLooks.scrimFadeTime), false);
    }
  }
}

// Acts only while waiting. A skip during branding starts its fade early, and one during the titles
// starts the fade to black; during either fade nothing changes.
void SplashScreen::SkipAhead() {
  if (mStage == kBranding) {
    FadeBranding();
  } else if (mStage == kTitles) {
    Finish();
  }
}

bool SplashScreen::OnMouseDown(const TPoint&) {
  SkipAhead();
  return true;
}

bool SplashScreen::OnKeyDown(char, int) {
  SkipAhead();
  return true;
}

// Draws the black page, then the branding picture or both titles as the stage says, then the
// particles on top.
void SplashScreen::Draw() {
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  GameWindow::Draw();
  mQuad.Draw(1.0f);  // an opaque black page
  if (mStage == kBranding || mStage == kBrandingFading) {
    mBranding->Draw(TDrawSpec());
  } else if (mStage == kTitles || mStage == kFadingToBlack) {
    mScreen1->Draw(TDrawSpec());
    mScreen2->Draw(TDrawSpec());
  }
  mParticles->Draw(TVec3());
}

// The cover goes over the children, at its tweened alpha, and only during the fade to black.
void SplashScreen::PostDraw() {
  GameWindow::PostDraw();
  if (mStage != kFadingToBlack || mCoverSpec.alpha <= 0.0f) return;
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  mQuad.Draw(mCoverSpec.alpha);
}

// The target's callback is cleared and this object marked fired, so Update erases it on the next
// frame. A finished sweep stops the particles, and a finished branding fade starts the titles.
void SplashScreen::CallBack::OnComplete(TM_Transform* target) {
  target->callback = nullptr;
  mFired = true;
  if (mKind == kSweepEnded) {
    mScreen->RunParticleScript("gActive = false;");
  } else if (mKind == kBrandingGone) {
    mScreen->StartTitles();
  }
}
