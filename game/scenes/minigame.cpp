#include "game/scenes/minigame.h"

#include "Framework/src/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"

namespace {

// The sounds a pause holds: the music and those of the transitions and the
// result.
template <class F>
void ForPausedSounds(const TStr& music, const TStr* core, F f) {
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  for (const TStr& key : {music, core[Minigame::kEnter], core[Minigame::kExit], core[Minigame::kFail],
                          core[Minigame::kSuccess]}) {
    if (!key.IsEmpty()) f(audio, key);
  }
}

}  // namespace

Minigame::Minigame() : mScrim(TSprite::Create(0, TTexturePtr())), mSnapshot(TSprite::Create(0, TTexturePtr())) {
  mScrimTarget.drawing = &mScrim->GetSpec();
  mSnapshotTarget.drawing = &mSnapshot->GetSpec();
}

Minigame::~Minigame() {
  RemoveTransforms(&mScrimTarget);
  RemoveTransforms(&mSnapshotTarget);
}

void Minigame::Pause() {
  mPaused = 1;
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Pause(&mScrimTarget);
    tweens->Pause(&mSnapshotTarget);
  }
  ForPausedSounds(mMusic, mCoreSounds, [](AudioManager* audio, const TStr& key) { audio->Pause(key); });
}

void Minigame::Resume() {
  mPaused = 0;
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Resume(&mScrimTarget);
    tweens->Resume(&mSnapshotTarget);
  }
  ForPausedSounds(mMusic, mCoreSounds, [](AudioManager* audio, const TStr& key) { audio->Resume(key); });
}

void Minigame::EnableControls(bool on) {
  for (TWindow* control : mControls) {
    control->SetFlags(on ? control->GetFlags() | kWindowShown : control->GetFlags() & ~kWindowShown);
  }
}

bool Minigame::RenderSnapshot() {
  if (!HasFlag(kWindowShown)) return true;
  TRenderer* renderer = TRenderer::Instance();
  if (!renderer) return false;
  if (!mSnapshot->GetTexture()) {
    TTexturePtr texture = TTexture::Create(GetWidth(), GetHeight(), true);
    if (!texture) {
      ReportError("TTexture::Create failed", "minigame", 624, false);
      return false;
    }
    mSnapshot->SetTexture(texture);
  }
  const TTexturePtr& texture = mSnapshot->GetTexture();
  mRenderingSnapshot = 1;
  if (!renderer->BeginRenderTarget(texture, 1)) {
    ReportError("BeginRenderTarget", "minigame", 635, false);
    mRenderingSnapshot = 0;
    return false;
  }
  TWindow* tutorial = mTutorialShowing ? FindChild("tutorial", -1) : nullptr;
  if (tutorial) tutorial->SetFlags(tutorial->GetFlags() & ~kWindowShown);
  EnableControls(true);
  const TTexture::Size padded = texture->GetPaddedSize();
  renderer->FillRect(TRect(0, 0, padded.width, padded.height), TColor{0, 0, 0, 1}, texture);
  DrawTree();
  PostDraw();
  renderer->EndRenderTarget();
  bool drawn = renderer->BeginRenderTarget(texture, 4);
  if (drawn) {
    DrawTree();
    renderer->EndRenderTarget();
  } else {
    ReportError("BeginRenderTarget", "minigame", 656, false);
  }
  EnableControls(false);
  mRenderingSnapshot = 0;
  if (tutorial) tutorial->SetFlags(tutorial->GetFlags() | kWindowShown);
  if (!drawn) return false;
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
  return true;
}
