#include "game/scenes/minigamepricebuilder.h"

#include <algorithm>
#include <cmath>

#include "Framework/src/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/tminstruction.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/renderer.h"
#include "engine/script/luatable.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/scenestyle.h"
#include "game/scenes/tutorial.h"

namespace mr = minigamerules;

namespace {

constexpr const char* kSource = "minigamepricebuilder";
constexpr float kEasing = -0.5f;
// A tile is hit where its digit is drawn.
constexpr int kHitAlpha = 1;

using Table = std::unique_ptr<TLuaTable>;

float Float(const TLuaTable& t, const char* key) { return static_cast<float>(t.GetNumber(key, 0)); }
uint32_t Millis(const TLuaTable& t, const char* key) {
  return static_cast<uint32_t>(std::max(0, static_cast<int>(t.GetNumber(key, 0))));
}

// A content text is stored without its first character (its marker).
TStr WithoutMarker(const TStr& text) { return text.IsEmpty() ? TStr() : TStr(text.CStr() + 1); }

}  // namespace

// --- The tiles ---------------------------------------------------------------------

MinigamePriceBuilder::Number::Number(const TLuaTable& table, int index)
    : digit(TAnimatedSprite::Create(0)), highlight(TSprite::Create(0)) {
  digit->SetTexture(TAnimatedTexture::Get(table.GetString("numbersprite", "")));
  drawing = &digit->GetSpec();
  home = TVec2(Float(table, "x") + Float(table, "xoffset") * static_cast<float>(index), Float(table, "y"));
  digit->GetSpec().SetPosition(home);
  highlight->SetTexture(scenestyle::GetPicture(table.GetString("hilightsprite", "")));
  highlight->GetSpec().AnchorTopLeft();
  highlight->GetSpec().SetPosition(TVec2(Float(table, "hilightx"), Float(table, "hilighty")));
}

MinigamePriceBuilder::Number::~Number() { RemoveTransforms(this); }

bool MinigamePriceBuilder::Number::HitTest(int x, int y) const {
  if (placed || !digit->GetTexture()) return false;
  return digit->HitTest(x, y, TDrawSpec(), kHitAlpha);
}

void MinigamePriceBuilder::Number::GoHome() {
  RemoveTransforms(this);
  digit->GetSpec().SetPosition(home);
}

TVec2 MinigamePriceBuilder::Number::GetPosition() const { return digit->GetSpec().Position(); }

// --- The game ----------------------------------------------------------------------

TWindow* MinigamePriceBuilder::Create() { return new MinigamePriceBuilder; }

MinigamePriceBuilder::~MinigamePriceBuilder() {
  for (const TStr& key : {mChangeSound, mCelebrationSound, mRolloverSound, mTagMoveSound}) {
    scenestyle::UnregisterSound(key);
  }
  // The tiles' flights call back into this game: they go first.
  mNumbers.clear();
}

void MinigamePriceBuilder::PostInit(TWindowStyle* style) {
  std::vector<Table> tables;
  Table font;
  if (!mr::RequireGameTables(style,
                             {{"item", "itemTable", 123},
                              {"number", "numberTable", 128},
                              {"animation", "animationTable", 133},
                              {"status", "statusTable", 138},
                              {"tagnumbers", "tagTable", 143}},
                             3, {"font", "statusFontTable", 148}, kSource, &tables, &font)) {
    return;
  }
  const TLuaTable& item = *tables[0];
  const TLuaTable& number = *tables[1];
  const TLuaTable& animation = *tables[2];
  const TLuaTable& tags = *tables[4];

  const int count = std::max(0, style->GetInt("maxnumbers", 0));
  const float tagX = Float(tags, "x");
  const float tagY = Float(tags, "y");
  const float tagGap = Float(tags, "xdist");
  for (int i = 0; i < count; ++i) {
    mNumbers.push_back(std::make_unique<Number>(number, i));
    mTagPositions.emplace_back(tagX + static_cast<float>(i) * tagGap, tagY);
  }

  mChangeSound = scenestyle::RegisterSound(style->GetString("soundnumberchange", ""));
  mCelebrationSound = scenestyle::RegisterSound(style->GetString("soundcelebration", ""));
  mRolloverSound = scenestyle::RegisterSound(style->GetString("soundnumberrollover", ""));
  mTagMoveSound = scenestyle::RegisterSound(style->GetString("soundtagmove", ""));

  mSuccessText = WithoutMarker(style->GetString("success", ""));
  mFailureText = WithoutMarker(style->GetString("failure", ""));
  mCorrectText = WithoutMarker(style->GetString("numbercorrect", ""));

  mStartSpeed = Float(animation, "numberstartspeed");
  mDeceleration = Float(animation, "numberdeceleration");
  mStep = Float(animation, "numberstep");
  ReadShopTimes(animation, "number");
  mTagTime = Millis(animation, "numbertotagtime");

  mr::AppendControls(this, {"title", "strikes", "currency"}, kSource, 170, &mControls);
  mItemPicture->GetSpec().SetPosition(TVec2(Float(item, "itemx"), Float(item, "itemy")));
  MakeStatusText(*tables[3], *font);
  Minigame::PostInit(style);
}

void MinigamePriceBuilder::Open() {
  mPrice = TStr();
  if (mStatusText) mStatusText->SetText(TStr());
  mFlashTimer = 0;
  mFlash.Reset();
  mHintTimer = 0;
  mBuilt = TStr();
  std::vector<int> prices(mItemPrices.begin(), mItemPrices.end());
  const int idx = mr::DrawFittingItem(mRandom, prices, mr::FitsPriceBuilder);
  if (idx < 0) {
    // Drawing on would never end: the game is not opened.
    ReportError("no catalogue item priced below 100 with two different digits", kSource, 260, false);
    return;
  }
  mItemIndex = idx;
  mPrice = mr::TwoDigits(mItemPrices[static_cast<size_t>(idx)]);
  mItemName = scenestyle::LookUp(mItemNames[static_cast<size_t>(idx)]);
  ShowItem(idx);
  const std::vector<int> frames = mr::DealPriceTiles(mRandom, mPrice, static_cast<int>(mNumbers.size()));
  for (size_t i = 0; i < mNumbers.size(); ++i) {
    Number& tile = *mNumbers[i];
    tile.highlighted = false;
    tile.GoHome();
    tile.placed = false;
    tile.SetDigit(frames[i]);
  }
  mCheckBinding.SetState(GetGameScriptState());
  if (mCheckBinding.GetState()) mCheckBinding.BindMember("CheckPrice", this, &MinigamePriceBuilder::CheckPrice);
  Minigame::Open();
}

void MinigamePriceBuilder::OnOpened() {
  Minigame::OnOpened();
  mRoll.Start(mStartSpeed);
  mState = kRolling;
  EnableButtons(false);
}

void MinigamePriceBuilder::StopRoll() {
  const TStr digits = mr::DigitsWithout(mPrice);
  TStr pool = mPrice;
  pool.AppendChar(digits.CharAt(mr::DrawIndex(mRandom, digits.Length())));
  ShowTutorial();
  ShowItem(mItemIndex);
  mState = kPlaying;
  EnableButtons(true);
  if (mNumbers.empty()) return;
  if (mTutorialShowing) {
    // The tutorial's clicks build the price from the last tile and the
    // first; the middle one may repeat a digit.
    mNumbers.back()->SetDigit(mPrice.CharAt(0) - '0');
    mNumbers.front()->SetDigit(mPrice.CharAt(1) - '0');
    const int r = mr::DrawIndex(mRandom, pool.Length());
    if (mNumbers.size() > 1) mNumbers[1]->SetDigit(pool.CharAt(r) - '0');
    return;
  }
  const std::vector<int> frames = mr::DealTiles(mRandom, pool, static_cast<int>(mNumbers.size()));
  for (size_t i = 0; i < mNumbers.size(); ++i) {
    mNumbers[i]->highlighted = false;
    mNumbers[i]->SetDigit(frames[i]);
  }
}

bool MinigamePriceBuilder::Update() {
  if (mPaused) return Minigame::Update();
  const DeltaTime* clock = DeltaTime::Instance();
  const uint32_t dt = clock ? static_cast<uint32_t>(std::max(0, clock->GetDelta())) : 0;
  switch (mState) {
    case kRolling: {
      bool stopped = false;
      const int steps = mRoll.Advance(dt, mDeceleration, mStep, &stopped);
      if (stopped) {
        StopRoll();
        break;
      }
      if (steps > 0) {
        const std::vector<int> frames = mr::DealTiles(mRandom, "0123456789", static_cast<int>(mNumbers.size()));
        for (size_t i = 0; i < mNumbers.size(); ++i) mNumbers[i]->SetDigit(frames[i]);
        PlaySound(mChangeSound);
        for (int i = 0; i < steps; ++i) ShowNextItem();
      }
      break;
    }
    case kPlaying: {
      if (mBuilt.Length() >= mPrice.Length()) break;
      int x = 0, y = 0;
      Tutorial* tutorial = mTutorialShowing ? FindTutorial() : nullptr;
      if (tutorial) {
        const TVec2 arrow = tutorial->GetArrowPoint();
        x = static_cast<int>(arrow.x);
        y = static_cast<int>(arrow.y);
      } else if (const TSettings* settings = TSettings::Instance()) {
        x = settings->mouseX;
        y = settings->mouseY;
      }
      for (const auto& tile : mNumbers) {
        if (tile->HitTest(x, y)) {
          if (!tile->highlighted) PlaySound(mRolloverSound);
          tile->highlighted = true;
        } else {
          tile->highlighted = false;
        }
      }
      break;
    }
    default:
      break;
  }
  const mr::ResultFlash::Tick tick = StepShopStates(dt);
  if (tick == mr::ResultFlash::kLit || tick == mr::ResultFlash::kDark) {
    for (const auto& tile : mNumbers) tile->highlighted = tick == mr::ResultFlash::kLit && tile->placed;
  }
  if (tick != mr::ResultFlash::kNone) PlaySound(mCelebrationSound);
  if (mState != kRolling) ItemToolTip(mItemName);
  return Minigame::Update();
}

bool MinigamePriceBuilder::OnMouseDown(const TPoint& point) {
  if (mState != kPlaying || mBuilt.Length() >= mPrice.Length()) return false;
  Number* chosen = nullptr;
  const int step = mTutorialShowing ? GetTutorialStep() : -1;
  if (mTutorialShowing) {
    Number* asked = step == 0 ? mNumbers.back().get() : step == 1 ? mNumbers.front().get() : nullptr;
    if (asked && asked->HitTest(point.x, point.y)) chosen = asked;
  } else {
    for (const auto& tile : mNumbers) {
      if (tile->HitTest(point.x, point.y)) {
        chosen = tile.get();
        break;
      }
    }
  }
  if (!chosen) return false;
  chosen->highlighted = false;
  chosen->placed = true;
  mBuilt += TStr::Format("%d", chosen->GetDigit());
  const size_t tag = static_cast<size_t>(mBuilt.Length() - 1);
  const TVec2 to = tag < mTagPositions.size() ? mTagPositions[tag] : chosen->GetPosition();
  chosen->callback = NewCallBack(kTileArrived);
  AddTweenStep(chosen, new TM_Move(mTagTime, 0, TVec2(kTweenCurrent, kTweenCurrent), to, kEasing));
  if (mTutorialShowing) {
    if (step == 0) {
      NextTutorialStep();
    } else {
      HideTutorial(true);
    }
  }
  PlaySound(mTagMoveSound);
  return step < 0;
}

void MinigamePriceBuilder::OnTransformComplete(int id) {
  if (id == kTileArrived) {
    CheckPrice();
    return;
  }
  Minigame::OnTransformComplete(id);
}

void MinigamePriceBuilder::CheckPrice() {
  // Checked once the tags hold as many digits as the price has (not one
  // fewer than the tiles, which only holds with three tiles).
  if (mState != kPlaying || mPrice.IsEmpty() || mBuilt.Length() != mPrice.Length()) return;
  if (mBuilt == mPrice) {
    if (mStatusText) mStatusText->SetText(mSuccessText);
    Finish(true);
    mBuilt = TStr();
    return;
  }
  if (AddStrike()) {
    if (mStatusText) mStatusText->SetText(mr::FormatText(mFailureText, {mItemPrices[static_cast<size_t>(mItemIndex)]}));
  } else if (mStatusText) {
    mStatusText->SetText(mr::FormatText(mCorrectText, {mr::DigitsInPlace(mBuilt, mPrice), mBuilt}));
  }
  for (const auto& tile : mNumbers) {
    tile->GoHome();
    tile->placed = false;
  }
  mBuilt = TStr();
}

void MinigamePriceBuilder::OnStrikeShown() {
  Minigame::OnStrikeShown();
  if (mStrikeCount == mMaxStrikes) Finish(false);
}

void MinigamePriceBuilder::Finish(bool success) {
  Minigame::Finish(success);
  mState = kResultFlash;
  mFlash.Reset();
  for (const auto& tile : mNumbers) tile->highlighted = false;
}

void MinigamePriceBuilder::PlaySuccess() { StartSuccessSequence(); }

void MinigamePriceBuilder::Draw() {
  End2dScope block;
  Begin2dUnlessOpen(block);
  Minigame::Draw();
  if (!TRenderer::Existing() || !TRenderer::Existing()->IsIn2d()) return;
  if (!ShowsGameContent()) return;
  const TDrawSpec origin;
  if (mItemPicture->GetTexture()) mItemPicture->Draw(origin);
  for (const auto& tile : mNumbers) {
    if (tile->digit->GetTexture()) tile->digit->Draw(origin);
    if (tile->highlighted && tile->highlight->GetTexture()) tile->highlight->Draw(tile->digit->GetSpec());
  }
}
