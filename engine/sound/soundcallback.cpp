#include "engine/sound/soundcallback.h"

#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"

TSoundCallBack::~TSoundCallBack() {
  TSoundLock lock;
  // Straight on the instances: their sound may be gone, and a dangling
  // callback must not stay behind in any of them.
  for (const auto& weak : mInstances) {
    boost::shared_ptr<TSoundInstance> instance = weak.lock();
    if (!instance || instance->callBack != this) continue;
    instance->callBack = nullptr;
    instance->nextSound.reset();
  }
}

void TSoundCallBack::AddInstance(const boost::shared_ptr<TSoundInstance>& instance) {
  TSoundLock lock;
  mInstances.insert(instance);
}

void TSoundCallBack::ForgetInstance(const boost::shared_ptr<TSoundInstance>& instance) {
  TSoundLock lock;
  mInstances.erase(instance);
}
