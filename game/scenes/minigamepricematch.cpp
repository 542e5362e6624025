#include "game/scenes/minigamepricematch.h"

#include "Framework/src/reporterror.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/minigamerules.h"
#include "game/scenes/scenestyle.h"

namespace {

constexpr const char* kSource = "minigamepricematch";

float Float(const TLuaTable& t, const char* key) { return static_cast<float>(t.GetNumber(key, 0)); }

TAnimatedSpritePtr Animation(TStr name) {
  TAnimatedSpritePtr sprite = TAnimatedSprite::Create(0);
  if (!name.IsEmpty()) sprite->SetTexture(TAnimatedTexture::Get(name));
  return sprite;
}

int TextureWidth(const TSpritePtr& sprite) { return sprite->GetTexture() ? sprite->GetTexture()->GetWidth() : 0; }

}  // namespace

// --- Tags and rows -------------------------------------------------------------------

std::shared_ptr<MinigamePriceMatch::PriceTag> MinigamePriceMatch::PriceTag::Create(const TLuaTable& table) {
  std::unique_ptr<TLuaTable> currencyTable(table.GetTable("currency"));
  if (!currencyTable) {
    ReportError("currencyTable", kSource, 27, true);
    return nullptr;
  }
  std::unique_ptr<TLuaTable> font(currencyTable->GetTable("font"));
  if (!font) {
    ReportError("currencyFontTable", kSource, 35, true);
    return nullptr;
  }
  auto tag = std::make_shared<PriceTag>();
  tag->root = TSprite::Create(0);
  tag->drawing = &tag->root->GetSpec();
  tag->picture = Animation(table.GetString("image", ""));
  tag->picture->SetFrame(0);
  // The row moves the tag to its right end by this width.
  tag->root->GetSpec().SetPosition(static_cast<float>(TextureWidth(tag->picture)), 0);
  tag->picture->SetFrame(1);
  tag->currency = Minigame::CreateText(*currencyTable, *font);
  tag->currency->GetSpec().SetPosition(Float(*currencyTable, "x"), 0);
  const TStr symbol = table.GetString("currencysymbol", "");
  tag->currency->SetText(symbol.IsEmpty() ? symbol : TStr(symbol.CStr() + 1));
  const TStr numbers = table.GetString("numbers", "");
  tag->tens = Animation(numbers);
  tag->tens->GetSpec().SetPosition(Float(table, "numberfirstx"), Float(table, "numbery"));
  tag->ones = Animation(numbers);
  tag->ones->GetSpec().SetPosition(Float(table, "numbersecondx"), Float(table, "numbery"));
  tag->root->AddChild(tag->picture);
  tag->root->AddChild(tag->tens);
  tag->root->AddChild(tag->ones);
  tag->root->AddChild(tag->currency);
  return tag;
}

MinigamePriceMatch::PriceTag::~PriceTag() { RemoveTransforms(this); }

void MinigamePriceMatch::PriceTag::SetPrice(int value) {
  price = value;
  tens->SetFrame(value / 10);
  ones->SetFrame(value % 10);
}

std::shared_ptr<MinigamePriceMatch::Row> MinigamePriceMatch::Row::Create(const TLuaTable& table, int index) {
  auto row = std::make_shared<Row>();
  row->item = TAnimatedSprite::Create(0);
  std::unique_ptr<TLuaTable> tagTable(table.GetTable("pricetag"));
  if (!tagTable) {
    ReportError("priceTagTable", kSource, 86, true);
    return nullptr;
  }
  row->tag = PriceTag::Create(*tagTable);
  if (!row->tag) return nullptr;
  const int w = static_cast<int>(table.GetNumber("w", 0));
  const int h = static_cast<int>(table.GetNumber("h", 0));
  const int left = static_cast<int>(table.GetNumber("x", 0));
  const int top = static_cast<int>((table.GetNumber("h", 0) + table.GetNumber("gapy", 0)) * index +
                                   table.GetNumber("starty", 0));
  row->rect = TRect(left, top, left + w, top + h);
  row->item->GetSpec().AnchorTopLeft();
  TDrawSpec& tagSpec = row->tag->root->GetSpec();
  tagSpec.SetPosition(static_cast<float>(w) - tagSpec.Position().x, 0);
  row->spec.SetPosition(static_cast<float>(left), static_cast<float>(top));
  const int half = (row->rect.bottom - row->rect.top) / 2;
  row->rect.top -= half;
  row->rect.bottom -= half;
  return row;
}

void MinigamePriceMatch::Row::SetItem(int itemIndex, int itemPrice, TStr itemName, const TSpritePtr& itemPicture,
                                      int home) {
  item->SetTexture(itemPicture->GetTexture());
  item->SetFrame(itemIndex);
  name = itemName;
  price = itemPrice;
  tag->key = home;
  tag->SetPrice(itemPrice);
  const float height = item->GetTexture() ? static_cast<float>(item->GetTexture()->GetHeight()) : 0.0f;
  item->GetSpec().AnchorAt(TVec2(0, height * 0.5f));
}

// --- The game ------------------------------------------------------------------------

TWindow* MinigamePriceMatch::Create() { return new MinigamePriceMatch; }

MinigamePriceMatch::MinigamePriceMatch() : MinigameSwap("CheckPrices") {}

MinigamePriceMatch::~MinigamePriceMatch() { mRows.clear(); }

void MinigamePriceMatch::PostInit(TWindowStyle* style) {
  std::vector<std::unique_ptr<TLuaTable>> tables;
  std::unique_ptr<TLuaTable> font;
  if (!minigamerules::RequireGameTables(style, {{"row", "rowTable", 227}, {"status", "statusTable", 232}}, 1,
                                        {"font", "statusFontTable", 237}, kSource, &tables, &font)) {
    return;
  }
  const TLuaTable* rowTable = tables[0].get();
  const TLuaTable* status = tables[1].get();
  const int n = ReadCommon(style, *status, *font,
                           Keys{kSource, "pricetagswaptime", "pricetagswapxoffset", "tagflashamount", "tagflashdelay",
                                "numberofrows", false, 250, 300});
  for (int i = 0; i < n; ++i) {
    std::shared_ptr<Row> row = Row::Create(*rowTable, i);
    if (!row) return;
    mRows.push_back(row);
  }
  FinishPostInit(style);
}

void MinigamePriceMatch::SetItems(const std::vector<int>& chosen) {
  for (size_t k = 0; k < chosen.size() && k < mRows.size(); ++k) {
    const size_t idx = static_cast<size_t>(chosen[k]);
    mRows[k]->SetItem(chosen[k], mItemPrices[idx], scenestyle::LookUp(mItemNames[idx]), mItemPicture,
                      static_cast<int>(k));
    mRows[k]->tag->picture->SetFrame(1);
  }
}

bool MinigamePriceMatch::PlaceHit(int i, const TPoint& point) {
  return mRows[static_cast<size_t>(i)]->rect.Contains(point.x, point.y);
}

bool MinigamePriceMatch::ItemHit(int i, const TPoint& point) {
  const Row& row = *mRows[static_cast<size_t>(i)];
  return row.item->GetTexture() && row.item->HitTest(point.x, point.y, row.spec, 1);
}

bool MinigamePriceMatch::IsLit(int i) const { return mRows[static_cast<size_t>(i)]->tag->picture->GetFrame() == 0; }

void MinigamePriceMatch::SetLit(int i, bool lit) { mRows[static_cast<size_t>(i)]->tag->picture->SetFrame(lit ? 0 : 1); }

void MinigamePriceMatch::Exchange(int a, int b) {
  std::swap(mRows[static_cast<size_t>(a)]->tag, mRows[static_cast<size_t>(b)]->tag);
}

TVec2 MinigamePriceMatch::PieceAt(int i) const {
  return mRows[static_cast<size_t>(i)]->tag->root->GetSpec().Position();
}

TVec2 MinigamePriceMatch::PlaceOrigin(int i) const { return mRows[static_cast<size_t>(i)]->spec.Position(); }

// Each tag starts where it was drawn and swings out sideways: the one
// arriving in A to the left, the other to the right.
void MinigamePriceMatch::SwapPaths(TVec2 d, TVec2 restA, TVec2 restB, float bulge, std::vector<TVec2>* pathA,
                                   std::vector<TVec2>* pathB) const {
  *pathA = {d, TVec2(d.x - bulge, (d.y - restA.y) * 0.5f), restA};
  *pathB = {TVec2(d.x, -d.y), TVec2(d.x + bulge, -(d.y - restA.y) * 0.5f), restB};
}

int MinigamePriceMatch::TutorialPlace(int step) const {
  if (step == 0) return 0;
  if (step == 1) return PlaceCount() - 1;
  return -1;
}

void MinigamePriceMatch::DrawPlaces() {
  for (const auto& row : mRows) {
    row->item->Draw(row->spec);
    row->tag->root->Draw(row->spec);
  }
}
