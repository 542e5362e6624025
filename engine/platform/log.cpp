#include "engine/platform/log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "oslayer/win32/crt.h"
#include "oslayer/win32/fileapi.h"

namespace {

const char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

struct LogState {
  // Threads other than the main one may log a failure; one lock keeps their
  // lines whole and the write position consistent.
  std::mutex lock;
  TStr logPath;
  long writeOffset = 0;
  std::map<int, LogCaptureHook> captures;
  int nextCaptureId = 1;
  // A run of one message (a fault met every frame) is written once, then
  // counted, so that it cannot wrap the log over everything before it.
  bool hasLast = false;
  TStr lastMessage;
  int repeats = 0;
};

LogState& State() {
  static LogState* state = new LogState;  // logging may run in exit handlers
  return *state;
}

TStr TimeStamp() {
  time_t now = win32::_time64(nullptr);
  char buffer[64];
  // ctime's form, "Wed Jun 30 21:49:08 1993", without its newline.
  if (win32::ctime_s(buffer, sizeof buffer, &now) != 0) return TStr("?");
  TStr stamp(buffer);
  int n = stamp.Length();
  if (n > 0 && stamp.CharAt(n - 1) == '\n') stamp.Erase(n - 1);
  return stamp;
}

void WriteLine(LogState& state, const TStr& line) {
  if (state.logPath.IsEmpty()) return;
  // Regular files only: a FIFO put in the log's place would stop the game.
  FILE* file = win32::OpenRegularFile(state.logPath.CStr(), "r+");
  if (!file && errno == ENOENT) file = win32::OpenRegularFile(state.logPath.CStr(), "w");
  if (!file) return;  // a log that cannot be opened is skipped
  if (state.writeOffset <= kLogWrapLimit) {
    fseek(file, state.writeOffset, SEEK_SET);
  } else {
    fseek(file, kLogWrapOffset, SEEK_SET);
    state.writeOffset = kLogWrapOffset;
    fwrite(kWrapBanner, 1, sizeof kWrapBanner - 1, file);
  }
  fwrite(line.CStr(), 1, static_cast<size_t>(line.Length()), file);
  state.writeOffset = ftell(file);
  fflush(file);
  fclose(file);
}

// Says how often the last line came again unwritten, before a different
// line or when the log closes.
void WriteRepeats(LogState& state) {
  if (state.repeats > 0) {
    const TStr note = TStr::Format("(the line above was repeated %d more time%s)", state.repeats,
                                   state.repeats == 1 ? "" : "s");
    WriteLine(state, TimeStamp() + ": " + note + "\n");
  }
  state.repeats = 0;
  state.hasLast = false;
}

// Writes a message unless it repeats the one before.
void WriteMessage(LogState& state, const TStr& message) {
  if (state.logPath.IsEmpty()) return;
  if (state.hasLast && message == state.lastMessage) {
    ++state.repeats;
    return;
  }
  WriteRepeats(state);
  WriteLine(state, TimeStamp() + ": " + message + "\n");
  // A body of its own: string counts are not atomic, and the caller's copy
  // dies on its thread after the lock is let go.
  state.lastMessage = TStr(message.CStr(), static_cast<unsigned>(message.Length()));
  state.hasLast = true;
}

}  // namespace

namespace {
TFailure gDefaultFailure;
}  // namespace

// Constant-initialised, so reporters running in other static initialisers find it.
TFailure* gFailure = &gDefaultFailure;

void LogInit(const char* folder) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  WriteRepeats(state);
  if (!folder) {
    state.logPath = TStr();
    return;
  }
  if (win32::_access(folder, 0) != 0) win32::_mkdir(folder);
  state.logPath = TStr(folder) + "/logfile.txt";
  remove(state.logPath.CStr());
  state.writeOffset = 0;
}

TStr GetLogPath() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // A body of its own: string counts are not atomic and other threads log.
  return TStr(state.logPath.CStr());
}

void LogPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  TStr message = TStr::VFormat(fmt, args);
  va_end(args);

  LogState& state = State();
  std::vector<LogCaptureHook> hooks;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    WriteMessage(state, message);
    for (auto& [id, hook] : state.captures) hooks.push_back(hook);
  }
  // Called outside the lock, so a hook may log in turn.
  for (auto& hook : hooks) hook(message.CStr());
}

int GetMemoryUsed() { return 0; }

int GetMaxMemoryUsed() { return 0; }

int LogAddCapture(LogCaptureHook hook) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  int id = state.nextCaptureId++;
  state.captures.emplace(id, std::move(hook));
  return id;
}

void LogRemoveCapture(int id) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.captures.erase(id);
}

struct TLogCapture::Shared {
  std::mutex lock;
  std::vector<std::string> lines;
};

TLogCapture::TLogCapture() : mShared(std::make_shared<Shared>()) {
  std::shared_ptr<Shared> shared = mShared;
  mId = LogAddCapture([shared](const char* message) {
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->lines.emplace_back(message);
  });
}

TLogCapture::~TLogCapture() {
  LogRemoveCapture(mId);
}

std::vector<std::string> TLogCapture::Lines() const {
  std::lock_guard<std::mutex> guard(mShared->lock);
  return mShared->lines;
}

bool TLogCapture::Contains(const std::string& text) const {
  std::lock_guard<std::mutex> guard(mShared->lock);
  for (const auto& line : mShared->lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void TLogCapture::Clear() {
  std::lock_guard<std::mutex> guard(mShared->lock);
  mShared->lines.clear();
}

void TFailure::Report(const char* message, int line, const char* file) {
  LogPrintf("%s(%d): %s", file, line, message);
}
