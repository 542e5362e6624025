/*
 * Draws and runs the search scene's HUD: a list of item names, a row of hint meters, and a
 * minigame button with a tooltip. PostInit reads the style tables into Looks structures and builds
 * the meters and lines. FillItemSlots names the lines in order, and Layout places them once the
 * last one is named. Each line and meter runs its tweens through TransformManager on its own
 * TM_Transform targets, and completion callbacks are kept in shared_ptr lists until they are
 * marked done. Update steps the column-by-column enter and leave, the lines, the meters, hover and
 * tooltip. A click on a full meter only records mHintRequest, which the scene collects with
 * TakeHintRequest.
 */
#include "game/scenes/gameplayhud.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "Framework/src/tooltip.h"
#include "engine/graphics/texture.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenestyle.h"

namespace {

// Passed as the last argument of each eased tween in this file; kLinear is passed only for the
// meter's part fill.
constexpr float kEasing = -0.5f;
constexpr float kLinear = 1.0f;
// The primitive kind given to DrawVertices for the strike's two vertices.
constexpr int kLineList = 2;

// Mixes each channel separately: t = 0 gives a and t = 1 gives b. For example, r going from 0.2 to
// 1.0 at t = 0.5 gives 0.6.
TColor Lerp(const TColor& a, const TColor& b, float t) {
  return TColor{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

uint32_t Pack(const TColor& c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

using HudLineLooks = GamePlayHudItem::Looks;
// Keys of one HUD line, read from the "itemtext" table in GamePlayHudItem::Load.
constexpr TStyleKey<HudLineLooks> kHudLineKeys[] = {
    StyleColor("color", &HudLineLooks::colour),
    StyleInt("strikethroughwidth", &HudLineLooks::strikeWidth),
    StyleInt("strikethroughtime", &HudLineLooks::strikeTime),
    StyleColor("strikethroughcolor", &HudLineLooks::strikeColour),
    StyleFloat("strikethroughalpha", &HudLineLooks::strikeAlpha),
    StyleFloat("enterdist", &HudLineLooks::enterDistance),
    StyleInt("entertime", &HudLineLooks::enterTime),
    StyleColor("hintcolor", &HudLineLooks::hintColour),
    StyleColor("solvedcolor", &HudLineLooks::solvedColour),
    StyleFloat("solvedscale", &HudLineLooks::solvedScale),
    StyleInt("hintfadetime", &HudLineLooks::hintFadeTime),
    StyleFloat("dropshadowoffset", &HudLineLooks::dropShadowOffset),
    StyleInt("lineheight", &HudLineLooks::lineHeight),
    StyleString("font", &HudLineLooks::font),
    StyleInt("flags", &HudLineLooks::flags),
    StyleInt("width", &HudLineLooks::width),
    StyleInt("height", &HudLineLooks::height),
    StyleColor("dropshadowcolor", &HudLineLooks::dropShadowColour),
};

// The HUD's required tables, in the order their reports go.
struct HudTables {
  std::unique_ptr<TLuaTable> items;
  std::unique_ptr<TLuaTable> itemText;
  std::unique_ptr<TLuaTable> hints;
  std::unique_ptr<TLuaTable> toolTip;
  std::unique_ptr<TLuaTable> hintInfo;
  std::unique_ptr<TLuaTable> bounds;
};
// "hintinfo" is read from inside the "hints" table and "bounds" from inside "items", through the
// StyleInTable entries at the end of kHudTableKeys. Each table carries the report given for it.
constexpr TStyleKey<HudTables> kHudHintInfoTable[] = {
    StyleTable("hintinfo", &HudTables::hintInfo, {"hintInfoTable", "gameplayhud", 102, true}),
};
constexpr TStyleKey<HudTables> kHudBoundsTable[] = {
    StyleTable("bounds", &HudTables::bounds, {"boundsTable", "gameplayhud", 107, true}),
};
// PostInit reads these first and stops when any of them fails, so without all six tables no meter
// or line is built.
constexpr TStyleKey<HudTables> kHudTableKeys[] = {
    StyleTable("items", &HudTables::items, {"itemsTable", "gameplayhud", 82, true}),
    StyleTable("itemtext", &HudTables::itemText, {"textTable", "gameplayhud", 87, true}),
    StyleTable("hints", &HudTables::hints, {"hintTable", "gameplayhud", 92, true}),
    StyleTable("tooltip", &HudTables::toolTip, {"toolTipTable", "gameplayhud", 97, true}),
    StyleInTable<kHudHintInfoTable>("hints"),
    StyleInTable<kHudBoundsTable>("items"),
};

using HudLooks = GamePlayHud::Looks;
// The meter row sits inside "hints". Meter n is centred at startx + n * width, all at starty.
constexpr TStyleKey<HudLooks> kHudMeterRowKeys[] = {
    StyleInt("max", &HudLooks::meterCount),
    StyleInt("startx", &HudLooks::meterX),
    StyleInt("starty", &HudLooks::meterY),
    StyleInt("width", &HudLooks::meterStep),
};
constexpr TStyleKey<HudLooks> kHudBoundsKeys[] = {
    StyleInt("x", &HudLooks::boundsX),
    StyleInt("y", &HudLooks::boundsY),
    StyleInt("w", &HudLooks::boundsW),
    StyleInt("h", &HudLooks::boundsH),
};
// The layout rectangle is nested as items.bounds; PostInit turns x, y, w, h into mList.mBounds.
constexpr TStyleKey<HudLooks> kHudItemsBoundsKeys[] = {
    StyleInTable<kHudBoundsKeys>("bounds"),
};
// "cols" is the column count used by Layout and by the enter/exit batches. "itemcount" is how many
// lines PostInit builds.
constexpr TStyleKey<HudLooks> kHudListKeys[] = {
    StyleInt("cols", &HudLooks::columns),
    StyleInt("itemcount", &HudLooks::lineCount),
};
constexpr TStyleKey<HudLooks> kHudMeterSoundKeys[] = {
    StyleString("soundhilight", &HudLooks::meterSound),
};
// "hints" and "items" are each entered twice: once for the row and list keys, and once for the
// highlight sound and the bounds.
constexpr TStyleKey<HudLooks> kHudKeys[] = {
    StyleInTable<kHudMeterRowKeys>("hints"),
    StyleInTable<kHudListKeys>("items"),
    StyleString("tooltipstring", &HudLooks::meterToolTip),
    StyleString("minigametooltipstring", &HudLooks::minigameToolTip),
    StyleString("metersfulltooltipstring", &HudLooks::metersFullToolTip),
    StyleFloat("minigamebuttonxoffset", &HudLooks::buttonOffsetX),
    StyleFloat("minigamebuttonyoffset", &HudLooks::buttonOffsetY),
    StyleString("minigamebuttondisabled", &HudLooks::buttonDisabled),
    StyleString("minigamebuttonhilight", &HudLooks::buttonHighlight),
    StyleString("minigamebuttonbase", &HudLooks::buttonBase),
    StyleInt("itemanimatedelay", &HudLooks::animateDelay),
    StyleInTable<kHudMeterSoundKeys>("hints"),
    StyleString("sounditementer", &HudLooks::soundEnter),
    StyleString("sounditemexit", &HudLooks::soundExit),
    StyleString("sounditemcomplete", &HudLooks::soundComplete),
    StyleInt("timebuttonfade", &HudLooks::buttonFadeTime),
    StyleInTable<kHudItemsBoundsKeys>("items"),
};

using HudMeterLooks = GamePlayHudHint::Looks;
// Per-meter keys from hints.hintinfo. The level moves between bottomy (empty) and topy, in rows of
// the fill picture.
constexpr TStyleKey<HudMeterLooks> kHudMeterKeys[] = {
    StyleInt("crossfadetime", &HudMeterLooks::crossFadeTime),
    StyleInt("partfilltime", &HudMeterLooks::fillTime),
    StyleInt("partemptytime", &HudMeterLooks::emptyTime),
    StyleInt("bottomy", &HudMeterLooks::bottomY),
    StyleInt("topy", &HudMeterLooks::topY),
    StyleInt("width", &HudMeterLooks::width),
    StyleInt("height", &HudMeterLooks::height),
    StyleString("baseimage", &HudMeterLooks::baseImage),
    StyleString("hilightimage", &HudMeterLooks::highlightImage),
    StyleString("specularimage", &HudMeterLooks::specularImage),
    StyleString("hintimage", &HudMeterLooks::fillImage),
    StyleString("hintimagedisabled", &HudMeterLooks::disabledImage),
};

// Silent when there is no AudioManager or when the key is empty, so a sound left unset in the
// style plays nothing.
void Play(const TStr& key) {
  AudioManager* audio = AudioManager::Instance();
  if (audio && !key.IsEmpty()) audio->Play(key);
}

// Removes every tween queued on the target. The destructors below call it for each target they
// own.
void StopTweens(TM_Transform* target) {
  if (TransformManager* tweens = TransformManager::Instance()) tweens->Remove(target);
}

}  // namespace

// --- GamePlayHudItem -------------------------------------------------------------

void GamePlayHudItem::CallBack::OnComplete(TM_Transform*) {
  // Runs at most once. ClearHint also sets done, so a completion that arrives after the hint is
  // cleared starts no new pulse. Id 1 is the pulse: it sets mAgain, and the next Update starts
  // another pulse, so a hinted line pulses until ClearHint.
  if (done) return;
  done = true;
  if (mId == 1) mOwner->mPulse.mAgain = true;
}

// Points the strike and pulse targets at their own specs, so tweens on them move mStrike.mSpec and
// fade mPulse.mSpec. A pulse alpha of 0 makes a hinted line start at its base colour.
GamePlayHudItem::GamePlayHudItem() {
  mStrike.mTarget.drawing = &mStrike.mSpec;
  mPulse.mTarget.drawing = &mPulse.mSpec;
  mPulse.mSpec.alpha = 0.0f;
}

GamePlayHudItem::~GamePlayHudItem() {
  StopTweens(&mTarget);
  StopTweens(&mStrike.mTarget);
  StopTweens(&mPulse.mTarget);
}

// Negative width or height clamps to 0. A shadow sprite is made only for a nonzero offset, as a
// child of the text shifted by that offset on both axes. mTarget drives the text's spec, so the
// enter, exit and scale tweens act on the text sprite.
void GamePlayHudItem::Load(TLuaTable* itemText) {
  ReadStyle(*itemText, kHudLineKeys, mLooks, ReportError);
  const unsigned width = static_cast<unsigned>(std::max(0, mLooks.width));
  const unsigned height = static_cast<unsigned>(std::max(0, mLooks.height));
  mText = TTextSprite::Create(width, height, mLooks.flags, mLooks.font, mLooks.lineHeight, mLooks.colour, 0);
  if (const float shadow = mLooks.dropShadowOffset; shadow != 0) {
    mShadow =
        TTextSprite::Create(width, height, mLooks.flags, mLooks.font, mLooks.lineHeight, mLooks.dropShadowColour, -1);
    mShadow->GetSpec().SetPosition(shadow, shadow);
    mText->AddChild(mShadow);
  }
  mTarget.drawing = &mText->GetSpec();
  SetStrikeColour(mLooks.strikeColour);
}

// An empty result marks the line as a free slot for FillItemSlots.
TStr GamePlayHudItem::GetText() const { return mText ? mText->GetText() : TStr(); }

// Placing the line again is needed because the centred text position and the strike ends depend on
// the new width.
void GamePlayHudItem::SetText(TStr text) {
  if (!mText) return;
  mText->SetText(text);
  if (mShadow) mShadow->SetText(text);
  SetPosition(mPosition.x, mPosition.y);
}

// Measured with a default spec, so the current hint or strike scale is not included.
int GamePlayHudItem::GetTextWidth() const { return mText ? mText->GetTextRect(TDrawSpec()).Width() : 0; }

// How far the strike reaches past each side of the text. For example, strikethroughwidth 6 at
// scale 1.5 gives 9.
float GamePlayHudItem::StrikeExtent() const { return mTarget.scale * static_cast<float>(mLooks.strikeWidth); }

// x is the line's left edge. The text spec sits at x + w / 2 (integer half), and the strike ends
// are stored relative to it. For example, w = 101, x = 50 and extent 4 put the text at 100 and the
// ends at -54 and 54.
void GamePlayHudItem::SetPosition(float x, float y) {
  mPosition = TVec2(x, y);
  if (!mText) return;
  const int w = GetTextWidth();
  mText->GetSpec().SetPosition(x + static_cast<float>(w / 2), y);
  const float e = StrikeExtent();
  mStrike.mEnds[0].x = -static_cast<float>(w / 2) - e;
  mStrike.mEnds[1].x = static_cast<float>(w / 2) + e;
  mStrike.mEnds[0].y = mStrike.mEnds[1].y = 0;
}

// Callbacks stay owned here while a target may still call them; done ones are freed at the start
// of the next Update.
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
  mStrike.mEnds[0].diffuse = mStrike.mEnds[1].diffuse = packed;
}

// The done callbacks are dropped before a new pulse adds its own.
void GamePlayHudItem::Update() {
  DropDoneCallBacks();
  if (mPulse.mAgain) Pulse();
  if (!mText) return;
  if (mStruck) {
    // The line's alpha follows the text's; its right end grows to the right.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(GetAlpha(), 0.0f, 1.0f) * 255.0f);
    for (TVertex& v : mStrike.mEnds) v.diffuse = (v.diffuse & 0x00FFFFFF) | alpha << 24;
    // The strike's move tween carries this x from the left end to the right end. Clamping to the
    // left end keeps the drawn line from being reversed before the tween starts.
    const float moving = mStrike.mSpec.Position().x;
    mStrike.mDrawnEnd = moving > mStrike.mEnds[0].x ? moving : mStrike.mEnds[0].x;
  } else if (mHinted) {
    // The pulse alpha goes 0 to 1 to 0, so the colour swings from base to hint colour and back.
    SetColour(Lerp(mLooks.colour, mLooks.hintColour, mPulse.mSpec.alpha));
  }
}

// Nothing is drawn until Enter sets mVisible. The strike is drawn over the text, and only when a
// renderer exists.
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
  // Works on copies, so the stored ends stay relative to the text. The right end is replaced by
  // the end drawn so far.
  TVertex line[2] = {mStrike.mEnds[0], mStrike.mEnds[1]};
  line[1].x = mStrike.mDrawnEnd;
  for (TVertex& v : line) {
    v.x += at.x + static_cast<float>(viewport.left);
    v.y += at.y + static_cast<float>(viewport.top);
    v.w = 1.0f;
  }
  // Clears the texture before the two vertices are drawn.
  renderer->SetTexture(TTexturePtr());
  renderer->DrawVertices(kLineList, TVertexSet::InitKind3(line, 2));
}

void GamePlayHudItem::Strike(bool animate) {
  mStruck = true;
  if (!animate) {
    if (mText) mText->GetSpec().alpha = mLooks.strikeAlpha;
    mStrike.mDrawnEnd = mStrike.mEnds[1].x;
    mStrike.mSpec.SetPosition(mStrike.mEnds[1].x, 0);
    return;
  }
  // Enlarged while the line grows, back at once when it is whole.
  if (mTarget.drawing) {
    mTarget.drawing->matrix.Scale(mLooks.solvedScale / mTarget.scale);
    mTarget.scale = mLooks.solvedScale;
    AddTweenStep(&mTarget,
                 new TM_Scale(0, static_cast<uint32_t>(mLooks.strikeTime), mLooks.solvedScale, 1.0f, kEasing));
  }
  mStrike.mSpec.SetPosition(mStrike.mEnds[0].x, 0);
  mStrike.mDrawnEnd = mStrike.mEnds[0].x;
  AddTweenStep(&mStrike.mTarget, new TM_Move(static_cast<uint32_t>(mLooks.strikeTime), 0, TVec2(mStrike.mEnds[0].x, 0),
                                             TVec2(mStrike.mEnds[1].x, 0), kEasing));
  SetColour(mLooks.solvedColour);
  SetStrikeColour(mLooks.solvedColour);
}

// StrikeItem calls this for every line it does not strike. SetStrikeColour packs the colour's own
// alpha, so Update runs afterwards to put the text's alpha back into a struck line's vertices.
void GamePlayHudItem::RestoreColours() {
  SetColour(mLooks.colour);
  SetStrikeColour(mLooks.strikeColour);
  if (mStruck && mText) mText->GetSpec().alpha = mLooks.strikeAlpha;
  Update();
}

// Clears the name, the strike and the colours so the line is a free slot again. The hint state and
// scale are left as they are.
void GamePlayHudItem::Reset() {
  if (mText) {
    mText->SetText("");
    if (mShadow) mShadow->SetText("");
    mText->GetSpec().alpha = 1.0f;
  }
  mStruck = false;
  SetColour(mLooks.colour);
  SetStrikeColour(mLooks.strikeColour);
  mStrike.mSpec.SetPosition(mStrike.mEnds[0].x, 0);
  mStrike.mDrawnEnd = mStrike.mEnds[0].x;
}

// Uses the same ratio scaling as Strike. Setting mAgain makes the next Update start the first
// pulse.
void GamePlayHudItem::ShowHint() {
  if (mTarget.drawing) {
    mTarget.drawing->matrix.Scale(mLooks.solvedScale / mTarget.scale);
    mTarget.scale = mLooks.solvedScale;
  }
  SetColour(mLooks.hintColour);
  mHinted = true;
  mPulse.mAgain = true;
}

// Each pulse adds a fresh id-1 callback and hangs its raw pointer on the pulse target, while
// mCallBacks keeps it alive. The two alpha tweens take hintFadeTime each.
void GamePlayHudItem::Pulse() {
  mPulse.mAgain = false;
  auto callback = boost::shared_ptr<CallBack>(new CallBack(this, 1));
  mCallBacks.push_back(callback);
  mPulse.mTarget.callback = callback.get();
  AddTweenStep(&mPulse.mTarget, new TM_Alpha(static_cast<uint32_t>(mLooks.hintFadeTime), 0, 0.0f, 1.0f, kEasing));
  AddTweenStep(&mPulse.mTarget, new TM_Alpha(static_cast<uint32_t>(mLooks.hintFadeTime), 0, 1.0f, 0.0f, kEasing));
}

// Stops every tween on the line's own target as well, including an enter move. Scaling by 1 /
// scale undoes ShowHint: 1.5 becomes 1. Marking all callbacks done stops a finishing pulse from
// starting another.
void GamePlayHudItem::ClearHint() {
  StopTweens(&mTarget);
  StopTweens(&mPulse.mTarget);
  mPulse.mTarget.callback = nullptr;
  mPulse.mSpec.alpha = 0.0f;
  SetColour(mLooks.colour);
  if (mTarget.drawing && mTarget.scale != 0) {
    mTarget.drawing->matrix.Scale(1.0f / mTarget.scale);
    mTarget.scale = 1.0f;
  }
  mHinted = false;
  mPulse.mAgain = false;
  for (const auto& callback : mCallBacks) callback->done = true;
}

// Slides up from enterDistance below its place over enterTime and shows the line at once.
// StartEnter passes a callback only to the last line.
void GamePlayHudItem::Enter(TM_CallBack* callback) {
  if (!mText) return;
  const TVec2 place = mText->GetSpec().Position();
  mTarget.callback = callback;
  AddTweenStep(&mTarget, new TM_Move(static_cast<uint32_t>(mLooks.enterTime), 0,
                                     TVec2(place.x, place.y + mLooks.enterDistance), place, kEasing));
  mVisible = true;
}

// Stops the running tweens first, so an exit cuts short an enter. The line slides from where it is
// to enterDistance below and stays visible.
void GamePlayHudItem::Exit(TM_CallBack* callback) {
  if (!mText) return;
  StopTweens(&mTarget);
  const TVec2 place = mText->GetSpec().Position();
  mTarget.callback = callback;
  AddTweenStep(&mTarget, new TM_Move(static_cast<uint32_t>(mLooks.enterTime), 0, place,
                                     TVec2(place.x, place.y + mLooks.enterDistance), kEasing));
}

// --- GamePlayHudHint ---------------------------------------------------------------

GamePlayHudHint::GamePlayHudHint() {
  // The disabled overlay and the level point at their own specs. The overlay starts at alpha 0, so
  // a meter starts looking enabled.
  mDisabledTarget.drawing = &mDisabledSpec;
  mFillTarget.drawing = &mLevelSpec;
  mDisabledSpec.alpha = 0.0f;
}

// Stops both targets' tweens before the meter goes away.
GamePlayHudHint::~GamePlayHudHint() {
  StopTweens(&mDisabledTarget);
  StopTweens(&mFillTarget);
}

// The base is anchored at its centre, so (x, y) is the meter's centre, and the hit rect is width
// by height around it. For example, x 600 and width 40 give 580 to 620. The fill source rect
// starts with no rows (top = bottom = bottomY), and the level starts at LevelOf(0).
void GamePlayHudHint::Load(TLuaTable* hintInfo, int x, int y) {
  ReadStyle(*hintInfo, kHudMeterKeys, mLooks, ReportError);
  mPictures.mBase = scenestyle::GetPicture(mLooks.baseImage);
  mPictures.mHighlight = scenestyle::GetPicture(mLooks.highlightImage);
  mPictures.mSpecular = scenestyle::GetPicture(mLooks.specularImage);
  mPictures.mFill = scenestyle::GetPicture(mLooks.fillImage);
  mPictures.mDisabled = scenestyle::GetPicture(mLooks.disabledImage);
  mBaseSpec.SetPosition(static_cast<float>(x), static_cast<float>(y));
  if (const TTexturePtr& base = mPictures.mBase) {
    mBaseSpec.AnchorAt(TVec2(static_cast<float>(base->GetWidth() / 2), static_cast<float>(base->GetHeight() / 2)));
  }
  mFillSpec.flags |= TDrawSpec::kUseSourceRect;
  mFillSpec.sourceRect = TRect(0, mLooks.bottomY, mPictures.mFill ? mPictures.mFill->GetWidth() : 0, mLooks.bottomY);
  mLevelSpec.SetPosition(0, static_cast<float>(LevelOf(0)));
  mHitRect.left = x - mLooks.width / 2;
  mHitRect.top = y - mLooks.height / 2;
  mHitRect.right = mHitRect.left + mLooks.width;
  mHitRect.bottom = mHitRect.top + mLooks.height;
  Update();
}

// The step per part is (bottomY - topY) / kFullParts, truncated. A full meter reaches topY only
// when that range divides evenly. For example, bottomY 100 and topY 20 move by 80 / kFullParts per
// part.
int GamePlayHudHint::LevelOf(int parts) const {
  return mLooks.bottomY - parts * ((mLooks.bottomY - mLooks.topY) / kFullParts);
}

float GamePlayHudHint::GetLevel() const { return mLevelSpec.Position().y; }

// Shows the fill from row topY + 2h down to bottomY, drawn h lower. For example, level 60 with
// topY 20 gives h = 20, source top 60, offset 20. Empty (h = (bottomY - topY) / 2) shows no rows.
void GamePlayHudHint::Update() {
  const int h = static_cast<int>(std::floor((GetLevel() - static_cast<float>(mLooks.topY)) / 2));
  mFillSpec.SetPosition(0, static_cast<float>(h));
  mFillSpec.sourceRect.top = mLooks.topY + 2 * h;
}

// The fill is combined with the base spec, so it follows the base's position and anchor. The
// disabled overlay is skipped while the meter empties after a hint. The specular picture goes
// last, on top.
void GamePlayHudHint::Draw() {
  TDrawSpec spec;
  if (mPictures.mBase) mPictures.mBase->Draw(mBaseSpec);
  TDrawSpec fill;
  mFillSpec.Combine(mBaseSpec, fill);
  if (mPictures.mFill) mPictures.mFill->Draw(fill);
  if (mHovered && mPictures.mHighlight) mPictures.mHighlight->Draw(mBaseSpec);
  if (mPictures.mDisabled && mDisabledSpec.alpha > 0 && !mEmptying) {
    TDrawSpec overlay = fill;
    overlay.alpha *= mDisabledSpec.alpha;
    mPictures.mDisabled->Draw(overlay);
  }
  if (mPictures.mSpecular) mPictures.mSpecular->Draw(mBaseSpec);
}

// Only mPartsShown changes here. The committed count, which FindMeterForPart and
// FindMeterForMinigame read, changes only through SetParts. The level tweens linearly from part k
// - 1 to part k.
void GamePlayHudHint::AddPart() {
  const int k = ++mPartsShown;
  AddTweenStep(&mFillTarget,
               new TM_Move(static_cast<uint32_t>(mLooks.fillTime), 0, TVec2(0, static_cast<float>(LevelOf(k - 1))),
                           TVec2(0, static_cast<float>(LevelOf(k))), kLinear));
}

// Sets both counts and drops any fill tween in progress. Without animation the level jumps to
// count. With animation it always tweens to bottomY over emptyTime, whatever the count. mEmptying
// hides the disabled overlay during that slide.
void GamePlayHudHint::SetParts(int count, bool animate) {
  mPartsShown = mPartsCommitted = static_cast<uint8_t>(count);
  StopTweens(&mFillTarget);
  if (!animate) {
    mLevelSpec.SetPosition(0, static_cast<float>(LevelOf(count)));
    mEmptying = false;
    Update();
    return;
  }
  AddTweenStep(&mFillTarget, new TM_Move(static_cast<uint32_t>(mLooks.emptyTime), 0, TVec2(0, GetLevel()),
                                         TVec2(0, static_cast<float>(mLooks.bottomY)), kEasing));
  mEmptying = true;
}

// A second Disable does nothing. The crossfade starts from the overlay's current alpha, so a
// reversal midway does not jump.
void GamePlayHudHint::Disable() {
  if (!mEnabled) return;
  StopTweens(&mDisabledTarget);
  AddTweenStep(&mDisabledTarget,
               new TM_Alpha(static_cast<uint32_t>(mLooks.crossFadeTime), 0, mDisabledSpec.alpha, 1.0f, kEasing));
  mEnabled = false;
}

// Also clears mEmptying, so a disabled overlay fading out is drawn again.
void GamePlayHudHint::Enable() {
  if (mEnabled) return;
  StopTweens(&mDisabledTarget);
  AddTweenStep(&mDisabledTarget,
               new TM_Alpha(static_cast<uint32_t>(mLooks.crossFadeTime), 0, mDisabledSpec.alpha, 0.0f, kEasing));
  mEnabled = true;
  mEmptying = false;
}

// --- GamePlayHud -------------------------------------------------------------------

void GamePlayHud::CallBack::OnComplete(TM_Transform* target) {
  // The line keeps its target for later tweens (the strike's scale), which
  // must not reach this callback once it has been dropped.
  if (target && target->callback == this) target->callback = nullptr;
  // Forwards the id to OnCallBack once, even if the target completes again.
  if (done) return;
  done = true;
  mOwner->OnCallBack(mId);
}

TWindow* GamePlayHud::Create() { return new GamePlayHud; }

// The minigame button's fade target is the disabled picture's spec, which starts hidden.
GamePlayHud::GamePlayHud() {
  mEarnAHint.mFade.drawing = &mEarnAHint.mDisabled->GetSpec();
  mEarnAHint.mDisabled->GetSpec().alpha = 0.0f;
}

GamePlayHud::~GamePlayHud() {
  // These keys were registered in PostInit.
  for (const TStr& key : {mSounds.mHighlight, mSounds.mEnter, mSounds.mExit, mSounds.mComplete})
    scenestyle::UnregisterSound(key);
  mList.mItems.clear();  // each line removes its own tweens
  mMeters.clear();  // and each meter
  StopTweens(&mEarnAHint.mFade);
}

// The record's hintParts has room for this many meters.
int GamePlayHud::RecordMeterLimit() { return PlayerData::kHintMeters; }

void GamePlayHud::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  HudTables tables;
  // Without all tables the HUD keeps no meters and no lines.
  if (!ReadStyle(*style, kHudTableKeys, tables, ReportError)) return;
  ReadStyle(*style, kHudKeys, mLooks, ReportError);

  // 1. The meters, left to right; the record keeps the fill of four only.
  int meters = mLooks.meterCount;
  // A larger count is reported and capped, so every meter index has a record slot.
  if (meters > RecordMeterLimit()) {
    ReportError("hintMaxTable", "gameplayhud", 112, false);
    meters = RecordMeterLimit();
  }
  for (int n = 0; n < meters; ++n) {
    auto meter = boost::shared_ptr<GamePlayHudHint>(new GamePlayHudHint);
    // For example, startx 600 and width 50 place the meters at 600, 650 and 700.
    meter->Load(tables.hintInfo.get(), mLooks.meterX + n * mLooks.meterStep, mLooks.meterY);
    mMeters.push_back(meter);
  }

  // 2. The lines; the list is laid out in at least one column.
  if (mLooks.columns < 1) {
    ReportError("itemColsTable", "gameplayhud", 117, false);
    mLooks.columns = 1;
  }
  // An itemcount of 0 or less builds no lines.
  for (int n = 0; n < mLooks.lineCount; ++n) {
    auto line = boost::shared_ptr<GamePlayHudItem>(new GamePlayHudItem);
    line->Load(tables.itemText.get());
    mList.mItems.push_back(line);
  }

  // 3. The buttons, when they are the game's.
  mButtons.mMenu = KindCast<Button>(FindChild("menu", -1));
  mButtons.mMinigame = KindCast<Button>(FindChild("earnahint", -1));

  // 4. The tooltip and its texts.
  mToolTips.mToolTip = boost::shared_ptr<ToolTip>(new ToolTip(tables.toolTip.get()));
  // The meters-full text is looked up only when its key is set. UpdateToolTip shows it only when
  // it is not empty.
  mToolTips.mMeter = scenestyle::LookUp(mLooks.meterToolTip);
  mToolTips.mMinigame = scenestyle::LookUp(mLooks.minigameToolTip);
  if (!mLooks.metersFullToolTip.IsEmpty()) mToolTips.mMetersFull = scenestyle::LookUp(mLooks.metersFullToolTip);

  // 5. The minigame button's pictures, drawn from the button's corner.
  const TVec2 offset(mLooks.buttonOffsetX, mLooks.buttonOffsetY);
  // The disabled, highlight and base pictures share one anchor at the offset and one spec placed
  // at button corner + offset.
  const std::pair<TSpritePtr, TStr> pictures[] = {
      {mEarnAHint.mDisabled, mLooks.buttonDisabled},
      {mEarnAHint.mHighlight, mLooks.buttonHighlight},
      {mEarnAHint.mBase, mLooks.buttonBase},
  };
  for (const auto& [sprite, name] : pictures) {
    sprite->SetTexture(scenestyle::GetPicture(name));
    sprite->GetSpec().AnchorAt(offset);
  }
  // Reset to hidden before UpdateMinigameButton chooses whether to fade it in.
  mEarnAHint.mDisabled->GetSpec().alpha = 0.0f;
  TVec2 corner;
  if (mButtons.mMinigame) {
    corner = TVec2(static_cast<float>(mButtons.mMinigame->GetRect().left),
                   static_cast<float>(mButtons.mMinigame->GetRect().top));
  }
  mEarnAHint.mSpec.SetPosition(offset.x + corner.x, offset.y + corner.y);

  // 6. The sounds and the layout area.
  mSounds.mHighlight = scenestyle::RegisterSound(mLooks.meterSound);
  mSounds.mEnter = scenestyle::RegisterSound(mLooks.soundEnter);
  mSounds.mExit = scenestyle::RegisterSound(mLooks.soundExit);
  mSounds.mComplete = scenestyle::RegisterSound(mLooks.soundComplete);
  mList.mBounds =
      TRect(mLooks.boundsX, mLooks.boundsY, mLooks.boundsX + mLooks.boundsW, mLooks.boundsY + mLooks.boundsH);

  // 7.
  UpdateMinigameButton(true);
}

void GamePlayHud::ResetItems() {
  for (const auto& line : mList.mItems) line->Reset();
}

// Fills the first line with no name and stops, so a name arrives only when a line is free. Two
// items with the same looked-up text take two lines, and StrikeItem later strikes both. Naming the
// last line lays out the list.
void GamePlayHud::FillItemSlots(TStr itemName) {
  const TStr text = scenestyle::LookUp(itemName);
  for (size_t i = 0; i < mList.mItems.size(); ++i) {
    if (!mList.mItems[i]->GetText().IsEmpty()) continue;
    mList.mItems[i]->SetText(text);
    if (i + 1 == mList.mItems.size()) Layout();
    return;
  }
}

// A visit may list fewer items than the list has lines ("itemcount" above
// the scene's items, items that cannot be shown), so the last line may never
// get a name: the list is laid out all the same once the scene is done.
void GamePlayHud::ItemSlotsFilled() {
  // Covers the case where fewer names arrived than there are lines, so FillItemSlots never reached
  // the last line.
  if (!mList.mItems.empty() && mList.mItems.back()->GetText().IsEmpty()) Layout();
}

// The sort reorders mList.mItems itself, so the lines are then stored column by column, and the
// enter and exit batches follow that order.
void GamePlayHud::Layout() {
  // 1. Widest first; equal widths keep their order.
  std::stable_sort(mList.mItems.begin(), mList.mItems.end(),
                   [](const auto& a, const auto& b) { return a->GetTextWidth() > b->GetTextWidth(); });
  // 2. The columns' widths.
  const int perColumn = static_cast<int>(mList.mItems.size()) / mLooks.columns;
  std::vector<int> widths(static_cast<size_t>(mLooks.columns), 0);
  int total = 0;
  for (int c = 0; c < mLooks.columns; ++c) {
    for (int k = 0; k < perColumn; ++k) {
      widths[c] = std::max(widths[c], mList.mItems[static_cast<size_t>(c * perColumn + k)]->GetTextWidth());
    }
    total += widths[c];
  }
  // 3-4. Even gaps between the columns and at both sides.
  const int gap = (mList.mBounds.Width() - total) / (mLooks.columns + 1);
  const int rowStep = mList.mBounds.Height() / (perColumn + 1);
  int x = mList.mBounds.left;
  for (int c = 0; c < mLooks.columns; ++c) {
    x += gap;
    for (int k = 1; k <= perColumn; ++k) {
      mList.mItems[static_cast<size_t>(c * perColumn + k - 1)]->SetPosition(
          static_cast<float>(x), static_cast<float>(mList.mBounds.top + rowStep * k));
    }
    x += widths[c];
  }
  // 5. Lines beyond the full columns stay where they are.
}

// Lines are matched by their shown text, not by item name. Every other line gets its colours back,
// which also drops a lingering hint colour. The strike animates and the sound plays only when
// playSound is set.
void GamePlayHud::StrikeItem(TStr itemName, bool playSound) {
  const TStr text = scenestyle::LookUp(itemName);
  for (const auto& line : mList.mItems) {
    if (line->GetText() == text) {
      line->Strike(playSound);
    } else {
      line->RestoreColours();
    }
  }
  if (playSound) Play(mSounds.mComplete);
}

bool GamePlayHud::StartEnter() {
  const int count = static_cast<int>(mList.mItems.size());
  if (mList.mEnterPosition >= count) return false;
  mState = kEntering;
  mList.mTimer = 0;
  Play(mSounds.mEnter);
  for (int n = 0; n < mLooks.columns && mList.mEnterPosition < count; ++n, ++mList.mEnterPosition) {
    TM_CallBack* callback = nullptr;
    if (mList.mEnterPosition == count - 1) {
      auto made = boost::shared_ptr<CallBack>(new CallBack(this, 1));
      mCallBacks.push_back(made);
      callback = made.get();
    }
    mList.mItems[static_cast<size_t>(mList.mEnterPosition)]->Enter(callback);
  }
  return true;
}

bool GamePlayHud::StartExit() {
  if (mList.mEnterPosition <= 0) return false;
  mState = kLeaving;
  mList.mTimer = 0;
  Play(mSounds.mExit);
  for (int n = 0; n < mLooks.columns && mList.mEnterPosition > 0; ++n) {
    --mList.mEnterPosition;
    TM_CallBack* callback = nullptr;
    if (mList.mEnterPosition == 0) {
      auto made = boost::shared_ptr<CallBack>(new CallBack(this, 2));
      mCallBacks.push_back(made);
      callback = made.get();
    }
    mList.mItems[static_cast<size_t>(mList.mEnterPosition)]->Exit(callback);
  }
  return true;
}

void GamePlayHud::OnCallBack(int id) {
  if (id == 1 || id == 2) mState = kIdle;
}

void GamePlayHud::DropDoneCallBacks() {
  std::erase_if(mCallBacks, [](const boost::shared_ptr<CallBack>& c) { return c->done; });
}

// -1 for a meter that is not this HUD's, which FillMeter then ignores.
int GamePlayHud::IndexOf(const GamePlayHudHint* meter) const {
  for (size_t i = 0; i < mMeters.size(); ++i) {
    if (mMeters[i].get() == meter) return static_cast<int>(i);
  }
  return -1;
}

// A cancel, or no valid request, just forgets it. Otherwise the meter empties with animation, its
// record slot is set to 0, and the meter is returned to the caller. The request is then cleared,
// so each click is taken once.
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

// The flag also gates meter clicks, meter hover and the minigame tooltip. Each meter crossfades
// its disabled overlay.
void GamePlayHud::EnableButtons(bool on) {
  mButtons.mEnabled = on;
  for (const auto& meter : mMeters) {
    if (on) {
      meter->Enable();
    } else {
      meter->Disable();
    }
  }
  UpdateMinigameButton(on);
}

// An empty name clears every hinted line, struck or not. A name hints its line and clears the
// other hinted lines that are not struck, so a struck line keeps its hint flag.
void GamePlayHud::ShowItemHint(TStr itemName) {
  const TStr text = itemName.IsEmpty() ? TStr() : scenestyle::LookUp(itemName);
  for (const auto& line : mList.mItems) {
    if (!text.IsEmpty() && line->GetText() == text) {
      line->ShowHint();
    } else if (line->IsHinted() && (text.IsEmpty() || !line->IsStruck())) {
      // Only hinted lines: clearing stops a line's tweens, which would
      // leave an entering line halfway.
      line->ClearHint();
    }
  }
}

// Prefers the rightmost meter that is partly filled, then the rightmost one that is not full, and
// returns null when all are full. For example, committed parts [2, 0, 0] from left to right pick
// meter 0, and [0, 0, 0] picks meter 2.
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

// Prefers the rightmost empty meter, then the rightmost one that is not full, and returns null
// when all are full.
GamePlayHudHint* GamePlayHud::FindMeterForMinigame() {
  for (auto it = mMeters.rbegin(); it != mMeters.rend(); ++it) {
    if ((*it)->GetCommittedParts() == 0) return it->get();
  }
  for (auto it = mMeters.rbegin(); it != mMeters.rend(); ++it) {
    if ((*it)->GetCommittedParts() != GamePlayHudHint::kFullParts) return it->get();
  }
  return nullptr;
}

// Fills the meter at once, without a tween. The button is updated even for an unknown meter.
void GamePlayHud::FillMeter(GamePlayHudHint* meter) {
  if (IndexOf(meter) >= 0) meter->SetParts(GamePlayHudHint::kFullParts, false);
  UpdateMinigameButton(true);
}

bool GamePlayHud::HasFullMeter() const {
  return std::any_of(mMeters.begin(), mMeters.end(), [](const auto& m) { return m->IsFull(); });
}

// The button is enabled only when allowed and some meter still has room. The disabled picture
// fades only on a change: to 1 when disabling, to 0 when enabling, from its current alpha.
// mMetersFull records the no-room case for the tooltip.
void GamePlayHud::UpdateMinigameButton(bool allowed) {
  const bool room = std::any_of(mMeters.begin(), mMeters.end(), [](const auto& m) {
    return m->GetCommittedParts() != GamePlayHudHint::kFullParts;
  });
  const bool enabled = allowed && room;
  const bool current = mButtons.mMinigame ? !mButtons.mMinigame->IsDisabled() : mEarnAHint.mEnabled;
  if (enabled != current) {
    StopTweens(&mEarnAHint.mFade);
    AddTweenStep(&mEarnAHint.mFade, new TM_Alpha(static_cast<uint32_t>(mLooks.buttonFadeTime), 0,
                                                 mEarnAHint.mFade.drawing->alpha, enabled ? 0.0f : 1.0f, kEasing));
  }
  mEarnAHint.mEnabled = enabled;
  mEarnAHint.mMetersFull = !room;
  if (mButtons.mMinigame) mButtons.mMinigame->SetEnabled(enabled);
}

// The settings' mouse position is moved into the HUD's coordinates by subtracting the HUD's screen
// corner.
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

// A meter lights up only when it is full, the menu and the buttons are enabled, and the mouse is
// inside its hit rect. The highlight sound plays once, on entering.
void GamePlayHud::UpdateHover(const TPoint& mouse) {
  for (const auto& meter : mMeters) {
    const bool was = meter->IsHovered();
    const bool now =
        mButtons.mMenuEnabled && mButtons.mEnabled && meter->IsFull() && meter->GetHitRect().Contains(mouse.x, mouse.y);
    meter->SetHovered(now);
    if (now && !was) Play(mSounds.mHighlight);
  }
}

// While the menu is disabled the tooltip is neither shown nor hidden here, only updated. The order
// of the checks decides which text wins: a hovered meter first, then the enabled minigame button,
// then the greyed button with full meters.
void GamePlayHud::UpdateToolTip(const TPoint& mouse) {
  if (!mToolTips.mToolTip) return;
  if (mButtons.mMenuEnabled) {
    const TPoint screen{mouse.x + GetScreenRect().left, mouse.y + GetScreenRect().top};
    const bool overMeter = std::any_of(mMeters.begin(), mMeters.end(), [](const auto& m) { return m->IsHovered(); });
    if (overMeter) {
      mToolTips.mToolTip->Show(mToolTips.mMeter, screen);
    } else if (mButtons.mMinigame && mButtons.mEnabled && mEarnAHint.mEnabled &&
               mButtons.mMinigame->GetRect().Contains(mouse.x, mouse.y)) {
      mEarnAHint.mHovered = true;
      mToolTips.mToolTip->Show(mToolTips.mMinigame, screen);
    } else if (mButtons.mMinigame && mButtons.mEnabled && mEarnAHint.mMetersFull && !mToolTips.mMetersFull.IsEmpty() &&
               mButtons.mMinigame->GetRect().Contains(mouse.x, mouse.y)) {
      // The greyed button says why: there is no meter left to fill.
      mToolTips.mToolTip->Show(mToolTips.mMetersFull, screen);
    } else {
      mToolTips.mToolTip->Hide(false);
    }
  }
  mToolTips.mToolTip->Update();
}

// Callbacks are dropped first, and batches then advance. For example, animateDelay 100 and frames
// of 16 ms start the next batch on the seventh frame (112 ≥ 100). mEarnAHint.mHovered is cleared
// before UpdateToolTip sets it again for this frame.
bool GamePlayHud::Update() {
  DropDoneCallBacks();
  if (mState == kEntering || mState == kLeaving) {
    mList.mTimer += DeltaTime::Instance() ? DeltaTime::Instance()->GetDelta() : 0;
    if (mList.mTimer >= mLooks.animateDelay) {
      if (mState == kEntering) {
        StartEnter();
      } else {
        StartExit();
      }
    }
  }
  for (const auto& line : mList.mItems) line->Update();
  for (const auto& meter : mMeters) meter->Update();
  mEarnAHint.mHovered = false;
  const TPoint mouse = MousePoint();
  UpdateHover(mouse);
  UpdateToolTip(mouse);
  return TWindow::Update();
}

// Only notes which full meter was clicked (the first one whose hit rect holds the point) and
// claims the click. Emptying the meter waits for TakeHintRequest.
bool GamePlayHud::OnMouseDown(const TPoint& point) {
  if (!mButtons.mEnabled) return false;
  for (size_t i = 0; i < mMeters.size(); ++i) {
    if (mMeters[i]->IsFull() && mMeters[i]->GetHitRect().Contains(point.x, point.y)) {
      mHintRequest = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// The lines come first, then the button's base, the meters, and the button's highlight when it is
// hovered.
void GamePlayHud::Draw() {
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  for (const auto& line : mList.mItems) line->Draw();
  if (mEarnAHint.mBase->GetTexture()) mEarnAHint.mBase->Draw(mEarnAHint.mSpec);
  for (const auto& meter : mMeters) meter->Draw();
  if (mEarnAHint.mHovered && mEarnAHint.mHighlight->GetTexture()) mEarnAHint.mHighlight->Draw(mEarnAHint.mSpec);
}

void GamePlayHud::PostDraw() {
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  // Drawn in PostDraw, so the greyed button and the tooltip come after everything Draw puts down.
  if (mEarnAHint.mDisabled->GetTexture() && mEarnAHint.mDisabled->GetSpec().alpha > 0) {
    mEarnAHint.mDisabled->Draw(mEarnAHint.mSpec);
  }
  if (mToolTips.mToolTip) mToolTips.mToolTip->Draw();
}

void GamePlayHud::Pause() { SetPaused(true); }

void GamePlayHud::Resume() { SetPaused(false); }

// Only the lines' main targets and the meters' fill and disabled targets are paused. Only the
// highlight, enter and exit sounds are paused.
void GamePlayHud::SetPaused(bool paused) {
  if (TransformManager* tweens = TransformManager::Instance()) {
    auto apply = [tweens, paused](TM_Transform* target) {
      if (paused) {
        tweens->Pause(target);
      } else {
        tweens->Resume(target);
      }
    };
    for (const auto& line : mList.mItems) apply(line->GetTarget());
    for (const auto& meter : mMeters) {
      apply(meter->GetFillTarget());
      apply(meter->GetDisabledTarget());
    }
  }
  scenestyle::PauseSounds({mSounds.mHighlight, mSounds.mEnter, mSounds.mExit}, paused);
}
