/*
 * Keeps the portal host protocol's state in one process-wide record, and turns game-state keys and
 * host events into short texts posted to the host window. Host events enter through
 * HostHandleEvent, usually via the handler's "windowmessage" key, while game states enter through
 * TPvxQuarbHandler::SetState. HostUpdateMute then recomputes the volume from the pause, mute and
 * session flags. A host pause is counted twice: it stops the game clock used for score times, and
 * HostPausedTotal takes it out of the platform time. The sound thread also reads that platform
 * time, so the mode and pause fields change under a lock. Outside a portal mode, the event,
 * request and pause calls do nothing or answer false.
 */
#include "engine/platform/shell/hostprotocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/platform/clock.h"
#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platform.h"
#include "engine/platform/shell/displaylink.h"
#include "engine/sound/soundmanager.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/message.h"

namespace {

// The shortest gap allowed between two score broadcasts, in GetTickCount milliseconds.
constexpr win32::DWORD kBroadcastIntervalMs = 5000;

// ResetHostProtocol restores this record by assigning a default-constructed copy, so each field's
// initializer is its start state.
struct TProtocol {
  bool pvxMode = false;
  bool quarbMode = false;
  // Set by the first SessionReady; from then on load broadcasts are no longer sent either.
  bool sessionReadySent = false;
  bool sessionRunning = false;
  bool hostPaused = false;
  // The tick at which the running host pause began; it means something only while hostPaused is
  // set.
  win32::DWORD pauseStartTick = 0;
  // Milliseconds of finished host pauses; HostPausedTotal adds the running pause on top.
  int hostPausedTotal = 0;
  bool gamePaused = false;
  bool hostMute = false;
  bool gameMute = false;
  // True while this code has forced the volume to zero; savedVolume then holds the level to put
  // back.
  bool mutedByProtocol = false;
  float savedVolume = 0.0f;
  bool startRequest = false;
  bool menuRequest = false;
  // Set when a menu request is taken, so that the next game start (event 7) does not also raise a
  // start request.
  bool menuTaken = false;
  int level = 0;
  int sublevel = 0;
  bool scoreSubmitted = false;
  int breakpoint = 0;
  win32::DWORD lastBroadcastTick = 0;
  // Seconds taken from "-com_interval"; -1 means there is no interval, so HostComIntervalElapsed
  // stays false.
  int comInterval = -1;
  // The play clock behind the reported times: host and game pauses stop it, and event 7 restarts
  // it from zero.
  TClock gameClock;
};

TProtocol& Protocol() {
  static TProtocol protocol;
  return protocol;
}

// The platform time, read by the sound thread too, leaves the host's pauses
// out: the modes and the pause fields it reads change under this lock.
std::mutex& PauseTimeLock() {
  static std::mutex lock;
  return lock;
}

bool InPortalMode() { return Protocol().pvxMode || Protocol().quarbMode; }

TPlatformRecord* Record() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetRecord() : nullptr;
}

TSoundManager* SoundManager() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetSoundManager() : nullptr;
}

// Turns the protocol on: the platform time leaves host pauses out from now.
void StartPortalMode() {
  SetHostPausedTimeSource(&HostPausedTotal);
  // Before the facade exists there is no bus yet; the chain takes the
  // handler all the same and the bus made later offers its states to it.
  TGameState::GetInstance();
  TGameState::AddHandler(new TPvxQuarbHandler);
}

TStr GameXml(long score) {
  // The time field holds whole seconds of the game clock; for example, 8500 ms of play gives 8.
  return TStr::Format("<game><score>%ld</score><time>%ld</time></game>", score,
                      static_cast<long>(HostGameSeconds()));
}

void SendScoreBroadcast(long score) {
  TProtocol& p = Protocol();
  if (!p.sessionRunning) return;
  win32::DWORD now = win32::GetTickCount();
  // The unsigned subtraction keeps the gap right even when the tick count wraps. Event 7 sets the
  // last tick to 0, so the first score after a start goes out at once. With that first send at
  // start+3000, a score at +7999 (gap 4999) is dropped and one at +8000 is sent.
  if (now - p.lastBroadcastTick < kBroadcastIntervalMs) return;
  p.lastBroadcastTick = now;
  HostSend(TStr::Format("ScoreBroadcast(\"%s\")", GameXml(score).CStr()).CStr(), false);
}

void SendLoadBroadcast(int percent) {
  TProtocol& p = Protocol();
  // Only Pvx reports load progress, and only before SessionReady; the percent is clamped to
  // 0..100.
  if (!p.pvxMode || p.sessionReadySent) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  HostSend(TStr::Format("LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")", percent).CStr(),
           true);
}

void SendSessionReady() {
  TProtocol& p = Protocol();
  // SessionReady is sent at most once until ResetHostProtocol runs.
  if (p.sessionReadySent) return;
  p.sessionReadySent = true;
  HostSend("SessionReady(\"<data></data>\")", true);
}

void SendGamePause(bool on) {
  // Only Quarb hosts are told about game pauses.
  if (!Protocol().quarbMode) return;
  HostSend(on ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")", true);
}

// The integer that starts `skip` characters after `at` (the switch and one
// separator); 0 when the command line ends before it.
int IntegerAfter(const char* at, size_t skip) {
  // For a line ending in "-com_interval", strlen(at) is 13, which is below 14, so the answer is 0
  // and nothing past the terminator is read.
  if (std::strlen(at) < skip) return 0;
  return std::atoi(at + skip);
}

void ReadCommandLine(const char* line, bool* yalbo) {
  TProtocol& p = Protocol();
  if (p.quarbMode) {
    const char* at = std::strstr(line, "-com_interval");
    // In "-com_interval 60", the 13-character switch and one separator are skipped, and "60" gives
    // 60. A line without the switch clears the interval back to -1.
    p.comInterval = at ? IntegerAfter(at, 14) : -1;
  }
  // Each command line rewrites the flag; it is true only when "-yalbo" appears somewhere in the
  // line.
  if (p.pvxMode) *yalbo = std::strstr(line, "-yalbo") != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

void CreatePvxHandler() {
  {
    // The mode flag is written under the lock because HostPausedTotal reads it from the sound
    // thread.
    std::lock_guard<std::mutex> hold(PauseTimeLock());
    Protocol().pvxMode = true;
  }
  StartPortalMode();
}

void CreateQuarbHandler() {
  {
    std::lock_guard<std::mutex> hold(PauseTimeLock());
    Protocol().quarbMode = true;
  }
  SetQuarbMode(true);
  StartPortalMode();
}

bool IsPvxMode() { return Protocol().pvxMode; }

void HostSend(const char* text, bool pauseAfter) {
  TProtocol& p = Protocol();
  // A host-controlled window gets nothing posted, but any message still marks the session as
  // running.
  if (IsHostControlled()) {
    p.sessionRunning = true;
  } else {
    TPlatformRecord* record = Record();
    win32::HWND host = record ? record->hostWindow : nullptr;
    // The terminating zero goes too; the chunk is not cleared between
    // chunks, so a short last one repeats bytes of the one before.
    size_t length = std::strlen(text) + 1;
    unsigned char chunk[8] = {};
    // The 29-character SessionReady text plus its zero is 30 bytes, so chunks start at 0, 8, 16
    // and 24, and the last one copies 6 bytes.
    for (size_t at = 0; at < length; at += 8) {
      std::memcpy(chunk, text + at, length - at < 8 ? length - at : 8);
      // The bytes are packed little-endian: chunk[0] is the low byte of wParam and chunk[4] the
      // low byte of lParam. The casts on bytes 3 and 7 keep the shift into bit 31 unsigned.
      uint32_t low = chunk[0] | chunk[1] << 8 | chunk[2] << 16 | static_cast<uint32_t>(chunk[3]) << 24;
      uint32_t high = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint32_t>(chunk[7]) << 24;
      win32::PostMessageA(host, win32::WM_USER, low, static_cast<win32::LPARAM>(high));
    }
  }
  // Only pure Pvx holds the game after a message; a resuming host event (code 5, 6, 9, 10 or 7)
  // ends the hold.
  if (p.pvxMode && !p.quarbMode && pauseAfter) HostPause();
  HostUpdateMute();
}

bool HostIsPaused() { return InPortalMode() && Protocol().hostPaused; }

int HostPausedTotal() {
  std::lock_guard<std::mutex> hold(PauseTimeLock());
  if (!InPortalMode()) return 0;
  const TProtocol& p = Protocol();
  int total = p.hostPausedTotal;
  // The pause still running counts, so the platform time stands still during
  // it instead of jumping back when it ends.
  if (p.hostPaused) total += static_cast<int>(win32::GetTickCount() - p.pauseStartTick);
  return total;
}

bool HostIsMuted() { return Protocol().gameMute; }

bool HostTakeStartRequest() {
  TProtocol& p = Protocol();
  // A request is taken once: it is cleared as it is returned. Taking it also marks a session as
  // running, which can unmute a Pvx game.
  if (!InPortalMode() || !p.startRequest) return false;
  p.startRequest = false;
  p.sessionRunning = true;
  HostUpdateMute();
  return true;
}

bool HostTakeMenuRequest() {
  TProtocol& p = Protocol();
  if (!InPortalMode() || !p.menuRequest) return false;
  p.menuRequest = false;
  // Taking a menu request ends the session and marks the next event 7 as needing no start request.
  p.menuTaken = true;
  p.sessionRunning = false;
  HostUpdateMute();
  return true;
}

bool HostComIntervalElapsed() {
  const TProtocol& p = Protocol();
  // The comparison uses whole seconds and is strict: with an interval of 60, 60.9 s of play gives
  // 60, which has not yet passed, while 61 s has.
  return p.comInterval >= 0 && HostGameSeconds() > p.comInterval;
}

int HostGameSeconds() { return Protocol().gameClock.GetTime() / 1000; }

void HostHandleEvent(int code) {
  // Outside portal modes every code is ignored, including the pause code.
  if (!InPortalMode()) return;
  TProtocol& p = Protocol();
  switch (code) {
    case 1:
      p.menuRequest = true;
      break;
    case 2:
    case 3:
      // Code 2 sets the host's mute and code 3 clears it; hostMute is one of the flags that
      // HostUpdateMute ors together.
      p.hostMute = code == 2;
      break;
    case 4:
      // When host-controlled, any mouse capture held by the window is released before the pause.
      if (IsHostControlled() && win32::GetCapture()) win32::ReleaseCapture();
      HostPause();
      break;
    case 5:
    case 6:
    case 9:
    case 10:
      // Codes 5, 6, 9 and 10 only resume.
      HostResume();
      break;
    case 7:
      // Code 7 starts a new game. gamePaused is cleared before HostResume, so the resume restarts
      // the clock and cursor; the clock is then reset so that time counts from zero, and the
      // breakpoint numbering starts over.
      p.sessionRunning = true;
      p.lastBroadcastTick = 0;
      p.gamePaused = false;
      HostResume();
      p.gameClock.Reset();
      p.gameClock.Start();
      p.breakpoint = 0;
      // A menu request taken earlier absorbs this start; otherwise the game is asked to restart.
      if (p.menuTaken) {
        p.menuTaken = false;
      } else {
        p.startRequest = true;
      }
      break;
    case 8:
      // Code 8 only raises a start request.
      p.startRequest = true;
      break;
    default:
      break;
  }
  // Every code, unknown ones too, ends with a fresh mute decision.
  HostUpdateMute();
}

void HostPause() {
  TProtocol& p = Protocol();
  // Repeated pauses keep the first start tick, so the time is counted once.
  if (p.hostPaused) return;
  {
    std::lock_guard<std::mutex> hold(PauseTimeLock());
    p.hostPaused = true;
    p.pauseStartTick = win32::GetTickCount();
  }
  // When the game is already paused, its clock is already stopped, and the cursor is left as it
  // is.
  if (p.gamePaused) return;
  p.gameClock.Pause();
  if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCustomCursor(false);
  // The custom cursor is hidden and the system arrow shown while the host holds the game.
  win32::SetCursor(win32::LoadCursorA(nullptr, win32::IDC_ARROW));
}

void HostResume() {
  TProtocol& p = Protocol();
  if (!p.hostPaused) return;
  {
    std::lock_guard<std::mutex> hold(PauseTimeLock());
    p.hostPaused = false;
    // This adds the finished pause's length: a pause from tick 1000 to 2500 adds 1500.
    p.hostPausedTotal += static_cast<int>(win32::GetTickCount() - p.pauseStartTick);
  }
  // A game pause still in force keeps the clock stopped; HostSetGamePaused starts it again later.
  if (p.gamePaused) return;
  p.gameClock.Start();
  if (TPlatform* platform = TPlatform::GetInstance()) {
    TPlatformRecord* record = platform->GetRecord();
    // Restores the cursor image that SetCursorImage last stored in the record.
    platform->SetCursor(record->cursorImage, record->cursorHotX, record->cursorHotY, false);
    platform->ShowCustomCursor(true);
  }
  DisplayApplySystemCursor();
}

void HostSetGamePaused(bool on) {
  TProtocol& p = Protocol();
  // Repeated values are ignored, so the host hears one GamePause per real change.
  if (!InPortalMode() || p.gamePaused == on) return;
  p.gamePaused = on;
  // During a host pause the clock is already stopped, so only the flag changes and the host is not
  // told. HostResume then leaves the clock stopped while the flag is set.
  if (!p.hostPaused) {
    if (on) {
      p.gameClock.Pause();
    } else {
      p.gameClock.Start();
    }
    SendGamePause(on);
  }
  HostUpdateMute();
}

void HostSetMute(bool on) {
  if (!InPortalMode()) return;
  Protocol().gameMute = on;
  HostUpdateMute();
}

void HostScoreSubmit(long score) {
  TProtocol& p = Protocol();
  // Quarb submissions carry the level and sublevel, and they mark a score as submitted, which the
  // restart button needs.
  if (p.quarbMode) {
    HostSend(TStr::Format("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level>"
                          "<sublevel>%d</sublevel></game>\")",
                          score, static_cast<long>(HostGameSeconds()), p.level, p.sublevel)
                 .CStr(),
             false);
    p.scoreSubmitted = true;
  } else {
    HostSend(TStr::Format("ScoreSubmit(\"%s\")", GameXml(score).CStr()).CStr(), false);
  }
}

void HostGameEnd() {
  // The session ends before GameEnd is sent, so the mute update inside HostSend silences a Pvx
  // game.
  Protocol().sessionRunning = false;
  HostSend("GameEnd(\"<gamedata></gamedata>\")", true);
}

void HostUpdateMute() {
  TProtocol& p = Protocol();
  // Outside Quarb, the game is also muted whenever no session runs.
  bool wanted = p.hostMute || p.gamePaused || p.hostPaused || p.gameMute || (!p.quarbMode && !p.sessionRunning);
  TSoundManager* sound = SoundManager();
  if (wanted && !p.mutedByProtocol) {
    p.mutedByProtocol = true;
    // The volume is saved only on the change into mute, so repeated calls keep the first saved
    // level. Without a sound manager, 1.0 is remembered.
    p.savedVolume = sound ? sound->GetGroupVolume(-1) : 1.0f;
    if (sound) sound->SetVolume(0.0f);
  } else if (!wanted && p.mutedByProtocol) {
    if (sound) sound->SetVolume(p.savedVolume);
    p.mutedByProtocol = false;
    p.savedVolume = 0.0f;
  }
}

void ResetHostProtocol() {
  {
    std::lock_guard<std::mutex> hold(PauseTimeLock());
    // The whole record is replaced under the lock, so the sound thread reads either the old state
    // or the new one.
    Protocol() = TProtocol();
  }
  SetQuarbMode(false);
  SetHostPausedTimeSource(nullptr);
}

// ---------------------------------------------------------------------------

bool TPvxQuarbHandler::SetState(const char* key, const char* value) {
  // Four keys are handled in any mode and return true. All other keys return false, even those
  // acted on, and the keys after the mode check reach the host only in a portal mode.
  TProtocol& p = Protocol();
  TStr k(key);
  if (k == "windowmessage") {
    HostHandleEvent(std::atoi(value));
    return true;
  }
  if (k == "loadbroadcast") {
    // The value is ignored; the load broadcast always reports 100.
    SendLoadBroadcast(100);
    return true;
  }
  if (k == "sessionready") {
    SendSessionReady();
    return true;
  }
  if (k == "mute") {
    HostSetMute(std::atoi(value) != 0);
    return true;
  }
  if (k == "cmdline") {
    ReadCommandLine(value, &mYalbo);
  } else if (k == "level" || k == "sublevel") {
    TGameState* bus = TGameState::GetExisting();
    bool isLevel = k == "level";
    // The key being written supplies its own value, and the other one is read from the bus, or is
    // 0 when no bus exists.
    p.level = isLevel ? std::atoi(value) : (bus ? bus->GetState("level").ToInt() : 0);
    p.sublevel = isLevel ? (bus ? bus->GetState("sublevel").ToInt() : 0) : std::atoi(value);
  } else if (!InPortalMode()) {
    return false;
  } else if (k == "pause") {
    HostSetGamePaused(std::atoi(value) != 0);
  } else if (k == "breaknow") {
    ++p.breakpoint;
    HostSend(TStr::Format("GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", p.breakpoint).CStr(), true);
  } else if (k == "score") {
    SendScoreBroadcast(std::atol(value));
  } else if (k == "gamemode") {
    HostSend(TStr::Format("GameReady(\"<data><mode>%s</mode></data>\")", value).CStr(), true);
  } else if (k == "gameover") {
    TGameState* bus = TGameState::GetExisting();
    // The submitted score is the bus's "score" state, or 0 without a bus; GameEnd follows right
    // after.
    HostScoreSubmit(bus ? std::atol(bus->GetState("score").CStr()) : 0);
    HostGameEnd();
  } else if (k == "restartbutton") {
    // Restart is sent only in Quarb mode, after a score has been submitted, and once the interval
    // has passed.
    if (p.quarbMode && p.scoreSubmitted && HostComIntervalElapsed()) HostSend("Restart", false);
  }
  return false;
}

const char* TPvxQuarbHandler::GetState(const char* key, const char* value) {
  const TProtocol& p = Protocol();
  TStr k(key);
  if (k == "systemmode") {
    // Later checks override earlier ones: yalbo beats pvx, which beats quarb. With no mode, the
    // caller's value passes through.
    const char* mode = nullptr;
    if (p.quarbMode) mode = "quarb";
    if (p.pvxMode) mode = "pvx";
    if (mYalbo) mode = "yalbo";
    if (mode == nullptr) return value;
    mAnswer = mode;
    return mAnswer.CStr();
  }
  if (k == "restartbutton") {
    // The answer is kept in mAnswer so that the returned pointer outlives this call.
    mAnswer = TStr::Format("%d", HostComIntervalElapsed() ? 1 : 0);
    return mAnswer.CStr();
  }
  return value;
}

bool TPvxQuarbHandler::QueryRestartMode() { return HostTakeStartRequest(); }

bool TPvxQuarbHandler::QueryJumpToMenu() { return HostTakeMenuRequest(); }

bool TPvxQuarbHandler::QueryMuteGame() { return HostIsMuted(); }

bool TPvxQuarbHandler::QueryPaused() { return HostIsPaused(); }
