// MinigamePriceMatch: the shop game of putting price tags back on their
// items. A column of rows each shows an item and a tag; the tags are
// shuffled between the rows until none is on its own, and the player swaps
// them back two at a time, then asks "CheckPrices" whether all are right.
#pragma once

#include <memory>
#include <vector>

#include "engine/graphics/animatedsprite.h"
#include "game/scenes/minigameswap.h"

// The "row" table of the price match: the rows' geometry and their tag.
struct PriceMatchRowLooks {
  // The "pricetag" table.
  struct Tag {
    MinigameStatusLooks currency;
    TStr image;
    TStr numbers;
    float numberFirstX = 0;
    float numberSecondX = 0;
    float numberY = 0;
    TStr currencySymbol;
  };
  Tag tag;
  double w = 0;
  double h = 0;
  double x = 0;
  double gapY = 0;
  double startY = 0;
};

class MinigamePriceMatch : public MinigameSwap {
  QX_CLASS(MinigamePriceMatch, MinigameSwap)

 public:
  // A price tag: its picture (frame 1 plain, frame 0 highlighted), two
  // digits and the currency symbol under one root, whose translation is
  // the tag's place in its row; the tag is the target of its swap flights.
  class PriceTag : public TM_Transform {
   public:
    static std::shared_ptr<PriceTag> Create(const PriceMatchRowLooks::Tag& looks);
    ~PriceTag();
    void SetPrice(int price);

    TSpritePtr root;
    TAnimatedSpritePtr picture;
    TAnimatedSpritePtr tens;
    TAnimatedSpritePtr ones;
    TTextSpritePtr currency;
    int32_t price = 0;
    // The row the tag belongs to.
    int key = -1;
  };
  // One line of the column: the item on the left, a tag at the right end.
  struct Row {
    static std::shared_ptr<Row> Create(const PriceMatchRowLooks& looks, int index);
    void SetItem(int itemIndex, int itemPrice, TStr itemName, const TSpritePtr& itemPicture, int home);

    TAnimatedSpritePtr item;
    std::shared_ptr<PriceTag> tag;
    // Where a click or the hover takes the row, centred on its line.
    TRect rect;
    TDrawSpec spec;
    int32_t price = 0;
    TStr name;
  };

  static TWindow* Create();
  MinigamePriceMatch();
  ~MinigamePriceMatch() override;

  void PostInit(TWindowStyle* style) override;

  // "CheckPrices".
  void CheckPrices() { Check(); }
  const std::vector<std::shared_ptr<Row>>& GetRows() const { return mRows; }

  int PlaceCount() const override { return static_cast<int>(mRows.size()); }
  int KeyAt(int i) const override { return mRows[static_cast<size_t>(i)]->tag->key; }
  bool PlaceHit(int i, const TPoint& point) override;
  bool ItemHit(int i, const TPoint& point) override;
  bool IsLit(int i) const override;
  void SetLit(int i, bool lit) override;
  TStr NameAt(int i) const override { return mRows[static_cast<size_t>(i)]->name; }

 protected:
  bool DealsAnyPrice() const override { return false; }
  void SetItems(const std::vector<int>& chosen) override;
  void Exchange(int a, int b) override;
  TM_Transform* PieceTarget(int i) override { return mRows[static_cast<size_t>(i)]->tag.get(); }
  TVec2 PieceAt(int i) const override;
  TVec2 PlaceOrigin(int i) const override;
  void SwapPaths(TVec2 d, TVec2 restA, TVec2 restB, float bulge, std::vector<TVec2>* pathA,
                 std::vector<TVec2>* pathB) const override;
  int TutorialPlace(int step) const override;
  void DrawPlaces() override;

 private:
  std::vector<std::shared_ptr<Row>> mRows;
};
