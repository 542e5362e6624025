// Hints and hint parts: a click on a full meter sends the hint image to the
// first item still to find and rings that item with particles; a quick find
// sends a spark to a meter, which fills a part when it lands. The scene's
// particle values are written here every frame.
#include <algorithm>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/mouseoverlay.h"
#include "Framework/src/particlerandom.h"
#include "Framework/src/particlevector.h"
#include "Framework/src/tween/tminstruction.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/script/script.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/gameplayhud.h"

namespace {

// Easing passed to the hint image's alpha and move steps and to a part's second leg.
constexpr float kFlightEasing = -0.75f;
// Easing for a part's first leg only, from the item up to the top of its arc.
constexpr float kFirstLegEasing = -0.5f;
// How long a landed part's particles take to fade before it is dropped.
constexpr uint32_t kPartFadeMs = 1000;

// Advances every system by the same frame time, converted to the int that Update takes.
void UpdateEach(const std::vector<boost::shared_ptr<TLuaParticleSystem>>& systems, uint32_t delta) {
  for (const auto& system : systems) system->Update(static_cast<int>(delta));
}

// `from` moved toward `to` by the fractions (fx, fy) of their difference.
TVec2 Toward(const TVec2& from, const TVec2& to, float fx, float fy) {
  // With fx = 1 and fy = 1 the result is `to`, and with 0 it is `from`. For example, (0, 0) toward
  // (10, 20) by (0.5, 0.25) gives (5, 5).
  return TVec2(from.x + (to.x - from.x) * fx, from.y + (to.y - from.y) * fy);
}

}  // namespace

// Systems whose script did not load are skipped, so a missing effect file only silences that
// effect.
void GamePlay::RunInSystems(const ParticleSystems& systems, const char* text) {
  for (const auto& system : systems) {
    if (TScript* script = system->GetScript()) script->DoLuaString(text);
  }
}

// --- Hint parts ----------------------------------------------------------------

GamePlay::HintPartInfo::HintPartInfo(TStr script, GamePlayHudHint* meter, T2dParticleRenderer* renderer)
    : mLocus(std::make_unique<ParticleVector>()), mMeter(meter) {
  // Tweens on the part move mSpec, and GetPosition reads it back from there.
  drawing = &mSpec;
  mLocus->width = 2;
  for (int i = 0; i < 2; ++i) {
    // The first system gets the renderer and the second gets none. Both load the same script and
    // read the same locus.
    auto system = boost::shared_ptr<TLuaParticleSystem>(new TLuaParticleSystem(i == 0 ? renderer : nullptr));
    system->RegisterFactory("fRandom", &ParticleRandom::Create);
    system->BindFunction("dLocus", mLocus.get());
    system->Load(script);
    // Only the second system has its emit speed raised, to the script's normal value (4 in the
    // test effect).
    if (i == 1 && system->GetScript()) system->GetScript()->DoLuaString("gEmitSpeed = gEmitSpeedNormal;");
    mSystems.push_back(system);
  }
  StartParticles();
}

GamePlay::HintPartInfo::~HintPartInfo() {
  // Tweens still attached to this part are removed before it goes, so none of them acts on it
  // afterwards.
  RemoveTransforms(this);
  // The systems read the locus: they go first.
  mSystems.clear();
}

TVec2 GamePlay::HintPartInfo::GetPosition() const { return mSpec.Position(); }

void GamePlay::HintPartInfo::StartParticles() { RunInSystems(mSystems, "gActive = true;"); }

void GamePlay::HintPartInfo::StopParticles() {
  RunInSystems(mSystems, "gActive = false;");
  // Setting this starts the fade clock that Update counts against kPartFadeMs.
  mStopped = 1;
}

void GamePlay::HintPartInfo::Update(uint32_t delta) {
  const TVec2 at = GetPosition();
  // The locus is refreshed before the systems update, so this frame's particles come from where
  // the tween has put the part.
  mLocus->value = TVec4(at.x, at.y, 0, 0);
  UpdateEach(mSystems, delta);
  if (!mStopped) return;
  mSinceStopped += delta;
  // The part is 1000 ms past its stop here. UpdateParticles then erases it, which is why the test
  // still sees it at 900 ms but not at 1100 ms.
  if (mSinceStopped >= kPartFadeMs) mFinished = 1;
}

void GamePlay::HintPartInfo::Draw() {
  for (const auto& system : mSystems) system->Draw(TVec3());
}

TVec2 GamePlay::MeterPosition(const GamePlayHudHint& meter) const {
  const TVec2 centre = meter.GetPosition();
  // The meter's centre is relative to the HUD. A centre of (740, 50) in a HUD at (0, 500) gives
  // (740, 550).
  return TVec2(centre.x + static_cast<float>(mHud->GetRect().left), centre.y + static_cast<float>(mHud->GetRect().top));
}

void GamePlay::SendHintPart(const GamePlayItem& item) {
  // When no meter has room, the quick find sends nothing.
  GamePlayHudHint* meter = mHud->FindMeterForPart();
  if (!meter) return;
  HintPartInfoPtr part(new HintPartInfo(mLooks.hintPartParticles, meter, &mEffects.mParticleRenderer));
  if (MouseOverlay* mouse = MouseTrail()) mEffects.mParticleRenderer.SetTexture(mouse->GetTexture());

  // First leg: up in an arc to halfway, rounded toward the start.
  const TVec2 p(item.x, item.y);
  const TVec2 m = MeterPosition(*meter);
  // The arc's top is halfway across and hintPartPathVert above the item. From (100, 100) to (740,
  // 550) with 100, that is (420, 0).
  const TVec2 c(p.x + (m.x - p.x) / 2, p.y - static_cast<float>(mLooks.hintPartPathVert));
  // With both roundings at 0.5, the middle point is (260, 50), halfway back from the top toward
  // the item.
  const TVec2 q = Toward(c, p, mLooks.partPathRoundingX, mLooks.partPathRoundingY);
  part->callback = NewAnimationComplete(kHintPartFirstLeg);
  // Each leg takes half of timeHintPartPath, with a negative time clamped to 0. For 400 ms that is
  // 200 ms per leg.
  AddTweenStep(part.get(), new TM_MovePath({p, q, c}, static_cast<uint32_t>(std::max(0, mLooks.timeHintPartPath)) / 2,
                                           0.0f, kFirstLegEasing));
  // The part counts at once, so the next part looks for room past it.
  meter->CommitPart();
  mHints.mParts.push_back(part);
}

void GamePlay::OnHintPartFirstLeg(HintPartInfo* part) {
  const TVec2 r = part->GetPosition();
  const TVec2 m = MeterPosition(*part->GetMeter());
  // The second leg runs from wherever the first ended through a point rounded toward the meter.
  // From (420, 0) the middle point is (580, 275).
  part->callback = NewAnimationComplete(kHintPartArrived);
  AddTweenStep(part,
               new TM_MovePath({r, Toward(r, m, mLooks.partPathRoundingX, mLooks.partPathRoundingY), m},
                               static_cast<uint32_t>(std::max(0, mLooks.timeHintPartPath)) / 2, 0.0f, kFlightEasing));
}

void GamePlay::OnHintPartArrived(HintPartInfo* part) {
  // The meter's committed count rose when the part was sent; its shown count rises only now.
  part->GetMeter()->AddPart();
  mHud->UpdateMinigameButton(true);
  // The part stays in mParts while its particles fade out.
  part->StopParticles();
}

// --- Hints ---------------------------------------------------------------------

void GamePlay::PollHintRequest() {
  // Only one hint can be out at a time.
  if (mHints.mShown) return;
  const bool tutorialAllows = mSceneState == kTutorial &&
                              (mTutorials.mCurrent == "tutorial_hint" || mTutorials.mCurrent == "tutorial_minigame");
  if (mSceneState != kPlay && mSceneState != kFinding && !tutorialAllows) return;
  if (GamePlayHudHint* meter = mHud->TakeHintRequest(false)) {
    ShowHint(meter);
    mHud->EnableButtons(false);
  }
}

void GamePlay::ShowHint(GamePlayHudHint* meter) {
  if (mSceneState == kTutorial && mTutorials.mCurrent == "tutorial_hint") {
    HideShownTutorial();
  } else {
    // A player who has used a hint needs no lesson in it.
    MarkTutorialSeen("tutorial_hint");
  }
  // The target is the first item in mItems order that is active and not yet found.
  auto next = std::find_if(mSearch.mItems.begin(), mSearch.mItems.end(),
                           [](const GamePlayItemPtr& i) { return i->active && !i->found; });
  // This return comes after the tutorial bookkeeping above, so that still happens even when no
  // hint is sent.
  if (next == mSearch.mItems.end() || !meter) return;
  GamePlayItem* target = next->get();

  const TVec2 start = MeterPosition(*meter);
  // With distHintToItem = 1 the image ends on the item; with 0.5 it would stop halfway.
  const TVec2 end = Toward(start, TVec2(target->x, target->y), mLooks.distHintToItem, mLooks.distHintToItem);
  // The ring stays off during the flight, and the image's scale restarts from hintScaleStart.
  RunInSystems(mEffects.mHintSystems, "gActive = false;");
  mEffects.mHintScale = mLooks.hintScaleStart;
  mEffects.mHintImageScale->value = TVec4(mEffects.mHintScale, 0, 0, 0);
  RunInSystems(mEffects.mHintImageSystems, "gActive = true;");
  mHints.mTarget = target;
  mHints.mShown = 1;
  mHud->ShowItemHint("");
  mHud->EnableButtons(false);

  const uint32_t time = static_cast<uint32_t>(std::max(0, mLooks.timeHintToItem));
  // Earlier steps on the image target are dropped, so only this flight drives it and fires its
  // callback.
  RemoveTransforms(&mHints.mImageTarget);
  mHints.mImageTarget.callback = NewAnimationComplete(kHintImageArrived);
  // The fade and the move run together over the same time. A 300 ms flight ends at the item with
  // alpha 0.
  AddTweenStep(&mHints.mImageTarget, {new TM_Alpha(time, 0, 1.0f, 0.0f, kFlightEasing),
                                      new TM_MovePath({start, end}, time, 0.0f, kFlightEasing)});
  if (!mAudio.mHint.IsEmpty() && AudioManager::Instance()) AudioManager::Instance()->Play(mAudio.mHint);
}

void GamePlay::OnHintImageArrived() {
  // The ring stays on the item until it is found.
  if (mHints.mTarget) {
    RunInSystems(mEffects.mHintSystems, "gActive = true;");
    mHud->ShowItemHint(mHints.mTarget->name);
  }
  // The image's effect stops on arrival, whether or not a target is still set.
  RunInSystems(mEffects.mHintImageSystems, "gActive = false;");
}

// --- The particle values ----------------------------------------------------------

void GamePlay::UpdateParticles(uint32_t delta) {
  for (const HintPartInfoPtr& part : mHints.mParts) part->Update(delta);
  // Erasing finished parts destroys them, which clears their systems before their locus goes.
  std::erase_if(mHints.mParts, [](const HintPartInfoPtr& part) { return part->IsFinished(); });

  if (mHints.mTarget) {
    mEffects.mHintPosition->value = TVec4(mHints.mTarget->x, mHints.mTarget->y, 0, 0);
    // With a radius of 30 and a modifier of 1.5, the ring size is 45.
    mEffects.mHintSize->value = TVec4(mHints.mTarget->radius * mLooks.hintRadiusModifier, 0, 0, 0);
  }
  const TVec2 image = mHints.mImageSprite->GetSpec().Position();
  mEffects.mHintImageLocus->value = TVec4(image.x, image.y, 0, 0);
  // The scale grows on every frame, whether or not a hint is out. Starting at 0.5 and growing by 2
  // per second, it reaches 1.1 after 300 ms.
  mEffects.mHintScale += static_cast<float>(delta) / 1000.0f * mLooks.hintScaleIncrease;
  mEffects.mHintImageScale->value = TVec4(mEffects.mHintScale, 0, 0, 0);
  UpdateEach(mEffects.mHintSystems, delta);
  UpdateEach(mEffects.mHintImageSystems, delta);

  if (mSearch.mCollectingItem) {
    const TVec2 at = mSearch.mCollectingItem->sprite->GetSpec().Position();
    mEffects.mFoundLocus->value = TVec4(at.x, at.y, 0, 0);
    mEffects.mFoundCircleRadius->value = TVec4(mSearch.mCollectingItem->radius * mLooks.hintRadiusModifier, 0, 0, 0);
  }
  UpdateEach(mEffects.mFoundSystems, delta);
  // This is a reference, so the additions below write straight into the particle value.
  float& rotation = mEffects.mFoundRotation->value.x;
  if (rotation < mLooks.foundMaxRotation) {
    rotation += mLooks.foundRotateSpeed * static_cast<float>(delta) / 1000.0f;
    // The effect is switched off once, on the frame the maximum is crossed; later frames skip this
    // branch. At a speed of 2 and a maximum of 0.5, that is after about 250 ms.
    if (rotation >= mLooks.foundMaxRotation) RunInSystems(mEffects.mFoundSystems, "gActive = false;");
  }
}
