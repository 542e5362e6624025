#include "game/scenes/gameplayhud.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Framework/src/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/tminstruction.h"
#include "Framework/src/tmstep.h"
#include "Framework/src/tooltip.h"
#include "engine/graphics/texture.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenestyle.h"

namespace {

constexpr float kEasing = -0.5f;
constexpr float kLinear = 1.0f;
constexpr int kLineList = 2;

TColor Lerp(const TColor& a, const TColor& b, float t) {
  return TColor{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

uint32_t Pack(const TColor& c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

int Int(const TLuaTable& table, const char* key) { return static_cast<int>(table.GetNumber(key, 0)); }
float Float(const TLuaTable& table, const char* key) { return static_cast<float>(table.GetNumber(key, 0)); }

void Play(const TStr& key) {
  AudioManager* audio = AudioManager::Instance();
  if (audio && !key.IsEmpty()) audio->Play(key);
}

void StopTweens(TM_Transform* target) {
  if (TransformManager* tweens = TransformManager::Instance()) tweens->Remove(target);
}

}  // namespace

// --- GamePlayHudItem -------------------------------------------------------------

void GamePlayHudItem::CallBack::OnComplete(TM_Transform*) {
  if (done) return;
  done = true;
  if (mId == 1) mOwner->mPulseAgain = true;
}

GamePlayHudItem::GamePlayHudItem() {
  mStrikeTarget.drawing = &mStrikeSpec;
  mPulseTarget.drawing = &mPulseSpec;
  mPulseSpec.alpha = 0.0f;
}

GamePlayHudItem::~GamePlayHudItem() {
  StopTweens(&mTarget);
  StopTweens(&mStrikeTarget);
  StopTweens(&mPulseTarget);
}

void GamePlayHudItem::Load(TLuaTable* itemText) {
  const TLuaTable& t = *itemText;
  mColour = t.GetColor("color", TColor());
  mStrikeWidth = Int(t, "strikethroughwidth");
  mStrikeTime = Int(t, "strikethroughtime");
  mStrikeColour = t.GetColor("strikethroughcolor", TColor());
  mStrikeAlpha = Float(t, "strikethroughalpha");
  mEnterDistance = Float(t, "enterdist");
  mEnterTime = Int(t, "entertime");
  mHintColour = t.GetColor("hintcolor", TColor());
  mSolvedColour = t.GetColor("solvedcolor", TColor());
  mSolvedScale = Float(t, "solvedscale");
  mHintFadeTime = Int(t, "hintfadetime");
  const float shadow = Float(t, "dropshadowoffset");
  const int lineHeight = Int(t, "lineheight");
  const TStr font = t.GetString("font", "");
  const int flags = Int(t, "flags");
  const unsigned width = static_cast<unsigned>(std::max(0, Int(t, "width")));
  const unsigned height = static_cast<unsigned>(std::max(0, Int(t, "height")));
  mText = TTextSprite::Create(width, height, flags, font, lineHeight, mColour, 0);
  if (shadow != 0) {
    mShadow = TTextSprite::Create(width, height, flags, font, lineHeight, t.GetColor("dropshadowcolor", TColor()), -1);
    mShadow->GetSpec().SetPosition(shadow, shadow);
    mText->AddChild(mShadow);
  }
  mTarget.drawing = &mText->GetSpec();
  SetStrikeColour(mStrikeColour);
}

TStr GamePlayHudItem::GetText() const { return mText ? mText->GetText() : TStr(); }

void GamePlayHudItem::SetText(TStr text) {
  if (!mText) return;
  mText->SetText(text);
  if (mShadow) mShadow->SetText(text);
  SetPosition(mPosition.x, mPosition.y);
}

int GamePlayHudItem::GetTextWidth() const { return mText ? mText->GetTextRect(TDrawSpec()).Width() : 0; }

float GamePlayHudItem::StrikeExtent() const { return mTarget.scale * static_cast<float>(mStrikeWidth); }

void GamePlayHudItem::SetPosition(float x, float y) {
  mPosition = TVec2(x, y);
  if (!mText) return;
  const int w = GetTextWidth();
  mText->GetSpec().SetPosition(x + static_cast<float>(w / 2), y);
  const float e = StrikeExtent();
  mStrike[0].x = -static_cast<float>(w / 2) - e;
  mStrike[1].x = static_cast<float>(w / 2) + e;
  mStrike[0].y = mStrike[1].y = 0;
}

void GamePlayHudItem::DropDoneCallBacks() {
  std::erase_if(mCallBacks, [](const boost::shared_ptr<CallBack>& c) { return c->done; });
}

TColor GamePlayHudItem::GetColour() const { return mText ? mText->GetGraphic()->colour : TColor(); }

float GamePlayHudItem::GetAlpha() const { return mText ? mText->GetSpec().alpha : 0.0f; }

void GamePlayHudItem::SetColour(const TColor& colour) {
  if (mText) mText->SetColor(colour);
}

void GamePlayHudItem::SetStrikeColour(const TColor& colour) {
  const uint32_t packed = Pack(colour);
  mStrike[0].diffuse = mStrike[1].diffuse = packed;
}

void GamePlayHudItem::Update() {
  DropDoneCallBacks();
  if (mPulseAgain) Pulse();
  if (!mText) return;
  if (mStruck) {
    // The line's alpha follows the text's; its right end grows to the right.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(GetAlpha(), 0.0f, 1.0f) * 255.0f);
    for (TVertex& v : mStrike) v.diffuse = (v.diffuse & 0x00FFFFFF) | alpha << 24;
    const float moving = mStrikeSpec.Position().x;
    mStrikeRight = moving > mStrike[0].x ? moving : mStrike[0].x;
  } else if (mHinted) {
    SetColour(Lerp(mColour, mHintColour, mPulseSpec.alpha));
  }
}

void GamePlayHudItem::Draw() {
  if (!mVisible || !mText) return;
  mText->Draw(TDrawSpec());
  if (!mStruck) return;
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  // Pre-transformed vertices: the viewport's corner makes them the window's.
  TRect viewport;
  renderer->GetViewport(viewport);
  const TVec2 at = mText->GetSpec().Position();
  TVertex line[2] = {mStrike[0], mStrike[1]};
  line[1].x = mStrikeRight;
  for (TVertex& v : line) {
    v.x += at.x + static_cast<float>(viewport.left);
    v.y += at.y + static_cast<float>(viewport.top);
    v.w = 1.0f;
  }
  renderer->SetTexture(TTexturePtr());
  renderer->DrawVertices(kLineList, TVertexSet::InitKind3(line, 2));
}

void GamePlayHudItem::Strike(bool animate) {
  mStruck = true;
  if (!animate) {
    if (mText) mText->GetSpec().alpha = mStrikeAlpha;
    mStrikeRight = mStrike[1].x;
    mStrikeSpec.SetPosition(mStrike[1].x, 0);
    return;
  }
  // Enlarged while the line grows, back at once when it is whole.
  if (mTarget.drawing) {
    mTarget.drawing->matrix.Scale(mSolvedScale / mTarget.scale);
    mTarget.scale = mSolvedScale;
    AddTweenStep(&mTarget, new TM_Scale(0, static_cast<uint32_t>(mStrikeTime), mSolvedScale, 1.0f, kEasing));
  }
  mStrikeSpec.SetPosition(mStrike[0].x, 0);
  mStrikeRight = mStrike[0].x;
  AddTweenStep(&mStrikeTarget, new TM_Move(static_cast<uint32_t>(mStrikeTime), 0, TVec2(mStrike[0].x, 0),
                                      TVec2(mStrike[1].x, 0), kEasing));
  SetColour(mSolvedColour);
  SetStrikeColour(mSolvedColour);
}

void GamePlayHudItem::RestoreColours() {
  SetColour(mColour);
  SetStrikeColour(mStrikeColour);
  if (mStruck && mText) mText->GetSpec().alpha = mStrikeAlpha;
  Update();
}

void GamePlayHudItem::Reset() {
  if (mText) {
    mText->SetText("");
    if (mShadow) mShadow->SetText("");
    mText->GetSpec().alpha = 1.0f;
  }
  mStruck = false;
  SetColour(mColour);
  SetStrikeColour(mStrikeColour);
  mStrikeSpec.SetPosition(mStrike[0].x, 0);
  mStrikeRight = mStrike[0].x;
}

void GamePlayHudItem::ShowHint() {
  if (mTarget.drawing) {
    mTarget.drawing->matrix.Scale(mSolvedScale / mTarget.scale);
    mTarget.scale = mSolvedScale;
  }
  SetColour(mHintColour);
  mHinted = true;
  mPulseAgain = true;
}

void GamePlayHudItem::Pulse() {
  mPulseAgain = false;
  auto callback = boost::shared_ptr<CallBack>(new CallBack(this, 1));
  mCallBacks.push_back(callback);
  mPulseTarget.callback = callback.get();
  AddTweenStep(&mPulseTarget, new TM_Alpha(static_cast<uint32_t>(mHintFadeTime), 0, 0.0f, 1.0f, kEasing));
  AddTweenStep(&mPulseTarget, new TM_Alpha(static_cast<uint32_t>(mHintFadeTime), 0, 1.0f, 0.0f, kEasing));
}

void GamePlayHudItem::ClearHint() {
  StopTweens(&mTarget);
  StopTweens(&mPulseTarget);
  mPulseTarget.callback = nullptr;
  mPulseSpec.alpha = 0.0f;
  SetColour(mColour);
  if (mTarget.drawing && mTarget.scale != 0) {
    mTarget.drawing->matrix.Scale(1.0f / mTarget.scale);
    mTarget.scale = 1.0f;
  }
  mHinted = false;
  mPulseAgain = false;
  for (const auto& callback : mCallBacks) callback->done = true;
}

void GamePlayHudItem::Enter(TM_CallBack* callback) {
  if (!mText) return;
  const TVec2 place = mText->GetSpec().Position();
  mTarget.callback = callback;
  AddTweenStep(&mTarget, new TM_Move(static_cast<uint32_t>(mEnterTime), 0, TVec2(place.x, place.y + mEnterDistance),
                                place, kEasing));
  mVisible = true;
}

void GamePlayHudItem::Exit(TM_CallBack* callback) {
  if (!mText) return;
  StopTweens(&mTarget);
  const TVec2 place = mText->GetSpec().Position();
  mTarget.callback = callback;
  AddTweenStep(&mTarget, new TM_Move(static_cast<uint32_t>(mEnterTime), 0, place,
                                TVec2(place.x, place.y + mEnterDistance), kEasing));
}

// --- GamePlayHudHint ---------------------------------------------------------------

GamePlayHudHint::GamePlayHudHint() {
  mDisabledTarget.drawing = &mDisabledSpec;
  mFillTarget.drawing = &mLevelSpec;
  mDisabledSpec.alpha = 0.0f;
}

GamePlayHudHint::~GamePlayHudHint() {
  StopTweens(&mDisabledTarget);
  StopTweens(&mFillTarget);
}

void GamePlayHudHint::Load(TLuaTable* hintInfo, int x, int y) {
  const TLuaTable& t = *hintInfo;
  mCrossFadeTime = Int(t, "crossfadetime");
  mFillTime = Int(t, "partfilltime");
  mEmptyTime = Int(t, "partemptytime");
  mBottomY = Int(t, "bottomy");
  mTopY = Int(t, "topy");
  const int width = Int(t, "width");
  const int height = Int(t, "height");
  mBase = scenestyle::GetPicture(t.GetString("baseimage", ""));
  mHighlight = scenestyle::GetPicture(t.GetString("hilightimage", ""));
  mSpecular = scenestyle::GetPicture(t.GetString("specularimage", ""));
  mFill = scenestyle::GetPicture(t.GetString("hintimage", ""));
  mDisabled = scenestyle::GetPicture(t.GetString("hintimagedisabled", ""));
  mBaseSpec.SetPosition(static_cast<float>(x), static_cast<float>(y));
  if (mBase) {
    mBaseSpec.AnchorAt(TVec2(static_cast<float>(mBase->GetWidth() / 2), static_cast<float>(mBase->GetHeight() / 2)));
  }
  mFillSpec.flags |= TDrawSpec::kUseSourceRect;
  mFillSpec.sourceRect = TRect(0, mBottomY, mFill ? mFill->GetWidth() : 0, mBottomY);
  mLevelSpec.SetPosition(0, static_cast<float>(LevelOf(0)));
  mHitRect.left = x - width / 2;
  mHitRect.top = y - height / 2;
  mHitRect.right = mHitRect.left + width;
  mHitRect.bottom = mHitRect.top + height;
  Update();
}

int GamePlayHudHint::LevelOf(int parts) const { return mBottomY - parts * ((mBottomY - mTopY) / kFullParts); }

float GamePlayHudHint::GetLevel() const { return mLevelSpec.Position().y; }

void GamePlayHudHint::Update() {
  const int h = static_cast<int>(std::floor((GetLevel() - static_cast<float>(mTopY)) / 2));
  mFillSpec.SetPosition(0, static_cast<float>(h));
  mFillSpec.sourceRect.top = mTopY + 2 * h;
}

void GamePlayHudHint::Draw() {
  TDrawSpec spec;
  if (mBase) mBase->Draw(mBaseSpec);
  TDrawSpec fill;
  mFillSpec.Combine(mBaseSpec, fill);
  if (mFill) mFill->Draw(fill);
  if (mHovered && mHighlight) mHighlight->Draw(mBaseSpec);
  if (mDisabled && mDisabledSpec.alpha > 0 && !mEmptying) {
    TDrawSpec overlay = fill;
    overlay.alpha *= mDisabledSpec.alpha;
    mDisabled->Draw(overlay);
  }
  if (mSpecular) mSpecular->Draw(mBaseSpec);
}

void GamePlayHudHint::AddPart() {
  const int k = ++mPartsShown;
  AddTweenStep(&mFillTarget, new TM_Move(static_cast<uint32_t>(mFillTime), 0, TVec2(0, static_cast<float>(LevelOf(k - 1))),
                                    TVec2(0, static_cast<float>(LevelOf(k))), kLinear));
}

void GamePlayHudHint::SetParts(int count, bool animate) {
  mPartsShown = mPartsCommitted = static_cast<uint8_t>(count);
  StopTweens(&mFillTarget);
  if (!animate) {
    mLevelSpec.SetPosition(0, static_cast<float>(LevelOf(count)));
    mEmptying = false;
    Update();
    return;
  }
  AddTweenStep(&mFillTarget, new TM_Move(static_cast<uint32_t>(mEmptyTime), 0, TVec2(0, GetLevel()),
                                    TVec2(0, static_cast<float>(mBottomY)), kEasing));
  mEmptying = true;
}

void GamePlayHudHint::Disable() {
  if (!mEnabled) return;
  StopTweens(&mDisabledTarget);
  AddTweenStep(&mDisabledTarget, new TM_Alpha(static_cast<uint32_t>(mCrossFadeTime), 0, mDisabledSpec.alpha, 1.0f, kEasing));
  mEnabled = false;
}

void GamePlayHudHint::Enable() {
  if (mEnabled) return;
  StopTweens(&mDisabledTarget);
  AddTweenStep(&mDisabledTarget, new TM_Alpha(static_cast<uint32_t>(mCrossFadeTime), 0, mDisabledSpec.alpha, 0.0f, kEasing));
  mEnabled = true;
  mEmptying = false;
}

// --- GamePlayHud -------------------------------------------------------------------

void GamePlayHud::CallBack::OnComplete(TM_Transform* target) {
  // The line keeps its target for later tweens (the strike's scale), which
  // must not reach this callback once it has been dropped.
  if (target && target->callback == this) target->callback = nullptr;
  if (done) return;
  done = true;
  mOwner->OnCallBack(mId);
}

TWindow* GamePlayHud::Create() { return new GamePlayHud; }

GamePlayHud::GamePlayHud() {
  mMinigameDisabled = TSprite::Create(0);
  mMinigameHighlight = TSprite::Create(0);
  mMinigameBase = TSprite::Create(0);
  mMinigameFade.drawing = &mMinigameDisabled->GetSpec();
  mMinigameDisabled->GetSpec().alpha = 0.0f;
}

GamePlayHud::~GamePlayHud() {
  for (const TStr& key : {mSoundHighlight, mSoundEnter, mSoundExit, mSoundComplete}) scenestyle::UnregisterSound(key);
  mItems.clear();   // each line removes its own tweens
  mMeters.clear();  // and each meter
  StopTweens(&mMinigameFade);
}

int GamePlayHud::RecordMeterLimit() { return PlayerData::kHintMeters; }

void GamePlayHud::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  auto items = scenestyle::GetTable(style, "items");
  if (!items) return ReportError("itemsTable", "gameplayhud", 82, true);
  auto itemText = scenestyle::GetTable(style, "itemtext");
  if (!itemText) return ReportError("textTable", "gameplayhud", 87, true);
  auto hints = scenestyle::GetTable(style, "hints");
  if (!hints) return ReportError("hintTable", "gameplayhud", 92, true);
  auto tooltip = scenestyle::GetTable(style, "tooltip");
  if (!tooltip) return ReportError("toolTipTable", "gameplayhud", 97, true);
  auto hintInfo = scenestyle::GetTable(hints.get(), "hintinfo");
  if (!hintInfo) return ReportError("hintInfoTable", "gameplayhud", 102, true);
  auto bounds = scenestyle::GetTable(items.get(), "bounds");
  if (!bounds) return ReportError("boundsTable", "gameplayhud", 107, true);

  // 1. The meters, left to right; the record keeps the fill of four only.
  int meters = Int(*hints, "max");
  if (meters > RecordMeterLimit()) {
    ReportError("hintMaxTable", "gameplayhud", 112, false);
    meters = RecordMeterLimit();
  }
  const int startX = Int(*hints, "startx");
  const int startY = Int(*hints, "starty");
  const int step = Int(*hints, "width");
  for (int n = 0; n < meters; ++n) {
    auto meter = boost::shared_ptr<GamePlayHudHint>(new GamePlayHudHint);
    meter->Load(hintInfo.get(), startX + n * step, startY);
    mMeters.push_back(meter);
  }

  // 2. The lines; the list is laid out in at least one column.
  mColumns = Int(*items, "cols");
  if (mColumns < 1) {
    ReportError("itemColsTable", "gameplayhud", 117, false);
    mColumns = 1;
  }
  const int count = Int(*items, "itemcount");
  for (int n = 0; n < count; ++n) {
    auto line = boost::shared_ptr<GamePlayHudItem>(new GamePlayHudItem);
    line->Load(itemText.get());
    mItems.push_back(line);
  }

  // 3. The buttons, when they are the game's.
  mMenuButton = KindCast<Button>(FindChild("menu", -1));
  mMinigameButton = KindCast<Button>(FindChild("earnahint", -1));

  // 4. The tooltip and its texts.
  mToolTip = boost::shared_ptr<ToolTip>(new ToolTip(tooltip.get()));
  mMeterToolTip = scenestyle::LookUp(style->GetString("tooltipstring", ""));
  mMinigameToolTip = scenestyle::LookUp(style->GetString("minigametooltipstring", ""));
  const TStr full = style->GetString("metersfulltooltipstring", "");
  if (!full.IsEmpty()) mMetersFullToolTip = scenestyle::LookUp(full);

  // 5. The minigame button's pictures, drawn from the button's corner.
  const float offsetX = static_cast<float>(style->GetNumber("minigamebuttonxoffset", 0));
  const float offsetY = static_cast<float>(style->GetNumber("minigamebuttonyoffset", 0));
  const std::pair<TSpritePtr, const char*> pictures[] = {
      {mMinigameDisabled, "minigamebuttondisabled"},
      {mMinigameHighlight, "minigamebuttonhilight"},
      {mMinigameBase, "minigamebuttonbase"},
  };
  for (const auto& [sprite, key] : pictures) {
    sprite->SetTexture(scenestyle::GetPicture(style->GetString(key, "")));
    sprite->GetSpec().AnchorAt(TVec2(offsetX, offsetY));
  }
  mMinigameDisabled->GetSpec().alpha = 0.0f;
  TVec2 corner;
  if (mMinigameButton) {
    corner = TVec2(static_cast<float>(mMinigameButton->GetRect().left),
                   static_cast<float>(mMinigameButton->GetRect().top));
  }
  mMinigameSpec.SetPosition(offsetX + corner.x, offsetY + corner.y);

  // 6. Timing, sounds and the layout area.
  mAnimateDelay = style->GetInt("itemanimatedelay", 0);
  mSoundHighlight = scenestyle::RegisterSound(hints->GetString("soundhilight", ""));
  mSoundEnter = scenestyle::RegisterSound(style->GetString("sounditementer", ""));
  mSoundExit = scenestyle::RegisterSound(style->GetString("sounditemexit", ""));
  mSoundComplete = scenestyle::RegisterSound(style->GetString("sounditemcomplete", ""));
  mButtonFadeTime = style->GetInt("timebuttonfade", 0);
  const int x = Int(*bounds, "x");
  const int y = Int(*bounds, "y");
  mBounds = TRect(x, y, x + Int(*bounds, "w"), y + Int(*bounds, "h"));

  // 7.
  UpdateMinigameButton(true);
}

void GamePlayHud::ResetItems() {
  for (const auto& line : mItems) line->Reset();
}

void GamePlayHud::FillItemSlots(TStr itemName) {
  const TStr text = scenestyle::LookUp(itemName);
  for (size_t i = 0; i < mItems.size(); ++i) {
    if (!mItems[i]->GetText().IsEmpty()) continue;
    mItems[i]->SetText(text);
    if (i + 1 == mItems.size()) Layout();
    return;
  }
}

// A visit may list fewer items than the list has lines ("itemcount" above
// the scene's items, items that cannot be shown), so the last line may never
// get a name: the list is laid out all the same once the scene is done.
void GamePlayHud::ItemSlotsFilled() {
  if (!mItems.empty() && mItems.back()->GetText().IsEmpty()) Layout();
}

void GamePlayHud::Layout() {
  // 1. Widest first; equal widths keep their order.
  std::stable_sort(mItems.begin(), mItems.end(), [](const auto& a, const auto& b) {
    return a->GetTextWidth() > b->GetTextWidth();
  });
  // 2. The columns' widths.
  const int perColumn = static_cast<int>(mItems.size()) / mColumns;
  std::vector<int> widths(static_cast<size_t>(mColumns), 0);
  int total = 0;
  for (int c = 0; c < mColumns; ++c) {
    for (int k = 0; k < perColumn; ++k) {
      widths[c] = std::max(widths[c], mItems[static_cast<size_t>(c * perColumn + k)]->GetTextWidth());
    }
    total += widths[c];
  }
  // 3-4. Even gaps between the columns and at both sides.
  const int gap = (mBounds.Width() - total) / (mColumns + 1);
  const int rowStep = mBounds.Height() / (perColumn + 1);
  int x = mBounds.left;
  for (int c = 0; c < mColumns; ++c) {
    x += gap;
    for (int k = 1; k <= perColumn; ++k) {
      mItems[static_cast<size_t>(c * perColumn + k - 1)]->SetPosition(static_cast<float>(x),
                                                                     static_cast<float>(mBounds.top + rowStep * k));
    }
    x += widths[c];
  }
  // 5. Lines beyond the full columns stay where they are.
}

void GamePlayHud::StrikeItem(TStr itemName, bool playSound) {
  const TStr text = scenestyle::LookUp(itemName);
  for (const auto& line : mItems) {
    if (line->GetText() == text) {
      line->Strike(playSound);
    } else {
      line->RestoreColours();
    }
  }
  if (playSound) Play(mSoundComplete);
}

bool GamePlayHud::StartEnter() {
  const int count = static_cast<int>(mItems.size());
  if (mEnterPosition >= count) return false;
  mState = kEntering;
  mTimer = 0;
  Play(mSoundEnter);
  for (int n = 0; n < mColumns && mEnterPosition < count; ++n, ++mEnterPosition) {
    TM_CallBack* callback = nullptr;
    if (mEnterPosition == count - 1) {
      auto made = boost::shared_ptr<CallBack>(new CallBack(this, 1));
      mCallBacks.push_back(made);
      callback = made.get();
    }
    mItems[static_cast<size_t>(mEnterPosition)]->Enter(callback);
  }
  return true;
}

bool GamePlayHud::StartExit() {
  if (mEnterPosition <= 0) return false;
  mState = kLeaving;
  mTimer = 0;
  Play(mSoundExit);
  for (int n = 0; n < mColumns && mEnterPosition > 0; ++n) {
    --mEnterPosition;
    TM_CallBack* callback = nullptr;
    if (mEnterPosition == 0) {
      auto made = boost::shared_ptr<CallBack>(new CallBack(this, 2));
      mCallBacks.push_back(made);
      callback = made.get();
    }
    mItems[static_cast<size_t>(mEnterPosition)]->Exit(callback);
  }
  return true;
}

void GamePlayHud::OnCallBack(int id) {
  if (id == 1 || id == 2) mState = kIdle;
}

void GamePlayHud::DropDoneCallBacks() {
  std::erase_if(mCallBacks, [](const boost::shared_ptr<CallBack>& c) { return c->done; });
}

int GamePlayHud::IndexOf(const GamePlayHudHint* meter) const {
  for (size_t i = 0; i < mMeters.size(); ++i) {
    if (mMeters[i].get() == meter) return static_cast<int>(i);
  }
  return -1;
}

GamePlayHudHint* GamePlayHud::TakeHintRequest(bool cancel) {
  if (cancel || mHintRequest < 0 || mHintRequest >= static_cast<int>(mMeters.size())) {
    mHintRequest = -1;
    return nullptr;
  }
  GamePlayHudHint* meter = mMeters[static_cast<size_t>(mHintRequest)].get();
  meter->SetParts(0, true);
  PlayerData* data = PlayerData::Instance();
  if (data && mHintRequest < RecordMeterLimit()) data->record.hintParts[mHintRequest] = 0;
  mHintRequest = -1;
  UpdateMinigameButton(true);
  return meter;
}

void GamePlayHud::EnableButtons(bool on) {
  mButtonsEnabled = on;
  for (const auto& meter : mMeters) {
    if (on) {
      meter->Enable();
    } else {
      meter->Disable();
    }
  }
  UpdateMinigameButton(on);
}

void GamePlayHud::ShowItemHint(TStr itemName) {
  const TStr text = itemName.IsEmpty() ? TStr() : scenestyle::LookUp(itemName);
  for (const auto& line : mItems) {
    if (!text.IsEmpty() && line->GetText() == text) {
      line->ShowHint();
    } else if (line->IsHinted() && (text.IsEmpty() || !line->IsStruck())) {
      // Only hinted lines: clearing stops a line's tweens, which would
      // leave an entering line halfway.
      line->ClearHint();
    }
  }
}

GamePlayHudHint* GamePlayHud::FindMeterForPart() {
  for (auto it = mMeters.rbegin(); it != mMeters.rend(); ++it) {
    const int parts = (*it)->GetCommittedParts();
    if (parts != 0 && parts != GamePlayHudHint::kFullParts) return it->get();
  }
  for (auto it = mMeters.rbegin(); it != mMeters.rend(); ++it) {
    if ((*it)->GetCommittedParts() != GamePlayHudHint::kFullParts) return it->get();
  }
  return nullptr;
}

GamePlayHudHint* GamePlayHud::FindMeterForMinigame() {
  for (auto it = mMeters.rbegin(); it != mMeters.rend(); ++it) {
    if ((*it)->GetCommittedParts() == 0) return it->get();
  }
  for (auto it = mMeters.rbegin(); it != mMeters.rend(); ++it) {
    if ((*it)->GetCommittedParts() != GamePlayHudHint::kFullParts) return it->get();
  }
  return nullptr;
}

void GamePlayHud::FillMeter(GamePlayHudHint* meter) {
  if (IndexOf(meter) >= 0) meter->SetParts(GamePlayHudHint::kFullParts, false);
  UpdateMinigameButton(true);
}

bool GamePlayHud::HasFullMeter() const {
  return std::any_of(mMeters.begin(), mMeters.end(), [](const auto& m) { return m->IsFull(); });
}

void GamePlayHud::UpdateMinigameButton(bool allowed) {
  const bool room = std::any_of(mMeters.begin(), mMeters.end(), [](const auto& m) {
    return m->GetCommittedParts() != GamePlayHudHint::kFullParts;
  });
  const bool enabled = allowed && room;
  const bool current = mMinigameButton ? !mMinigameButton->IsDisabled() : mMinigameEnabled;
  if (enabled != current) {
    StopTweens(&mMinigameFade);
    AddTweenStep(&mMinigameFade, new TM_Alpha(static_cast<uint32_t>(mButtonFadeTime), 0, mMinigameFade.drawing->alpha,
                                         enabled ? 0.0f : 1.0f, kEasing));
  }
  mMinigameEnabled = enabled;
  mMetersFull = !room;
  if (mMinigameButton) mMinigameButton->SetEnabled(enabled);
}

TPoint GamePlayHud::MousePoint() const {
  TPoint point;
  if (TSettings* settings = TSettings::Instance()) {
    point.x = settings->mouseX;
    point.y = settings->mouseY;
  }
  const TRect screen = GetScreenRect();
  point.x -= screen.left;
  point.y -= screen.top;
  return point;
}

void GamePlayHud::UpdateHover(const TPoint& mouse) {
  for (const auto& meter : mMeters) {
    const bool was = meter->IsHovered();
    const bool now = mMenuEnabled && mButtonsEnabled && meter->IsFull() && meter->GetHitRect().Contains(mouse.x, mouse.y);
    meter->SetHovered(now);
    if (now && !was) Play(mSoundHighlight);
  }
}

void GamePlayHud::UpdateToolTip(const TPoint& mouse) {
  if (!mToolTip) return;
  if (mMenuEnabled) {
    const TPoint screen{mouse.x + GetScreenRect().left, mouse.y + GetScreenRect().top};
    const bool overMeter = std::any_of(mMeters.begin(), mMeters.end(), [](const auto& m) { return m->IsHovered(); });
    if (overMeter) {
      mToolTip->Show(mMeterToolTip, screen);
    } else if (mMinigameButton && mButtonsEnabled && mMinigameEnabled &&
               mMinigameButton->GetRect().Contains(mouse.x, mouse.y)) {
      mMinigameHovered = true;
      mToolTip->Show(mMinigameToolTip, screen);
    } else if (mMinigameButton && mButtonsEnabled && mMetersFull && !mMetersFullToolTip.IsEmpty() &&
               mMinigameButton->GetRect().Contains(mouse.x, mouse.y)) {
      // The greyed button says why: there is no meter left to fill.
      mToolTip->Show(mMetersFullToolTip, screen);
    } else {
      mToolTip->Hide(false);
    }
  }
  mToolTip->Update();
}

bool GamePlayHud::Update() {
  DropDoneCallBacks();
  if (mState == kEntering || mState == kLeaving) {
    mTimer += DeltaTime::Instance() ? DeltaTime::Instance()->GetDelta() : 0;
    if (mTimer >= mAnimateDelay) {
      if (mState == kEntering) {
        StartEnter();
      } else {
        StartExit();
      }
    }
  }
  for (const auto& line : mItems) line->Update();
  for (const auto& meter : mMeters) meter->Update();
  mMinigameHovered = false;
  const TPoint mouse = MousePoint();
  UpdateHover(mouse);
  UpdateToolTip(mouse);
  return TWindow::Update();
}

bool GamePlayHud::OnMouseDown(const TPoint& point) {
  if (!mButtonsEnabled) return false;
  for (size_t i = 0; i < mMeters.size(); ++i) {
    if (mMeters[i]->IsFull() && mMeters[i]->GetHitRect().Contains(point.x, point.y)) {
      mHintRequest = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void GamePlayHud::Draw() {
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  for (const auto& line : mItems) line->Draw();
  if (mMinigameBase->GetTexture()) mMinigameBase->Draw(mMinigameSpec);
  for (const auto& meter : mMeters) meter->Draw();
  if (mMinigameHovered && mMinigameHighlight->GetTexture()) mMinigameHighlight->Draw(mMinigameSpec);
}

void GamePlayHud::PostDraw() {
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  if (mMinigameDisabled->GetTexture() && mMinigameDisabled->GetSpec().alpha > 0) {
    mMinigameDisabled->Draw(mMinigameSpec);
  }
  if (mToolTip) mToolTip->Draw();
}

void GamePlayHud::Pause() { SetPaused(true); }

void GamePlayHud::Resume() { SetPaused(false); }

void GamePlayHud::SetPaused(bool paused) {
  if (TransformManager* tweens = TransformManager::Instance()) {
    auto apply = [tweens, paused](TM_Transform* target) {
      if (paused) {
        tweens->Pause(target);
      } else {
        tweens->Resume(target);
      }
    };
    for (const auto& line : mItems) apply(line->GetTarget());
    for (const auto& meter : mMeters) {
      apply(meter->GetFillTarget());
      apply(meter->GetDisabledTarget());
    }
  }
  scenestyle::PauseSounds({mSoundHighlight, mSoundEnter, mSoundExit}, paused);
}
