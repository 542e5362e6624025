// TGameStateHandler: one link of the game-state bus's handler chain. Every
// write on the bus is offered to the handlers in the order they joined; the
// first that takes it ends the offer. Reads and the queries pass through them
// too. The portal handler and the plug-in handlers implement it.
#pragma once

class TGameStateHandler {
 public:
  virtual ~TGameStateHandler() = default;
  // True when the handler took the value, which hides it from later handlers
  // (the bus stores it anyway).
  virtual bool SetState(const char* key, const char* value) = 0;
  // May replace the value being read; the answer must stay valid until the
  // next call on this handler.
  virtual const char* GetState(const char* key, const char* value) {
    (void)key;
    return value;
  }
  virtual bool QueryRestartMode() { return false; }
  virtual bool QueryJumpToMenu() { return false; }
  virtual bool QueryMuteGame() { return false; }
  // True holds the event pump (a host pause).
  virtual bool QueryPaused() { return false; }
};
