/*
 * Implements the sound asset. Get strips and parses the name, looks its key up in the asset cache,
 * and otherwise creates and caches a sound before opening its data source; if no source opens, the
 * cache entry is removed again. Each Play makes a stream and an instance, and the instance is
 * recorded in the shared TSoundData. SetCallBack either queues a next sound on the instance's
 * stream or attaches a callback, and OnStreamDone delivers that callback once, when the stream
 * finishes. Instance sets and callback links are changed under TSoundLock.
 */
#include "engine/sound/sound.h"

#include <vector>

#include "engine/platform/assetmanager.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/log.h"
#include "engine/sound/soundcallback.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/streamspooler.h"

namespace {

// The name without its "?" parameters; a number after "group=" in them
// replaces *group.
TStr ParseSoundName(TStr name, int* group) {
  // Example: "fx/ding.ogg?group=1001" gives "fx/ding.ogg" and sets *group to 1001; without "?", or
  // without "group=", *group keeps its value.
  const int question = name.FindChar('?');
  if (question < 0) return name;
  const TStr parameters = name.SubStr(question + 1);
  const int at = parameters.Find("group=");
  // The 6 skips "group=", and the number is read from the text after it.
  if (at >= 0) *group = parameters.SubStr(at + 6).ToInt();
  return name.SubStr(0, question);
}

TStr MakeSoundKey(TStr name, bool preload, int group) {
  // Example: "fx/ding.ogg", preloaded, group 1001 gives "fx/ding.ogg;1;1001". A file preloaded and
  // the same file streamed, or one file in two groups, are therefore separate cache entries.
  return TStr::Format("%s;%d;%d", name.CStr(), preload ? 1 : 0, group);
}

void DetachCallBack(const boost::shared_ptr<TSoundInstance>& instance) {
  if (instance->callBack) instance->callBack->ForgetInstance(instance);
  instance->callBack = nullptr;
}

void AttachCallBack(const boost::shared_ptr<TSoundInstance>& instance, TSoundCallBack* callback) {
  // Attaching the same callback again skips the detach; a different callback is first told to
  // forget the instance.
  if (instance->callBack != callback) DetachCallBack(instance);
  instance->callBack = callback;
  callback->AddInstance(instance);
}

}  // namespace

boost::shared_ptr<TSound> TSoundData::LockOwner() const {
  // Empty once the destructor has cleared `owner`, even while the weak pointer could still lock.
  return owner ? self.lock() : TSoundPtr();
}

void TSoundData::OnStreamDone(TSoundStream* stream) {
  TSoundLock lock;
  stream->TakePendingNotification();
  // Keeps the sound alive to the end of this call, since the callback may drop the last outside
  // reference.
  const TSoundPtr keep = LockOwner();
  const boost::shared_ptr<TSoundInstance> instance = stream->GetInstance();
  if (!instance) return;
  // The queued sound is taken and cleared before the callback runs, so a SetCallBack made inside
  // the callback starts from an instance with nothing queued.
  const TSoundPtr next = instance->nextSound;
  instance->nextSound.reset();
  // Leaves the set before the callback, which may set the instance up again.
  if (!next) instances.erase(instance);
  TSoundCallBack* callback = instance->callBack;
  if (!callback) return;
  // One call per SetCallBack: the callback may be gone once it has run.
  DetachCallBack(instance);
  TSoundManager* manager = stream->GetManager();
  // During shutdown the callback is skipped; it was already detached above, so it is not reached
  // later either.
  if (!manager || !manager->IsShuttingDown()) callback->SoundComplete(instance, next);
}

// `owner` is the raw back pointer; `self` is filled in by Create once a shared pointer exists.
TSound::TSound() : mData(new TSoundData) { mData->owner = this; }

TSound::~TSound() {
  TSoundLock lock;
  // Every callback is detached before StopAll, which is why a destroyed sound calls none. Clearing
  // `owner` makes LockOwner give nothing while the instances stop.
  const std::vector<boost::shared_ptr<TSoundInstance>> instances(mData->instances.begin(), mData->instances.end());
  for (const auto& instance : instances) DetachCallBack(instance);
  mData->owner = nullptr;
  StopAll();
  mData.reset();
}

// Empty when no shared pointer holds this sound.
TSoundPtr TSound::Self() { return boost::static_pointer_cast<TSound>(weak_from_this().lock()); }

TSoundPtr TSound::Get(TStr name, bool preload, int group) {
  if (name.IsEmpty()) return TSoundPtr();
  name = ParseSoundName(name, &group);
  const TStr key = MakeSoundKey(name, preload, group);
  if (TSoundPtr found = Find(key)) return found;
  // The sound is cached before its source opens, so a failure below must remove the key again.
  TSoundPtr sound = Create(key);
  sound->mData->name = name;
  sound->mData->group = group;
  // A preloaded sound asks for a source that is not streamed.
  sound->mData->source = CreateSoundDataSource(name, !preload);
  if (!sound->mData->source) {
    LogPrintf("TSound::Get: No valid sound file found: %s", name.CStr());
    if (TAssetManager* cache = GetAssetManager()) cache->Remove(key);
    return TSoundPtr();
  }
  return sound;
}

TSoundPtr TSound::Find(TStr key) {
  TAssetManager* cache = GetAssetManager();
  return cache ? CastToSound(cache->Find(key)) : TSoundPtr();
}

TSoundPtr TSound::Create(TStr key) {
  TSoundPtr sound(new TSound);
  sound->mData->self = sound;
  if (TAssetManager* cache = GetAssetManager()) cache->Add(key, sound);
  return sound;
}

boost::shared_ptr<TSoundInstance> TSound::Play(bool loop) {
  if (!mData || !mData->source) {
    LogPrintf("Play of uninitialized sound");
    return boost::shared_ptr<TSoundInstance>();
  }
  TSoundManager* manager = GetSoundManager();
  if (!manager) {
    LogPrintf("No Sound Manager");
    return boost::shared_ptr<TSoundInstance>();
  }
  TSoundLock lock;
  const TSoundDataSourcePtr& source = mData->source;
  boost::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(manager, TStreamSpoolerPtr(new TStreamSpooler(source)), loop, mData->group, mData);
  boost::shared_ptr<TSoundInstance> instance(new TSoundInstance(stream.get(), Self()));
  mData->instances.insert(instance);
  stream->SetInstance(instance);
  stream->CreateBuffer(source->GetRate(), source->GetChannels(), 16, 2.0f);
  // Play-once only for a non-looping sound shorter than the buffer; for example, a 0.5 s effect
  // when GetBufferSeconds reports 2 s.
  stream->Start(loop ? false : source->GetDuration() < stream->GetBufferSeconds());
  return instance;
}

bool TSound::StopInstance(const boost::shared_ptr<TSoundInstance>& instance) {
  if (!instance) return false;
  TSoundLock lock;
  mData->instances.erase(instance);
  TSoundStream* stream = instance->stream;
  // The stream is stopped only while it still plays this sound's data. An instance that has moved
  // on to a queued sound is just removed from this set.
  if (stream && stream->GetSoundData() == mData) stream->Stop(false);
  return true;
}

bool TSound::StopAll() {
  TSoundLock lock;
  const std::vector<boost::shared_ptr<TSoundInstance>> instances(mData->instances.begin(), mData->instances.end());
  bool any = false;
  // The call comes before `||`, so every instance is stopped, not only those up to the first
  // success.
  for (const auto& instance : instances) any = StopInstance(instance) || any;
  return any;
}

void TSound::SetCallBack(const boost::shared_ptr<TSoundInstance>& instance, TSoundCallBack* callback,
                         const TSoundPtr& next) {
  if (!instance) return;
  TSoundLock lock;
  // With a next sound, nothing changes unless the stream accepts it; after that, the callback, if
  // any, is attached for the switch.
  if (next) {
    TSoundStream* stream = instance->stream;
    if (!stream || !next->mData->source) return;
    TStreamSpoolerPtr spooler(new TStreamSpooler(next->mData->source));
    if (!stream->QueueNext(next->mData, std::move(spooler))) return;
    instance->nextSound = next;
    if (callback) AttachCallBack(instance, callback);
    return;
  }
  // No next sound and no callback: clears both links.
  if (!callback) {
    DetachCallBack(instance);
    instance->nextSound.reset();
    return;
  }
  TSoundManager* manager = GetSoundManager();
  // An instance without a stream has ended; `mData->source` is needed to build the spooler.
  if (!instance->stream && manager && mData->source) {
    // The instance has ended already: a stream that is never started and is
    // parked at once delivers the callback at the next notification pass.
    boost::shared_ptr<TSoundStream> stream = TSoundStream::Create(
        manager, TStreamSpoolerPtr(new TStreamSpooler(mData->source)), false, mData->group, mData);
    instance->stream = stream.get();
    stream->SetInstance(instance);
    mData->instances.insert(instance);
    stream->Stop(true);
  }
  AttachCallBack(instance, callback);
  // The instance is pointed back at this sound, and any queued next sound is dropped.
  instance->sound = Self();
  instance->nextSound.reset();
}

float TSound::GetLength() const {
  return mData && mData->source ? static_cast<float>(mData->source->GetDuration()) : 0.0f;
}

TStr TSound::GetName() const { return mData ? mData->name : TStr(); }

int TSound::GetGroup() const { return mData ? mData->group : -1; }

int TSound::GetInstanceCount() const {
  TSoundLock lock;
  return static_cast<int>(mData->instances.size());
}

TSoundPtr CastToSound(const TAssetPtr& asset) { return AssetCast<TSound>(asset.get()); }

void RegisterSoundAssetLoader() {
  TAssetLoader loader;
  loader.kind = TSound::ClassId();
  // The map's own key is made from the map name with its parameters, separate from the key
  // TSound::Get makes.
  loader.makeKey = [](TStr mapName, TStr parameters) { return MakeAssetKey(mapName, parameters); };
  // Map loads are always preloaded with group -1, which a "?group=" parameter in the file name
  // overrides.
  loader.load = [](TStr fileName) -> TAssetPtr { return TSound::Get(fileName, true, -1); };
  RegisterAssetLoader("ogg", loader);
  RegisterAssetLoader("spx", loader);
}
