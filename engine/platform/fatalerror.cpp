#include "engine/platform/fatalerror.h"

namespace {

TStr gFatalError;  // main thread only, as the reports are

}  // namespace

void NoteFatalError(TStr message) {
  // An empty text still counts as a fatal error.
  if (gFatalError.IsEmpty()) gFatalError = message.IsEmpty() ? TStr("(no message)") : message;
}

TStr GetFatalError() { return gFatalError; }

void ClearFatalError() { gFatalError = TStr(); }
