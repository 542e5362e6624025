#include "engine/platform/gamestate/gamestate.h"

#include <cstdint>
#include <utility>

#include "engine/platform/platform.h"

namespace {

TGameState* gInstance = nullptr;
TGameStateVolume* gVolume = nullptr;

std::vector<TGameStateHandler*>& Chain() {
  static std::vector<TGameStateHandler*> chain;
  return chain;
}

std::function<void(TGameState*)>& CreateHook() {
  static std::function<void(TGameState*)> hook;
  return hook;
}

// Asks the handlers in chain order until one answers true. Indexed, because
// a handler may add another while it is asked.
bool AnyHandler(bool (TGameStateHandler::*query)()) {
  std::vector<TGameStateHandler*>& chain = Chain();
  for (size_t i = 0; i < chain.size(); ++i) {
    if ((chain[i]->*query)()) return true;
  }
  return false;
}

}  // namespace

TGameState* TGameState::GetInstance() {
  if (gInstance != nullptr) return gInstance;
  if (TPlatform::GetInstance() == nullptr) return nullptr;
  gInstance = new TGameState;
  // The hook may already use the bus, so it runs once the instance is set.
  if (CreateHook()) CreateHook()(gInstance);
  return gInstance;
}

TGameState* TGameState::GetExisting() { return gInstance; }

void TGameState::DeleteInstance() { delete gInstance; }

void TGameState::AddHandler(TGameStateHandler* handler) {
  if (handler != nullptr) Chain().push_back(handler);
}

int TGameState::GetHandlerCount() { return static_cast<int>(Chain().size()); }

void TGameState::DeleteHandlers() {
  // Taken out first, so a handler's destructor never sees a half-empty chain.
  std::vector<TGameStateHandler*> chain;
  chain.swap(Chain());
  for (TGameStateHandler* handler : chain) delete handler;
}

void TGameState::SetVolumeControl(TGameStateVolume* control) { gVolume = control; }

void TGameState::SetCreateHook(std::function<void(TGameState*)> hook) { CreateHook() = std::move(hook); }

TGameState::~TGameState() {
  // The script functions go first: nothing may reach a half-destroyed bus.
  mAttachments.clear();
  DeleteHandlers();
  if (gInstance == this) gInstance = nullptr;
}

void TGameState::SetState(TStr key, TStr value) {
  if (key.Length() >= 2 && key.CharAt(0) == '+' && key.CharAt(1) == '+') {
    key = key.SubStr(2);
    // Counted in 32-bit unsigned so the largest number wraps instead of
    // overflowing a signed int.
    value = TStr::Format("%d", static_cast<int>(static_cast<uint32_t>(GetState(key).ToInt()) + 1u));
  }
  auto found = mStore.find(key);
  TStr previous = found != mStore.end() ? found->second : TStr();
  mStore[key] = value;
  std::vector<TGameStateHandler*>& chain = Chain();
  for (size_t i = 0; i < chain.size(); ++i) {
    if (chain[i]->SetState(key.CStr(), value.CStr())) return;
  }
  if (key == TStr("mute")) ApplyMute(previous, value);
}

void TGameState::ApplyMute(const TStr& previous, const TStr& value) {
  if (gVolume == nullptr || !gVolume->HasSound()) return;
  bool wasMuted = previous.ToInt() != 0;
  bool muted = value.ToInt() != 0;
  if (muted && !wasMuted) {
    mSavedVolume = gVolume->GetVolume();
    gVolume->SetVolume(0.0f);
    mVolumeSaved = true;
  } else if (!muted && wasMuted) {
    // Only a volume this rule saved is put back: when a handler took the
    // muting write, or no sound existed then, nothing was saved, and setting
    // the "saved" 0 would silence the game on unmuting.
    if (mVolumeSaved) gVolume->SetVolume(mSavedVolume);
    mSavedVolume = 0.0f;
    mVolumeSaved = false;
  }
}

void TGameState::SetStateInt(TStr key, int value) { SetState(key, TStr::Format("%d", value)); }

TStr TGameState::GetState(TStr key) {
  TStr value = mStore[key];
  std::vector<TGameStateHandler*>& chain = Chain();
  for (size_t i = 0; i < chain.size(); ++i) {
    const char* answer = chain[i]->GetState(key.CStr(), value.CStr());
    // A null answer keeps the value: a handler cannot make the read fail.
    if (answer != nullptr && answer != value.CStr()) value = TStr(answer);
  }
  return value;
}

bool TGameState::QueryRestartMode() { return AnyHandler(&TGameStateHandler::QueryRestartMode); }

bool TGameState::QueryJumpToMenu() { return AnyHandler(&TGameStateHandler::QueryJumpToMenu); }

bool TGameState::QueryPaused() { return AnyHandler(&TGameStateHandler::QueryPaused); }

bool TGameState::QueryMuteGame() {
  if (AnyHandler(&TGameStateHandler::QueryMuteGame)) return true;
  return GetState("mute").ToInt() != 0;
}

void TGameState::Attach(TGameStateAttachment* attachment) {
  if (attachment != nullptr) mAttachments.emplace_back(attachment);
}

TStr TGameState::PeekState(TStr key) const {
  auto found = mStore.find(key);
  return found != mStore.end() ? found->second : TStr();
}
