// TSoundInstance: one playing copy of a sound, with its stream, an optional
// chained next sound and a completion callback called on the main thread.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

class TSound;
class TSoundCallBack;
class TSoundStream;

class TSoundInstance : public boost::enable_shared_from_this<TSoundInstance> {
 public:
  TSoundInstance(TSoundStream* stream, const boost::shared_ptr<TSound>& sound);
  virtual ~TSoundInstance() = default;
  TSoundInstance(const TSoundInstance&) = delete;
  TSoundInstance& operator=(const TSoundInstance&) = delete;

  void Pause(bool pause);
  // 0..1; the stream keeps it relative to its group's volume.
  void SetVolume(float volume);
  // The stream's group, -1 without a stream.
  int GetGroup();
  void Stop();
  void SetCallBack(TSoundCallBack* callback, const boost::shared_ptr<TSound>& next);
  boost::shared_ptr<TSound> GetSound();
  // Whether a stream still plays it.
  bool IsPlaying();

  // The fields below are guarded by the sound lock: the sound thread moves an
  // instance to its queued sound.
  TSoundStream* stream;  // cleared by the stream's destructor
  boost::weak_ptr<TSound> sound;
  boost::shared_ptr<TSound> nextSound;
  TSoundCallBack* callBack = nullptr;
};
