/*
 * Builds the price match's column of rows on top of the shared swap game and answers that game's
 * questions about places, pieces and hits. PostInit reads the style tables, builds one Row per
 * place, and each Row owns an item sprite plus a PriceTag sprite tree. SetItems deals catalogue
 * items into the rows and gives each tag its home row as its key. Exchange swaps only the tag
 * pointers, so the items stay put while the tags move between rows. Drawing, hit tests and swap
 * paths all work in each row's own translation.
 */
#include "game/scenes/minigamepricematch.h"

#include "Framework/src/reporterror.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/scenestyle.h"

namespace {

// Source name carried by every style report here, so a missing table names this file.
constexpr const char* kSource = "minigamepricematch";

using RowLooks = PriceMatchRowLooks;

// Passed both to the base constructor and to the swap style keys; the line numbers given here are
// the ones reported when a table is missing.
constexpr MinigameSwapKeys kKeys{.source = kSource,
                                 .placesTable = "row",
                                 .placesLabel = "rowTable",
                                 .placesLine = 227,
                                 .statusLine = 232,
                                 .statusFontLine = 237,
                                 .swapTime = "pricetagswaptime",
                                 .bulge = "pricetagswapxoffset",
                                 .flashAmount = "tagflashamount",
                                 .flashDelay = "tagflashdelay",
                                 .places = "numberofrows",
                                 .dropFirst = false,
                                 .controlsLine = 250,
                                 .dealLine = 300};

// Builds a report that makes the named table required; when it is absent, the report names the
// label, this source and the given line.
constexpr TStyleReport Required(const char* label, int line) { return {label, kSource, line, true}; }

// The currency's font is required before its box is read.
constexpr TStyleKey<MinigameStatusLooks> kCurrencyKeys[] = {
    StyleNested<&MinigameStatusLooks::font, kStyleFontKeys>("font", Required("currencyFontTable", 35)),
    StyleInt("w", &MinigameStatusLooks::w),
    StyleInt("h", &MinigameStatusLooks::h),
    StyleInt("flags", &MinigameStatusLooks::flags),
    StyleVec2("x", "y", &MinigameStatusLooks::position),
};
// The currency table is nested and required inside "pricetag", and its font is required inside it
// in turn.
constexpr TStyleKey<RowLooks::Tag> kTagKeys[] = {
    StyleNested<&RowLooks::Tag::currency, kCurrencyKeys>("currency", Required("currencyTable", 27)),
    StyleString("image", &RowLooks::Tag::image),
    StyleString("numbers", &RowLooks::Tag::numbers),
    StyleFloat("numberfirstx", &RowLooks::Tag::numberFirstX),
    StyleFloat("numbersecondx", &RowLooks::Tag::numberSecondX),
    StyleFloat("numbery", &RowLooks::Tag::numberY),
    StyleString("currencysymbol", &RowLooks::Tag::currencySymbol),
};
// The "pricetag" table must be present; the row geometry keys beside it are read as doubles.
constexpr TStyleKey<RowLooks> kRowKeys[] = {
    StyleNested<&RowLooks::tag, kTagKeys>("pricetag", Required("priceTagTable", 86)),
    StyleDouble("w", &RowLooks::w),
    StyleDouble("h", &RowLooks::h),
    StyleDouble("x", &RowLooks::x),
    StyleDouble("gapy", &RowLooks::gapY),
    StyleDouble("starty", &RowLooks::startY),
};

// An empty name leaves the sprite without a texture instead of looking one up.
TAnimatedSpritePtr Animation(TStr name) {
  TAnimatedSpritePtr sprite = TAnimatedSprite::Create(0);
  if (!name.IsEmpty()) sprite->SetTexture(TAnimatedTexture::Get(name));
  return sprite;
}

// Gives 0 for a sprite with no texture, so a tag without an image sits at the row's far right
// edge.
int TextureWidth(const TSpritePtr& sprite) { return sprite->GetTexture() ? sprite->GetTexture()->GetWidth() : 0; }

}  // namespace

// --- Tags and rows -------------------------------------------------------------------

std::shared_ptr<MinigamePriceMatch::PriceTag> MinigamePriceMatch::PriceTag::Create(
    const PriceMatchRowLooks::Tag& looks) {
  // Frame 0 is selected only while the width is read, and frame 1 (plain) is set afterwards.
  auto tag = std::make_shared<PriceTag>();
  tag->root = TSprite::Create(0);
  tag->drawing = &tag->root->GetSpec();
  tag->picture = Animation(looks.image);
  tag->picture->SetFrame(0);
  // The row moves the tag to its right end by this width.
  tag->root->GetSpec().SetPosition(static_cast<float>(TextureWidth(tag->picture)), 0);
  tag->picture->SetFrame(1);
  tag->currency = Minigame::CreateText(looks.currency);
  tag->currency->GetSpec().SetPosition(looks.currency.position.x, 0);
  const TStr& symbol = looks.currencySymbol;
  // Drops the symbol's first character, so "#$" shows as "$"; an empty symbol stays empty.
  tag->currency->SetText(symbol.IsEmpty() ? symbol : TStr(symbol.CStr() + 1));
  tag->tens = Animation(looks.numbers);
  tag->tens->GetSpec().SetPosition(looks.numberFirstX, looks.numberY);
  tag->ones = Animation(looks.numbers);
  tag->ones->GetSpec().SetPosition(looks.numberSecondX, looks.numberY);
  tag->root->AddChild(tag->picture);
  tag->root->AddChild(tag->tens);
  tag->root->AddChild(tag->ones);
  tag->root->AddChild(tag->currency);
  return tag;
}

// Detaches any transforms still registered for this tag, since PieceTarget hands the tag out as
// the target of swap flights.
MinigamePriceMatch::PriceTag::~PriceTag() { RemoveTransforms(this); }

// Expects 0..99: 45 shows tens frame 4 and ones frame 5.
void MinigamePriceMatch::PriceTag::SetPrice(int value) {
  price = value;
  tens->SetFrame(value / 10);
  ones->SetFrame(value % 10);
}

std::shared_ptr<MinigamePriceMatch::Row> MinigamePriceMatch::Row::Create(const PriceMatchRowLooks& looks, int index) {
  auto row = std::make_shared<Row>();
  row->item = TAnimatedSprite::Create(0);
  row->tag = PriceTag::Create(looks.tag);
  const int w = static_cast<int>(looks.w);
  const int h = static_cast<int>(looks.h);
  const int left = static_cast<int>(looks.x);
  // Rows are spaced by height plus gap: with h 40, gapy 10 and starty 100, row 2 has its top at
  // 200.
  const int top = static_cast<int>((looks.h + looks.gapY) * index + looks.startY);
  row->rect = TRect(left, top, left + w, top + h);
  row->item->GetSpec().AnchorTopLeft();
  TDrawSpec& tagSpec = row->tag->root->GetSpec();
  // The tag root holds its own width at this point, so the tag's right edge lands on the row's
  // end: 300 - 30 gives 270.
  tagSpec.SetPosition(static_cast<float>(w) - tagSpec.Position().x, 0);
  row->spec.SetPosition(static_cast<float>(left), static_cast<float>(top));
  // Shifts the hit rectangle up by half its height, so it is centred on the row's line: 200
  // becomes 180..220. The draw spec keeps the unshifted top.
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
  // Anchors the item at the middle of its left edge; a 20-high picture is anchored at y 10.
  item->GetSpec().AnchorAt(TVec2(0, height * 0.5f));
}

// --- The game ------------------------------------------------------------------------

TWindow* MinigamePriceMatch::Create() { return new MinigamePriceMatch; }

MinigamePriceMatch::MinigamePriceMatch() : MinigameSwap("CheckPrices", kKeys) {}

// Releases the rows, and with them their tags, before the base class is destroyed.
MinigamePriceMatch::~MinigamePriceMatch() { mRows.clear(); }

void MinigamePriceMatch::PostInit(TWindowStyle* style) {
  MinigameSwapLooks looks;
  // A failed read has already been reported, and the game is left with no rows.
  if (!ReadStyle(*style, minigamelooks::kSwapKeys<kKeys>, looks, ReportError)) return;
  const int n = UseCommon(looks);
  // Each row reads the same table: its reports come with the first one.
  PriceMatchRowLooks rowLooks;
  // Only read when there is at least one place. All rows share one copy of the looks and differ
  // only by their index.
  if (n > 0 && !ReadStyle(*looks.places, kRowKeys, rowLooks, ReportError)) return;
  for (int i = 0; i < n; ++i) mRows.push_back(Row::Create(rowLooks, i));
  // Runs only after the rows exist, so the base can ask PlaceCount and the hit tests.
  FinishPostInit(style);
}

void MinigamePriceMatch::SetItems(const std::vector<int>& chosen) {
  // Row k takes catalogue entry chosen[k] and gets home key k; extra entries or extra rows are
  // ignored.
  for (size_t k = 0; k < chosen.size() && k < mRows.size(); ++k) {
    const size_t idx = static_cast<size_t>(chosen[k]);
    mRows[k]->SetItem(chosen[k], mCatalogue.prices[idx], scenestyle::LookUp(mCatalogue.names[idx]), mCatalogue.itemPicture,
                      static_cast<int>(k));
    // Clears any highlight left over from an earlier round.
    mRows[k]->tag->picture->SetFrame(1);
  }
}

bool MinigamePriceMatch::PlaceHit(int i, const TPoint& point) {
  return mRows[static_cast<size_t>(i)]->rect.Contains(point.x, point.y);
}

bool MinigamePriceMatch::ItemHit(int i, const TPoint& point) {
  const Row& row = *mRows[static_cast<size_t>(i)];
  // A row without an item picture is never hit.
  return row.item->GetTexture() && row.item->HitTest(point.x, point.y, row.spec, 1);
}

bool MinigamePriceMatch::IsLit(int i) const { return mRows[static_cast<size_t>(i)]->tag->picture->GetFrame() == 0; }

void MinigamePriceMatch::SetLit(int i, bool lit) { mRows[static_cast<size_t>(i)]->tag->picture->SetFrame(lit ? 0 : 1); }

void MinigamePriceMatch::Exchange(int a, int b) {
  // Only the tags trade rows. Each tag keeps its key, so a row counts as right when KeyAt(i)
  // equals i.
  std::swap(mRows[static_cast<size_t>(a)]->tag, mRows[static_cast<size_t>(b)]->tag);
}

// Relative to the row's origin, since the tag is drawn in the row's spec.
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

// The first tutorial step points at the first row and the second at the last; every other step
// returns -1.
int MinigamePriceMatch::TutorialPlace(int step) const {
  if (step == 0) return 0;
  if (step == 1) return PlaceCount() - 1;
  return -1;
}

// Each tag is drawn after its item, in the same row translation, so it covers the item where they
// overlap.
void MinigamePriceMatch::DrawPlaces() {
  for (const auto& row : mRows) {
    row->item->Draw(row->spec);
    row->tag->root->Draw(row->spec);
  }
}
