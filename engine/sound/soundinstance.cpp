/*
 * Each method takes the sound lock, so it sees the stream and owner fields as the sound thread
 * left them. It then forwards to the stream or, for Stop and SetCallBack, to the owning sound,
 * passing itself as a shared pointer. Once the stream is gone or the sound has died, these calls
 * do nothing, and the getters answer -1, empty or false.
 */
#include "engine/sound/soundinstance.h"

#include "engine/sound/sound.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/soundstream.h"

TSoundInstance::TSoundInstance(TSoundStream* stream, const boost::shared_ptr<TSound>& sound)
    : stream(stream), sound(sound) {}

void TSoundInstance::Pause(bool pause) {
  TSoundLock lock;
  if (stream) stream->SetPaused(pause);
}

void TSoundInstance::SetVolume(float volume) {
  TSoundLock lock;
  if (stream) stream->SetVolume(volume);
}

int TSoundInstance::GetGroup() {
  TSoundLock lock;
  return stream ? stream->GetGroup() : -1;
}

void TSoundInstance::Stop() {
  TSoundLock lock;
  if (boost::shared_ptr<TSound> owner = sound.lock()) owner->StopInstance(shared_from_this());
}

void TSoundInstance::SetCallBack(TSoundCallBack* callback, const boost::shared_ptr<TSound>& next) {
  TSoundLock lock;
  if (boost::shared_ptr<TSound> owner = sound.lock()) owner->SetCallBack(shared_from_this(), callback, next);
}

boost::shared_ptr<TSound> TSoundInstance::GetSound() {
  TSoundLock lock;
  return sound.lock();
}

bool TSoundInstance::IsPlaying() {
  TSoundLock lock;
  return stream != nullptr;
}
