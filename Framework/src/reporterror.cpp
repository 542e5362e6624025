#include "Framework/src/reporterror.h"

#include "Framework/src/gamescript.h"
#include "engine/platform/fatalerror.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/script/script.h"

void ReportError(TStr message, TStr sourceFile, int line, bool fatal) {
  int slash = sourceFile.Find("/", TStr::kBackwards);
  if (slash >= 0) sourceFile = sourceFile.SubStr(slash + 1);
  LogPrintf("ERROR:%s   FILE:%s LINE:%d", message.CStr(), sourceFile.CStr(), line);
  if (!fatal) return;
  // Kept for the game's end, which tells the player why it stopped.
  NoteFatalError(TStr::Format("%s (%s, line %d)", message.CStr(), sourceFile.CStr(), line));
  QuitGame();
}

void QuitGame() {
  if (TScript* script = GetGameScript()) {
    script->DoLuaString("PostMessage( CreateNamedMessage( kQuitNow, \"quit\" ) )");
    return;
  }
  // No window script (the framework running on its own): the quit message
  // the script's kQuitNow would lead to, posted directly.
  TPlatform::PostQuit(0);
}
