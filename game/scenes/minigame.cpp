/*
 * Runs a modal minigame window over the gameplay scene. PostInit reads the style tables into
 * mLooks, builds the sprites, sounds, strike rows, hint reward and item catalogue, then hides the
 * window. Open and Close each switch to an await state and request a texture refresh. Update
 * starts the opening or closing tween once the snapshot sprite has a texture, which RenderSnapshot
 * creates and draws into. Each finished tween reports back through TransformComplete into
 * OnTransformComplete, which moves mState along; a won game with a HUD meter first flies the hint
 * picture to that meter in two path halves. The shop helpers further down (status fades, result
 * flashing, strike blinking) are stepped through StepShopStates and the Start methods.
 */
#include "game/scenes/minigame.h"

#include <algorithm>
#include <cmath>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/audio/fadeeffect.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/mouseoverlay.h"
#include "Framework/src/particlerandom.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/audio/soundplayadata.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "Framework/src/tooltip.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/script/luatable.h"
#include "engine/script/script.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenestyle.h"
#include "game/scenes/tutorial.h"

namespace {

// Source name passed to every ReportError from this window.
constexpr const char* kSource = "minigame";
// Easing given to most tweens here; only the second half of the hint's flight uses kLandingEasing
// instead.
constexpr float kEasing = -0.5f;
constexpr float kLandingEasing = -0.75f;
// Scale the hint picture and the rings start their grow tweens from; ResetRings and
// StartHintReward rescale matrices relative to it.
constexpr float kRingStartScale = 0.01f;
// Strike rows are centred on the screen's width.
constexpr int kScreenWidth = 800;

using Table = std::unique_ptr<TLuaTable>;
using Looks = MinigameLooks;

// Marks a style entry as required, with the label and number that its report carries.
constexpr TStyleReport Required(const char* label, int line) { return {label, kSource, line, true}; }

// Each key table maps a style key to the member of a nested looks struct that ReadStyle fills.
constexpr TStyleKey<Looks::Scrim> kScrimKeys[] = {
    StyleString("scrim", &Looks::Scrim::picture),
    StyleInt("scrimtime", &Looks::Scrim::time),
    StyleFloat("scrimalpha", &Looks::Scrim::alpha),
};
constexpr TStyleKey<Looks::Window> kWindowKeys[] = {
    StyleString("back", &Looks::Window::back),
    StyleVec2("x", "y", &Looks::Window::position),
    StyleString("overlay", &Looks::Window::overlay),
    StyleVec2("overlayx", "overlayy", &Looks::Window::overlayPosition),
};
constexpr TStyleKey<Looks::Transition> kTransitionKeys[] = {
    StyleInt("transitiontime", &Looks::Transition::time),
    StyleInt("xoffset", &Looks::Transition::xOffset),
    StyleInt("yoffset", &Looks::Transition::yOffset),
    StyleFloat("rotationamount", &Looks::Transition::rotation),
};
// Strikes::Build raises max to at least one; these small-row positions are absolute, while the
// large row is centred instead.
constexpr TStyleKey<Looks::Strikes> kStrikeKeys[] = {
    StyleInt("max", &Looks::Strikes::max),
    StyleFloat("smallx", &Looks::Strikes::smallX),
    StyleFloat("smally", &Looks::Strikes::smallY),
    StyleFloat("smallgap", &Looks::Strikes::smallGap),
};
// The string entry keeps a leading character that PostInit drops before using the rest as the hint
// text.
constexpr TStyleKey<Looks::Hint> kHintKeys[] = {
    StyleString("string", &Looks::Hint::string),
    StyleInt("timegrow", &Looks::Hint::growTime),
    StyleInt("timeshrink", &Looks::Hint::shrinkTime),
    StyleFloat("maxscale", &Looks::Hint::maxScale),
    StyleInt("timepath", &Looks::Hint::pathTime),
    StyleFloat("pathvert", &Looks::Hint::pathRise),
    StyleFloat("pathroundingx", &Looks::Hint::pathRoundingX),
    StyleFloat("pathroundingy", &Looks::Hint::pathRoundingY),
    StyleInt("postwait", &Looks::Hint::postWait),
    StyleFloat("ringsize", &Looks::Hint::ringSize),
    StyleInt("ringspeed", &Looks::Hint::ringSpeed),
    StyleInt("ringdelay", &Looks::Hint::ringDelay),
    StyleString("image", &Looks::Hint::image),
    StyleString("particle", &Looks::Hint::particle),
    StyleInt("ringcount", &Looks::Hint::ringCount),
    StyleString("ring", &Looks::Hint::ring),
};
// RegisterCore copies these paths into core[] in its own fixed order, not in the order of this
// table.
constexpr TStyleKey<Looks::CoreSounds> kCoreSoundKeys[] = {
    StyleString("enter", &Looks::CoreSounds::enter),
    StyleString("exit", &Looks::CoreSounds::exit),
    StyleString("incorrect", &Looks::CoreSounds::incorrect),
    StyleString("fail", &Looks::CoreSounds::fail),
    StyleString("success", &Looks::CoreSounds::success),
    StyleString("hint", &Looks::CoreSounds::hint),
    StyleString("hintpop", &Looks::CoreSounds::hintPop),
};

// The seven tables are required, in this order; a report stops at the first
// one missing. The style keys of the music and of the catalogue are read
// later, at their own steps (below), so that their log lines follow those of
// the tooltip, the scrim and the catalogue scripts.
constexpr TStyleKey<Looks> kMinigameKeys[] = {
    StyleNested<&Looks::scrim, kScrimKeys>("scrim", Required("scrimTable", 120)),
    StyleNested<&Looks::window, kWindowKeys>("window", Required("windowTable", 125)),
    StyleNested<&Looks::transition, kTransitionKeys>("windowtransition", Required("windowTransitionTable", 130)),
    StyleNested<&Looks::strikes, kStrikeKeys>("strikes", Required("strikeTable", 135)),
    StyleNested<&Looks::hint, kHintKeys>("hint", Required("hintTable", 140)),
    StyleNested<&Looks::coreSounds, kCoreSoundKeys>("coresounds", Required("soundsTable", 145)),
    StyleTable("tooltip", &Looks::tooltip, Required("tooltipTable", 150)),
    StyleInt("strikelength", &Looks::strikeLength),
    StyleString("strikelargeon", &Looks::strikeLargeOn),
    StyleString("strikelargeoff", &Looks::strikeLargeOff),
    StyleString("strikesmallon", &Looks::strikeSmallOn),
    StyleString("strikesmalloff", &Looks::strikeSmallOff),
    StyleFloat("strikelargexgap", &Looks::strikeLargeXGap),
    StyleFloat("strikelargey", &Looks::strikeLargeY),
};
// Read once the tooltip and the scrim picture are made.
constexpr TStyleKey<Looks> kMusicKeys[] = {
    StyleString("music", &Looks::music),
    StyleInt("musicfadelength", &Looks::musicFade),
    StyleInt("faildelay", &Looks::failDelay),
    StyleInt("hintxoffset", &Looks::hintXOffset),
    StyleBool("fadeoutmusicscrim", &Looks::fadeOutMusicScrim),
    StyleBool("fadeinmusicscrim", &Looks::fadeInMusicScrim),
};
// Read once both catalogue scripts have run.
constexpr TStyleKey<Looks> kCatalogueKeys[] = {
    StyleBool("largeitems", &Looks::largeItems),
};

// Sprite over a named style picture; BuildRings makes each ring with it.
TSpritePtr Picture(TStr name) { return TSprite::Create(0, scenestyle::GetPicture(name)); }

// The sounds a pause holds: the music and those of the transitions and the
// result.
template <class F>
void ForPausedSounds(const TStr& music, const TStr* core, F f) {
  // Without an audio manager nothing is paused or resumed.
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  for (const TStr& key : {music, core[Minigame::kEnter], core[Minigame::kExit], core[Minigame::kFail],
                          core[Minigame::kSuccess]}) {
    // Empty keys mark sounds that were never registered and are skipped; the incorrect, hint and
    // hint-pop sounds are not in this list.
    if (!key.IsEmpty()) f(audio, key);
  }
}

// The window's named child; a description without it is logged and skipped.
TWindow* NamedChild(TWindow* parent, const char* name) {
  TWindow* child = parent->FindChild(name, -1);
  // A missing child is logged as not required and null is returned; callers test the result before
  // use.
  if (!child) ReportError(TStr::Format("minigame child not found: %s", name), kSource, 160, false);
  return child;
}

// The particles of the hint's trail are the currency symbol of the cursor
// overlay.
TTexturePtr CurrencySymbol() {
  TSettings* settings = TSettings::Instance();
  if (!settings) return TTexturePtr();
  auto found = settings->namedWindows.find("mouse");
  // Returns an empty texture when there are no settings, no "mouse" window, or that window is not
  // a MouseOverlay, so the trail renderer then has no texture.
  if (found == settings->namedWindows.end() || !found->second || !found->second->IsKindOf(MouseOverlay::ClassId())) {
    return TTexturePtr();
  }
  return static_cast<MouseOverlay*>(found->second)->GetTexture();
}

}  // namespace

// Runs at most once: mDone ignores a second completion from the same or another target.
void Minigame::TransformComplete::OnComplete(TM_Transform* target) {
  if (mDone) return;
  mDone = true;
  // Spent: the target must not tell it again once it is gone.
  if (target && target->callback == this) target->callback = nullptr;
  // mId is one of the TransformComplete ids that OnTransformComplete switches on.
  mOwner->OnTransformComplete(mId);
}

// Every sprite is created up front with an empty texture, so these members are never null even if
// PostInit stops early.
Minigame::Minigame() {
  mScrim.sprite = TSprite::Create(0, TTexturePtr());
  mBoard.back = TSprite::Create(0, TTexturePtr());
  mBoard.overlay = TSprite::Create(0, TTexturePtr());
  mTransition.snapshot = TSprite::Create(0, TTexturePtr());
  mStrikes.smallHolder = TSprite::Create(0, TTexturePtr());
  mStrikes.largeHolder = TSprite::Create(0, TTexturePtr());
  mHint.picture = TSprite::Create(0, TTexturePtr());
  mCatalogue.itemPicture = TAnimatedSprite::Create(0);
  mCatalogue.itemHighlight = TAnimatedSprite::Create(0);
  // Each tween target's drawing points at its sprite's spec, so tweens added on the target move
  // and fade that sprite.
  mScrim.target.drawing = &mScrim.sprite->GetSpec();
  mTransition.target.drawing = &mTransition.snapshot->GetSpec();
  mHint.target.drawing = &mHint.picture->GetSpec();
  mTrail.locus.width = 2;
  const DeltaTime* clock = DeltaTime::Instance();
  // Seeds the random source from the clock's current time, or from the frame time when no clock
  // exists.
  mRandom.Seed(clock ? clock->GetNow() : DeltaTime::FrameNow());
}

Minigame::~Minigame() {
  // The tweens call back into this window: they go first.
  RemoveTransforms(&mScrim.target);
  RemoveTransforms(&mTransition.target);
  RemoveTransforms(&mHint.target);
  RemoveTransforms(&mStatus.target);
  for (auto& target : mHint.ringTargets) RemoveTransforms(target.get());
  mSounds.Unregister();
  mTrail.systems.clear();
  mToolTip.reset();
  // Callbacks are freed only after every tween that could call them has been removed above.
  mCallbacks.clear();
  mControls.clear();
}

// --- Description -------------------------------------------------------------------

void Minigame::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  // A missing required table stops PostInit here, leaving the constructor's empty sprites and no
  // tooltip.
  if (!ReadStyle(*style, kMinigameKeys, mLooks, ReportError)) return;

  // Sounds are registered before anything else is built, so their keys exist for PlayCore.
  mSounds.RegisterCore(mLooks.coreSounds);
  mToolTip = std::make_unique<ToolTip>(mLooks.tooltip.get());
  mScrim.sprite->SetTexture(scenestyle::GetPicture(mLooks.scrim.picture));
  mScrim.sprite->GetSpec().AnchorTopLeft();
  ReadStyle(*style, kMusicKeys, mLooks, ReportError);
  mSounds.RegisterMusic(mLooks.music);

  const TStr& hintString = mLooks.hint.string;
  // The hint text is the style string without its first character; an empty string gives empty
  // text.
  mHint.text = hintString.IsEmpty() ? TStr() : TStr(hintString.CStr() + 1);
  mHint.picture->SetTexture(scenestyle::GetPicture(mLooks.hint.image));
  // Floored centre anchor, so the hint scales about its middle on whole pixels: a 33x20 picture
  // anchors at (16, 10).
  if (const TTexturePtr& picture = mHint.picture->GetTexture()) {
    mHint.picture->GetSpec().AnchorAt(
        TVec2(std::floor(picture->GetWidth() / 2.0f), std::floor(picture->GetHeight() / 2.0f)));
  }
  // The trail renderer takes the cursor's currency symbol before the particle scripts load.
  mTrail.renderer.SetTexture(CurrencySymbol());
  mTrail.Load(mLooks.hint.particle);
  mHint.BuildRings(mLooks.hint);

  mBoard.back->SetTexture(scenestyle::GetPicture(mLooks.window.back));
  mBoard.back->GetSpec().AnchorTopLeft();
  mBoard.back->GetSpec().SetPosition(mLooks.window.position);
  // The overlay is optional; without it the sprite keeps no texture and DrawContent skips it.
  if (!mLooks.window.overlay.IsEmpty()) {
    mBoard.overlay->SetTexture(scenestyle::GetPicture(mLooks.window.overlay));
    mBoard.overlay->GetSpec().AnchorTopLeft();
    mBoard.overlay->GetSpec().SetPosition(mLooks.window.overlayPosition);
  }

  mStrikes.Build(mLooks);
  // Catalogue::Load reads kCatalogueKeys itself, after both of its scripts have run.
  const bool catalogued = mCatalogue.Load(*style, &mLooks);
  // The looks stay for the roles; the table handle goes while its script
  // state is open.
  ReleaseStyleTables(kMinigameKeys, mLooks);
  // A failed catalogue returns before the close button is collected and before the window is
  // hidden.
  if (!catalogued) return;

  if (TWindow* close = NamedChild(this, "close")) mControls.push_back(close);
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
  // The window starts hidden; Open shows it.
  SetFlags(GetFlags() & ~kWindowShown);
}

// core[] is indexed by CoreSound (kEnter, kExit and the rest), so this order has to match that
// enum's order.
void Minigame::Sounds::RegisterCore(const MinigameLooks::CoreSounds& paths) {
  const TStr* inOrder[kCoreSoundCount] = {&paths.enter, &paths.exit,    &paths.incorrect, &paths.fail,
                                          &paths.success, &paths.hint, &paths.hintPop};
  // Each core key comes from scenestyle::RegisterSound; PlaySound skips empty keys.
  for (int i = 0; i < kCoreSoundCount; ++i) core[i] = scenestyle::RegisterSound(*inOrder[i]);
}

void Minigame::Sounds::RegisterMusic(const TStr& path) {
  if (path.IsEmpty()) return;
  // An empty path leaves music empty, so every music call in this window is skipped.
  if (AudioManager* audio = AudioManager::Instance()) music = audio->Register(path, true);
}

void Minigame::Sounds::Unregister() {
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  if (!music.IsEmpty()) audio->Unregister(music);
  for (const TStr& key : core) {
    if (!key.IsEmpty()) audio->Unregister(key);
  }
}

// Builds two systems from the same script: only the first gets the renderer, and only the second
// has gEmitSpeed set to gEmitSpeedNormal. Both read the same locus, which Update moves to the hint
// picture each frame.
void Minigame::Trail::Load(const TStr& script) {
  for (int i = 0; i < 2; ++i) {
    auto system = boost::shared_ptr<TLuaParticleSystem>(new TLuaParticleSystem(i == 0 ? &renderer : nullptr));
    system->RegisterFunction("fRandom", ParticleRandom::Create());
    system->BindFunction("dLocus", &locus);
    system->Load(script);
    if (i == 1 && system->GetScript()) system->GetScript()->DoLuaString("gEmitSpeed = gEmitSpeedNormal;");
    systems.push_back(system);
  }
}

// Runs the same Lua line in every loaded system; StartHintReward and the flight's arrival use it
// to switch gActive.
void Minigame::Trail::Run(const char* text) {
  for (const auto& system : systems) {
    if (system && system->GetScript()) system->GetScript()->DoLuaString(text);
  }
}

void Minigame::HintReward::BuildRings(const MinigameLooks::Hint& looks) {
  // A negative count builds no rings.
  const int ringCount = std::max(0, looks.ringCount);
  for (int i = 0; i < ringCount; ++i) {
    TSpritePtr sprite = Picture(looks.ring);
    auto ringTarget = std::make_unique<TM_Transform>();
    ringTarget->drawing = &sprite->GetSpec();
    // The ring starts at kRingStartScale both in its matrix and in its target's recorded scale, so
    // the scale tweens start from a matching value.
    sprite->GetSpec().matrix.Scale(kRingStartScale);
    ringTarget->scale = kRingStartScale;
    if (const TTexturePtr& ringPicture = sprite->GetTexture()) {
      // Anchored at the texture's centre so the ring grows about the point it is drawn at.
      sprite->GetSpec().AnchorAt(TVec2(ringPicture->GetWidth() / 2.0f, ringPicture->GetHeight() / 2.0f));
    }
    rings.push_back(sprite);
    ringTargets.push_back(std::move(ringTarget));
  }
}

// Returns every ring to start scale and full alpha after any earlier run, removing tweens still on
// it.
void Minigame::HintReward::ResetRings() {
  for (size_t i = 0; i < rings.size(); ++i) {
    TM_Transform& ringTarget = *ringTargets[i];
    RemoveTransforms(&ringTarget);
    TDrawSpec& spec = rings[i]->GetSpec();
    // Matrix scales compose, so multiplying by start over current returns it to start: a ring left
    // at 2.0 is scaled by 0.005 back to 0.01. A recorded scale of zero skips the rescale to avoid
    // dividing by zero.
    if (ringTarget.scale != 0.0f) spec.matrix.Scale(kRingStartScale / ringTarget.scale);
    ringTarget.scale = kRingStartScale;
    spec.alpha = 1.0f;
  }
}

void Minigame::Strikes::Build(const MinigameLooks& looks) {
  // At least one strike: a game that allows none would count its first
  // wrong answer past the end of the row.
  max = std::max(1, looks.strikes.max);
  largeOn = scenestyle::GetPicture(looks.strikeLargeOn);
  largeOff = scenestyle::GetPicture(looks.strikeLargeOff);
  smallOn = scenestyle::GetPicture(looks.strikeSmallOn);
  smallOff = scenestyle::GetPicture(looks.strikeSmallOff);
  // A missing picture counts as zero width.
  const float wL = largeOn ? static_cast<float>(largeOn->GetWidth()) : 0.0f;
  const float wS = smallOn ? static_cast<float>(smallOn->GetWidth()) : 0.0f;
  const float gap = looks.strikeLargeXGap;
  const float n = static_cast<float>(max);
  for (int i = 0; i < max; ++i) {
    const float fi = static_cast<float>(i);
    TSpritePtr largeStrike = TSprite::Create(0, largeOff);
    largeStrike->GetSpec().AnchorTopLeft();
    // The row is centred on kScreenWidth: with max 3, width 40 and gap 10 the first strike sits at
    // (10 + 800 - 150) / 2 = 330, then 380 and 430, so the row spans 330 to 470 with 330 free on
    // each side.
    largeStrike->GetSpec().SetPosition(fi * (wL + gap) + (gap + (kScreenWidth - n * (wL + gap))) / 2.0f,
                                       looks.strikeLargeY);
    largeHolder->AddChild(largeStrike);
    large.push_back(largeStrike);
    TSpritePtr smallStrike = TSprite::Create(0, smallOff);
    smallStrike->GetSpec().AnchorTopLeft();
    // The small row starts at smallX and steps by the picture width plus smallGap.
    smallStrike->GetSpec().SetPosition(fi * (wS + looks.strikes.smallGap) + looks.strikes.smallX,
                                       looks.strikes.smallY);
    smallHolder->AddChild(smallStrike);
    small.push_back(smallStrike);
  }
}

// Lights the strike at index count, which AddStrike increments afterwards, so the first wrong
// answer lights index 0.
void Minigame::Strikes::Light() {
  // A game that counts on past its last strike keeps the row as it is.
  if (count < 0 || static_cast<size_t>(count) >= large.size()) return;
  large[static_cast<size_t>(count)]->SetTexture(largeOn);
  small[static_cast<size_t>(count)]->SetTexture(smallOn);
}

// Turns every strike off; Open calls it for each new game.
void Minigame::Strikes::Reset() {
  for (const TSpritePtr& strike : small) strike->SetTexture(smallOff);
  for (const TSpritePtr& strike : large) strike->SetTexture(largeOff);
}

// Returns false, after a required report, if either script fails to run. Both scripts live only in
// this call, so every table handle read from them is released before it returns.
bool Minigame::Catalogue::Load(const TWindowStyle& style, MinigameLooks* looks) {
  TScript items;
  if (!items.RunScript("scripts/minigameitems.lua")) {
    ReportError("minigameitems.lua", kSource, 324, true);
    return false;
  }
  TScript info;
  if (!info.RunScript("scripts/scenes/iteminfo.lua")) {
    ReportError("iteminfo.lua", kSource, 327, true);
    return false;
  }
  // largeItems is read only now, after both scripts ran, and picks the "large" or "small" global
  // table.
  ReadStyle(style, kCatalogueKeys, *looks, ReportError);
  Table size(items.GetGlobalTable(looks->largeItems ? "large" : "small"));
  if (size) {
    itemPicture->SetTexture(TAnimatedTexture::Get(size->GetString("image", "")));
    const TStr hilight = size->GetString("hilight", "");
    // An empty hilight name leaves the highlight sprite without a texture.
    if (!hilight.IsEmpty()) itemHighlight->SetTexture(TAnimatedTexture::Get(hilight));
  }
  // low and medium are read as numbers and truncated to int32.
  low = static_cast<int32_t>(items.GetGlobalNumber("low"));
  medium = static_cast<int32_t>(items.GetGlobalNumber("medium"));
  Table ids(items.GetGlobalTable("items"));
  Table catalogue(info.GetGlobalTable("info"));
  const int count = ids ? ids->GetCount() : 0;
  // Lua arrays start at 1, so ids are read by index 1 through count.
  for (int i = 1; i <= count; ++i) {
    const TStr id = ids->GetString(static_cast<double>(i), "");
    Table entry(catalogue ? catalogue->GetTable(id.CStr()) : nullptr);
    if (!entry) {
      // Without its price the item cannot be played: leave it out.
      ReportError(TStr::Format("minigame item not in the catalogue: %s", id.CStr()), kSource, 330, false);
      continue;
    }
    // prices and names are pushed together so they stay the same length; a skipped id means later
    // indices no longer match positions in the items array.
    prices.push_back(static_cast<int32_t>(entry->GetNumber("price", 0)));
    names.push_back(entry->GetString("name", ""));
  }
  return true;
}

TTextSpritePtr Minigame::CreateText(const MinigameStatusLooks& box) {
  // Negative widths or heights are clamped to zero before the unsigned cast.
  return TTextSprite::Create(static_cast<unsigned>(std::max(0, box.w)), static_cast<unsigned>(std::max(0, box.h)),
                             box.flags, box.font.name, box.font.size, box.font.colour, 0);
}

// --- Opening and closing -------------------------------------------------------

void Minigame::Open() {
  AudioManager* audio = AudioManager::Instance();
  // With fadeInMusicScrim the music restarts from silence and fades in over musicFade ms, a
  // negative length counting as zero.
  if (mLooks.fadeInMusicScrim && audio && !mSounds.music.IsEmpty()) {
    audio->StopNow(mSounds.music);
    audio->PlayWithFade(mSounds.music, new SoundPlayData(true),
                        new FadeEffect(static_cast<uint32_t>(std::max(0, mLooks.musicFade)), 0, 0.0f, 1.0f));
  }
  SetFlags(GetFlags() | kWindowShown);
  // Every per-game counter and the strike and ring visuals are reset, so a reopened game starts
  // from its first state.
  mStrikes.count = 0;
  mHint.postWaitTimer = 0;
  mOutcome.won = 0;
  mHint.visible = 0;
  TWindow* hud = GetParent() ? GetParent()->FindChild("hud", 1) : nullptr;
  // mHud is set only when a "hud" sibling is a GamePlayHud; without it there is no meter and no
  // reward flight.
  mHud = hud && hud->IsKindOf(GamePlayHud::ClassId()) ? static_cast<GamePlayHud*>(hud) : nullptr;
  mOutcome.failTimer = 0;
  mTargetMeter = mHud ? mHud->FindMeterForMinigame() : nullptr;
  mStrikes.Reset();
  mHint.ResetRings();
  // The scrim starts transparent when it will fade in, otherwise at its full alpha.
  mScrim.sprite->GetSpec().alpha = mLooks.fadeInMusicScrim ? 0.0f : mLooks.scrim.alpha;
  // Update waits in this state until the snapshot sprite has a texture, then calls StartOpening.
  mState = kAwaitOpenSnapshot;
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
  // Controls stay hidden until the opening tween ends in OnOpened.
  EnableControls(false);
  mBindings.SetState(GetGameScriptState());
  // Lets the game script call CloseMinigame on this window while it is open.
  if (mBindings.GetState()) mBindings.BindMember("CloseMinigame", this, &Minigame::Close);
}

void Minigame::Close(bool success) {
  // A closeArgument of 1 makes StartClosing fade out the scrim and music even without
  // fadeOutMusicScrim.
  mOutcome.closeArgument = success ? 1 : 0;
  mState = kAwaitCloseSnapshot;
  // Dropping the texture makes RenderSnapshot create a fresh one; Update starts the closing once
  // it exists.
  mTransition.snapshot->SetTexture(TTexturePtr());
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RequestTextureRefresh();
}

void Minigame::Pause() {
  // Only the scrim and transition tweens are paused, with the sounds ForPausedSounds lists; Update
  // also returns at once while mPaused is set.
  mPaused = 1;
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Pause(&mScrim.target);
    tweens->Pause(&mTransition.target);
  }
  ForPausedSounds(mSounds.music, mSounds.core, [](AudioManager* audio, const TStr& key) { audio->Pause(key); });
}

void Minigame::Resume() {
  mPaused = 0;
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Resume(&mScrim.target);
    tweens->Resume(&mTransition.target);
  }
  ForPausedSounds(mSounds.music, mSounds.core, [](AudioManager* audio, const TStr& key) { audio->Resume(key); });
}

void Minigame::EnableControls(bool on) {
  // Shows or hides each collected control through its kWindowShown flag; null entries are skipped.
  for (TWindow* control : mControls) {
    if (!control) continue;
    control->SetFlags(on ? control->GetFlags() | kWindowShown : control->GetFlags() & ~kWindowShown);
  }
}

bool Minigame::RenderSnapshot() {
  // Draws the window twice into the snapshot texture, which the opening and closing tweens then
  // turn and move. Returns true without drawing when the window is hidden, and false when there is
  // no renderer or a render target cannot be begun.
  if (!HasFlag(kWindowShown)) return true;
  TRenderer* renderer = TRenderer::Instance();
  if (!renderer) return false;
  if (!mTransition.snapshot->GetTexture()) {
    // Created once at the window's size and kept until Close or HideAndRelease drops it.
    TTexturePtr texture = TTexture::Create(GetWidth(), GetHeight(), true);
    if (!texture) {
      ReportError("TTexture::Create failed", kSource, 624, false);
      return false;
    }
    mTransition.snapshot->SetTexture(texture);
  }
  const TTexturePtr& texture = mTransition.snapshot->GetTexture();
  // While rendering is set, Draw draws only the board and ShowsGameContent reports true, so the
  // snapshot holds the live content without the scrim.
  mTransition.rendering = 1;
  if (!renderer->BeginRenderTarget(texture, 1)) {
    ReportError("BeginRenderTarget", kSource, 635, false);
    mTransition.rendering = 0;
    return false;
  }
  // The tutorial is hidden and the controls shown only for the capture; both are restored
  // afterwards whether or not the second pass succeeds.
  TWindow* tutorial = mTutorialShowing ? FindChild("tutorial", -1) : nullptr;
  if (tutorial) tutorial->SetFlags(tutorial->GetFlags() & ~kWindowShown);
  EnableControls(true);
  const TTexture::Size padded = texture->GetPaddedSize();
  // Fills the whole padded texture with opaque black before drawing.
  renderer->FillRect(TRect(0, 0, padded.width, padded.height), TColor{0, 0, 0, 1}, texture);
  DrawTree();
  PostDraw();
  renderer->EndRenderTarget();
  // A second pass draws the tree again with mode 4; its failure is reported and makes the method
  // return false.
  bool drawn = renderer->BeginRenderTarget(texture, 4);
  if (drawn) {
    DrawTree();
    renderer->EndRenderTarget();
  } else {
    ReportError("BeginRenderTarget", kSource, 656, false);
  }
  EnableControls(false);
  mTransition.rendering = 0;
  if (tutorial) tutorial->SetFlags(tutorial->GetFlags() | kWindowShown);
  if (!drawn) return false;
  // Restarts the frame clock after the capture.
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
  return true;
}

TVec2 Minigame::SnapshotCentre() const {
  // Integer halves: an 801x601 window gives (400, 300).
  return TVec2(static_cast<float>(GetWidth() / 2), static_cast<float>(GetHeight() / 2));
}

void Minigame::OnOpened() {
  // Called when the opening tween ends; only now do the controls come back.
  mState = kPlaying;
  EnableControls(true);
}

void Minigame::OnStrikeShown() {
  // Ends the strike pause: the status text becomes fully visible again, undoing any blink, and the
  // buttons are re-enabled.
  mState = kPlaying;
  if (mStatus.text) mStatus.text->GetSpec().alpha = 1.0f;
  EnableButtons(true);
}

void Minigame::Finish(bool success) {
  // Records the result and fades the music out; the window itself closes later through Close.
  mOutcome.won = success ? 1 : 0;
  EnableButtons(false);
  AudioManager* audio = AudioManager::Instance();
  if (audio && !mSounds.music.IsEmpty()) audio->FadeOut(mSounds.music, static_cast<uint32_t>(std::max(0, mLooks.musicFade)), false);
}

void Minigame::EnableButtons(bool on) {
  // Only "check" and "close" children that are Buttons are touched.
  for (const char* name : {"check", "close"}) {
    TWindow* child = FindChild(name, -1);
    if (child && child->IsKindOf(Button::ClassId())) static_cast<Button*>(child)->SetEnabled(on);
  }
}

void Minigame::PlayCore(CoreSound sound) { PlaySound(mSounds.core[sound]); }

void Minigame::PlaySuccess() { PlayCore(kSuccess); }

bool Minigame::AddStrike() {
  // Returns true when this strike reaches max. Lights the current index before counting, disables
  // the buttons and holds kStrikeShown for strikeLength ms: with max 3, the third call lights
  // index 2 and returns true.
  PlayCore(kIncorrect);
  mStrikes.Light();
  mStrikes.timer = mLooks.strikeLength;
  mState = kStrikeShown;
  EnableButtons(false);
  ++mStrikes.count;
  return mStrikes.count == mStrikes.max;
}

void Minigame::PlayFailure() {
  // Update closes the window failDelay ms after this state begins.
  mState = kFailing;
  PlayCore(kFail);
}

void Minigame::StartHintReward() {
  // Does nothing without a target meter. Otherwise it places the hint beside the status text: text
  // at x 100 with width 80, centre x 16 and hintXOffset 4 gives floor(100 + 40 + 16 + 4) = 160.
  if (!mTargetMeter) return;
  TDrawSpec& hint = mHint.picture->GetSpec();
  if (mStatus.text) {
    const TVec2 text = mStatus.text->GetSpec().Position();
    const float width = static_cast<float>(mStatus.text->GetTextRect(TDrawSpec()).Width());
    hint.SetPosition(std::floor(text.x + width / 2 + hint.centre.x + static_cast<float>(mLooks.hintXOffset)),
                     std::floor(text.y));
  }
  mState = kRewardShown;
  mTrail.Run("gActive = true;");
  mHint.visible = 1;
  // Earlier hint tweens are removed and its matrix is rescaled back to kRingStartScale before the
  // grow and shrink steps are queued.
  RemoveTransforms(&mHint.target);
  if (mHint.target.scale != 0.0f) hint.matrix.Scale(kRingStartScale / mHint.target.scale);
  mHint.target.scale = kRingStartScale;
  if (TransformManager* tweens = TransformManager::Instance()) {
    auto* grow = new TM_Step;
    // Grows from start scale to maxScale; the second step then shrinks it to 1.
    grow->Add(new TM_Scale(static_cast<uint32_t>(mLooks.hint.growTime), 0, kRingStartScale, mLooks.hint.maxScale, kEasing));
    tweens->Add(&mHint.target, grow);
    auto* shrink = new TM_Step;
    shrink->Add(new TM_Scale(static_cast<uint32_t>(mLooks.hint.shrinkTime), 0, mLooks.hint.maxScale, 1.0f, kEasing));
    tweens->Add(&mHint.target, shrink);
  }
  for (size_t j = 0; j < mHint.rings.size(); ++j) {
    TM_Transform& target = *mHint.ringTargets[j];
    // Rings are drawn relative to the hint picture's spec, so (0, 0) places them on the hint.
    mHint.rings[j]->GetSpec().SetPosition(0, 0);
    // Each ring starts ringDelay ms after the one before: with ringDelay 100 they start at 0, 100
    // and 200 ms, each scaling to ringSize and fading to zero over ringSpeed ms.
    const uint32_t delay = static_cast<uint32_t>(j) * static_cast<uint32_t>(std::max(0, mLooks.hint.ringDelay));
    const uint32_t speed = static_cast<uint32_t>(std::max(0, mLooks.hint.ringSpeed));
    AddTweenStep(&target, new TM_Scale(speed, delay, target.scale, mLooks.hint.ringSize, kEasing),
            new TM_Alpha(speed, delay, 1.0f, 0.0f, kEasing));
  }
  PlayCore(kHintPop);
}

void Minigame::ShowTutorial() {
  Tutorial* tutorial = FindTutorial();
  if (!tutorial) return;
  const PlayerData* player = PlayerData::Instance();
  const int index = tutorial->GetIndex();
  // A tutorial counts as seen when its index is 0 to 15 and that bit of tutorialMask is set: index
  // 3 tests bit value 8. Any other index is never seen, so the tutorial is shown.
  const bool seen = player && index >= 0 && index < 16 && (player->record.tutorialMask & (1u << index)) != 0;
  if (seen) return;
  tutorial->Show(nullptr);
  mTutorialShowing = 1;
}

void Minigame::HideTutorial(bool markSeen) {
  if (!mTutorialShowing) return;
  // Hiding goes through the game script, which is told whether to mark the tutorial seen.
  if (TScript* script = GetGameScript()) script->DoLuaString(markSeen ? "HideTutorial( true );" : "HideTutorial( false );");
  mTutorialShowing = 0;
}

int Minigame::GetTutorialStep() const {
  const Tutorial* tutorial = mTutorialShowing ? FindTutorial() : nullptr;
  // Zero when no tutorial is showing.
  return tutorial ? tutorial->GetStateIndex() : 0;
}

void Minigame::NextTutorialStep() {
  if (Tutorial* tutorial = mTutorialShowing ? FindTutorial() : nullptr) tutorial->Advance();
}

Tutorial* Minigame::FindTutorial() const {
  // Returns null unless a "tutorial" child exists and is a Tutorial.
  TWindow* child = const_cast<Minigame*>(this)->FindChild("tutorial", -1);
  return child && child->IsKindOf(Tutorial::ClassId()) ? static_cast<Tutorial*>(child) : nullptr;
}

void Minigame::HideAndRelease() {
  // Hides the window and frees its snapshot texture.
  SetFlags(GetFlags() & ~kWindowShown);
  mTransition.snapshot->SetTexture(TTexturePtr());
}

bool Minigame::IsFinished() {
  // The game counts as over in two states: kFinished also hides the window, while kHintArrived
  // reports done while the hint still waits out postWait and the snapshot is still drawn.
  if (mState == kFinished) {
    HideAndRelease();
    return true;
  }
  return mState == kHintArrived;
}

// --- Per frame ---------------------------------------------------------------------

void Minigame::OnTransformComplete(int id) {
  // Advances mState as each tween chain ends; the id tells which chain it was.
  switch (id) {
    case TransformComplete::kOpened:
      OnOpened();
      break;
    case TransformComplete::kClosed:
      // A won game with a meter stays in kClosing until the hint's flight arrives; every other
      // game finishes here.
      if (!(mOutcome.won && mTargetMeter)) mState = kFinished;
      break;
    case TransformComplete::kFirstHalf:
      StartFlightSecondHalf();
      break;
    case TransformComplete::kStatusFaded:
      // The status fade-out is done: the text switches to the hint text and fades back in,
      // chaining to kHintTextShown.
      mState = kHintTextFading;
      if (mStatus.text) mStatus.text->SetText(mHint.text);
      FadeStatus(0.0f, 1.0f, static_cast<uint32_t>(std::max(0, mShop.statusFadeTime)),
                 NewCallBack(TransformComplete::kHintTextShown));
      break;
    case TransformComplete::kHintTextShown:
      StartHintReward();
      // Without a meter there is no reward to show, but the game still
      // waits out its hint delay and closes: its buttons are off by now.
      mState = kRewardShown;
      break;
    case TransformComplete::kArrived:
      // The flight has landed: the trail stops, the meter fills and the hint is hidden; Update
      // then counts postWait before finishing.
      mTrail.Run("gActive = false;");
      if (mHud && mTargetMeter) mHud->FillMeter(mTargetMeter);
      mHint.visible = 0;
      mState = kHintArrived;
      break;
    default:
      break;
  }
}

TM_CallBack* Minigame::NewCallBack(int id) {
  // mCallbacks owns each callback; the raw pointer given to a tween stays valid until Update
  // prunes it once done, or until the destructor clears the list after removing the tweens.
  auto callback = std::make_shared<TransformComplete>(this, id);
  mCallbacks.push_back(callback);
  return callback.get();
}

void Minigame::StartFlightSecondHalf() {
  // Second half of the flight, from the apex to the meter, with c2 pulled from the apex toward the
  // end by the rounding factors: apex (300, 200), end (500, 50) and rounding 0.5 give c2 (400,
  // 125). It takes half of pathTime and lands with kLandingEasing.
  const TVec2 a = mHint.flightApex;
  const TVec2 e = mHint.flightEnd;
  const TVec2 c2(a.x + (e.x - a.x) * mLooks.hint.pathRoundingX, a.y + (e.y - a.y) * mLooks.hint.pathRoundingY);
  auto callback = std::make_shared<TransformComplete>(this, TransformComplete::kArrived);
  mCallbacks.push_back(callback);
  mHint.target.callback = callback.get();
  AddTweenStep(&mHint.target, new TM_MovePath({a, c2, e}, static_cast<uint32_t>(std::max(0, mLooks.hint.pathTime) / 2), 0.0f,
                                        kLandingEasing));
}

bool Minigame::Update() {
  // Always returns true; while paused it does nothing, so timers and particles stop.
  if (mPaused) return true;
  // Done callbacks are dropped, and any target still pointing at one is cleared first so no later
  // completion reaches freed memory.
  mCallbacks.erase(std::remove_if(mCallbacks.begin(), mCallbacks.end(),
                                  [this](const std::shared_ptr<TransformComplete>& c) {
                                    if (!c->IsDone()) return false;
                                    if (mTransition.target.callback == c.get()) mTransition.target.callback = nullptr;
                                    if (mHint.target.callback == c.get()) mHint.target.callback = nullptr;
                                    return true;
                                  }),
                   mCallbacks.end());
  const DeltaTime* clock = DeltaTime::Instance();
  // Without a clock the delta is zero and no timer moves.
  const int32_t delta = clock ? clock->GetDelta() : 0;
  switch (mState) {
    case kStrikeShown:
      mStrikes.timer -= delta;
      if (mStrikes.timer < delta) {
        mStrikes.timer = 0;
        OnStrikeShown();
      }
      break;
    case kHintArrived:
      mHint.postWaitTimer += delta;
      // Waits postWait ms after the arrival before hiding and finishing.
      if (mHint.postWaitTimer >= mLooks.hint.postWait) {
        HideAndRelease();
        mState = kFinished;
      }
      break;
    case kFailing:
      mOutcome.failTimer += delta;
      // After failDelay ms in kFailing the window closes as a failure.
      if (mOutcome.failTimer >= mLooks.failDelay) Close(false);
      break;
    case kAwaitOpenSnapshot:
      // Both await states poll each frame for the snapshot texture.
      if (mTransition.snapshot->GetTexture()) StartOpening();
      break;
    case kAwaitCloseSnapshot:
      if (mTransition.snapshot->GetTexture()) StartClosing();
      break;
    default:
      break;
  }
  // The trail's locus follows the hint picture's position, so particles emit where the hint is.
  mTrail.locus.value = TVec4(mHint.picture->GetSpec().Position().x, mHint.picture->GetSpec().Position().y, 0, 0);
  for (const auto& system : mTrail.systems) system->Update(delta);
  if (mToolTip) mToolTip->Update();
  return true;
}

void Minigame::StartOpening() {
  // The snapshot, anchored at its centre, starts displaced by the transition offsets and turned,
  // then moves back to the centre while turning upright over the transition time. With an 800x600
  // window and yoffset -400 it starts at (400, -100) and ends at (400, 300).
  mState = kOpening;
  // The snapshot starts upright; the turn tween sets its angle.
  RemoveTransforms(&mTransition.target);
  auto callback = std::make_shared<TransformComplete>(this, TransformComplete::kOpened);
  mCallbacks.push_back(callback);
  mTransition.target.callback = callback.get();
  TDrawSpec& spec = mTransition.snapshot->GetSpec();
  mTransition.snapshot->GetSpec().AnchorAt(TVec2(static_cast<float>(GetWidth()) / 2, static_cast<float>(GetHeight()) / 2));
  // The matrix and the target's recorded rotation and scale are reset together so the tweens start
  // from an identity transform.
  spec.matrix = TMat3();
  mTransition.target.rotation = 0;
  mTransition.target.scale = 1.0f;
  const TVec2 centre = SnapshotCentre();
  spec.SetPosition(centre.x + static_cast<float>(mLooks.transition.xOffset), centre.y + static_cast<float>(mLooks.transition.yOffset));
  mTransition.target.width = static_cast<uint32_t>(GetWidth());
  mTransition.target.height = static_cast<uint32_t>(GetHeight());
  mScrim.sprite->GetSpec().alpha = 0.0f;
  // The scrim fades in over the scrim time when fadeInMusicScrim is set, otherwise it appears at
  // once.
  if (mLooks.fadeInMusicScrim) {
    AddTweenStep(&mScrim.target,
            new TM_Alpha(static_cast<uint32_t>(std::max(0, mLooks.scrim.time)), 0, 0.0f, mLooks.scrim.alpha, kEasing));
  } else {
    mScrim.sprite->GetSpec().alpha = mLooks.scrim.alpha;
  }
  const uint32_t time = static_cast<uint32_t>(std::max(0, mLooks.transition.time));
  AddTweenStep(&mTransition.target, new TM_Rotate(time, 0, -mLooks.transition.rotation, 0.0f, kEasing),
          new TM_Move(time, 0, TVec2(kTweenCurrent, kTweenCurrent), centre, kEasing));
  PlayCore(kEnter);
}

void Minigame::StartClosing() {
  // A won game with a meter and a HUD also starts the hint's flight, whose first half runs
  // alongside the window's exit.
  const bool flight = mOutcome.won && mTargetMeter && mHud;
  if (flight) {
    const TVec2 s = mHint.picture->GetSpec().Position();
    const TVec2 meter = mTargetMeter->GetPosition();
    const TRect& hud = mHud->GetRect();
    // The meter position is relative to the HUD, so the HUD rect's top-left is added to get screen
    // coordinates.
    const TVec2 e(meter.x + static_cast<float>(hud.left), meter.y + static_cast<float>(hud.top));
    // The apex lies midway in x and pathRise above the start: start (100, 300), end (500, 50) and
    // pathRise 100 give apex (300, 200); rounding 0.5 then puts c at (200, 250).
    const TVec2 a(s.x + (e.x - s.x) / 2, s.y - mLooks.hint.pathRise);
    const TVec2 c(a.x - (a.x - s.x) * mLooks.hint.pathRoundingX, a.y - (a.y - s.y) * mLooks.hint.pathRoundingY);
    // Apex and end are stored for StartFlightSecondHalf, which kFirstHalf starts.
    mHint.flightApex = a;
    mHint.flightEnd = e;
    auto callback = std::make_shared<TransformComplete>(this, TransformComplete::kFirstHalf);
    mCallbacks.push_back(callback);
    mHint.target.callback = callback.get();
    AddTweenStep(&mHint.target,
            new TM_MovePath({s, c, a}, static_cast<uint32_t>(std::max(0, mLooks.hint.pathTime) / 2), 0.0f, kEasing));
    PlayCore(kHint);
  }
  EnableControls(false);
  mState = kClosing;
  auto callback = std::make_shared<TransformComplete>(this, TransformComplete::kClosed);
  mCallbacks.push_back(callback);
  mTransition.target.callback = callback.get();
  const uint32_t time = static_cast<uint32_t>(std::max(0, mLooks.transition.time));
  const TVec2 from = mTransition.snapshot->GetSpec().Position();
  // The snapshot moves from where it is by the same offsets the opening came in from, turning as
  // it goes.
  AddTweenStep(&mTransition.target, new TM_Rotate(time, 0, mLooks.transition.rotation, 0.0f, kEasing),
          new TM_Move(time, 0, TVec2(kTweenCurrent, kTweenCurrent),
                      TVec2(from.x + static_cast<float>(mLooks.transition.xOffset), from.y + static_cast<float>(mLooks.transition.yOffset)), kEasing));
  PlayCore(kExit);
  // The tutorial is hidden without marking it seen.
  if (mTutorialShowing) {
    if (TScript* script = GetGameScript()) script->DoLuaString("HideTutorial( false );");
    mTutorialShowing = 0;
  }
  if (mToolTip) mToolTip->Hide(true);
  // Scrim and music fade out when the style asks for it or when the game closed with a true
  // argument.
  if (mLooks.fadeOutMusicScrim || mOutcome.closeArgument) {
    AddTweenStep(&mScrim.target, new TM_Alpha(static_cast<uint32_t>(std::max(0, mLooks.scrim.time)), 0,
                                        mScrim.sprite->GetSpec().alpha, 0.0f, kEasing));
    AudioManager* audio = AudioManager::Instance();
    if (audio && !mSounds.music.IsEmpty()) audio->FadeOut(mSounds.music, static_cast<uint32_t>(std::max(0, mLooks.musicFade)), false);
  }
}

// --- What the shop games share ---------------------------------------------------

void Minigame::MakeStatusText(const MinigameStatusLooks& status) {
  mStatus.text = CreateText(status);
  // The status tween target drives the text's spec, which FadeStatus and the shop blinking change.
  mStatus.target.drawing = &mStatus.text->GetSpec();
  mStatus.text->GetSpec().SetPosition(status.position);
}

void Minigame::FadeStatus(float from, float to, uint32_t ms, TM_CallBack* callback) {
  // Without status text there is no fade, and the callback is never called.
  if (!mStatus.text) return;
  // Removing earlier status tweens keeps one fade at a time; the new callback replaces any earlier
  // one.
  RemoveTransforms(&mStatus.target);
  mStatus.target.callback = callback;
  AddTweenStep(&mStatus.target, new TM_Alpha(ms, 0, from, to, kEasing));
}

void Minigame::StartSuccessSequence() {
  // Begins the success chain: the status fades out (kStatusFaded), the hint text fades in
  // (kHintTextShown), then the hint reward plays.
  PlayCore(kSuccess);
  mState = kSuccessFading;
  FadeStatus(1.0f, 0.0f, static_cast<uint32_t>(std::max(0, mShop.statusFadeTime)),
             NewCallBack(TransformComplete::kStatusFaded));
}

void Minigame::ShopTimes::Set(int flashTicks, int flashDelayMs, int statusFadeMs, int hintDelayMs) {
  // Negative delays and times become zero; flashAmount is kept as given.
  flashAmount = flashTicks;
  flashDelay = static_cast<uint32_t>(std::max(0, flashDelayMs));
  statusFadeTime = std::max(0, statusFadeMs);
  hintDelay = static_cast<uint32_t>(std::max(0, hintDelayMs));
}

// Advances the shop states by dt ms and returns the flash tick, which is kNone outside
// kResultFlash.
minigamerules::ResultFlash::Tick Minigame::StepShopStates(uint32_t dt) {
  using minigamerules::ResultFlash;
  switch (mState) {
    case kStrikeShown:
      // While a strike shows, the status text blinks at flashDelay.
      if (mStatus.text) minigamerules::StrikeBlink(dt, mShop.flashDelay, &mShop.flashTimer, &mStatus.text->GetSpec().alpha);
      return ResultFlash::kNone;
    case kResultFlash: {
      const ResultFlash::Tick tick = mShop.flash.Advance(dt, mShop.flashDelay, mShop.flashAmount);
      if (tick != ResultFlash::kNone && mStatus.text) {
        // Dark ticks hide the text and every other tick shows it.
        mStatus.text->GetSpec().alpha = tick == ResultFlash::kDark ? 0.0f : 1.0f;
      }
      // When the flash ends, the saved outcome picks the success sound or the failure state and
      // sound.
      if (tick == ResultFlash::kDone) {
        if (mOutcome.won) {
          PlaySuccess();
        } else {
          PlayFailure();
        }
      }
      return tick;
    }
    case kRewardShown:
      // After hintDelay ms of showing the reward, the window closes with a false argument.
      mShop.hintTimer += dt;
      if (mShop.hintTimer >= mShop.hintDelay) Close(false);
      return ResultFlash::kNone;
    default:
      return ResultFlash::kNone;
  }
}

bool Minigame::ShowsGameContent() const {
  // True while the snapshot is being captured, and in every state where Draw draws the live board
  // rather than the snapshot or nothing.
  if (mTransition.rendering) return true;
  return mState != kOpening && mState != kClosing && mState != kFinished && mState != kHintArrived &&
         mState != kAwaitOpenSnapshot;
}

void Minigame::PlaySound(const TStr& key) const {
  AudioManager* audio = AudioManager::Instance();
  // An empty key or a missing audio manager plays nothing.
  if (audio && !key.IsEmpty()) audio->Play(key);
}

void Minigame::ShowNextItem() {
  const int count = mCatalogue.itemPicture->GetFrameCount();
  const int next = mCatalogue.itemPicture->GetFrame() + 1;
  // Wraps to the first frame: with 4 frames, frame 3 moves to 0.
  mCatalogue.itemPicture->SetFrame(next < count ? next : 0);
}

void Minigame::ItemToolTip(const TStr& name) {
  if (!mToolTip) return;
  const TSettings* settings = TSettings::Instance();
  const int x = settings ? settings->mouseX : 0;
  const int y = settings ? settings->mouseY : 0;
  // Shows the tooltip while the mouse is over the item picture, otherwise hides it; with no
  // settings the mouse counts as (0, 0).
  if (mCatalogue.itemPicture->GetTexture() && mCatalogue.itemPicture->HitTest(x, y, TDrawSpec(), 1)) {
    mToolTip->Show(name, TPoint{x, y});
  } else {
    mToolTip->Hide(false);
  }
}

// --- Drawing -----------------------------------------------------------------------

void Minigame::DrawContent() {
  // The live board is drawn as back, optional overlay, small strike row and status text, in that
  // order.
  const TDrawSpec origin;
  if (mBoard.back->GetTexture()) mBoard.back->Draw(origin);
  if (mBoard.overlay->GetTexture()) mBoard.overlay->Draw(origin);
  mStrikes.smallHolder->Draw(origin);
  if (mStatus.text) mStatus.text->Draw(origin);
}

void Minigame::Draw() {
  End2dScope block;
  Begin2dUnlessOpen(block);
  // Nothing is drawn unless a renderer exists and is in 2D mode.
  if (!TRenderer::Existing() || !TRenderer::Existing()->IsIn2d()) return;
  // During a capture only the board is drawn, leaving out the scrim, rings, trail and hint.
  if (mTransition.rendering) {
    DrawContent();
    return;
  }
  const TDrawSpec origin;
  if (mScrim.sprite->GetTexture()) mScrim.sprite->Draw(origin);
  // Before the opening snapshot exists, only the scrim shows.
  if (mState == kAwaitOpenSnapshot) return;
  switch (mState) {
    case kOpening:
    case kClosing:
    case kHintArrived:
      // During the transitions and after the arrival, the snapshot stands in for the board.
      if (mTransition.snapshot->GetTexture()) mTransition.snapshot->Draw(origin);
      break;
    case kFinished:
      break;
    default:
      DrawContent();
      break;
  }
  // Rings, trail and hint are drawn on top in every state after the await.
  for (const TSpritePtr& ring : mHint.rings) ring->Draw(mHint.picture->GetSpec());
  for (const auto& system : mTrail.systems) system->Draw(TVec3(0, 0, 0));
  if (mHint.visible) mHint.picture->Draw(origin);
}

void Minigame::PostDraw() {
  // The tooltip is always drawn; the large strike row is drawn only while a strike is shown,
  // inside its own 2D scope.
  if (mToolTip) mToolTip->Draw();
  if (mState == kStrikeShown) {
    End2dScope block;
    Begin2dUnlessOpen(block);
    if (TRenderer::Existing() && TRenderer::Existing()->IsIn2d()) mStrikes.largeHolder->Draw(TDrawSpec());
  }
}
