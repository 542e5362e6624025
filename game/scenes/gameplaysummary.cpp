#include "game/scenes/gameplaysummary.h"

#include <iterator>
#include <string>

#include "Framework/src/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/tminstruction.h"
#include "Framework/src/tmstep.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/textgraphic.h"
#include "engine/graphics/texture.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenestyle.h"

namespace {

constexpr float kEasing = -0.5f;
constexpr float kPopScale = 0.01f;

PlayerDataRecord* Record() {
  PlayerData* data = PlayerData::Instance();
  return data ? &data->record : nullptr;
}

}  // namespace

// --- SummaryText -------------------------------------------------------------

GamePlaySummary::SummaryText::SummaryText(GamePlaySummary* owner, TLuaTable* definition) : mOwner(owner) {
  const int w = static_cast<int>(definition->GetNumber("w", 0));
  const int h = static_cast<int>(definition->GetNumber("h", 0));
  const int lineHeight = static_cast<int>(definition->GetNumber("height", 0));
  const TStr font = definition->GetString("font", "");
  const float shadow = static_cast<float>(definition->GetNumber("dropshadowoffset", 0));
  mFlags = static_cast<int>(definition->GetNumber("flags", 0));
  mBox = TRect(0, 0, w, h);
  mShadowOffset = TVec2(shadow, shadow);
  mText = TTextGraphic::Create("", w, h, mFlags, font, lineHeight, definition->GetColor("color", TColor()));
  mShadow =
      TTextGraphic::Create("", w, h, mFlags, font, lineHeight, definition->GetColor("dropshadowcolor", TColor()));
  // Each line's texture starts see-through: the texts must bring their own
  // alpha, the text over its shadow.
  if (mText) mText->SetCompositeMode(true);
  if (mShadow) mShadow->SetCompositeMode(true);
  mSprite = TSprite::Create(0);
  mTarget.drawing = &mSprite->GetSpec();
}

GamePlaySummary::SummaryText::~SummaryText() {
  RemoveTransforms(&mTarget);
  TTextGraphic::Destroy(mText);
  TTextGraphic::Destroy(mShadow);
}

void GamePlaySummary::SummaryText::SetText(TStr text) {
  if (mText) mText->SetText(text);
  if (mShadow) mShadow->SetText(text);
}

TStr GamePlaySummary::SummaryText::GetText() const { return mText ? mText->GetText() : TStr(); }

bool GamePlaySummary::SummaryText::Render() {
  TTexturePtr texture = TTexture::Create(mBox.Width(), mBox.Height(), true);
  if (!texture) return false;
  mSprite->SetTexture(texture);
  if (TRenderer* renderer = TRenderer::Existing()) renderer->SetTextureFilter(0);
  const unsigned height = static_cast<unsigned>(mBox.Height());
  if (mShadow) mShadow->Draw(mShadowOffset, height, 1.0f, 0, 1.0f, texture);
  if (mText) mText->Draw(TVec2(0, 0), height, 1.0f, 0, 1.0f, texture);
  TDrawSpec& spec = mSprite->GetSpec();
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
  mTarget.drawing->matrix.Scale(kPopScale / mTarget.scale);
  mTarget.scale = kPopScale;
  mVisible = true;
  if (!tweens) return;
  auto* grow = new TM_Step;
  grow->Add(new TM_Scale(mOwner->mGrowTime, 0, kPopScale, mOwner->mMaxScale, kEasing));
  tweens->Add(&mTarget, grow);
  auto* shrink = new TM_Step;
  shrink->Add(new TM_Scale(mOwner->mShrinkTime, 0, mOwner->mMaxScale, 1.0f, kEasing));
  tweens->Add(&mTarget, shrink);
}

void GamePlaySummary::SummaryText::Draw() {
  if (mVisible && mSprite->GetTexture()) mSprite->Draw(TDrawSpec());
}

void GamePlaySummary::SummaryText::SetPosition(float x, float y) { mSprite->GetSpec().SetPosition(x, y); }

TVec2 GamePlaySummary::SummaryText::GetPosition() const {
  const TMat3& m = mSprite->GetSpec().matrix;
  return m.Translation();
}

// --- Callbacks and spiders ---------------------------------------------------------

void GamePlaySummary::TransformComplete::OnComplete(TM_Transform*) {
  if (done) return;
  done = true;
  mOwner->OnTransitionComplete();
}

bool GamePlaySummary::SpiderDraw::Visit(TWindow* child) {
  child->DrawTree();
  return true;
}

// --- GamePlaySummary -------------------------------------------------------------

TWindow* GamePlaySummary::Create() { return new GamePlaySummary; }

GamePlaySummary::GamePlaySummary() {
  mScrim = TSprite::Create(0);
  mScrimTarget.drawing = &mScrim->GetSpec();
  mSnapshot = TSprite::Create(0);
  mSnapshotTarget.drawing = &mSnapshot->GetSpec();
}

GamePlaySummary::~GamePlaySummary() {
  scenestyle::UnregisterSound(mSoundEnter);
  scenestyle::UnregisterSound(mSoundExit);
  scenestyle::UnregisterSound(mSoundText);
  mTexts.clear();  // each line removes its own tweens
  RemoveTransforms(&mScrimTarget);
  RemoveTransforms(&mSnapshotTarget);
}

void GamePlaySummary::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  // Required, in this order; the first one missing ends the set-up.
  struct Required {
    const char* key;
    const char* message;
    int line;
  };
  static constexpr Required kTables[] = {
      {"scrim", "scrimTable", 201},
      {"window", "windowTable", 206},
      {"audio", "audioTable", 211},
      {"text", "textTable", 216},
      {"textdefinitionleft", "textDefinitionLeftTable", 221},
      {"textdefinitionright", "textDefinitionRightTable", 226},
      {"textdefinitioncenter", "textDefinitionCenterTable", 231},
  };
  std::unique_ptr<TLuaTable> tables[std::size(kTables)];
  for (size_t i = 0; i < std::size(kTables); ++i) {
    tables[i] = scenestyle::GetTable(style, kTables[i].key);
    if (!tables[i]) {
      ReportError(kTables[i].message, "gameplaysummary", kTables[i].line, true);
      return;
    }
  }
  TLuaTable& scrim = *tables[0];
  TLuaTable& window = *tables[1];
  TLuaTable& audio = *tables[2];
  TLuaTable& text = *tables[3];

  // 1. The scrim covers the screen from the panel's corner.
  mScrim->SetTexture(scenestyle::GetPicture(scrim.GetString("scrim", "")));
  mScrim->GetSpec().AnchorTopLeft();
  mScrimTime = static_cast<int>(scrim.GetNumber("scrimtime", 0));
  mScrimAlpha = static_cast<float>(scrim.GetNumber("scrimalpha", 0));

  // 2. The transition, the texts' timing and the sounds.
  mTransitionTime = static_cast<int>(window.GetNumber("transitiontime", 0));
  mOffsetX = static_cast<int>(window.GetNumber("xoffset", 0));
  mOffsetY = static_cast<int>(window.GetNumber("yoffset", 0));
  mRotationAmount = static_cast<float>(window.GetNumber("rotationamount", 0));
  mGrowTime = static_cast<int>(text.GetNumber("growtime", 0));
  mShrinkTime = static_cast<int>(text.GetNumber("shrinktime", 0));
  mMaxScale = static_cast<float>(text.GetNumber("maxscale", 0));
  mTextDelay = static_cast<int>(text.GetNumber("textdelay", 0));
  mSoundEnter = scenestyle::RegisterSound(audio.GetString("dialogenter", ""));
  mSoundExit = scenestyle::RegisterSound(audio.GetString("dialogexit", ""));
  mSoundText = scenestyle::RegisterSound(audio.GetString("textenter", ""));

  // 3. A finished story shows only the time.
  const PlayerDataRecord* record = Record();
  mGameComplete = record && record->gameComplete != 0;
  const int lines = mGameComplete ? 1 : 4;

  // 4. The lines are placed against the panel's area.
  TRect area = GetLocalRect();
  if (TWindow* panel = SummaryWindow()) area = panel->GetRect();
  const int xLeft = static_cast<int>(text.GetNumber("xleft", 0)) + area.left;
  const int xRight = area.right + static_cast<int>(text.GetNumber("xright", 0));
  const int yStart = static_cast<int>(text.GetNumber("ystart", 0)) + area.top;
  const int yStep = static_cast<int>(text.GetNumber("ydist", 0));

  // 5. The rating, the labels top to bottom, the values bottom to top.
  auto add = [this](TLuaTable* definition, float x, float y) {
    auto line = boost::shared_ptr<SummaryText>(new SummaryText(this, definition));
    line->SetPosition(x, y);
    mTexts.push_back(line);
  };
  float ratingY = static_cast<float>(yStart - yStep);
  if (lines == 4) ratingY -= static_cast<float>(text.GetNumber("textyoffset", 0));
  add(tables[6].get(), 400, ratingY);
  for (int i = 1; i <= lines; ++i) add(tables[4].get(), xLeft, yStart + (i - 1) * yStep);
  for (int i = 0; i < lines; ++i) add(tables[5].get(), xRight, yStart + (lines - 1 - i) * yStep);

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

TWindow* GamePlaySummary::SummaryWindow() {
  TWindow* panel = nullptr;
  for (TWindow* child : GetChildren()) {
    if (child->GetName() == "summarywindow") panel = child;
  }
  if (!panel) ReportError("summarywindow", "gameplaysummary", 241, false);
  return panel;
}

GamePlaySummary::SummaryText* GamePlaySummary::GetText(int index) const {
  return index >= 0 && index < GetTextCount() ? mTexts[index].get() : nullptr;
}

TStr GamePlaySummary::FormatTime(uint32_t elapsedMs) {
  const uint32_t minutes = elapsedMs / 60000;
  const uint32_t seconds = (elapsedMs % 60000) / 1000;
  return TStr::Format("%u:%02u", minutes, seconds);
}

TStr GamePlaySummary::RatingLabel(float accuracy) {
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
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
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
  const TStr rating = scenestyle::LookUp(RatingLabel(accuracy));

  // 4. The time and the money; the money left becomes the player's.
  auto set = [this](int index, TStr value) {
    if (SummaryText* line = GetText(index)) line->SetText(value);
  };
  PlayerDataRecord* record = Record();
  if (mGameComplete) {
    set(2, time);
  } else {
    const int32_t money = (record ? record->money : 0) + (taken ? spent : 0);
    set(8, time);
    set(7, TStr::Format("%s%d", symbol.CStr(), money));
    set(6, TStr::Format("%s%d", symbol.CStr(), spent));
    set(5, TStr::Format("%s%d", symbol.CStr(), money - spent));
    if (record && !taken) record->money = money - spent;
  }

  // 5. The rating inside its sentence.
  set(0, FormatStatus(format, rating));

  // 6. Shown, but drawn only once the snapshot exists.
  SetFlags(GetFlags() | kWindowShown);
  mSnapshot->GetSpec().SetPosition(static_cast<float>(GetWidth()) / 2, static_cast<float>(GetHeight()) / 2);
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
  mState = kWaitingForSnapshot;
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
  if (!mSnapshot->GetTexture()) {
    TTexturePtr texture = TTexture::Create(GetWidth(), GetHeight(), true);
    if (!texture) {
      ReportError("ERROR: TTexture::Create failed", "gameplaysummary", 511, false);
      return false;
    }
    mSnapshot->SetTexture(texture);
  }
  // 4. The buttons drawn twice, on black and then in the second mode.
  TRenderer* renderer = TRenderer::Existing();
  const TTexturePtr target = mSnapshot->GetTexture();
  ShowChildren(true);
  if (!renderer || !renderer->BeginRenderTarget(target, 1)) {
    ReportError("BeginRenderTarget", "gameplaysummary", 522, false);
    ShowChildren(false);  // the panel is not to be seen half made
    return false;
  }
  const TTexture::Size padded = target->GetPaddedSize();
  renderer->FillRect(TRect(0, 0, padded.width, padded.height), TColor{0, 0, 0, 1}, target);
  ForEachChild(&mDrawSpider, false);
  renderer->EndRenderTarget();
  if (!renderer->BeginRenderTarget(target, 4)) {
    ReportError("BeginRenderTarget", "gameplaysummary", 537, false);
    ShowChildren(false);
    return false;
  }
  ForEachChild(&mDrawSpider, false);
  renderer->EndRenderTarget();
  // 5. The render is no game time.
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
  mSnapshotReady = true;
  ShowChildren(false);
  return true;
}

void GamePlaySummary::DropDoneCallBacks() {
  std::erase_if(mCallBacks, [](const boost::shared_ptr<TransformComplete>& c) { return c->done; });
}

void GamePlaySummary::PopNextText() {
  if (mNextText % 2 == 1) {
    if (AudioManager* audio = AudioManager::Instance(); audio && !mSoundText.IsEmpty()) audio->Play(mSoundText);
  }
  mTexts[mNextText]->Pop();
  ++mNextText;
  mTextTimer = mTextDelay;
}

bool GamePlaySummary::Update() {
  DropDoneCallBacks();
  if (mState == kOpen) {
    const int delta = DeltaTime::Instance() ? DeltaTime::Instance()->GetDelta() : 0;
    // A timer of 0 means that popping has stopped.
    while (mNextText < GetTextCount() && mTextTimer != 0) {
      if (mTextTimer > delta) {
        mTextTimer -= delta;
        break;
      }
      PopNextText();
    }
  } else if (mState == kWaitingForSnapshot && mSnapshotReady) {
    mState = kOpening;
    TransformManager* tweens = TransformManager::Instance();
    if (tweens) {
      auto* fade = new TM_Step;
      fade->Add(new TM_Alpha(mScrimTime, 0, 0.0f, mScrimAlpha, kEasing));
      tweens->Add(&mScrimTarget, fade);
      const TMat3& m = mSnapshot->GetSpec().matrix;
      const TVec2 place = m.Translation();
      const TVec2 from(place.x + static_cast<float>(mOffsetX), place.y + static_cast<float>(mOffsetY));
      auto* slide = new TM_Step;
      slide->Add(new TM_Rotate(mTransitionTime, 0, -mRotationAmount, 0.0f, kEasing));
      slide->Add(new TM_Move(mTransitionTime, 0, from, place, kEasing));
      auto callback = boost::shared_ptr<TransformComplete>(new TransformComplete(this));
      mCallBacks.push_back(callback);
      mSnapshotTarget.callback = callback.get();
      tweens->Add(&mSnapshotTarget, slide);
    } else {
      OnTransitionComplete();
    }
    if (AudioManager* audio = AudioManager::Instance(); audio && !mSoundEnter.IsEmpty()) audio->Play(mSoundEnter);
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
  if (mState == kWaitingForSnapshot || mState == kCreated) return;
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  if (mScrim->GetTexture()) mScrim->Draw(TDrawSpec());
  if (mState == kOpening && mSnapshot->GetTexture()) mSnapshot->Draw(TDrawSpec());
}

void GamePlaySummary::PostDraw() {
  if (mState != kOpen) return;
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  for (const auto& line : mTexts) line->Draw();
}

void GamePlaySummary::Pause() { SetPaused(true); }

void GamePlaySummary::Resume() { SetPaused(false); }

void GamePlaySummary::SetPaused(bool paused) {
  if (TransformManager* tweens = TransformManager::Instance()) {
    std::vector<TM_Transform*> targets{&mSnapshotTarget};
    for (const auto& line : mTexts) targets.push_back(line->GetTarget());
    for (TM_Transform* target : targets) {
      if (paused) {
        tweens->Pause(target);
      } else {
        tweens->Resume(target);
      }
    }
  }
  scenestyle::PauseSounds({mSoundEnter, mSoundExit, mSoundText}, paused);
}
