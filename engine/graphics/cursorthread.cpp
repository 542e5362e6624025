/*
 * Runs a background thread that keeps the engine-drawn cursor at the mouse. Each turn holds the
 * shared turn lock, asks the display handler to draw the cursor, and picks a sleep of 16 ms if it
 * drew, otherwise 250 ms. Start creates the stop flag and the thread once per record. Stop sets
 * the flag, waits for the thread to exit, then closes the handle and frees the flag.
 */
#include "engine/graphics/cursorthread.h"

#include <atomic>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/display/platformlinks.h"
#include "engine/platform/platform.h"
#include "engine/platform/windowmanagerlink.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/thread.h"

std::mutex& CursorTurnLock() {
  // The lock is allocated and never freed.
  static std::mutex* lock = new std::mutex;  // outlives static objects, as the thread may
  return *lock;
}

int CursorThreadTurn() {
  std::lock_guard<std::mutex> turn(CursorTurnLock());
  TDxDisplayHandler* handler = TDxDisplayHandler::Instance();
  TWindowManagerLink* manager = GetWindowManagerLink();
  // With no handler or manager, a movie playing, or an unusable display, the turn waits the long
  // interval.
  if (!handler || !manager || manager->IsMoviePlaying() || !handler->IsDisplayUsable()) return 250;
  // An x of -1 from UpdateCursor counts as nothing drawn.
  return handler->UpdateCursor(-1, -1).x != -1 ? 16 : 250;
}

win32::DWORD CursorThreadProc(void* parameter) {
  auto* record = static_cast<TPlatformRecord*>(parameter);
  std::atomic<bool>* stop = record->cursorThreadStop;
  while (!stop->load()) win32::Sleep(static_cast<win32::DWORD>(CursorThreadTurn()));
  return 0;
}

void StartCursorThread(TPlatformRecord* record) {
  // A second start while a thread exists does nothing.
  if (record->cursorThread) return;
  record->cursorThreadStop = new std::atomic<bool>(false);
  record->cursorThread = win32::CreateThread(nullptr, 0, CursorThreadProc, record, 0, &record->cursorThreadId);
  if (record->cursorThread) win32::SetThreadPriority(record->cursorThread, win32::THREAD_PRIORITY_TIME_CRITICAL);
}

void StopCursorThread(TPlatformRecord* record) {
  if (!record->cursorThread) return;
  record->cursorThreadStop->store(true);
  win32::DWORD code = win32::STILL_ACTIVE;
  // Sleeping moves virtual time on, which wakes the thread from its own sleep.
  while (win32::GetExitCodeThread(record->cursorThread, &code) && code == win32::STILL_ACTIVE) win32::Sleep(1);
  win32::CloseHandle(record->cursorThread);
  record->cursorThread = nullptr;
  // The flag is freed only after the thread has exited, since the thread reads it on every loop.
  delete record->cursorThreadStop;
  record->cursorThreadStop = nullptr;
}
