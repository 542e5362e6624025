/*
 * Exercises the per-thread message queue of the win32 layer through the public calls declared in
 * message.h. It covers the order in which sent, posted, input, quit and timer messages come out,
 * peek filters, key translation and key state, capture and focus notices, mouse hover and leave,
 * timers and the idle wait on the virtual clock, and sends from another thread. Each QueueTest
 * starts with a shown main window whose class procedure appends every message it receives to one
 * shared static log. A test drives input or posts, pumps the queue with Drain and then checks the
 * log through Messages. Because the log and gTimerCalls outlive each test, tests clear them before
 * the step they check.
 */
#include "oslayer/win32/message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/window/window.h"
#include "oslayer/win32/window/windowclass_testutil.h"

namespace win32 {
namespace {

// A function-local static, so the log is built on first use and is shared by every window of every
// class that records into it, across all tests.
std::vector<SeenMessage>& Log() {
  static std::vector<SeenMessage> log;
  return log;
}

// Records each message before default handling and returns what DefWindowProcW answers, so
// recording never changes a window's replies.
LRESULT CALLBACK_Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log().push_back({hwnd, message, wParam, lParam, {}});
  if (message == WM_USER + 50) {
    // Sends from inside a handler run before what was posted earlier.
    PostMessageW(hwnd, WM_USER + 51, 0, 0);
    // This nested send is handled at once, inside the current handler, while WM_USER + 51 waits in
    // the queue; the first test relies on the log order 50, 52, 51.
    SendMessageW(hwnd, WM_USER + 52, 0, 0);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class QueueTest : public WindowClassTest {
 protected:
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE ends SetUp if the helper that registers the recording class failed,
    // so no window is created against a missing class.
    ASSERT_NO_FATAL_FAILURE(StartWithClass(10000, CALLBACK_Record, u"QueueTestClass"));
    mMain = CreateWindowExW(0, u"QueueTestClass", u"main", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 100, 50, 400,
                            300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mMain, nullptr);
    ShowWindow(mMain, SW_SHOWNORMAL);
    // Pumping and then clearing keeps the messages from creating and showing the window out of
    // every test's expectations.
    Drain();
    Log().clear();
  }
  void TearDown() override {
    // Tearing down still sends messages to recording windows, so the log is cleared afterwards to
    // start the next test empty.
    WindowClassTest::TearDown();
    Log().clear();
  }

  // Takes every waiting message through translate and dispatch.
  std::vector<MSG> Drain() {
    std::vector<MSG> taken;
    MSG msg;
    // A null window with a 0..0 range takes every message of this thread. The loop stops at
    // WM_QUIT, so anything that comes out after it, such as due timers, stays queued.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        taken.push_back(msg);
        break;
      }
      taken.push_back(msg);
      // Characters posted here come out in later rounds of this loop, so a single Drain returns
      // both a key press and what it typed.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return taken;
  }

  // Keeps log order and includes both ends of the range; for example, (WM_TIMER, WM_TIMER) counts
  // just timer messages.
  std::vector<UINT> Messages(UINT low, UINT high) {
    std::vector<UINT> out;
    for (const SeenMessage& seen : Log()) {
      if (seen.message >= low && seen.message <= high) out.push_back(seen.message);
    }
    return out;
  }

  HWND mMain = nullptr;
};

TEST_F(QueueTest, SendRunsAtOnceWhilePostWaitsForThePump) {
  PostMessageW(mMain, WM_USER + 1, 0, 0);
  SendMessageW(mMain, WM_USER + 2, 0, 0);
  // The send has already run, but the post is still queued until Drain pumps it.
  EXPECT_EQ(Messages(WM_USER, WM_USER + 100), (std::vector<UINT>{WM_USER + 2}));
  Drain();
  EXPECT_EQ(Messages(WM_USER, WM_USER + 100), (std::vector<UINT>{WM_USER + 2, WM_USER + 1}));

  // Inside a handler: the nested send runs before the nested post.
  Log().clear();
  PostMessageW(mMain, WM_USER + 50, 0, 0);
  Drain();
  EXPECT_EQ(Messages(WM_USER, WM_USER + 100), (std::vector<UINT>{WM_USER + 50, WM_USER + 52, WM_USER + 51}));
}

TEST_F(QueueTest, PostedMessagesComeBeforeInputAndQuitComesLast) {
  // The mouse move is queued before the post, yet the posted message comes out first; WM_QUIT
  // comes last and carries the exit code 7 in wParam.
  input::MouseMoveInClient(10, 10);
  PostMessageW(mMain, WM_USER + 3, 0, 0);
  PostQuitMessage(7);
  std::vector<MSG> taken = Drain();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].message, WM_USER + 3);
  EXPECT_EQ(taken[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(taken[2].message, WM_QUIT);
  EXPECT_EQ(taken[2].wParam, 7u);
}

TEST_F(QueueTest, PeekFiltersByWindowRangeAndRemoval) {
  HWND child = CreateWindowExW(0, u"QueueTestClass", u"child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, mMain, nullptr,
                               nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"QueueTestClass", u"other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                               nullptr);
  Drain();
  // The queue now holds, in posting order: +1 for other, +2 for the child, +3 as a thread message
  // and +4 for main. Each peek below takes the first one passing its filters.
  PostMessageW(other, WM_USER + 1, 0, 0);
  PostMessageW(child, WM_USER + 2, 0, 0);
  PostMessageW(nullptr, WM_USER + 3, 0, 0);
  PostMessageW(mMain, WM_USER + 4, 0, 0);

  MSG msg;
  // A parent's filter takes its children's messages too.
  ASSERT_TRUE(PeekMessageW(&msg, mMain, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  // Setting min and max to the same value picks one message, here skipping the earlier +2.
  ASSERT_TRUE(PeekMessageW(&msg, mMain, WM_USER + 4, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, mMain);
  ASSERT_TRUE(PeekMessageW(&msg, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_FALSE(PeekMessageW(&msg, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
  // +1 belongs to other, which is neither main nor one of its children, so the main filter finds
  // nothing.
  EXPECT_FALSE(PeekMessageW(&msg, mMain, WM_USER + 1, WM_USER + 1, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1);
  EXPECT_EQ(msg.hwnd, other);
  // WM_QUIT passes a range that does not name it.
  PostQuitMessage(0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  // After this only +2 for the child is left, which the next peek removes, leaving the queue
  // empty.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, TranslateTypesPrintableKeysByLayoutAndShift) {
  struct Case {
    std::vector<int> held;
    int vk;
    std::u16string typed;
  };
  // Ctrl with a letter types a control code: V is the 22nd letter, giving 0x16. Alt+X comes out as
  // WM_SYSCHAR 'x'. Arrows and F1 type nothing.
  const Case cases[] = {
      {{}, 'A', u"a"},          {{VK_SHIFT}, 'A', u"A"},       {{}, '1', u"1"},
      {{VK_SHIFT}, '1', u"!"},  {{}, VK_OEM_2, u"/"},          {{VK_SHIFT}, VK_OEM_2, u"?"},
      {{}, VK_RETURN, u"\r"},   {{VK_CONTROL}, 'V', u"\x16"}, {{}, VK_LEFT, u""},
      {{}, VK_F1, u""},         {{}, VK_NUMPAD0 + 5, u"5"},    {{VK_MENU}, 'X', u"x"},
  };
  for (const Case& c : cases) {
    // Modifiers go down before the key and come up after it, so the key press is translated while
    // they are held.
    for (int vk : c.held) input::Key(vk, true);
    input::Key(c.vk, true);
    input::Key(c.vk, false);
    for (int vk : c.held) input::Key(vk, false);
    std::u16string typed;
    for (const MSG& msg : Drain()) {
      if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) typed.push_back(static_cast<char16_t>(msg.wParam));
    }
    EXPECT_EQ(typed, c.typed) << "key " << c.vk;
  }
  // Every key message answers non-zero, typing or not; other messages zero.
  const struct {
    UINT message;
    WPARAM wParam;
    BOOL answer;
  } answers[] = {{WM_KEYDOWN, 'A', TRUE},     {WM_KEYDOWN, VK_F1, TRUE}, {WM_KEYUP, 'A', TRUE},
                 {WM_SYSKEYUP, VK_MENU, TRUE}, {WM_CHAR, 'a', FALSE},    {WM_USER, 0, FALSE}};
  for (const auto& a : answers) {
    // A hand-built message tests only the return value. The key downs still post characters, which
    // the Drain below takes so they do not reach later checks.
    MSG msg{mMain, a.message, a.wParam, 1, 0, POINT{0, 0}, 0};
    EXPECT_EQ(TranslateMessage(&msg), a.answer) << std::hex << a.message << " " << a.wParam;
  }
  Drain();
}

TEST_F(QueueTest, SurrogatePairArrivesAsTwoCharsWideAndOneQuestionMarkNarrow) {
  const std::u16string grin = u"\U0001F600";
  // U+1F600 needs a surrogate pair. The wide pump yields 0xD83D then 0xDE00; the narrow one yields
  // a single '?' for the pair.
  input::Key(VK_PACKET, true, false, &grin);
  std::vector<WPARAM> wide;
  for (const MSG& msg : Drain()) {
    if (msg.message == WM_CHAR) wide.push_back(msg.wParam);
  }
  EXPECT_EQ(wide, (std::vector<WPARAM>{0xD83D, 0xDE00}));

  input::Key(VK_PACKET, true, false, &grin);
  MSG msg;
  // Only the key press is queued, so the first narrow peek takes it; translating it posts the
  // characters the loop below collects.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  TranslateMessage(&msg);
  std::vector<WPARAM> narrow;
  while (PeekMessageA(&msg, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) narrow.push_back(msg.wParam);
  EXPECT_EQ(narrow, (std::vector<WPARAM>{'?'}));
}

TEST_F(QueueTest, KeyMessagesCarryAltContextAndExtendedBits) {
  // Alt+Enter gives WM_SYSKEYDOWN for both keys, with the Alt bit on Enter. Because Alt was used
  // with another key, its release comes as plain WM_KEYUP. The extended Insert press then has no
  // Alt bit.
  input::Key(VK_MENU, true);
  input::Key(VK_RETURN, true);
  input::Key(VK_RETURN, false);
  input::Key(VK_MENU, false);
  input::Key(VK_INSERT, true, true);
  std::vector<MSG> taken = Drain();
  std::vector<MSG> keys;
  for (const MSG& m : taken) {
    // Alt+Enter also types a WM_SYSCHAR; character messages are dropped so that only the five key
    // messages are counted.
    if (m.message != WM_SYSCHAR && m.message != WM_CHAR) keys.push_back(m);
  }
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(keys[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>(VK_RETURN));
  EXPECT_TRUE(keys[1].lParam & KF_ALTDOWN_BIT);
  EXPECT_EQ(keys[2].message, WM_SYSKEYUP);
  EXPECT_TRUE(keys[2].lParam & KF_UP_BIT);
  EXPECT_EQ(keys[3].message, WM_KEYUP);  // Alt was used with another key
  EXPECT_EQ(keys[4].message, WM_KEYDOWN);
  EXPECT_TRUE(keys[4].lParam & KF_EXTENDED_BIT);
  EXPECT_FALSE(keys[4].lParam & KF_ALTDOWN_BIT);
}

TEST_F(QueueTest, KeyStateFollowsTheMessagesTaken) {
  input::Key(VK_SHIFT, true);
  input::Key(VK_INSERT, true, true);
  input::Key(VK_INSERT, false, true);
  input::Key(VK_SHIFT, false);
  // The asynchronous state already shows every key up. GetKeyState instead follows only the
  // messages taken so far, where a negative value means down.
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_INSERT));
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);  // still down as of the Insert press
  Drain();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

// While the program is in the background no key messages arrive. On return, GetKeyState catches up
// with the keys' real state, and Ctrl's release is then queued ahead of the Insert press.
TEST_F(QueueTest, KeyStateCatchesUpWithKeysChangedWhileInTheBackground) {
  input::Key(VK_SHIFT, true);
  Drain();
  ASSERT_LT(GetKeyState(VK_SHIFT), 0);
  // Shift comes up and Ctrl goes down while another program has the keyboard.
  input::SetAppForeground(false);
  input::Key(VK_SHIFT, false);
  input::Key(VK_CONTROL, true);
  EXPECT_TRUE(Drain().empty());
  input::SetAppForeground(true);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  // So Insert alone is not taken for Shift+Insert.
  input::Key(VK_CONTROL, false);
  input::Key(VK_INSERT, true, true);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYUP);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_INSERT));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(QueueTest, CaptureAndFocusChangesTellTheOldHolder) {
  HWND other = CreateWindowExW(0, u"QueueTestClass", u"other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                               nullptr);
  Log().clear();
  // Each SetCapture returns the previous holder and sends WM_CAPTURECHANGED to it with the new
  // holder in lParam. ReleaseCapture sends it with lParam 0.
  EXPECT_EQ(SetCapture(mMain), nullptr);
  EXPECT_EQ(SetCapture(other), mMain);
  EXPECT_EQ(SetCapture(other), other);
  EXPECT_TRUE(ReleaseCapture());
  std::vector<SeenMessage> changes;
  for (const SeenMessage& s : Log()) {
    if (s.message == WM_CAPTURECHANGED) changes.push_back(s);
  }
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].hwnd, mMain);
  EXPECT_EQ(changes[0].lParam, reinterpret_cast<LPARAM>(other));
  EXPECT_EQ(changes[1].hwnd, other);  // taking it again tells the holder itself
  EXPECT_EQ(changes[1].lParam, reinterpret_cast<LPARAM>(other));
  EXPECT_EQ(changes[2].lParam, 0);
  EXPECT_EQ(GetCapture(), nullptr);

  Log().clear();
  ASSERT_EQ(GetFocus(), mMain);
  EXPECT_EQ(SetFocus(other), mMain);
  // Exactly two messages: WM_KILLFOCUS to the old window naming the new one, then WM_SETFOCUS to
  // the new window naming the old one.
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].message, WM_KILLFOCUS);
  EXPECT_EQ(Log()[0].wParam, reinterpret_cast<WPARAM>(other));
  EXPECT_EQ(Log()[1].message, WM_SETFOCUS);
  EXPECT_EQ(Log()[1].hwnd, other);
  EXPECT_EQ(Log()[1].wParam, reinterpret_cast<WPARAM>(mMain));

  // Another program taking the foreground takes the capture and the focus.
  SetCapture(other);
  Log().clear();
  // Losing the foreground clears both capture and focus, each with one notice.
  input::SetAppForeground(false);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(Messages(WM_CAPTURECHANGED, WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(Messages(WM_KILLFOCUS, WM_KILLFOCUS).size(), 1u);
}

TEST_F(QueueTest, HoverAfterRestingAndLeaveAfterGoing) {
  input::MouseMoveInClient(20, 20);
  Drain();
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, mMain, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&track));
  // The hover arrives 400 ms after the request: 399 ms passes with none, and the 400th fires it.
  // So the small move did not restart the count, and the hover reports the latest position, x =
  // 21.
  clock::Advance(300);
  input::MouseMoveInClient(21, 21);  // within the hover rectangle: the wait goes on
  clock::Advance(99);
  Log().clear();
  Drain();
  EXPECT_TRUE(Messages(WM_MOUSEHOVER, WM_MOUSEHOVER).empty());
  clock::Advance(1);
  Drain();
  ASSERT_EQ(Messages(WM_MOUSEHOVER, WM_MOUSEHOVER).size(), 1u);
  const SeenMessage& hover = Log().back();
  EXPECT_EQ(GET_X_LPARAM(hover.lParam), 21);
  clock::Advance(1000);
  Drain();
  EXPECT_EQ(Messages(WM_MOUSEHOVER, WM_MOUSEHOVER).size(), 1u);  // once per request

  RECT outer;
  GetWindowRect(mMain, &outer);
  // The pointer moves just outside the window's outer rectangle, which ends leave tracking with
  // one WM_MOUSELEAVE.
  input::MouseMoveTo(outer.right + 5, outer.top);
  Drain();
  EXPECT_EQ(Messages(WM_MOUSELEAVE, WM_MOUSELEAVE).size(), 1u);
  // Asking for leave while outside answers at once.
  ASSERT_TRUE(TrackMouseEvent(&track));
  Drain();
  EXPECT_EQ(Messages(WM_MOUSELEAVE, WM_MOUSELEAVE).size(), 2u);
}

TEST_F(QueueTest, ADragThatEndsOutsideLeavesWhenTheCaptureGoes) {
  struct Case {
    const char* name;
    int endX, endY;  // client coordinates where the button comes up
    size_t leaves;
  } const cases[] = {{"outside", -50, 500, 1}, {"inside", 30, 40, 0}};
  for (const Case& c : cases) {
    // Each case starts back inside the client area with fresh leave tracking, so the second case
    // does not inherit the first case's state.
    input::MouseMoveInClient(20, 20);
    Drain();
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, mMain, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&track));
    input::MouseButtonEvent(input::MouseButton::kLeft, true);
    Drain();
    SetCapture(mMain);
    Log().clear();
    input::MouseMoveInClient(c.endX, c.endY);
    input::MouseButtonEvent(input::MouseButton::kLeft, false);
    Drain();
    EXPECT_TRUE(Messages(WM_MOUSELEAVE, WM_MOUSELEAVE).empty()) << c.name << ": the capture keeps the window";
    ReleaseCapture();
    Drain();
    EXPECT_EQ(Messages(WM_MOUSELEAVE, WM_MOUSELEAVE).size(), c.leaves) << c.name;
    TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    // TME_QUERY reports non-zero flags only while tracking is still active, so tracking should
    // remain only where no leave was sent.
    EXPECT_EQ(query.dwFlags != 0, c.leaves == 0) << c.name << ": tracking ends with the leave";
  }
}

TEST_F(QueueTest, TimersFireOnTheVirtualClock) {
  // Asking for id 0 answers id 1. The timer fires at 250 ms, not at 249, and only once per period.
  EXPECT_EQ(SetTimer(mMain, 0, 250, nullptr), 1u);
  clock::Advance(249);
  Drain();
  EXPECT_TRUE(Messages(WM_TIMER, WM_TIMER).empty());
  clock::Advance(1);
  Drain();
  EXPECT_EQ(Messages(WM_TIMER, WM_TIMER).size(), 1u);
  Drain();
  EXPECT_EQ(Messages(WM_TIMER, WM_TIMER).size(), 1u);  // the next is 250 ms away

  // GetMessage waits for the timer, moving virtual time.
  const uint64_t before = clock::NowMs();
  MSG msg;
  // Nothing is due, so GetMessageW waits. Under the virtual clock that wait moves time exactly 250
  // ms, to the next firing.
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(clock::NowMs() - before, 250u);
  EXPECT_TRUE(KillTimer(mMain, 0));
  clock::Advance(1000);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

// Shared across tests, so the test below resets it before use.
int gTimerCalls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++gTimerCalls; }

TEST_F(QueueTest, OnlyACallbackATimerWasSetWithIsCalled) {
  gTimerCalls = 0;
  // With a callback, each firing calls the callback instead of reaching the window procedure.
  ASSERT_EQ(SetTimer(mMain, 7, 100, CountingTimerProc), 7u);
  clock::Advance(100);
  Drain();
  EXPECT_EQ(gTimerCalls, 1);
  EXPECT_TRUE(Messages(WM_TIMER, WM_TIMER).empty());  // the callback takes it, not the window
  // A WM_TIMER posted by hand naming a callback no timer of that id has.
  PostMessageW(mMain, WM_TIMER, 8, reinterpret_cast<LPARAM>(&CountingTimerProc));
  Drain();
  EXPECT_EQ(gTimerCalls, 1);
  EXPECT_TRUE(Messages(WM_TIMER, WM_TIMER).empty());
  KillTimer(mMain, 7);
  PostMessageW(mMain, WM_TIMER, 7, reinterpret_cast<LPARAM>(&CountingTimerProc));
  Drain();
  EXPECT_EQ(gTimerCalls, 1);
}

TEST_F(QueueTest, IdleWaitMovesTimeAndWakesForInput) {
  const uint64_t before = clock::NowMs();
  // With no handles and an empty wake mask, the wait runs out after moving virtual time by exactly
  // 1 ms.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0), WAIT_TIMEOUT);
  EXPECT_EQ(clock::NowMs() - before, 1u);
  PostMessageW(mMain, WM_USER, 0, 0);
  // With count 0, a queued message answers WAIT_OBJECT_0 + 0 at once, and no virtual time passes.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(clock::NowMs() - before, 1u);
}

}  // namespace
}  // namespace win32

namespace win32 {
namespace {

TEST_F(QueueTest, MessageWaitAlsoWaitsOnObjects) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const uint64_t before = clock::NowMs();
  // With nothing signalled or queued, the full 20 ms passes.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_GE(clock::NowMs() - before, 20u);
  PostMessageW(mMain, WM_USER, 0, 0);
  // With one handle, the message index is WAIT_OBJECT_0 + 1. Once the event is signalled, index 0
  // is answered even though that message is still queued.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_OBJECT_0);
  // waitAll is refused with WAIT_FAILED.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, TRUE, 20, QS_ALLINPUT), WAIT_FAILED);
  CloseHandle(event);
}

}  // namespace
}  // namespace win32

namespace win32 {
namespace {

// Set by ThreadProc to the thread that ran it, so the test can check where the handler ran.
std::thread::id gProcThread;

LRESULT ThreadProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 9) {
    gProcThread = std::this_thread::get_id();
    // Doubles wParam; the test sends 21 and expects 42.
    return static_cast<LRESULT>(wParam * 2);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(QueueTest, SendFromAnotherThreadRunsOnTheOwnersThread) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ThreadProc;
  wc.lpszClassName = u"ThreadProcClass";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND target = CreateWindowExW(0, u"ThreadProcClass", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  // SendMessageW from this thread blocks until the window's owning thread handles the message.
  std::thread sender([&] {
    answer = SendMessageW(target, WM_USER + 9, 21, 0);
    done = true;
  });
  MSG msg;
  // The owning thread keeps peeking, which handles incoming sends. The spin cap bounds the loop if
  // the send never completes, and join then waits for the sender to finish.
  for (int spins = 0; !done && spins < 100000; ++spins) {
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // sent messages are handled while looking
    std::this_thread::yield();
  }
  sender.join();
  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(gProcThread, std::this_thread::get_id());
}

}  // namespace
}  // namespace win32
