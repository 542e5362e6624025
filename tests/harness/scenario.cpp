/*
 * Sets up and tears down a test's platform state, and records the messages that test windows
 * receive. The Scenario constructor clears scripted input, switches the clock to virtual time at
 * the start value and installs a headless backend; the backend registry owns it and the Scenario
 * keeps a raw pointer. The destructor puts back the null backend and the real clock and deletes
 * the temp folder. All RecordingWindow instances share one mutex-guarded map from window handle to
 * seen messages, filled by a single window procedure; each window reads and clears only its own
 * entry.
 */
#include "tests/harness/scenario.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/input.h"

namespace harness {

using namespace win32;

Scenario::Scenario(uint64_t startMs) {
  user::ResetAll();
  clock::UseVirtual(startMs);
  // The raw pointer is taken before the move, because afterwards the unique_ptr is empty.
  auto headless = std::make_unique<backend::HeadlessBackend>();
  mBackend = headless.get();
  backend::SetBackend(std::move(headless));
}

Scenario::~Scenario() {
  user::ResetAll();
  backend::SetBackend(nullptr);
  clock::UseReal();
  // mTemp is set only when mkdtemp succeeded, so an empty path means no folder was made.
  if (!mTemp.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(mTemp, ignored);
  }
}

void Scenario::Step(uint64_t milliseconds) { clock::Advance(milliseconds); }

uint64_t Scenario::Now() const { return clock::NowMs(); }

std::vector<MSG> Scenario::PumpMessages() {
  std::vector<MSG> taken;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(msg);
    // WM_QUIT is returned but not dispatched, and pumping stops there, so any later messages stay
    // queued.
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return taken;
}

const std::string& Scenario::TempFolder() {
  if (mTemp.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qxscenario-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern's own buffer; if it fails, mTemp stays empty and the
    // next call tries again.
    if (mkdtemp(pattern.data()) != nullptr) mTemp = pattern;
  }
  return mTemp;
}

// ---------------------------------------------------------------------------

namespace {

std::mutex gSeenLock;
std::map<HWND, std::vector<SeenMessage>> gSeen;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> guard(gSeenLock);
    // The lock is dropped before DefWindowProcW, since that may send nested messages back into
    // this procedure and the mutex is not recursive.
    gSeen[hwnd].push_back({hwnd, message, wParam, lParam});
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

RecordingWindow::RecordingWindow(int clientWidth, int clientHeight, int x, int y, DWORD style) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = u"QxRecordingWindow";
  wc.cbWndExtra = sizeof(void*);
  RegisterClassW(&wc);  // a second window of the class finds it registered
  RECT rect{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  mWindow = CreateWindowExW(0, u"QxRecordingWindow", u"recording", style, x, y, rect.right - rect.left,
                            rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
}

RecordingWindow::~RecordingWindow() {
  if (IsWindow(mWindow)) DestroyWindow(mWindow);
  std::lock_guard<std::mutex> guard(gSeenLock);
  // The entry is erased after DestroyWindow, so messages recorded during destruction do not leave
  // an entry behind.
  gSeen.erase(mWindow);
}

const std::vector<SeenMessage>& RecordingWindow::Seen() const {
  std::lock_guard<std::mutex> guard(gSeenLock);
  // operator[] inserts an empty list for a window that has seen nothing yet.
  return gSeen[mWindow];
}

std::vector<UINT> RecordingWindow::Codes(const std::vector<UINT>& wanted) const {
  std::vector<UINT> codes;
  std::lock_guard<std::mutex> guard(gSeenLock);
  for (const SeenMessage& seen : gSeen[mWindow]) {
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), seen.message) != wanted.end()) {
      codes.push_back(seen.message);
    }
  }
  return codes;
}

void RecordingWindow::Clear() {
  std::lock_guard<std::mutex> guard(gSeenLock);
  gSeen[mWindow].clear();
}

}  // namespace harness
