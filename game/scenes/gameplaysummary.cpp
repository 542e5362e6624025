/*
 * Builds the end-of-scene results panel from its window description and moves it through four
 * states. PostInit reads the required tables and looks, registers the sounds and makes the rating,
 * label and value lines. SetResults fills the values, writes the money left back to the player
 * record and asks for a texture pass. RenderSnapshot then draws each line and the panel's children
 * into textures, after which Update fades the scrim and turns and slides the snapshot in. The
 * completion callback opens the panel, and from then on Update pops the lines one at a time while
 * Draw and PostDraw split the drawing by state.
 */
#include "game/scenes/gameplaysummary.h"

#include <iterator>
#include <string>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/texture.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenestyle.h"

namespace {

// Passed as the last argument of every scale, alpha, rotate and move tween the panel starts.
constexpr float kEasing = -0.5f;
// The scale a line jumps to when it pops, before it grows to maxScale and shrinks back to 1.
constexpr float kPopScale = 0.01f;

using SummaryLineLooks = GamePlaySummary::SummaryText::Looks;
// ReadStyle walks these keys to fill one line's Looks from its text definition table.
constexpr TStyleKey<SummaryLineLooks> kSummaryLineKeys[] = {
    StyleInt("w", &SummaryLineLooks::w),
    StyleInt("h", &SummaryLineLooks::h),
    StyleInt("height", &SummaryLineLooks::lineHeight),
    StyleString("font", &SummaryLineLooks::font),
    StyleFloat("dropshadowoffset", &SummaryLineLooks::shadowOffset),
    StyleInt("flags", &SummaryLineLooks::flags),
    StyleColor("color", &SummaryLineLooks::colour),
    StyleColor("dropshadowcolor", &SummaryLineLooks::shadowColour),
};

// The panel's required tables, in the order their reports go.
struct SummaryTables {
  std::unique_ptr<TLuaTable> scrim;
  std::unique_ptr<TLuaTable> window;
  std::unique_ptr<TLuaTable> audio;
  std::unique_ptr<TLuaTable> text;
  std::unique_ptr<TLuaTable> left;
  std::unique_ptr<TLuaTable> right;
  std::unique_ptr<TLuaTable> centre;
};
// Each entry carries the report made when its table is absent, and the tests find that report's
// name, file and number in the log. ReadStyle stops at the first missing table, so only that table
// is reported and PostInit returns without making any line.
constexpr TStyleKey<SummaryTables> kSummaryTableKeys[] = {
    StyleTable("scrim", &SummaryTables::scrim, {"scrimTable", "gameplaysummary", 201, true}),
    StyleTable("window", &SummaryTables::window, {"windowTable", "gameplaysummary", 206, true}),
    StyleTable("audio", &SummaryTables::audio, {"audioTable", "gameplaysummary", 211, true}),
    StyleTable("text", &SummaryTables::text, {"textTable", "gameplaysummary", 216, true}),
    StyleTable("textdefinitionleft", &SummaryTables::left, {"textDefinitionLeftTable", "gameplaysummary", 221, true}),
    StyleTable("textdefinitionright", &SummaryTables::right,
               {"textDefinitionRightTable", "gameplaysummary", 226, true}),
    StyleTable("textdefinitioncenter", &SummaryTables::centre,
               {"textDefinitionCenterTable", "gameplaysummary", 231, true}),
};

using SummaryLooks = GamePlaySummary::Looks;
// Keys read inside the description's "scrim" table; the next three arrays do the same for
// "window", "text" and "audio", and kSummaryKeys nests them under those names.
constexpr TStyleKey<SummaryLooks> kSummaryScrimKeys[] = {
    StyleString("scrim", &SummaryLooks::scrim),
    StyleInt("scrimtime", &SummaryLooks::scrimTime),
    StyleFloat("scrimalpha", &SummaryLooks::scrimAlpha),
};
constexpr TStyleKey<SummaryLooks> kSummaryWindowKeys[] = {
    StyleInt("transitiontime", &SummaryLooks::transitionTime),
    StyleInt("xoffset", &SummaryLooks::offsetX),
    StyleInt("yoffset", &SummaryLooks::offsetY),
    StyleFloat("rotationamount", &SummaryLooks::rotationAmount),
};
constexpr TStyleKey<SummaryLooks> kSummaryTextKeys[] = {
    StyleInt("growtime", &SummaryLooks::growTime),
    StyleInt("shrinktime", &SummaryLooks::shrinkTime),
    StyleFloat("maxscale", &SummaryLooks::maxScale),
    StyleInt("textdelay", &SummaryLooks::textDelay),
    StyleInt("xleft", &SummaryLooks::xLeft),
    StyleInt("xright", &SummaryLooks::xRight),
    StyleInt("ystart", &SummaryLooks::yStart),
    StyleInt("ydist", &SummaryLooks::yStep),
    StyleFloat("textyoffset", &SummaryLooks::textYOffset),
};
constexpr TStyleKey<SummaryLooks> kSummaryAudioKeys[] = {
    StyleString("dialogenter", &SummaryLooks::soundEnter),
    StyleString("dialogexit", &SummaryLooks::soundExit),
    StyleString("textenter", &SummaryLooks::soundText),
};
constexpr TStyleKey<SummaryLooks> kSummaryKeys[] = {
    StyleInTable<kSummaryScrimKeys>("scrim"),
    StyleInTable<kSummaryWindowKeys>("window"),
    StyleInTable<kSummaryTextKeys>("text"),
    StyleInTable<kSummaryAudioKeys>("audio"),
};

// The player's save record, or null when no PlayerData instance exists; then PostInit treats the
// game as unfinished and SetResults shows a card of 0 and writes nothing back.
PlayerDataRecord* Record() {
  PlayerData* data = PlayerData::Instance();
  return data ? &data->record : nullptr;
}

}  // namespace

// --- SummaryText -------------------------------------------------------------

GamePlaySummary::SummaryText::SummaryText(GamePlaySummary* owner, TLuaTable* definition) : mOwner(owner) {
  // The same font, size, flags and line height make both the text and its shadow, so the two line
  // up and differ only in colour and in the offset Render draws the shadow at.
  Looks looks;
  ReadStyle(*definition, kSummaryLineKeys, looks, ReportError);
  mFlags = looks.flags;
  mBox = TRect(0, 0, looks.w, looks.h);
  // One dropshadowoffset value shifts the shadow by the same amount along both axes.
  mShadowOffset = TVec2(looks.shadowOffset, looks.shadowOffset);
  mText = TTextGraphic::Create("", looks.w, looks.h, mFlags, looks.font, looks.lineHeight, looks.colour);
  mShadow = TTextGraphic::Create("", looks.w, looks.h, mFlags, looks.font, looks.lineHeight, looks.shadowColour);
  // Each line's texture starts see-through: the texts must bring their own
  // alpha, the text over its shadow.
  if (mText) mText->SetCompositeMode(true);
  if (mShadow) mShadow->SetCompositeMode(true);
  // The sprite starts without a texture and Draw skips the line until Render gives it one; the
  // target points at the sprite's spec so the pop tweens scale that sprite.
  mSprite = TSprite::Create(0);
  mTarget.drawing = &mSprite->GetSpec();
}

GamePlaySummary::SummaryText::~SummaryText() {
  // The tweens are removed first, because they hold mTarget, a member, and must not run on it once
  // the line is gone.
  RemoveTransforms(&mTarget);
  TTextGraphic::Destroy(mText);
  TTextGraphic::Destroy(mShadow);
}

void GamePlaySummary::SummaryText::SetText(TStr text) {
  if (mText) mText->SetText(text);
  if (mShadow) mShadow->SetText(text);
}

// Empty when the text graphic could not be made.
TStr GamePlaySummary::SummaryText::GetText() const { return mText ? mText->GetText() : TStr(); }

bool GamePlaySummary::SummaryText::Render() {
  // Each call makes a fresh texture of the box's size and hands it to the sprite, so text set
  // after a render shows only after the next render.
  TTexturePtr texture = TTexture::Create(mBox.Width(), mBox.Height(), true);
  if (!texture) return false;
  mSprite->SetTexture(texture);
  if (TRenderer* renderer = TRenderer::Existing()) renderer->SetTextureFilter(0);
  const unsigned height = static_cast<unsigned>(mBox.Height());
  // Shadow first, so the text lands over it; both start at the box's top left, the shadow moved by
  // its offset.
  if (mShadow) mShadow->Draw(mShadowOffset, height, 1.0f, 0, 1.0f, texture);
  if (mText) mText->Draw(TVec2(0, 0), height, 1.0f, 0, 1.0f, texture);
  TDrawSpec& spec = mSprite->GetSpec();
  // The anchor is the point SetPosition places: the left edge for a left-aligned line, the middle
  // or the right edge for centred or right-aligned ones, always at half the texture's height. A
  // 200-wide centred line placed at x 400 spans 300 to 500.
  float pivotX = 0;
  if (mFlags & TTextGraphic::kCentre) {
    pivotX = static_cast<float>(texture->GetWidth()) / 2;
  } else if (mFlags & TTextGraphic::kRight) {
    pivotX = static_cast<float>(texture->GetWidth());
  }
  spec.AnchorAt(TVec2(pivotX, static_cast<float>(texture->GetHeight()) / 2));
  return true;
}

void GamePlaySummary::SummaryText::Pop() {
  TransformManager* tweens = TransformManager::Instance();
  // Multiplying by the ratio of new to tracked scale brings the matrix to kPopScale from whatever
  // scale is tracked; after a finished pop the tracked scale is 1, so the matrix shrinks by 0.01.
  mTarget.drawing->matrix.Scale(kPopScale / mTarget.scale);
  mTarget.scale = kPopScale;
  mVisible = true;
  if (!tweens) return;
  // Two steps on one target: the first grows it from kPopScale to maxScale over growTime, the
  // second takes it from maxScale to 1 over shrinkTime.
  auto* grow = new TM_Step;
  grow->Add(new TM_Scale(mOwner->mLooks.growTime, 0, kPopScale, mOwner->mLooks.maxScale, kEasing));
  tweens->Add(&mTarget, grow);
  auto* shrink = new TM_Step;
  shrink->Add(new TM_Scale(mOwner->mLooks.shrinkTime, 0, mOwner->mLooks.maxScale, 1.0f, kEasing));
  tweens->Add(&mTarget, shrink);
}

void GamePlaySummary::SummaryText::Draw() {
  if (mVisible && mSprite->GetTexture()) mSprite->Draw(TDrawSpec());
}

void GamePlaySummary::SummaryText::SetPosition(float x, float y) { mSprite->GetSpec().SetPosition(x, y); }

// The sprite's translation, which is the anchor point placed by SetPosition rather than the box's
// corner.
TVec2 GamePlaySummary::SummaryText::GetPosition() const {
  const TMat3& m = mSprite->GetSpec().matrix;
  return m.Translation();
}

// --- Callbacks and spiders ---------------------------------------------------------

void GamePlaySummary::TransformComplete::OnComplete(TM_Transform*) {
  // The done flag turns a second completion into a no-op and lets DropDoneCallBacks erase this
  // callback on the next Update.
  if (done) return;
  done = true;
  mOwner->OnTransitionComplete();
}

// Draws the visited child's whole window tree into the current render target and returns true for
// each child.
bool GamePlaySummary::SpiderDraw::Visit(TWindow* child) {
  child->DrawTree();
  return true;
}

// --- GamePlaySummary -------------------------------------------------------------

TWindow* GamePlaySummary::Create() { return new GamePlaySummary; }

// Pointing each target at its sprite's spec makes the alpha tween fade the scrim and the rotate
// and move tweens turn and slide the snapshot.
GamePlaySummary::GamePlaySummary() {
  mScrim.mTarget.drawing = &mScrim.mSprite->GetSpec();
  mSnapshot.mTarget.drawing = &mSnapshot.mSprite->GetSpec();
}

GamePlaySummary::~GamePlaySummary() {
  scenestyle::UnregisterSound(mSounds.mEnter);
  scenestyle::UnregisterSound(mSounds.mExit);
  scenestyle::UnregisterSound(mSounds.mText);
  mTexts.clear();  // each line removes its own tweens
  RemoveTransforms(&mScrim.mTarget);
  RemoveTransforms(&mSnapshot.mTarget);
}

void GamePlaySummary::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  // Required, in this order; the first one missing ends the set-up.
  SummaryTables tables;
  // Nothing else is read or made when a table is missing, so mTexts stays empty and SetResults
  // later returns at once.
  if (!ReadStyle(*style, kSummaryTableKeys, tables, ReportError)) return;
  // Its result is not checked; the set-up goes on whatever this read reports.
  ReadStyle(*style, kSummaryKeys, mLooks, ReportError);

  // 1. The scrim covers the screen from the panel's corner.
  mScrim.mSprite->SetTexture(scenestyle::GetPicture(mLooks.scrim));
  mScrim.mSprite->GetSpec().AnchorTopLeft();

  // 2. The sounds.
  mSounds.mEnter = scenestyle::RegisterSound(mLooks.soundEnter);
  mSounds.mExit = scenestyle::RegisterSound(mLooks.soundExit);
  mSounds.mText = scenestyle::RegisterSound(mLooks.soundText);

  // 3. A finished story shows only the time.
  const PlayerDataRecord* record = Record();
  // Any nonzero gameComplete counts as finished; without a record the panel shows all four rows.
  mGameComplete = record && record->gameComplete != 0;
  // The number of label rows: 1 gives three lines in all (rating, time label, time), 4 gives nine.
  const int lines = mGameComplete ? 1 : 4;

  // 4. The lines are placed against the panel's area.
  TRect area = GetLocalRect();
  // Without a summarywindow child the panel's own local rectangle is used, after SummaryWindow's
  // report.
  if (TWindow* panel = SummaryWindow()) area = panel->GetRect();
  const int xLeft = mLooks.xLeft + area.left;
  // xRight is added to the right edge, so a negative value moves the right column inward: with the
  // area ending at 600 and xRight -20, the values sit at x 580.
  const int xRight = area.right + mLooks.xRight;
  const int yStart = mLooks.yStart + area.top;
  const int yStep = mLooks.yStep;

  // 5. The rating, the labels top to bottom, the values bottom to top.
  auto add = [this](TLuaTable* definition, float x, float y) {
    auto line = boost::shared_ptr<SummaryText>(new SummaryText(this, definition));
    line->SetPosition(x, y);
    mTexts.push_back(line);
  };
  // The rating sits one step above the first row, lifted by textYOffset only when the money rows
  // are shown. With yStart 40 over an area top of 150, yStep 30 and an offset of 10, that is 190 -
  // 30 - 10 = 150.
  float ratingY = static_cast<float>(yStart - yStep);
  if (lines == 4) ratingY -= mLooks.textYOffset;
  // The rating's x is fixed at 400 and does not follow the area.
  add(tables.centre.get(), 400, ratingY);
  // Labels take indices 1 to lines, from the top row down.
  for (int i = 1; i <= lines; ++i) add(tables.left.get(), xLeft, yStart + (i - 1) * yStep);
  // Values take the next indices from the bottom row up, so the last index sits beside label 1.
  // With four rows, index 8 is the time, 7 the card, 6 the spent and 5 the left amount, the layout
  // SetResults writes to.
  for (int i = 0; i < lines; ++i) add(tables.right.get(), xRight, yStart + (lines - 1 - i) * yStep);

  // 6. The labels.
  mTexts[1]->SetText(scenestyle::LookUp("timespent"));
  if (lines == 4) {
    mTexts[2]->SetText(scenestyle::LookUp("creditoncard"));
    mTexts[3]->SetText(scenestyle::LookUp("creditspent"));
    mTexts[4]->SetText(scenestyle::LookUp("creditleft"));
  }

  // 7. Invisible until the results come.
  SetFlags(GetFlags() & ~kWindowShown);
}

// The scan keeps going after a match, so the last child named summarywindow wins.
TWindow* GamePlaySummary::SummaryWindow() {
  TWindow* panel = nullptr;
  for (TWindow* child : GetChildren()) {
    if (child->GetName() == "summarywindow") panel = child;
  }
  // Reported with false, unlike the required tables, and the caller goes on with the panel's own
  // rectangle.
  if (!panel) ReportError("summarywindow", "gameplaysummary", 241, false);
  return panel;
}

GamePlaySummary::SummaryText* GamePlaySummary::GetText(int index) const {
  // Null for any index outside the lines, which is every index on a panel whose set-up stopped.
  return index >= 0 && index < GetTextCount() ? mTexts[index].get() : nullptr;
}

TStr GamePlaySummary::FormatTime(uint32_t elapsedMs) {
  // Whole minutes with no hour field, and seconds with the milliseconds dropped: 125000 gives 2
  // and 5, shown as "2:05", and 3600000 gives "60:00".
  const uint32_t minutes = elapsedMs / 60000;
  const uint32_t seconds = (elapsedMs % 60000) / 1000;
  return TStr::Format("%u:%02u", minutes, seconds);
}

TStr GamePlaySummary::RatingLabel(float accuracy) {
  // Each threshold is exclusive: 0.6 is status4, 0.61 status3, 0.81 status2, and 1.0 or more
  // status1.
  if (accuracy < 0.61f) return "summarystatus4";
  if (accuracy < 0.81f) return "summarystatus3";
  if (accuracy < 1.0f) return "summarystatus2";
  return "summarystatus1";
}

TStr GamePlaySummary::FormatStatus(TStr format, TStr argument) {
  const char* p = format.CStr();
  std::string out;
  bool used = false;
  for (; *p; ++p) {
    // Reading p[1] stays inside the string: p[0] is not the terminator, so p[1] is at worst the
    // terminator, and a trailing "%" falls through to the plain copy.
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      // Skips the second %, so "100%%" yields a single "100%".
      ++p;
    } else if (p[0] == '%' && p[1] == 's' && !used) {
      out += argument.CStr();
      used = true;
      ++p;
    } else {
      out += *p;
    }
  }
  return TStr(out.c_str());
}

void GamePlaySummary::SetResults(uint32_t elapsedMs, float accuracy, int32_t spent, bool taken) {
  // A panel whose set-up failed has nothing to show (the game is quitting).
  if (mTexts.empty()) return;
  // 1-3. The texts' parts.
  const TStr symbol = scenestyle::LookUp("currencysymbol");
  const TStr format = scenestyle::LookUp("summarystatus");
  const TStr time = FormatTime(elapsedMs);
  // The accuracy picks a label, and that label's text in the string table goes into the status
  // sentence.
  const TStr rating = scenestyle::LookUp(RatingLabel(accuracy));

  // 4. The time and the money; the money left becomes the player's.
  auto set = [this](int index, TStr value) {
    // Writing through GetText ignores an index past the lines.
    if (SummaryText* line = GetText(index)) line->SetText(value);
  };
  PlayerDataRecord* record = Record();
  // A finished story has only three lines, so the time goes to index 2 and the money is left
  // untouched.
  if (mGameComplete) {
    set(2, time);
  } else {
    // The card shows the money from before the scene: when taken, the record has already lost the
    // spent credit, so it is added back. With money 5000, spent 1200 and not taken, the lines read
    // "$5000", "$1200" and "$3800".
    const int32_t money = (record ? record->money : 0) + (taken ? spent : 0);
    set(8, time);
    set(7, TStr::Format("%s%d", symbol.CStr(), money));
    set(6, TStr::Format("%s%d", symbol.CStr(), spent));
    set(5, TStr::Format("%s%d", symbol.CStr(), money - spent));
    // Only an untaken result writes back; the left amount may go negative, so 300 - 500 shows
    // "$-200" and leaves a record of -200.
    if (record && !taken) record->money = money - spent;
  }

  // 5. The rating inside its sentence.
  set(0, FormatStatus(format, rating));

  // 6. Shown, but drawn only once the snapshot exists.
  SetFlags(GetFlags() | kWindowShown);
  // The snapshot is centred on the panel, which is also where the slide started in Update ends.
  mSnapshot.mSprite->GetSpec().SetPosition(static_cast<float>(GetWidth()) / 2, static_cast<float>(GetHeight()) / 2);
  // Asks for the texture pass that calls RenderSnapshot; until that succeeds the state stays
  // kWaitingForSnapshot and Draw draws nothing.
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
  mState = kWaitingForSnapshot;
  // The buttons stay hidden until OnTransitionComplete, although the panel's own shown flag is set
  // above.
  ShowChildren(false);
}

void GamePlaySummary::ShowChildren(bool show) {
  for (TWindow* child : GetChildren()) {
    child->SetFlags(show ? child->GetFlags() | kWindowShown : child->GetFlags() & ~kWindowShown);
  }
}

bool GamePlaySummary::RenderSnapshot() {
  // 1. Every text line into its own texture.
  for (const auto& line : mTexts) {
    if (!line->Render()) {
      ReportError("TTexture::Create failed", "gameplaysummary", 127, false);
      return false;
    }
  }
  // 2. The panel itself only once the results are in.
  if (mState != kWaitingForSnapshot) return true;
  // 3.
  if (!mSnapshot.mSprite->GetTexture()) {
    TTexturePtr texture = TTexture::Create(GetWidth(), GetHeight(), true);
    if (!texture) {
      ReportError("ERROR: TTexture::Create failed", "gameplaysummary", 511, false);
      return false;
    }
    mSnapshot.mSprite->SetTexture(texture);
  }
  // 4. The buttons drawn twice, on black and then in the second mode.
  TRenderer* renderer = TRenderer::Existing();
  const TTexturePtr target = mSnapshot.mSprite->GetTexture();
  // The children are shown only for the length of the render so they are drawn into the texture,
  // and hidden again on every way out so the screen does not show them before the transition ends.
  ShowChildren(true);
  if (!renderer || !renderer->BeginRenderTarget(target, 1)) {
    ReportError("BeginRenderTarget", "gameplaysummary", 522, false);
    ShowChildren(false);  // the panel is not to be seen half made
    return false;
  }
  const TTexture::Size padded = target->GetPaddedSize();
  // The whole padded texture is filled with opaque black, not just the panel's width and height,
  // before the first pass.
  renderer->FillRect(TRect(0, 0, padded.width, padded.height), TColor{0, 0, 0, 1}, target);
  ForEachChild(&mDrawSpider, false);
  renderer->EndRenderTarget();
  // The second pass draws the same children again, this time with mode 4.
  if (!renderer->BeginRenderTarget(target, 4)) {
    ReportError("BeginRenderTarget", "gameplaysummary", 537, false);
    ShowChildren(false);
    return false;
  }
  ForEachChild(&mDrawSpider, false);
  renderer->EndRenderTarget();
  // 5. The render is no game time.
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
  // Update sees this flag and starts the transition; a failed pass leaves it false and the panel
  // waiting.
  mSnapshot.mReady = true;
  ShowChildren(false);
  return true;
}

void GamePlaySummary::DropDoneCallBacks() {
  // The callbacks are kept here because the snapshot target holds only a raw pointer; each is
  // dropped only after OnComplete has set done.
  std::erase_if(mCallBacks, [](const boost::shared_ptr<TransformComplete>& c) { return c->done; });
}

void GamePlaySummary::PopNextText() {
  // Odd indices play the pop sound: with nine lines that is labels 1 and 3 and values 5 and 7,
  // while the rating and index 8 pop silently.
  if (mNextText % 2 == 1) {
    if (AudioManager* audio = AudioManager::Instance(); audio && !mSounds.mText.IsEmpty()) audio->Play(mSounds.mText);
  }
  mTexts[mNextText]->Pop();
  ++mNextText;
  // Restarts the wait from the full delay; a delay of 0 stops all further pops.
  mTextTimer = mLooks.textDelay;
}

bool GamePlaySummary::Update() {
  DropDoneCallBacks();
  if (mState == kOpen) {
    // Without a clock the delta is 0 and the timer never runs down.
    const int delta = DeltaTime::Instance() ? DeltaTime::Instance()->GetDelta() : 0;
    // A timer of 0 means that popping has stopped.
    while (mNextText < GetTextCount() && mTextTimer != 0) {
      // A timer equal to the delta pops, since only a larger one waits.
      if (mTextTimer > delta) {
        mTextTimer -= delta;
        break;
      }
      PopNextText();
    }
  } else if (mState == kWaitingForSnapshot && mSnapshot.mReady) {
    mState = kOpening;
    TransformManager* tweens = TransformManager::Instance();
    if (tweens) {
      auto* fade = new TM_Step;
      // The scrim fades from 0 to scrimAlpha with no callback, so only the snapshot's tween ends
      // the transition.
      fade->Add(new TM_Alpha(mLooks.scrimTime, 0, 0.0f, mLooks.scrimAlpha, kEasing));
      tweens->Add(&mScrim.mTarget, fade);
      const TMat3& m = mSnapshot.mSprite->GetSpec().matrix;
      const TVec2 place = m.Translation();
      // The slide starts offsetX, offsetY away from the centred place and ends on it, while the
      // turn goes from -rotationAmount to 0 over the same time.
      const TVec2 from(place.x + static_cast<float>(mLooks.offsetX), place.y + static_cast<float>(mLooks.offsetY));
      auto* slide = new TM_Step;
      slide->Add(new TM_Rotate(mLooks.transitionTime, 0, -mLooks.rotationAmount, 0.0f, kEasing));
      slide->Add(new TM_Move(mLooks.transitionTime, 0, from, place, kEasing));
      auto callback = boost::shared_ptr<TransformComplete>(new TransformComplete(this));
      mCallBacks.push_back(callback);
      // The target takes a raw pointer; mCallBacks keeps the callback alive until
      // DropDoneCallBacks finds it done.
      mSnapshot.mTarget.callback = callback.get();
      tweens->Add(&mSnapshot.mTarget, slide);
    } else {
      // Without a tween manager the panel opens at once.
      OnTransitionComplete();
    }
    // The enter sound plays in both cases, once per opening.
    if (AudioManager* audio = AudioManager::Instance(); audio && !mSounds.mEnter.IsEmpty()) audio->Play(mSounds.mEnter);
  }
  return TWindow::Update();
}

void GamePlaySummary::OnTransitionComplete() {
  mState = kOpen;
  ShowChildren(true);
  mNextText = 0;
  mTextTimer = 1;  // the first text pops on the next frame
}

void GamePlaySummary::Draw() {
  // Before the snapshot exists nothing is drawn, even though the panel's shown flag is already
  // set.
  if (mState == kWaitingForSnapshot || mState == kCreated) return;
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  if (mScrim.mSprite->GetTexture()) mScrim.mSprite->Draw(TDrawSpec());
  // The snapshot stands in for the children only while opening; once open, the children draw
  // themselves and PostDraw adds the lines.
  if (mState == kOpening && mSnapshot.mSprite->GetTexture()) mSnapshot.mSprite->Draw(TDrawSpec());
}

void GamePlaySummary::PostDraw() {
  // Lines are drawn only once open, and each one still skips itself until popped.
  if (mState != kOpen) return;
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  for (const auto& line : mTexts) line->Draw();
}

void GamePlaySummary::Pause() { SetPaused(true); }

void GamePlaySummary::Resume() { SetPaused(false); }

void GamePlaySummary::SetPaused(bool paused) {
  if (TransformManager* tweens = TransformManager::Instance()) {
    // Only the snapshot and line targets are paused or resumed here; the three sounds follow
    // together below.
    std::vector<TM_Transform*> targets{&mSnapshot.mTarget};
    for (const auto& line : mTexts) targets.push_back(line->GetTarget());
    for (TM_Transform* target : targets) {
      if (paused) {
        tweens->Pause(target);
      } else {
        tweens->Resume(target);
      }
    }
  }
  scenestyle::PauseSounds({mSounds.mEnter, mSounds.mExit, mSounds.mText}, paused);
}
