/*
 * Builds the sort-by-price shop minigame on the shared swap game. kKeys names the style tables and
 * keys it reads and the line each error report carries, and kSlotKeys reads the slots' geometry.
 * PostInit reads the common looks, makes one Slot per place and then finishes the base setup. Each
 * Slot keeps a fixed position and holds a shared SlotItem whose root carries the picture and
 * highlight; swaps exchange the SlotItem pointers between slots, so an item's key (the slot it
 * belongs to) and its name travel with it.
 */
#include "game/scenes/minigamesortitem.h"

#include "Framework/src/reporterror.h"
#include "game/scenes/minigamerules.h"
#include "game/scenes/scenestyle.h"

namespace {

constexpr const char* kSource = "minigamesortitem";
constexpr int kHitAlpha = 1;

// The line numbers are the LINE values of this game's error reports, e.g. a missing "item" table
// is reported at LINE:152.
constexpr MinigameSwapKeys kKeys{.source = kSource,
                                 .placesTable = "item",
                                 .placesLabel = "itemTable",
                                 .placesLine = 152,
                                 .statusLine = 157,
                                 .statusFontLine = 162,
                                 .swapTime = "itemswaptime",
                                 .bulge = "itemswapyoffset",
                                 .flashAmount = "itemflashamount",
                                 .flashDelay = "itemflashdelay",
                                 .places = "maxitems",
                                 .dropFirst = true,
                                 .controlsLine = 170,
                                 .dealLine = 300};

constexpr TStyleKey<SortItemSlotLooks> kSlotKeys[] = {
    StyleDouble("w", &SortItemSlotLooks::w),
    StyleDouble("gapx", &SortItemSlotLooks::gapX),
    StyleDouble("startx", &SortItemSlotLooks::startX),
    StyleDouble("y", &SortItemSlotLooks::y),
};

}  // namespace

// --- Slots and their items -------------------------------------------------------------

MinigameSortItem::SlotItem::SlotItem()
    : root(TSprite::Create(0)), picture(TAnimatedSprite::Create(0)), highlight(TAnimatedSprite::Create(0)) {
  // The root's spec is what this item's transforms move; picture and highlight are children of the
  // root, so moving it moves both together.
  drawing = &root->GetSpec();
  root->AddChild(picture);
  root->AddChild(highlight);
  // The highlight starts hidden; alpha 1 means lit.
  highlight->GetSpec().alpha = 0.0f;
}

// Removes the transforms registered for this item before it is destroyed.
MinigameSortItem::SlotItem::~SlotItem() { RemoveTransforms(this); }

MinigameSortItem::Slot::Slot(const SortItemSlotLooks& looks, int i) : item(std::make_shared<SlotItem>()), index(i) {
  // Slot i sits at startX + (w + gapX) * i, e.g. with w 20, gapx 30 and startx 100, slot 2 is at x
  // = 200.
  const double x = looks.startX + (looks.w + looks.gapX) * i;
  spec.SetPosition(static_cast<float>(x), static_cast<float>(looks.y));
}

void MinigameSortItem::Slot::SetItem(TStr itemName, int itemIndex, const TSpritePtr& itemPicture,
                                     const TSpritePtr& itemHighlight) {
  item->name = itemName;
  // The textures come from the catalogue's sprites and the catalogue index picks the frame, so
  // picture and highlight show the same item.
  item->picture->SetTexture(itemPicture->GetTexture());
  item->highlight->SetTexture(itemHighlight->GetTexture());
  item->picture->SetFrame(itemIndex);
  item->highlight->SetFrame(itemIndex);
  // SetItems fills the slots in price order, so the key is the item's rank by price and the slot
  // it must be in to win.
  item->key = index;
}

bool MinigameSortItem::Slot::Hit(const TPoint& point) const {
  // A slot without a dealt picture takes no hit.
  if (!item->picture->GetTexture()) return false;
  // The picture where it is drawn: under the item's root, which moves in
  // flight.
  TDrawSpec combined;
  // Combining the root with the slot's spec tests the picture where it is drawn, even mid-flight.
  item->root->GetSpec().Combine(spec, combined);
  return item->picture->HitTest(point.x, point.y, combined, kHitAlpha);
}

// --- The game ------------------------------------------------------------------------

TWindow* MinigameSortItem::Create() { return new MinigameSortItem; }

MinigameSortItem::MinigameSortItem() : MinigameSwap("CheckItems", kKeys) {}

MinigameSortItem::~MinigameSortItem() { mSlots.clear(); }

void MinigameSortItem::PostInit(TWindowStyle* style) {
  MinigameSwapLooks looks;
  // If the common looks cannot be read, no slots are made and the base setup is not finished.
  if (!ReadStyle(*style, minigamelooks::kSwapKeys<kKeys>, looks, ReportError)) return;
  // UseCommon gives the number of places to build.
  const int n = UseCommon(looks);
  SortItemSlotLooks slot;
  // A failed slot table is reported, but the slots are still made, with zero geometry.
  ReadStyle(*looks.places, kSlotKeys, slot, ReportError);
  for (int i = 0; i < n; ++i) mSlots.push_back(std::make_shared<Slot>(slot, i));
  FinishPostInit(style);
}

void MinigameSortItem::SetItems(const std::vector<int>& chosen) {
  // A sorted copy: slot k gets the k-th cheapest chosen item, as far as both lists reach.
  std::vector<int> sorted = chosen;
  minigamerules::SortByPrice(mCatalogue.prices, &sorted);
  for (size_t k = 0; k < sorted.size() && k < mSlots.size(); ++k) {
    const size_t idx = static_cast<size_t>(sorted[k]);
    mSlots[k]->SetItem(scenestyle::LookUp(mCatalogue.names[idx]), sorted[k], mCatalogue.itemPicture, mCatalogue.itemHighlight);
    mSlots[k]->item->highlight->GetSpec().alpha = 0.0f;
  }
}

bool MinigameSortItem::IsLit(int i) const {
  // Lit only at alpha exactly 1.
  return mSlots[static_cast<size_t>(i)]->item->highlight->GetSpec().alpha == 1.0f;
}

void MinigameSortItem::SetLit(int i, bool lit) {
  mSlots[static_cast<size_t>(i)]->item->highlight->GetSpec().alpha = lit ? 1.0f : 0.0f;
}

void MinigameSortItem::Exchange(int a, int b) {
  // Only the item pointers trade places; each root keeps its current offset, which the swap flight
  // then carries to rest.
  std::swap(mSlots[static_cast<size_t>(a)]->item, mSlots[static_cast<size_t>(b)]->item);
}

TVec2 MinigameSortItem::PieceAt(int i) const {
  // The piece's offset from its slot, 0 when at rest.
  return mSlots[static_cast<size_t>(i)]->item->root->GetSpec().Position();
}

TVec2 MinigameSortItem::PlaceOrigin(int i) const { return mSlots[static_cast<size_t>(i)]->spec.Position(); }

// Each item starts where it was drawn; the one arriving in A passes half-way
// above the line, the other below it.
void MinigameSortItem::SwapPaths(TVec2 d, TVec2 restA, TVec2 restB, float bulge, std::vector<TVec2>* pathA,
                                 std::vector<TVec2>* pathB) const {
  *pathA = {d, TVec2((d.x - restA.x) * 0.5f, d.y - bulge), restA};
  *pathB = {TVec2(-d.x, d.y), TVec2((d.x - restA.x) * -0.5f, d.y + bulge), restB};
}

int MinigameSortItem::TutorialPlace(int step) const {
  // The first tutorial step uses the last place and the second the one before it; any other step
  // has no place (-1).
  if (step == 0) return PlaceCount() - 1;
  if (step == 1) return PlaceCount() - 2;
  return -1;
}

void MinigameSortItem::DrawPlaces() {
  // Each item is drawn under its current slot's spec, so after an exchange it is drawn at its new
  // slot.
  for (const auto& slot : mSlots) slot->item->root->Draw(slot->spec);
}
