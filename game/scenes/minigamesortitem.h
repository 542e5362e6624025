// MinigameSortItem: the shop game of sorting items by price. A row of
// slots each shows an item; the items are shuffled until none is in its
// slot, and the player swaps them two at a time into ascending order of
// price, the cheapest first, then asks "CheckItems" whether all are right.
#pragma once

#include <memory>
#include <vector>

#include "engine/graphics/animatedsprite.h"
#include "game/scenes/minigameswap.h"

// The "item" table of the sort: the slots' geometry.
struct SortItemSlotLooks {
  double w = 0;
  double gapX = 0;
  double startX = 0;
  double y = 0;
};

class MinigameSortItem : public MinigameSwap {
  QX_CLASS(MinigameSortItem, MinigameSwap)

 public:
  // An item: its picture and its highlight (alpha 0 hidden, 1 shown) under
  // one root, whose translation is the item's place in its slot; the item
  // is the target of its swap flights.
  class SlotItem : public TM_Transform {
   public:
    SlotItem();
    ~SlotItem();

    TSpritePtr root;
    TAnimatedSpritePtr picture;
    TAnimatedSpritePtr highlight;
    // The slot the item belongs to: its rank by price, 0 the cheapest.
    int key = 0;
    TStr name;
  };
  struct Slot {
    Slot(const SortItemSlotLooks& looks, int i);
    void SetItem(TStr itemName, int itemIndex, const TSpritePtr& itemPicture, const TSpritePtr& itemHighlight);
    // Whether the item's picture is hit at the point (transparent pixels
    // miss).
    bool Hit(const TPoint& point) const;

    std::shared_ptr<SlotItem> item;
    TDrawSpec spec;
    int index = 0;
  };

  static TWindow* Create();
  MinigameSortItem();
  ~MinigameSortItem() override;

  void PostInit(TWindowStyle* style) override;

  // "CheckItems".
  void CheckItems() { Check(); }
  const std::vector<std::shared_ptr<Slot>>& GetSlots() const { return mSlots; }

  int PlaceCount() const override { return static_cast<int>(mSlots.size()); }
  int KeyAt(int i) const override { return mSlots[static_cast<size_t>(i)]->item->key; }
  bool PlaceHit(int i, const TPoint& point) override { return mSlots[static_cast<size_t>(i)]->Hit(point); }
  bool ItemHit(int i, const TPoint& point) override { return mSlots[static_cast<size_t>(i)]->Hit(point); }
  bool IsLit(int i) const override;
  void SetLit(int i, bool lit) override;
  TStr NameAt(int i) const override { return mSlots[static_cast<size_t>(i)]->item->name; }

 protected:
  bool DealsAnyPrice() const override { return true; }
  void SetItems(const std::vector<int>& chosen) override;
  void Exchange(int a, int b) override;
  TM_Transform* PieceTarget(int i) override { return mSlots[static_cast<size_t>(i)]->item.get(); }
  TVec2 PieceAt(int i) const override;
  TVec2 PlaceOrigin(int i) const override;
  void SwapPaths(TVec2 d, TVec2 restA, TVec2 restB, float bulge, std::vector<TVec2>* pathA,
                 std::vector<TVec2>* pathB) const override;
  int TutorialPlace(int step) const override;
  void DrawPlaces() override;

 private:
  std::vector<std::shared_ptr<Slot>> mSlots;
};
