// The engine log: "logfile.txt" in the user data folder, one time-stamped line
// per message, written in place (open, write, close) so that it survives a
// crash, and wrapping to the middle of the file past 100 KB. A message equal
// to the one before is not written again: the number of such repeats is
// written when a different message comes or the log closes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/str.h"

// Starts logging into folder/logfile.txt (the folder is made when missing and
// an old log deleted); a null folder turns logging off. Either first closes
// the log in use (its count of repeats is written).
void LogInit(const char* folder);
TStr GetLogPath();
void LogPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Memory counters of the renderer's debug overlay; nothing updates them.
int GetMemoryUsed();
int GetMaxMemoryUsed();

// Where the log wraps: the write position it jumps back to, and the position
// past which it does so.
inline constexpr int kLogWrapOffset = 51200;
inline constexpr int kLogWrapLimit = 102400;

// Capture hooks see every message (without time stamp or final newline),
// repeats included, whether or not a log file is open. Tests collect lines through them.
using LogCaptureHook = std::function<void(const char* message)>;
int LogAddCapture(LogCaptureHook hook);
void LogRemoveCapture(int id);

// Collects the messages logged during its lifetime.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // Whether some message contains `text`.
  bool Contains(const std::string& text) const;
  void Clear();

 private:
  int mId;
  struct Shared;
  std::shared_ptr<Shared> mShared;  // hooks may still run while we go
};

// Reports problems with their source position into the log.
class TFailure {
 public:
  virtual ~TFailure() = default;
  virtual void Report(const char* message, int line, const char* file);
};

// The one failure reporter.
extern TFailure* gFailure;
