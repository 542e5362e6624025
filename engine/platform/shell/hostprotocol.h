// The host protocol: inside a game portal's container the program reports
// its progress to the host window as short texts and obeys the host's
// pause, mute, start and menu requests. The game never calls it directly:
// it writes states on the game-state bus, and the portal handler, first in
// the bus's chain in portal modes, turns them into host messages. Host
// events arrive as WM_USER at the main window and reach the handler as the
// state "windowmessage". Main thread only.
#pragma once

#include "engine/platform/gamestate/gamestatehandler.h"
#include "engine/platform/str.h"

// The portal handler: Pvx ("-pvx", also on with "-pq=") or Quarb ("-quarb").
class TPvxQuarbHandler : public TGameStateHandler {
 public:
  bool SetState(const char* key, const char* value) override;
  const char* GetState(const char* key, const char* value) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool QueryPaused() override;

  bool IsYalbo() const { return mYalbo; }

 private:
  bool mYalbo = false;  // "-yalbo" on the command line in Pvx mode
  TStr mAnswer;         // GetState's answer, valid until the next call
};

// Switch the mode on and append a portal handler to the bus's chain.
void CreatePvxHandler();
void CreateQuarbHandler();
bool IsPvxMode();

// Posts a text to the host window in 8-byte WM_USER chunks (nothing when
// host-controlled); in Pvx mode `pauseAfter` holds the game until the host
// resumes it.
void HostSend(const char* text, bool pauseAfter);

// The protocol's answers; false or 0 outside portal modes.
bool HostIsPaused();
// The time the host kept the game paused, the pause still running included.
int HostPausedTotal();
bool HostIsMuted();
bool HostTakeStartRequest();
bool HostTakeMenuRequest();
// 1 once the Quarb restart interval ("-com_interval") has passed on the game clock.
bool HostComIntervalElapsed();

// A host event (the WM_USER code).
void HostHandleEvent(int code);
void HostPause();
void HostResume();
void HostSetGamePaused(bool on);
void HostSetMute(bool on);
void HostScoreSubmit(long score);
void HostGameEnd();
// Mutes or unmutes the sound manager as the protocol's flags want.
void HostUpdateMute();

// The game clock that times scores (play time, paused with the game).
int HostGameSeconds();

// Everything back to its start state, modes off (start-up and tests).
void ResetHostProtocol();
