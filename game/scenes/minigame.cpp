#include "game/scenes/minigame.h"

#include <algorithm>
#include <cmath>

#include "Framework/src/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/fadeeffect.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/mouseoverlay.h"
#include "Framework/src/particlerandom.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/soundplayadata.h"
#include "Framework/src/tminstruction.h"
#include "Framework/src/tmstep.h"
#include "Framework/src/tooltip.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/luaparticlesystem.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/script/luatable.h"
#include "engine/script/script.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenestyle.h"
#include "game/scenes/tutorial.h"

namespace {

constexpr const char* kSource = "minigame";
constexpr float kEasing = -0.5f;
constexpr float kLandingEasing = -0.75f;
constexpr float kRingStartScale = 0.01f;
// Strike rows are centred on the screen's width.
constexpr int kScreenWidth = 800;

using Table = std::unique_ptr<TLuaTable>;

int Int(const TLuaTable& t, const char* key) { return static_cast<int>(t.GetNumber(key, 0)); }
float Float(const TLuaTable& t, const char* key) { return static_cast<float>(t.GetNumber(key, 0)); }

TSpritePtr Picture(TStr name) { return TSprite::Create(0, scenestyle::GetPicture(name)); }

// The sounds a pause holds: the music and those of the transitions and the
// result.
template <class F>
void ForPausedSounds(const TStr& music, const TStr* core, F f) {
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  for (const TStr& key : {music, core[Minigame::kEnter], core[Minigame::kExit], core[Minigame::kFail],
                          core[Minigame::kSuccess]}) {
    if (!key.IsEmpty()) f(audio, key);
  }
}

// The window's named child; a description without it is logged and skipped.
TWindow* NamedChild(TWindow* parent, const char* name) {
  TWindow* child = parent->FindChild(name, -1);
  if (!child) ReportError(TStr::Format("minigame child not found: %s", name), kSource, 160, false);
  return child;
}

}  // namespace

void Minigame::TransformComplete::OnComplete(TM_Transform* target) {
  if (mDone) return;
  mDone = true;
  // Spent: the target must not tell it again once it is gone.
  if (target && target->callback == this) target->callback = nullptr;
  mOwner->OnTransformComplete(mId);
}

Minigame::Minigame()
    : mScrim(TSprite::Create(0, TTexturePtr())),
      mBack(TSprite::Create(0, TTexturePtr())),
      mOverlay(TSprite::Create(0, TTexturePtr())),
      mSnapshot(TSprite::Create(0, TTexturePtr())),
      mSmallHolder(TSprite::Create(0, TTexturePtr())),
      mLargeHolder(TSprite::Create(0, TTexturePtr())),
      mHintPicture(TSprite::Create(0, TTexturePtr())),
      mItemPicture(TAnimatedSprite::Create(0)),
      mItemHighlight(TAnimatedSprite::Create(0)) {
  mScrimTarget.drawing = &mScrim->GetSpec();
  mSnapshotTarget.drawing = &mSnapshot->GetSpec();
  mHintTarget.drawing = &mHintPicture->GetSpec();
  mLocus.width = 2;
  const DeltaTime* clock = DeltaTime::Instance();
  mRandom.Seed(clock ? clock->GetNow() : DeltaTime::FrameNow());
}

Minigame::~Minigame() {
  // The tweens call back into this window: they go first.
  RemoveTransforms(&mScrimTarget);
  RemoveTransforms(&mSnapshotTarget);
  RemoveTransforms(&mHintTarget);
  RemoveTransforms(&mStatusTarget);
  for (auto& target : mRingTargets) RemoveTransforms(target.get());
  if (AudioManager* audio = AudioManager::Instance()) {
    if (!mMusic.IsEmpty()) audio->Unregister(mMusic);
    for (const TStr& key : mCoreSounds) {
      if (!key.IsEmpty()) audio->Unregister(key);
    }
  }
  mParticles.clear();
  mToolTip.reset();
  mCallbacks.clear();
  mControls.clear();
}

// --- Description -------------------------------------------------------------------

void Minigame::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  std::vector<Table> tables;
  if (!minigamerules::RequireTables(style,
                                    {{"scrim", "scrimTable", 120},
                                     {"window", "windowTable", 125},
                                     {"windowtransition", "windowTransitionTable", 130},
                                     {"strikes", "strikeTable", 135},
                                     {"hint", "hintTable", 140},
                                     {"coresounds", "soundsTable", 145},
                                     {"tooltip", "tooltipTable", 150}},
                                    kSource, &tables)) {
    return;
  }
  const TLuaTable& scrim = *tables[0];
  const TLuaTable& window = *tables[1];
  const TLuaTable& transition = *tables[2];
  const TLuaTable& strikes = *tables[3];
  const TLuaTable& hint = *tables[4];
  const TLuaTable& sounds = *tables[5];

  static const char* const kSoundKeys[kCoreSoundCount] = {"enter", "exit", "incorrect", "fail",
                                                          "success", "hint", "hintpop"};
  for (int i = 0; i < kCoreSoundCount; ++i) {
    mCoreSounds[i] = scenestyle::RegisterSound(sounds.GetString(kSoundKeys[i], ""));
  }
  mToolTip = std::make_unique<ToolTip>(tables[6].get());

  mScrim->SetTexture(scenestyle::GetPicture(scrim.GetString("scrim", "")));
  mScrim->GetSpec().AnchorTopLeft();
  mScrimTime = Int(scrim, "scrimtime");
  mScrimAlpha = Float(scrim, "scrimalpha");
  mTransitionTime = Int(transition, "transitiontime");
  mOffsetX = Int(transition, "xoffset");
  mOffsetY = Int(transition, "yoffset");
  mRotation = Float(transition, "rotationamount");

  const TStr music = style->GetString("music", "");
  mMusicFade = style->GetInt("musicfadelength", 0);
  mFailDelay = style->GetInt("faildelay", 0);
  mHintOffsetX = style->GetInt("hintxoffset", 0);
  mFadeOutMusicScrim = style->GetBool("fadeoutmusicscrim", false) ? 1 : 0;
  mFadeInMusicScrim = style->GetBool("fadeinmusicscrim", false) ? 1 : 0;
  if (!music.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) mMusic = audio->Register(music, true);
  }

  const TStr hintString = hint.GetString("string", "");
  mHintText = hintString.IsEmpty() ? TStr() : TStr(hintString.CStr() + 1);
  mGrowTime = Int(hint, "timegrow");
  mShrinkTime = Int(hint, "timeshrink");
  mMaxScale = Float(hint, "maxscale");
  mPathTime = Int(hint, "timepath");
  mPathRise = Float(hint, "pathvert");
  mPathRoundingX = Float(hint, "pathroundingx");
  mPathRoundingY = Float(hint, "pathroundingy");
  mPostWait = Int(hint, "postwait");
  mRingSize = Float(hint, "ringsize");
  mRingSpeed = Int(hint, "ringspeed");
  mRingDelay = Int(hint, "ringdelay");
  mHintPicture->SetTexture(scenestyle::GetPicture(hint.GetString("image", "")));
  if (const TTexturePtr& picture = mHintPicture->GetTexture()) {
    mHintPicture->GetSpec().AnchorAt(
        TVec2(std::floor(picture->GetWidth() / 2.0f), std::floor(picture->GetHeight() / 2.0f)));
  }

  // The trail's particles are the currency symbol of the cursor overlay.
  TTexturePtr symbol;
  if (TSettings* settings = TSettings::Instance()) {
    auto found = settings->namedWindows.find("mouse");
    if (found != settings->namedWindows.end() && found->second &&
        found->second->IsKindOf(MouseOverlay::ClassId())) {
      symbol = static_cast<MouseOverlay*>(found->second)->GetTexture();
    }
  }
  mParticleRenderer.SetTexture(symbol);
  const TStr particleScript = hint.GetString("particle", "");
  for (int i = 0; i < 2; ++i) {
    auto system =
        boost::shared_ptr<TLuaParticleSystem>(new TLuaParticleSystem(i == 0 ? &mParticleRenderer : nullptr));
    system->RegisterFunction("fRandom", ParticleRandom::Create());
    system->BindFunction("dLocus", &mLocus);
    system->Load(particleScript);
    if (i == 1 && system->GetScript()) system->GetScript()->DoLuaString("gEmitSpeed = gEmitSpeedNormal;");
    mParticles.push_back(system);
  }

  const int ringCount = std::max(0, Int(hint, "ringcount"));
  const TStr ring = hint.GetString("ring", "");
  for (int i = 0; i < ringCount; ++i) {
    TSpritePtr sprite = Picture(ring);
    auto target = std::make_unique<TM_Transform>();
    target->drawing = &sprite->GetSpec();
    sprite->GetSpec().matrix.Scale(kRingStartScale);
    target->scale = kRingStartScale;
    if (const TTexturePtr& picture = sprite->GetTexture()) {
      sprite->GetSpec().AnchorAt(TVec2(picture->GetWidth() / 2.0f, picture->GetHeight() / 2.0f));
    }
    mRings.push_back(sprite);
    mRingTargets.push_back(std::move(target));
  }

  mBack->SetTexture(scenestyle::GetPicture(window.GetString("back", "")));
  mBack->GetSpec().AnchorTopLeft();
  mBack->GetSpec().SetPosition(Float(window, "x"), Float(window, "y"));
  const TStr overlay = window.GetString("overlay", "");
  if (!overlay.IsEmpty()) {
    mOverlay->SetTexture(scenestyle::GetPicture(overlay));
    mOverlay->GetSpec().AnchorTopLeft();
    mOverlay->GetSpec().SetPosition(Float(window, "overlayx"), Float(window, "overlayy"));
  }

  // At least one strike: a game that allows none would count its first
  // wrong answer past the end of the row.
  mMaxStrikes = std::max(1, Int(strikes, "max"));
  mStrikeLength = style->GetInt("strikelength", 0);
  mStrikeLargeOn = scenestyle::GetPicture(style->GetString("strikelargeon", ""));
  mStrikeLargeOff = scenestyle::GetPicture(style->GetString("strikelargeoff", ""));
  mStrikeSmallOn = scenestyle::GetPicture(style->GetString("strikesmallon", ""));
  mStrikeSmallOff = scenestyle::GetPicture(style->GetString("strikesmalloff", ""));
  const float wL = mStrikeLargeOn ? static_cast<float>(mStrikeLargeOn->GetWidth()) : 0.0f;
  const float wS = mStrikeSmallOn ? static_cast<float>(mStrikeSmallOn->GetWidth()) : 0.0f;
  const float gap = static_cast<float>(style->GetNumber("strikelargexgap", 0));
  const float largeY = static_cast<float>(style->GetNumber("strikelargey", 0));
  const float smallGap = Float(strikes, "smallgap");
  const float smallX = Float(strikes, "smallx");
  const float smallY = Float(strikes, "smally");
  const float n = static_cast<float>(mMaxStrikes);
  for (int i = 0; i < mMaxStrikes; ++i) {
    const float fi = static_cast<float>(i);
    TSpritePtr large = TSprite::Create(0, mStrikeLargeOff);
    large->GetSpec().AnchorTopLeft();
    large->GetSpec().SetPosition(fi * (wL + gap) + (gap + (kScreenWidth - n * (wL + gap))) / 2.0f, largeY);
    mLargeHolder->AddChild(large);
    mLargeStrikes.push_back(large);
    TSpritePtr small = TSprite::Create(0, mStrikeSmallOff);
    small->GetSpec().AnchorTopLeft();
    small->GetSpec().SetPosition(fi * (wS + smallGap) + smallX, smallY);
    mSmallHolder->AddChild(small);
    mSmallStrikes.push_back(small);
  }

  TScript items;
  if (!items.RunScript("scripts/minigameitems.lua")) {
    ReportError("minigameitems.lua", kSource, 324, true);
    return;
  }
  TScript info;
  if (!info.RunScript("scripts/scenes/iteminfo.lua")) {
    ReportError("iteminfo.lua", kSource, 327, true);
    return;
  }
  Table size(items.GetGlobalTable(style->GetBool("largeitems", false) ? "large" : "small"));
  if (size) {
    mItemPicture->SetTexture(TAnimatedTexture::Get(size->GetString("image", "")));
    const TStr hilight = size->GetString("hilight", "");
    if (!hilight.IsEmpty()) mItemHighlight->SetTexture(TAnimatedTexture::Get(hilight));
  }
  mLow = static_cast<int32_t>(items.GetGlobalNumber("low"));
  mMedium = static_cast<int32_t>(items.GetGlobalNumber("medium"));
  Table ids(items.GetGlobalTable("items"));
  Table catalogue(info.GetGlobalTable("info"));
  const int count = ids ? ids->GetCount() : 0;
  for (int i = 1; i <= count; ++i) {
    const TStr id = ids->GetString(static_cast<double>(i), "");
    Table entry(catalogue ? catalogue->GetTable(id.CStr()) : nullptr);
    if (!entry) {
      // Without its price the item cannot be played: leave it out.
      ReportError(TStr::Format("minigame item not in the catalogue: %s", id.CStr()), kSource, 330, false);
      continue;
    }
    mItemPrices.push_back(static_cast<int32_t>(entry->GetNumber("price", 0)));
    mItemNames.push_back(entry->GetString("name", ""));
  }

  if (TWindow* close = NamedChild(this, "close")) mControls.push_back(close);
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
  SetFlags(GetFlags() & ~kWindowShown);
}

TTextSpritePtr Minigame::CreateText(const TLuaTable& box, const TLuaTable& font) {
  return TTextSprite::Create(static_cast<unsigned>(std::max(0, Int(box, "w"))),
                             static_cast<unsigned>(std::max(0, Int(box, "h"))), Int(box, "flags"),
                             font.GetString(1.0, ""), static_cast<int>(font.GetNumber(2.0, 0)),
                             font.GetColor(3.0, TColor{0, 0, 0, 0}), 0);
}

// --- Opening and closing -------------------------------------------------------

void Minigame::Open() {
  AudioManager* audio = AudioManager::Instance();
  if (mFadeInMusicScrim && audio && !mMusic.IsEmpty()) {
    audio->StopNow(mMusic);
    audio->PlayWithFade(mMusic, new SoundPlayData(true),
                        new FadeEffect(static_cast<uint32_t>(std::max(0, mMusicFade)), 0, 0.0f, 1.0f));
  }
  SetFlags(GetFlags() | kWindowShown);
  mStrikeCount = 0;
  mPostWaitTimer = 0;
  mWon = 0;
  mHintVisible = 0;
  TWindow* hud = GetParent() ? GetParent()->FindChild("hud", 1) : nullptr;
  mHud = hud && hud->IsKindOf(GamePlayHud::ClassId()) ? static_cast<GamePlayHud*>(hud) : nullptr;
  mFailTimer = 0;
  mTargetMeter = mHud ? mHud->FindMeterForMinigame() : nullptr;
  for (const TSpritePtr& strike : mSmallStrikes) strike->SetTexture(mStrikeSmallOff);
  for (const TSpritePtr& strike : mLargeStrikes) strike->SetTexture(mStrikeLargeOff);
  for (size_t i = 0; i < mRings.size(); ++i) {
    TM_Transform& target = *mRingTargets[i];
    RemoveTransforms(&target);
    TDrawSpec& spec = mRings[i]->GetSpec();
    if (target.scale != 0.0f) spec.matrix.Scale(kRingStartScale / target.scale);
    target.scale = kRingStartScale;
    spec.alpha = 1.0f;
  }
  mScrim->GetSpec().alpha = mFadeInMusicScrim ? 0.0f : mScrimAlpha;
  mState = kAwaitOpenSnapshot;
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
  EnableControls(false);
  mBindings.SetState(GetGameScriptState());
  if (mBindings.GetState()) mBindings.BindMember("CloseMinigame", this, &Minigame::Close);
}

void Minigame::Close(bool success) {
  mCloseArgument = success ? 1 : 0;
  mState = kAwaitCloseSnapshot;
  mSnapshot->SetTexture(TTexturePtr());
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
}

void Minigame::Pause() {
  mPaused = 1;
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Pause(&mScrimTarget);
    tweens->Pause(&mSnapshotTarget);
  }
  ForPausedSounds(mMusic, mCoreSounds, [](AudioManager* audio, const TStr& key) { audio->Pause(key); });
}

void Minigame::Resume() {
  mPaused = 0;
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Resume(&mScrimTarget);
    tweens->Resume(&mSnapshotTarget);
  }
  ForPausedSounds(mMusic, mCoreSounds, [](AudioManager* audio, const TStr& key) { audio->Resume(key); });
}

void Minigame::EnableControls(bool on) {
  for (TWindow* control : mControls) {
    if (!control) continue;
    control->SetFlags(on ? control->GetFlags() | kWindowShown : control->GetFlags() & ~kWindowShown);
  }
}

bool Minigame::RenderSnapshot() {
  if (!HasFlag(kWindowShown)) return true;
  TRenderer* renderer = TRenderer::Instance();
  if (!renderer) return false;
  if (!mSnapshot->GetTexture()) {
    TTexturePtr texture = TTexture::Create(GetWidth(), GetHeight(), true);
    if (!texture) {
      ReportError("TTexture::Create failed", kSource, 624, false);
      return false;
    }
    mSnapshot->SetTexture(texture);
  }
  const TTexturePtr& texture = mSnapshot->GetTexture();
  mRenderingSnapshot = 1;
  if (!renderer->BeginRenderTarget(texture, 1)) {
    ReportError("BeginRenderTarget", kSource, 635, false);
    mRenderingSnapshot = 0;
    return false;
  }
  TWindow* tutorial = mTutorialShowing ? FindChild("tutorial", -1) : nullptr;
  if (tutorial) tutorial->SetFlags(tutorial->GetFlags() & ~kWindowShown);
  EnableControls(true);
  const TTexture::Size padded = texture->GetPaddedSize();
  renderer->FillRect(TRect(0, 0, padded.width, padded.height), TColor{0, 0, 0, 1}, texture);
  DrawTree();
  PostDraw();
  renderer->EndRenderTarget();
  bool drawn = renderer->BeginRenderTarget(texture, 4);
  if (drawn) {
    DrawTree();
    renderer->EndRenderTarget();
  } else {
    ReportError("BeginRenderTarget", kSource, 656, false);
  }
  EnableControls(false);
  mRenderingSnapshot = 0;
  if (tutorial) tutorial->SetFlags(tutorial->GetFlags() | kWindowShown);
  if (!drawn) return false;
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
  return true;
}

TVec2 Minigame::SnapshotCentre() const {
  return TVec2(static_cast<float>(GetWidth() / 2), static_cast<float>(GetHeight() / 2));
}

void Minigame::OnOpened() {
  mState = kPlaying;
  EnableControls(true);
}

void Minigame::OnStrikeShown() {
  mState = kPlaying;
  if (mStatusText) mStatusText->GetSpec().alpha = 1.0f;
  EnableButtons(true);
}

void Minigame::Finish(bool success) {
  mWon = success ? 1 : 0;
  EnableButtons(false);
  AudioManager* audio = AudioManager::Instance();
  if (audio && !mMusic.IsEmpty()) audio->FadeOut(mMusic, static_cast<uint32_t>(std::max(0, mMusicFade)), false);
}

void Minigame::EnableButtons(bool on) {
  for (const char* name : {"check", "close"}) {
    TWindow* child = FindChild(name, -1);
    if (child && child->IsKindOf(Button::ClassId())) static_cast<Button*>(child)->SetEnabled(on);
  }
}

void Minigame::PlayCore(CoreSound sound) { PlaySound(mCoreSounds[sound]); }

void Minigame::PlaySuccess() { PlayCore(kSuccess); }

bool Minigame::AddStrike() {
  PlayCore(kIncorrect);
  // A game that counts on past its last strike keeps the row as it is.
  if (mStrikeCount >= 0 && static_cast<size_t>(mStrikeCount) < mLargeStrikes.size()) {
    mLargeStrikes[mStrikeCount]->SetTexture(mStrikeLargeOn);
    mSmallStrikes[mStrikeCount]->SetTexture(mStrikeSmallOn);
  }
  mStrikeTimer = mStrikeLength;
  mState = kStrikeShown;
  EnableButtons(false);
  ++mStrikeCount;
  return mStrikeCount == mMaxStrikes;
}

void Minigame::PlayFailure() {
  mState = kFailing;
  PlayCore(kFail);
}

void Minigame::RunInParticleScripts(const char* text) {
  for (const auto& system : mParticles) {
    if (system && system->GetScript()) system->GetScript()->DoLuaString(text);
  }
}

void Minigame::StartHintReward() {
  if (!mTargetMeter) return;
  TDrawSpec& hint = mHintPicture->GetSpec();
  if (mStatusText) {
    const TVec2 text = mStatusText->GetSpec().Position();
    const float width = static_cast<float>(mStatusText->GetTextRect(TDrawSpec()).Width());
    hint.SetPosition(std::floor(text.x + width / 2 + hint.centre.x + static_cast<float>(mHintOffsetX)),
                     std::floor(text.y));
  }
  mState = kRewardShown;
  RunInParticleScripts("gActive = true;");
  mHintVisible = 1;
  RemoveTransforms(&mHintTarget);
  if (mHintTarget.scale != 0.0f) hint.matrix.Scale(kRingStartScale / mHintTarget.scale);
  mHintTarget.scale = kRingStartScale;
  if (TransformManager* tweens = TransformManager::Instance()) {
    auto* grow = new TM_Step;
    grow->Add(new TM_Scale(static_cast<uint32_t>(mGrowTime), 0, kRingStartScale, mMaxScale, kEasing));
    tweens->Add(&mHintTarget, grow);
    auto* shrink = new TM_Step;
    shrink->Add(new TM_Scale(static_cast<uint32_t>(mShrinkTime), 0, mMaxScale, 1.0f, kEasing));
    tweens->Add(&mHintTarget, shrink);
  }
  for (size_t j = 0; j < mRings.size(); ++j) {
    TM_Transform& target = *mRingTargets[j];
    mRings[j]->GetSpec().SetPosition(0, 0);
    const uint32_t delay = static_cast<uint32_t>(j) * static_cast<uint32_t>(std::max(0, mRingDelay));
    const uint32_t speed = static_cast<uint32_t>(std::max(0, mRingSpeed));
    AddTweenStep(&target, new TM_Scale(speed, delay, target.scale, mRingSize, kEasing),
            new TM_Alpha(speed, delay, 1.0f, 0.0f, kEasing));
  }
  PlayCore(kHintPop);
}

void Minigame::ShowTutorial() {
  Tutorial* tutorial = FindTutorial();
  if (!tutorial) return;
  const PlayerData* player = PlayerData::Instance();
  const int index = tutorial->GetIndex();
  const bool seen = player && index >= 0 && index < 16 && (player->record.tutorialMask & (1u << index)) != 0;
  if (seen) return;
  tutorial->Show(nullptr);
  mTutorialShowing = 1;
}

void Minigame::HideTutorial(bool markSeen) {
  if (!mTutorialShowing) return;
  if (TScript* script = GetGameScript()) script->DoLuaString(markSeen ? "HideTutorial( true );" : "HideTutorial( false );");
  mTutorialShowing = 0;
}

int Minigame::GetTutorialStep() const {
  const Tutorial* tutorial = mTutorialShowing ? FindTutorial() : nullptr;
  return tutorial ? tutorial->GetStateIndex() : 0;
}

void Minigame::NextTutorialStep() {
  if (Tutorial* tutorial = mTutorialShowing ? FindTutorial() : nullptr) tutorial->Advance();
}

Tutorial* Minigame::FindTutorial() const {
  TWindow* child = const_cast<Minigame*>(this)->FindChild("tutorial", -1);
  return child && child->IsKindOf(Tutorial::ClassId()) ? static_cast<Tutorial*>(child) : nullptr;
}

void Minigame::HideAndRelease() {
  SetFlags(GetFlags() & ~kWindowShown);
  mSnapshot->SetTexture(TTexturePtr());
}

bool Minigame::IsFinished() {
  if (mState == kFinished) {
    HideAndRelease();
    return true;
  }
  return mState == kHintArrived;
}

// --- Per frame ---------------------------------------------------------------------

void Minigame::OnTransformComplete(int id) {
  switch (id) {
    case TransformComplete::kOpened:
      OnOpened();
      break;
    case TransformComplete::kClosed:
      if (!(mWon && mTargetMeter)) mState = kFinished;
      break;
    case TransformComplete::kFirstHalf:
      StartFlightSecondHalf();
      break;
    case TransformComplete::kStatusFaded:
      mState = kHintTextFading;
      if (mStatusText) mStatusText->SetText(mHintText);
      FadeStatus(0.0f, 1.0f, static_cast<uint32_t>(std::max(0, mStatusFadeTime)),
                 NewCallBack(TransformComplete::kHintTextShown));
      break;
    case TransformComplete::kHintTextShown:
      StartHintReward();
      // Without a meter there is no reward to show, but the game still
      // waits out its hint delay and closes: its buttons are off by now.
      mState = kRewardShown;
      break;
    case TransformComplete::kArrived:
      RunInParticleScripts("gActive = false;");
      if (mHud && mTargetMeter) mHud->FillMeter(mTargetMeter);
      mHintVisible = 0;
      mState = kHintArrived;
      break;
    default:
      break;
  }
}

TM_CallBack* Minigame::NewCallBack(int id) {
  auto callback = std::make_shared<TransformComplete>(this, id);
  mCallbacks.push_back(callback);
  return callback.get();
}

void Minigame::StartFlightSecondHalf() {
  const TVec2 a = mFlightApex;
  const TVec2 e = mFlightEnd;
  const TVec2 c2(a.x + (e.x - a.x) * mPathRoundingX, a.y + (e.y - a.y) * mPathRoundingY);
  auto callback = std::make_shared<TransformComplete>(this, TransformComplete::kArrived);
  mCallbacks.push_back(callback);
  mHintTarget.callback = callback.get();
  AddTweenStep(&mHintTarget, new TM_MovePath({a, c2, e}, static_cast<uint32_t>(std::max(0, mPathTime) / 2), 0.0f,
                                        kLandingEasing));
}

bool Minigame::Update() {
  if (mPaused) return true;
  mCallbacks.erase(std::remove_if(mCallbacks.begin(), mCallbacks.end(),
                                  [this](const std::shared_ptr<TransformComplete>& c) {
                                    if (!c->IsDone()) return false;
                                    if (mSnapshotTarget.callback == c.get()) mSnapshotTarget.callback = nullptr;
                                    if (mHintTarget.callback == c.get()) mHintTarget.callback = nullptr;
                                    return true;
                                  }),
                   mCallbacks.end());
  const DeltaTime* clock = DeltaTime::Instance();
  const int32_t delta = clock ? clock->GetDelta() : 0;
  switch (mState) {
    case kStrikeShown:
      mStrikeTimer -= delta;
      if (mStrikeTimer < delta) {
        mStrikeTimer = 0;
        OnStrikeShown();
      }
      break;
    case kHintArrived:
      mPostWaitTimer += delta;
      if (mPostWaitTimer >= mPostWait) {
        HideAndRelease();
        mState = kFinished;
      }
      break;
    case kFailing:
      mFailTimer += delta;
      if (mFailTimer >= mFailDelay) Close(false);
      break;
    case kAwaitOpenSnapshot:
      if (mSnapshot->GetTexture()) StartOpening();
      break;
    case kAwaitCloseSnapshot:
      if (mSnapshot->GetTexture()) StartClosing();
      break;
    default:
      break;
  }
  mLocus.value = TVec4(mHintPicture->GetSpec().Position().x, mHintPicture->GetSpec().Position().y, 0, 0);
  for (const auto& system : mParticles) system->Update(delta);
  if (mToolTip) mToolTip->Update();
  return true;
}

void Minigame::StartOpening() {
  mState = kOpening;
  // The snapshot starts upright; the turn tween sets its angle.
  RemoveTransforms(&mSnapshotTarget);
  auto callback = std::make_shared<TransformComplete>(this, TransformComplete::kOpened);
  mCallbacks.push_back(callback);
  mSnapshotTarget.callback = callback.get();
  TDrawSpec& spec = mSnapshot->GetSpec();
  mSnapshot->GetSpec().AnchorAt(TVec2(static_cast<float>(GetWidth()) / 2, static_cast<float>(GetHeight()) / 2));
  spec.matrix = TMat3();
  mSnapshotTarget.rotation = 0;
  mSnapshotTarget.scale = 1.0f;
  const TVec2 centre = SnapshotCentre();
  spec.SetPosition(centre.x + static_cast<float>(mOffsetX), centre.y + static_cast<float>(mOffsetY));
  mSnapshotTarget.width = static_cast<uint32_t>(GetWidth());
  mSnapshotTarget.height = static_cast<uint32_t>(GetHeight());
  mScrim->GetSpec().alpha = 0.0f;
  if (mFadeInMusicScrim) {
    AddTweenStep(&mScrimTarget,
            new TM_Alpha(static_cast<uint32_t>(std::max(0, mScrimTime)), 0, 0.0f, mScrimAlpha, kEasing));
  } else {
    mScrim->GetSpec().alpha = mScrimAlpha;
  }
  const uint32_t time = static_cast<uint32_t>(std::max(0, mTransitionTime));
  AddTweenStep(&mSnapshotTarget, new TM_Rotate(time, 0, -mRotation, 0.0f, kEasing),
          new TM_Move(time, 0, TVec2(kTweenCurrent, kTweenCurrent), centre, kEasing));
  PlayCore(kEnter);
}

void Minigame::StartClosing() {
  const bool flight = mWon && mTargetMeter && mHud;
  if (flight) {
    const TVec2 s = mHintPicture->GetSpec().Position();
    const TVec2 meter = mTargetMeter->GetPosition();
    const TRect& hud = mHud->GetRect();
    const TVec2 e(meter.x + static_cast<float>(hud.left), meter.y + static_cast<float>(hud.top));
    const TVec2 a(s.x + (e.x - s.x) / 2, s.y - mPathRise);
    const TVec2 c(a.x - (a.x - s.x) * mPathRoundingX, a.y - (a.y - s.y) * mPathRoundingY);
    mFlightApex = a;
    mFlightEnd = e;
    auto callback = std::make_shared<TransformComplete>(this, TransformComplete::kFirstHalf);
    mCallbacks.push_back(callback);
    mHintTarget.callback = callback.get();
    AddTweenStep(&mHintTarget,
            new TM_MovePath({s, c, a}, static_cast<uint32_t>(std::max(0, mPathTime) / 2), 0.0f, kEasing));
    PlayCore(kHint);
  }
  EnableControls(false);
  mState = kClosing;
  auto callback = std::make_shared<TransformComplete>(this, TransformComplete::kClosed);
  mCallbacks.push_back(callback);
  mSnapshotTarget.callback = callback.get();
  const uint32_t time = static_cast<uint32_t>(std::max(0, mTransitionTime));
  const TVec2 from = mSnapshot->GetSpec().Position();
  AddTweenStep(&mSnapshotTarget, new TM_Rotate(time, 0, mRotation, 0.0f, kEasing),
          new TM_Move(time, 0, TVec2(kTweenCurrent, kTweenCurrent),
                      TVec2(from.x + static_cast<float>(mOffsetX), from.y + static_cast<float>(mOffsetY)), kEasing));
  PlayCore(kExit);
  if (mTutorialShowing) {
    if (TScript* script = GetGameScript()) script->DoLuaString("HideTutorial( false );");
    mTutorialShowing = 0;
  }
  if (mToolTip) mToolTip->Hide(true);
  if (mFadeOutMusicScrim || mCloseArgument) {
    AddTweenStep(&mScrimTarget, new TM_Alpha(static_cast<uint32_t>(std::max(0, mScrimTime)), 0,
                                        mScrim->GetSpec().alpha, 0.0f, kEasing));
    AudioManager* audio = AudioManager::Instance();
    if (audio && !mMusic.IsEmpty()) audio->FadeOut(mMusic, static_cast<uint32_t>(std::max(0, mMusicFade)), false);
  }
}

// --- What the shop games share ---------------------------------------------------

void Minigame::MakeStatusText(const TLuaTable& status, const TLuaTable& font) {
  mStatusText = CreateText(status, font);
  mStatusTarget.drawing = &mStatusText->GetSpec();
  mStatusText->GetSpec().SetPosition(Float(status, "x"), Float(status, "y"));
}

void Minigame::FadeStatus(float from, float to, uint32_t ms, TM_CallBack* callback) {
  if (!mStatusText) return;
  RemoveTransforms(&mStatusTarget);
  mStatusTarget.callback = callback;
  AddTweenStep(&mStatusTarget, new TM_Alpha(ms, 0, from, to, kEasing));
}

void Minigame::StartSuccessSequence() {
  PlayCore(kSuccess);
  mState = kSuccessFading;
  FadeStatus(1.0f, 0.0f, static_cast<uint32_t>(std::max(0, mStatusFadeTime)),
             NewCallBack(TransformComplete::kStatusFaded));
}

void Minigame::ReadShopTimes(const TLuaTable& animation, const char* prefix) {
  const TStr p(prefix);
  mFlashAmount = Int(animation, (p + "flashamount").CStr());
  mFlashDelay = static_cast<uint32_t>(std::max(0, Int(animation, (p + "flashdelay").CStr())));
  mStatusFadeTime = std::max(0, Int(animation, "timestatusfade"));
  mHintDelay = static_cast<uint32_t>(std::max(0, Int(animation, "hintdelay")));
}

minigamerules::ResultFlash::Tick Minigame::StepShopStates(uint32_t dt) {
  using minigamerules::ResultFlash;
  switch (mState) {
    case kStrikeShown:
      if (mStatusText) minigamerules::StrikeBlink(dt, mFlashDelay, &mFlashTimer, &mStatusText->GetSpec().alpha);
      return ResultFlash::kNone;
    case kResultFlash: {
      const ResultFlash::Tick tick = mFlash.Advance(dt, mFlashDelay, mFlashAmount);
      if (tick != ResultFlash::kNone && mStatusText) {
        mStatusText->GetSpec().alpha = tick == ResultFlash::kDark ? 0.0f : 1.0f;
      }
      if (tick == ResultFlash::kDone) {
        if (mWon) {
          PlaySuccess();
        } else {
          PlayFailure();
        }
      }
      return tick;
    }
    case kRewardShown:
      mHintTimer += dt;
      if (mHintTimer >= mHintDelay) Close(false);
      return ResultFlash::kNone;
    default:
      return ResultFlash::kNone;
  }
}

bool Minigame::ShowsGameContent() const {
  if (mRenderingSnapshot) return true;
  return mState != kOpening && mState != kClosing && mState != kFinished && mState != kHintArrived &&
         mState != kAwaitOpenSnapshot;
}

void Minigame::PlaySound(const TStr& key) const {
  AudioManager* audio = AudioManager::Instance();
  if (audio && !key.IsEmpty()) audio->Play(key);
}

void Minigame::ShowNextItem() {
  const int count = mItemPicture->GetFrameCount();
  const int next = mItemPicture->GetFrame() + 1;
  mItemPicture->SetFrame(next < count ? next : 0);
}

void Minigame::ItemToolTip(const TStr& name) {
  if (!mToolTip) return;
  const TSettings* settings = TSettings::Instance();
  const int x = settings ? settings->mouseX : 0;
  const int y = settings ? settings->mouseY : 0;
  if (mItemPicture->GetTexture() && mItemPicture->HitTest(x, y, TDrawSpec(), 1)) {
    mToolTip->Show(name, TPoint{x, y});
  } else {
    mToolTip->Hide(false);
  }
}

// --- Drawing -----------------------------------------------------------------------

void Minigame::DrawContent() {
  const TDrawSpec origin;
  if (mBack->GetTexture()) mBack->Draw(origin);
  if (mOverlay->GetTexture()) mOverlay->Draw(origin);
  mSmallHolder->Draw(origin);
  if (mStatusText) mStatusText->Draw(origin);
}

void Minigame::Draw() {
  End2dScope block;
  Begin2dUnlessOpen(block);
  if (!TRenderer::Existing() || !TRenderer::Existing()->IsIn2d()) return;
  if (mRenderingSnapshot) {
    DrawContent();
    return;
  }
  const TDrawSpec origin;
  if (mScrim->GetTexture()) mScrim->Draw(origin);
  if (mState == kAwaitOpenSnapshot) return;
  switch (mState) {
    case kOpening:
    case kClosing:
    case kHintArrived:
      if (mSnapshot->GetTexture()) mSnapshot->Draw(origin);
      break;
    case kFinished:
      break;
    default:
      DrawContent();
      break;
  }
  for (const TSpritePtr& ring : mRings) ring->Draw(mHintPicture->GetSpec());
  for (const auto& system : mParticles) system->Draw(TVec3(0, 0, 0));
  if (mHintVisible) mHintPicture->Draw(origin);
}

void Minigame::PostDraw() {
  if (mToolTip) mToolTip->Draw();
  if (mState == kStrikeShown) {
    End2dScope block;
    Begin2dUnlessOpen(block);
    if (TRenderer::Existing() && TRenderer::Existing()->IsIn2d()) mLargeHolder->Draw(TDrawSpec());
  }
}
