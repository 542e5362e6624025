// TSound: the sound asset, one sound file (streamed or preloaded) in one
// volume group, cached by the asset cache under "%s;%d;%d" (name without its
// parameters, preload flag, group). Playing it makes TSoundInstances, each
// with its own stream. TSoundData is its shared body, the one that streams
// tell when they have finished with it.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <set>

#include "engine/platform/asset.h"
#include "engine/platform/str.h"
#include "engine/sound/sounddatasource.h"
#include "engine/sound/soundstream.h"

class TSound;
class TSoundCallBack;
class TSoundInstance;

class TSoundData : public TStreamNotify {
 public:
  // Runs on the main thread: delivers the instance's completion callback.
  void OnStreamDone(TSoundStream* stream) override;
  // The owner as a shared pointer, empty once it is going.
  boost::shared_ptr<TSound> LockOwner() const;

  std::set<boost::shared_ptr<TSoundInstance>> instances;  // guarded by the sound lock
  TSoundDataSourcePtr source;  // empty for a sound without a file
  int group = 0;
  TStr name;
  TSound* owner = nullptr;  // cleared when the sound goes
  // The owner, weakly: the sound thread links instances to it without ever
  // holding the last reference.
  boost::weak_ptr<TSound> self;
};

class TSound : public TAsset {
  QX_CLASS(TSound, TAsset)

 public:
  // Stops every instance without calling its callback.
  ~TSound() override;

  // The cached sound, or a new one; empty for an empty name or when no data
  // source opens. "?group=N" in the name picks the group.
  static boost::shared_ptr<TSound> Get(TStr name, bool preload, int group);
  // The live cached sound under a key.
  static boost::shared_ptr<TSound> Find(TStr key);
  // A new sound cached under the key.
  static boost::shared_ptr<TSound> Create(TStr key);

  // A new playing instance; empty without data or without a sound manager.
  boost::shared_ptr<TSoundInstance> Play(bool loop);
  bool StopInstance(const boost::shared_ptr<TSoundInstance>& instance);
  bool StopAll();
  // With `next`: queues it on the instance's stream. Without it: the
  // callback (or none) is told when the instance ends; an instance that has
  // ended already is told at the next notification pass.
  void SetCallBack(const boost::shared_ptr<TSoundInstance>& instance, TSoundCallBack* callback,
                   const boost::shared_ptr<TSound>& next);
  float GetLength() const;
  TStr GetName() const;
  int GetGroup() const;
  const boost::shared_ptr<TSoundData>& GetData() const { return mData; }
  int GetInstanceCount() const;

 private:
  TSound();
  boost::shared_ptr<TSound> Self();

  boost::shared_ptr<TSoundData> mData;
};

using TSoundPtr = boost::shared_ptr<TSound>;

// The asset as a sound, or empty.
TSoundPtr CastToSound(const TAssetPtr& asset);

// The sound kind's loader for asset maps (".ogg"): TSound::Get(name, true, -1).
void RegisterSoundAssetLoader();
