#include "Framework/src/audio/groupplaydata.h"

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/audio/soundplayadata.h"

GroupPlayData::~GroupPlayData() {
  for (FadeEffect* fade : mFades) delete fade;
}

bool GroupPlayData::AddFade(FadeEffect* fade) {
  if (fade == nullptr) {
    ReportError("NULL param", "groupplaydata", 50, false);
    return false;
  }
  mFades.push_back(fade);
  return true;
}

void GroupPlayData::Start(int group, uint32_t now) {
  AudioManager* audio = AudioManager::Instance();
  mGroup = group;
  mStartTime = now;
  mBase = audio ? audio->GetGroupLevel(group) : 1.0f;
  mFactor = mBase;
  mState = kRunning;
  // Each fade is fitted to its own length; one that does not fit goes. A
  // fade of no length is a step to its end volume: nothing to fit.
  std::erase_if(mFades, [](FadeEffect* fade) {
    if (fade->duration == 0 || fade->Initialize(fade->duration)) return false;
    delete fade;
    return true;
  });
  mCurrentFade = mFades.empty() ? -1 : 0;
  if (mCurrentFade == 0 && mFades[0]->start <= SoundPlayData::kFrameMs) {
    const FadeEffect* first = mFades[0];
    // A step that starts now is taken now.
    mFactor = first->duration == 0 && first->start == 0 ? first->to : first->from;
  }
  if (audio) audio->SetGroupVolume(group, mFactor * mBase);
}

bool GroupPlayData::Update(uint32_t now) {
  if (mState != kRunning || mCurrentFade == -1) return false;
  const uint32_t t = now - mStartTime;
  const FadeEffect* fade = mFades[static_cast<size_t>(mCurrentFade)];
  if (t >= fade->start) {
    if (t < fade->end) {
      mFactor = fade->ValueAt(t) * mBase;
    } else {
      mFactor = fade->to * mBase;
      mCurrentFade = mCurrentFade + 1 < static_cast<int>(mFades.size()) ? mCurrentFade + 1 : -1;
    }
    if (AudioManager* audio = AudioManager::Instance()) audio->SetGroupVolume(mGroup, mFactor);
  }
  return mCurrentFade != -1;
}
