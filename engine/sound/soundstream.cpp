#include "engine/sound/soundstream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/platform/dxerror.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"
#include "oslayer/win32/sync.h"

using namespace dsound;

namespace {

constexpr const char* kSourceFile = "soundstream";
// Current position 2, global focus, position notifications, volume control.
constexpr DWORD kBufferFlags = 98688;

// Logs a failed call; true when it failed.
bool Failed(HRESULT result, int line) {
  if (result >= 0) return false;
  ReportDxError(result, kSourceFile, line);
  return true;
}

// Hundredths of a decibel for a volume of 0..1: 0.5 is -2500, 1.0 is 0.
LONG VolumeToDeviceVolume(float volume) {
  if (volume <= 0.0f) return DSBVOLUME_MIN;
  // In float, as the device volume always was: 0.4 gives -3000, not -2999.
  const float hundredths = -(1.0f - volume) * 5000.0f;
  return static_cast<LONG>(hundredths);
}

// The buffer size for `seconds` of sound: rounded up to 8 bytes, within what
// DirectSound accepts.
uint32_t BufferBytesFor(uint64_t bytesPerSecond, float seconds) {
  const double exact = std::nearbyint(static_cast<double>(bytesPerSecond) * seconds);
  if (!(exact > 0.0) || exact >= 4294967296.0) return DSBSIZE_MIN;
  const uint64_t rounded = (static_cast<uint64_t>(exact) + 7) & ~uint64_t{7};
  if (rounded > UINT32_MAX) return DSBSIZE_MIN;
  return static_cast<uint32_t>(std::min<uint64_t>(rounded, DSBSIZE_MAX));
}

}  // namespace

boost::shared_ptr<TSoundStream> TSoundStream::Create(TSoundManager* manager, TStreamSpoolerPtr spooler, bool loop,
                                                     int group, const boost::shared_ptr<TSoundData>& data) {
  boost::shared_ptr<TSoundStream> stream(new TSoundStream(manager, std::move(spooler), loop, group, data));
  if (manager) manager->AddStream(stream);
  return stream;
}

TSoundStream::TSoundStream(TSoundManager* manager, TStreamSpoolerPtr spooler, bool loop, int group,
                           const boost::shared_ptr<TSoundData>& data)
    : mManager(manager), mSpooler(std::move(spooler)), mSoundData(data), mGroup(group), mLoop(loop) {}

TSoundStream::~TSoundStream() {
  TSoundLock lock;
  mSpooler.reset();
  // The instance no longer has a stream while its callbacks run, so that
  // they cannot reach this one as it goes.
  boost::shared_ptr<TSoundInstance> instance = mInstance.lock();
  if (instance && instance->stream == this) instance->stream = nullptr;
  if (boost::shared_ptr<TSoundData> pending = TakePendingNotification()) pending->OnStreamDone(this);
  if (boost::shared_ptr<TSoundData> data = mSoundData.lock()) data->OnStreamDone(this);
  if (boost::shared_ptr<TSoundData> queued = mQueuedSoundData.lock()) queued->OnStreamDone(this);
  mQueuedSpooler.reset();
  ReleaseDevice();
}

void TSoundStream::ReleaseDevice() {
  if (mBuffer) Failed(mBuffer->Stop(), 83);
  if (mNotify) mNotify->Release();
  if (mBuffer) mBuffer->Release();
  mNotify = nullptr;
  mBuffer = nullptr;
  for (win32::HANDLE& event : mEvents) {
    if (event) win32::CloseHandle(event);
    event = nullptr;
  }
  mHasBuffer = false;
}

bool TSoundStream::CreateBuffer(int rate, int channels, int bits, float seconds) {
  if (!mManager || !mManager->IsInitialized() || !mManager->GetDevice()) return false;
  TSoundLock lock;
  if (rate <= 0 || channels <= 0 || channels > 0xFFFF || bits <= 0 || bits > 0xFFFF || mBuffer) return false;
  const uint64_t blockAlign = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bits / 8);
  const uint64_t bytesPerSecond = static_cast<uint64_t>(rate) * blockAlign;
  if (bytesPerSecond == 0 || bytesPerSecond > UINT32_MAX || blockAlign > 0xFFFF) return false;
  mBufferBytes = BufferBytesFor(bytesPerSecond, seconds);
  mBufferSeconds = static_cast<float>(static_cast<double>(mBufferBytes) / static_cast<double>(bytesPerSecond));

  WAVEFORMATEX format{WAVE_FORMAT_PCM,
                      static_cast<WORD>(channels),
                      static_cast<DWORD>(rate),
                      static_cast<DWORD>(bytesPerSecond),
                      static_cast<WORD>(blockAlign),
                      static_cast<WORD>(bits),
                      0};
  DSBUFFERDESC desc{};
  desc.dwSize = kDsBufferDescSize32;
  desc.dwFlags = kBufferFlags;
  desc.dwBufferBytes = mBufferBytes;
  desc.lpwfxFormat = &format;
  if (Failed(mManager->GetDevice()->CreateSoundBuffer(&desc, &mBuffer, nullptr), 233)) {
    mBuffer = nullptr;
    return false;
  }
  for (win32::HANDLE& event : mEvents) {
    event = win32::CreateEventA(nullptr, win32::FALSE, win32::FALSE, nullptr);
    if (!event) {
      ReleaseDevice();
      return false;
    }
  }
  mPositions[0] = {0, mEvents[0]};
  mPositions[1] = {mBufferBytes / 2, mEvents[1]};
  mPositions[2] = {DSBPN_OFFSETSTOP, mEvents[2]};
  void* notify = nullptr;
  if (Failed(mBuffer->QueryInterface(IID_IDirectSoundNotify, &notify), 252)) {
    ReleaseDevice();
    return false;
  }
  mNotify = static_cast<IDirectSoundNotify*>(notify);
  if (Failed(mNotify->SetNotificationPositions(2, mPositions), 259)) {
    ReleaseDevice();
    return false;
  }
  mRemaining = mBufferBytes;
  mDataEnded = false;
  mHasBuffer = true;
  Update(true);
  return true;
}

void TSoundStream::Start(bool once) {
  TSoundLock lock;
  if (once) mPlayOnce = true;
  const bool active = !mManager || mManager->IsActive();
  if (mHasBuffer) {
    SetLevel((mManager ? mManager->GetGroupVolume(mGroup) : 1.0f) * mVolumeFactor);
    if (active) Failed(mBuffer->Play(0, 0, mPlayOnce ? 0 : DSBPLAY_LOOPING), mPlayOnce ? 559 : 561);
  }
  if (!mStarted) {
    mStarted = true;
    mClock.Reset();
  }
  // While the application is inactive the stream waits, suspended, for the
  // activation; its clock waits with it.
  if (!active) {
    mSuspended = true;
    mPaused = true;
    return;
  }
  mClock.Start();
}

void TSoundStream::SetVolume(float volume) {
  TSoundLock lock;
  volume = std::clamp(volume, 0.0f, 1.0f);
  const float group = mManager ? mManager->GetGroupVolume(mGroup) : 1.0f;
  // A silent group tells nothing about the instance's own share: keep it.
  if (group > 0.0f) mVolumeFactor = volume / group;
  SetLevel(volume);
}

void TSoundStream::SetLevel(float volume) {
  TSoundLock lock;
  volume = std::clamp(volume, 0.0f, 1.0f);
  if (!mHasBuffer) return;
  DWORD status = 0;
  if (!Failed(mBuffer->GetStatus(&status), 639) && (status & DSBSTATUS_BUFFERLOST)) {
    if (!Failed(mBuffer->Restore(), 643)) PlayOnAfterRestore();
  }
  Failed(mBuffer->SetVolume(VolumeToDeviceVolume(volume)), 645);
}

// A restored buffer stands still with its position kept. A stream that
// should be playing through it starts it again, so the refills go on;
// otherwise its positions stay equal for ever and it neither plays nor ends.
// A buffer played once is left alone: standing still, it is taken for
// finished at the next sweep.
void TSoundStream::PlayOnAfterRestore() {
  if (mPlayOnce || !mStarted || mPaused || mStopped || mFinished) return;
  if (mManager && !mManager->IsActive()) return;
  Failed(mBuffer->Play(0, 0, DSBPLAY_LOOPING), 561);
}

void TSoundStream::SetPaused(bool pause) {
  TSoundLock lock;
  if (mStopped || mFinished) return;
  if (!pause) {
    mPaused = false;
    Start(mPlayOnce);
    return;
  }
  mPaused = true;
  mSuspended = false;
  if (mHasBuffer) Failed(mBuffer->Stop(), 477);
  mClock.Pause();
}

void TSoundStream::SetSuspended(bool suspend) {
  TSoundLock lock;
  if (suspend) {
    if (mPaused) return;  // the game's pause outlasts the deactivation
    SetPaused(true);
    mSuspended = true;
  } else if (mSuspended) {
    SetPaused(false);
    mSuspended = false;
  }
}

bool TSoundStream::QueueNext(const boost::shared_ptr<TSoundData>& data, TStreamSpoolerPtr spooler) {
  TSoundLock lock;
  if (mStopped || mFinished) return false;
  if (mHasBuffer && mDataEnded && mRemaining < 1) return false;
  // A sound that fitted the buffer plays it once; the queued one goes on in
  // it, so the buffer has to wrap around from now on.
  if (mPlayOnce && mHasBuffer) {
    DWORD status = 0;
    Failed(mBuffer->GetStatus(&status), 639);
    const bool playing = (status & DSBSTATUS_PLAYING) != 0;
    if (!playing && !mPaused) return false;  // it has played out already
    mPlayOnce = false;
    if (playing) Failed(mBuffer->Play(0, 0, DSBPLAY_LOOPING), 561);
  }
  mQueuedSoundData = data;
  mQueuedSpooler = std::move(spooler);
  return true;
}

void TSoundStream::AdvanceToQueued() {
  boost::shared_ptr<TSoundData> finished = mSoundData.lock();
  boost::shared_ptr<TSoundData> next = mQueuedSoundData.lock();
  mSpooler = std::move(mQueuedSpooler);
  mDataEnded = false;
  mRemaining = mBufferBytes;  // the new data plays out in full
  mPending = mSoundData;
  // The instance now belongs to the queued sound.
  if (boost::shared_ptr<TSoundInstance> instance = mInstance.lock()) {
    if (finished) finished->instances.erase(instance);
    if (next) {
      next->instances.insert(instance);
      if (next->owner) instance->sound = next->self;
    }
  }
  mSoundData = mQueuedSoundData;
  mQueuedSoundData.reset();
}

void TSoundStream::Stop(bool park) {
  TSoundLock lock;
  if (mStopped) return;
  mStopped = true;
  if (mHasBuffer) Failed(mBuffer->Stop(), 591);
  mQueuedSpooler.reset();
  mQueuedSoundData.reset();
  // Keeps this stream alive until the manager's lists are settled.
  boost::shared_ptr<TSoundStream> self = weak_from_this().lock();
  if (!self || !mManager) return;
  if (park) mManager->ParkStream(self);
  else mManager->RemoveStream(self);
}

boost::shared_ptr<TSoundData> TSoundStream::TakePendingNotification() {
  boost::shared_ptr<TSoundData> pending = mPending.lock();
  mPending.reset();
  return pending;
}

bool TSoundStream::Update(bool fillAll) {
  TSoundLock lock;
  if (mFinished) return false;
  // A queued sound that nobody holds any more has been let go (its callback
  // was deleted or cleared): it is not played, so the instance stays with a
  // sound that can still stop it.
  if (mQueuedSpooler && mQueuedSoundData.expired()) mQueuedSpooler.reset();
  const bool more = mHasBuffer ? UpdateBuffer(fillAll) : UpdateSilent();
  if (!more) mFinished = true;
  return more;
}

bool TSoundStream::UpdateBuffer(bool fillAll) {
  // A paused buffer consumes nothing; its play and write positions are equal
  // but it has not finished.
  if (mPaused && !fillAll) return true;
  const uint32_t half = mBufferBytes / 2;
  DWORD play = 0;
  DWORD write = 0;
  Failed(mBuffer->GetCurrentPosition(&play, &write), 346);
  uint8_t next;
  if (fillAll) next = 1;
  else if (write < half) next = 2;
  else if (play < half) return true;
  else next = 1;
  if (next == mLastHalf) return !(mPlayOnce && play == write);
  mLastHalf = next;
  if (mDataEnded) {
    mRemaining -= half;
    if (mRemaining < 1 && !mQueuedSpooler) {
      Failed(mBuffer->Stop(), 392);
      mSpooler.reset();
      return false;
    }
  }
  return FillHalf(next == 1 ? 0 : half, half);
}

bool TSoundStream::FillHalf(uint32_t offset, uint32_t half) {
  void* audio1 = nullptr;
  void* audio2 = nullptr;
  DWORD bytes1 = 0;
  DWORD bytes2 = 0;
  if (Failed(mBuffer->Lock(offset, half, &audio1, &bytes1, &audio2, &bytes2, 0), 409)) return false;
  uint8_t* out = static_cast<uint8_t*>(audio1);
  uint32_t got = 0;
  if (mSpooler) {
    // With a sound queued, a looping one ends at its end so the next can start.
    mDataEnded = !mSpooler->Read(bytes1, out, &got, mLoop && !mQueuedSpooler);
  } else {
    std::memset(out, 0, bytes1);
    mDataEnded = true;
  }
  if (mDataEnded && mQueuedSpooler) {
    AdvanceToQueued();
    if (got < bytes1) {
      uint32_t more = 0;
      mSpooler->Rewind();
      mDataEnded = !mSpooler->Read(bytes1 - got, out + got, &more, mLoop);
    }
  }
  Failed(mBuffer->Unlock(audio1, bytes1, audio2, bytes2), 439);
  return true;
}

bool TSoundStream::UpdateSilent() {
  const float length = mSpooler ? mSpooler->GetLength() : 0.0f;
  if (mClock.GetTime() / 1000.0 <= length) return true;
  if (mQueuedSpooler) {
    AdvanceToQueued();
  } else if (!mLoop) {
    return false;
  }
  // A looping sound goes round again; a queued one starts now.
  mClock.Reset();
  mClock.Start();
  return true;
}
