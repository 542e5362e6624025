/*
 * Formats the cannot-save notice and gives it once: an atomic flag lets only the first
 * TellCannotSave print until ResetCannotSaveNotice clears it.
 */
#include "engine/platform/savingnotice.h"

#include <atomic>
#include <cstdio>

#include "engine/platform/log.h"

namespace {

std::atomic<bool> gTold{false};

}  // namespace

TStr CannotSaveMessage(const char* folder, const char* detail) {
  const bool detailed = detail != nullptr && detail[0] != '\0';
  return TStr::Format("Saving is impossible: the data folder %s cannot be written%s%s%s. The game goes on without saving.",
                      folder, detailed ? " (" : "", detailed ? detail : "", detailed ? ")" : "");
}

bool TellCannotSave(const TStr& message) {
  // exchange sets and reads the flag in one step, so only one of several racing callers prints.
  if (gTold.exchange(true)) return false;
  std::fprintf(stderr, "%s\n", message.CStr());
  LogPrintf("%s", message.CStr());
  return true;
}

void ResetCannotSaveNotice() { gTold = false; }
