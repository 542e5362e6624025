/*
 * Builds one hidden item from its scene entry and a catalogue, sizes it by its highlight frame,
 * and hit-tests and draws its animated sprite. Load reads the minigame and depth first and then
 * looks the id up in the catalogue. If the id is not found, it reports this and returns the item
 * with only those two fields set. Otherwise it reads the name, price, home position and picture.
 * It derives the hint radius from the largest of minSize, width and height, and writes the
 * position and radius into the two particle vectors. Draw crossfades the normal and highlight
 * frames while a spin tween drives the sprite's alpha.
 */
#include "game/scenes/gameplayitem.h"

#include <algorithm>

#include "Framework/src/particlevector.h"
#include "Framework/src/reporterror.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/script/luatable.h"

GamePlayItem::GamePlayItem()
    : sprite(TAnimatedSprite::Create(0)),
      positionVector(std::make_unique<ParticleVector>()),
      radiusVector(std::make_unique<ParticleVector>()) {
  // The position vector carries x and y, and the radius vector a single value. drawing points into
  // the sprite's own spec, so it stays valid as long as the sprite does.
  positionVector->width = 2;
  radiusVector->width = 1;
  drawing = &sprite->GetSpec();
}

// Any tweens still targeting this item are removed before it is destroyed.
GamePlayItem::~GamePlayItem() { RemoveTransforms(this); }

GamePlayItemPtr GamePlayItem::Load(TLuaTable* entry, TLuaTable* catalogue, int minSize, int extraSize) {
  if (!entry) return GamePlayItemPtr();
  GamePlayItemPtr item(new GamePlayItem);
  item->minigame = static_cast<int32_t>(entry->GetNumber("minigame", -1));
  item->depth = static_cast<int32_t>(entry->GetNumber("depth", 0));
  const TStr id = entry->GetString("id", "");
  TLuaTable* info = catalogue && !id.IsEmpty() ? catalogue->GetTable(id.CStr()) : nullptr;
  if (!info) {
    ReportError("itemTable", "gameplayitem", 33, true);
    return item;
  }
  item->name = info->GetString("name", "");
  item->price = static_cast<int32_t>(info->GetNumber("price", 0));
  // Load deletes the table returned by GetTable once the name and price are read.
  delete info;
  item->x = static_cast<float>(entry->GetNumber("x", 0));
  item->y = static_cast<float>(entry->GetNumber("y", 0));
  item->sprite->GetSpec() = TDrawSpec(TVec2(item->x, item->y));
  item->sprite->SetTexture(TAnimatedTexture::Get(entry->GetString("image", "")));
  // The size comes from the highlight frame, with negative sizes clamped to 0. The sprite is then
  // set back to the normal frame.
  item->sprite->SetFrame(kHighlightFrame);
  if (TTexturePtr texture = item->sprite->GetTexture()) {
    item->width = static_cast<uint32_t>(std::max(0, texture->GetWidth()));
    item->height = static_cast<uint32_t>(std::max(0, texture->GetHeight()));
  }
  item->sprite->SetFrame(kNormalFrame);
  item->positionVector->value = TVec4(item->x, item->y, 0, 0);
  const int largest = std::max({minSize, static_cast<int>(item->width), static_cast<int>(item->height)});
  // For example, minSize 40, a 60 x 30 picture and extraSize 10 give (10 + 60) · 0.5 = 35.
  item->radius = static_cast<float>(extraSize + largest) * 0.5f;
  item->radiusVector->value = TVec4(item->radius, 0, 0, 0);
  return item;
}

bool GamePlayItem::HitTest(int px, int py) {
  // Only a picture with more than two frames has a mask. The normal frame is restored after the
  // test.
  const bool masked = sprite->GetFrameCount() > 2;
  if (masked) sprite->SetFrame(kMaskFrame);
  const bool hit = sprite->HitTest(px, py, TDrawSpec(), 1);
  if (masked) sprite->SetFrame(kNormalFrame);
  return hit;
}

void GamePlayItem::Draw() {
  if (!spinning) {
    sprite->Draw(TDrawSpec());
    return;
  }
  // The spin tweens the alpha from 1 to 0: the first half shows the item,
  // the second its highlight.
  const float a = sprite->GetSpec().alpha;
  const int frame = sprite->GetFrame();
  sprite->SetFrame(kNormalFrame);
  // At a tweened alpha of 0.75 the item is drawn at 1 and its highlight at 0.5. At 0.25 these are
  // reversed. The frame and alpha are then put back, so the tween keeps its own value.
  sprite->GetSpec().alpha = std::min(1.0f, 2 * a);
  sprite->Draw(TDrawSpec());
  sprite->SetFrame(kHighlightFrame);
  sprite->GetSpec().alpha = std::min(1.0f, 2 * (1 - a));
  sprite->Draw(TDrawSpec());
  sprite->SetFrame(frame);
  sprite->GetSpec().alpha = a;
}
