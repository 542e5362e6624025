// TSoundCallBack: told on the main thread when a sound instance ends (or
// moves on to the sound chained after it). Each callback fires once per
// SetCallBack.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <memory>
#include <set>

class TSound;
class TSoundInstance;

class TSoundCallBack {
 public:
  TSoundCallBack() = default;
  // Instances that still refer to it forget it.
  virtual ~TSoundCallBack();
  TSoundCallBack(const TSoundCallBack&) = delete;
  TSoundCallBack& operator=(const TSoundCallBack&) = delete;

  virtual void SoundComplete(boost::shared_ptr<TSoundInstance> instance, boost::shared_ptr<TSound> next) = 0;

  void AddInstance(const boost::shared_ptr<TSoundInstance>& instance);
  void ForgetInstance(const boost::shared_ptr<TSoundInstance>& instance);

 private:
  std::set<boost::weak_ptr<TSoundInstance>, std::owner_less<>> mInstances;
};
