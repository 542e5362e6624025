/*
 * Draws the currency symbol text into a square texture that the mouse-trail particles use, and
 * redraws it whenever the display is restored. The constructor builds the text sprite and
 * registers a restore listener that points back at the overlay. That listener, like LoadParticles,
 * only sets mTextureDirty. The next StepParticles then calls RenderTexture, and the flag stays set
 * until a render succeeds.
 */
#include "game/shell/currencymouseoverlay.h"

#include "Framework/src/particlerandom.h"
#include "Framework/src/reporterror.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"

namespace {

constexpr const char* kSource = "currencymouseoverlay";
// Centred both ways in the box.
constexpr int kCentred = 1 | 4;
constexpr int kLineSpacing = 24;

}  // namespace

bool CurrencyMouseOverlay::TextureRefreshListener::DoTask() {
  mOwner->mTextureDirty = true;
  return true;
}

TWindow* CurrencyMouseOverlay::Create() { return new CurrencyMouseOverlay; }

// The listener keeps a pointer to this overlay, so it must be registered only while the overlay
// lives.
CurrencyMouseOverlay::CurrencyMouseOverlay() : mRefreshListener(this) {
  TPlatform* platform = TPlatform::GetInstance();
  if (platform) platform->AddRestoreTask(&mRefreshListener);
  mSymbolText = TTextSprite::Create(kSymbolSize, kSymbolSize, kCentred, "fonts/arial_black.mvec", kLineSpacing,
                                    TColor{1, 1, 1, 1}, 0);
  TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
  if (mSymbolText) {
    // Without a string table the key itself becomes the displayed text.
    mSymbolText->SetText(strings ? strings->GetString("currencysymbol") : TStr("currencysymbol"));
    // Puts the sprite at the texture's middle, 16, 16 for a size of 32.
    mSymbolText->GetSpec().SetPosition(kSymbolSize / 2, kSymbolSize / 2);
  }
}

CurrencyMouseOverlay::~CurrencyMouseOverlay() {
  // Unregistering before the members go means a later restore cannot reach a destroyed listener.
  if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveRestoreTask(&mRefreshListener);
  mSymbolText.reset();
}

void CurrencyMouseOverlay::LoadParticles() {
  // A second call neither registers fRandom again nor reloads the particles.
  if (IsLoaded()) return;
  GetParticleSystem()->RegisterFunction("fRandom", ParticleRandom::Create());
  MouseOverlay::LoadParticles();
  mTextureDirty = true;
}

void CurrencyMouseOverlay::StepParticles(int elapsed) {
  // Any failure leaves the flag set, so the render is retried at every step.
  if (mTextureDirty) mTextureDirty = !RenderTexture();
  // A step of kMaxStepMs or longer leaves the particles unmoved.
  if (elapsed < MouseOverlay::kMaxStepMs) GetParticleSystem()->Update(elapsed);
}

bool CurrencyMouseOverlay::RenderTexture() {
  // A new texture on each call; the particles receive it only when every pass succeeds.
  TTexturePtr texture = TTexture::Create(kSymbolSize, kSymbolSize, true);
  TRenderer* renderer = TRenderer::Existing();
  if (!texture || !renderer || !mSymbolText) return false;
  // Two passes, as every render-target drawing of the game makes them.
  static const struct {
    int mode;
    int line;
  } kPasses[] = {{0, 77}, {4, 88}};
  for (const auto& pass : kPasses) {
    if (!renderer->BeginRenderTarget(texture, pass.mode)) {
      // A lost device refuses every draw until the pump has restored it, and
      // the restore marks the symbol dirty again: that is waited for quietly.
      TDxDisplayHandler* display = renderer->GetDisplayHandler();
      if (!display || !display->IsDeviceLost()) ReportError("BeginRenderTarget", kSource, pass.line, false);
      return false;
    }
    // A refused Begin2d skips the draw but still ends the target, and the texture is still handed
    // over.
    if (renderer->Begin2d()) {
      mSymbolText->Draw(TDrawSpec());
      renderer->End2d();
    }
    renderer->EndRenderTarget();
  }
  SetTexture(texture);
  return true;
}
