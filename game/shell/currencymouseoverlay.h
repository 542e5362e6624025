// CurrencyMouseOverlay: the mouse trail the game shows, whose particles are
// little pictures of the currency symbol. The symbol is rendered into a
// 32 x 32 texture at the first step after the first mouse movement, and
// again after every display restore.
#pragma once

#include "Framework/src/mouseoverlay.h"
#include "engine/graphics/text/textsprite.h"
#include "engine/platform/task.h"

class CurrencyMouseOverlay : public MouseOverlay {
  QX_CLASS(CurrencyMouseOverlay, MouseOverlay)

 public:
  static constexpr int kSymbolSize = 32;

  // Marks the symbol to be rendered again once the display's textures are
  // back.
  class TextureRefreshListener : public TTask {
   public:
    explicit TextureRefreshListener(CurrencyMouseOverlay* owner) : mOwner(owner) {}
    bool DoTask() override;

   private:
    CurrencyMouseOverlay* mOwner;
  };

  static TWindow* Create();
  CurrencyMouseOverlay();
  ~CurrencyMouseOverlay() override;

  void StepParticles(int elapsed) override;
  void LoadParticles() override;
  // Renders the symbol into a new texture and hands it to the particles;
  // false when the texture or a render pass could not be had.
  bool RenderTexture();

  bool IsTextureDirty() const { return mTextureDirty; }
  const TTextSpritePtr& GetSymbolText() const { return mSymbolText; }

 private:
  bool mTextureDirty = false;
  TextureRefreshListener mRefreshListener;
  TTextSpritePtr mSymbolText;
};
