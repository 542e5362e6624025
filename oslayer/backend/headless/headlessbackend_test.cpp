/*
 * Drives the headless backend through the same win32-layer calls a program makes, and checks what
 * comes out on either side: window message sequences from scripted input, frames read from
 * presented memory, audio rendered on virtual time, and the clipboard, message boxes, shell links,
 * special folders, instance lock, cursors, desktop metrics and GUIDs. Most tests build a Scenario
 * and set knobs through scenario.Backend(), while the code under test reaches the same machine
 * only through backend::GetBackend() or the win32 functions. Messages move only when PumpMessages
 * is called and audio only when Step is called, so results depend on where those calls sit and not
 * on wall-clock time. The last tests build HeadlessBackend objects directly to check how knobs
 * carry over between machines and revert once none is left.
 */
#include "oslayer/backend/headless/headlessbackend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oslayer/win32/clipboard.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/guid_testutil.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/instancelock.h"
#include "oslayer/win32/msgbox.h"
#include "oslayer/win32/shell.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/version.h"
#include "oslayer/win32/window/window.h"
#include "tests/harness/scenario.h"

namespace {

using namespace win32;
using harness::RecordingWindow;
using harness::Scenario;
using Button = win32::input::MouseButton;

// One watched message reduced to its code and wParam, so a recorded run can be compared with a
// literal list.
struct Expected {
  UINT message;
  WPARAM wParam;
};

// Both fields must match; EXPECT_EQ on vectors of Expected needs this operator.
bool operator==(const Expected& a, const Expected& b) { return a.message == b.message && a.wParam == b.wParam; }

// gtest picks this up to print mismatching elements in hex instead of as raw bytes.
void PrintTo(const Expected& e, std::ostream* os) { *os << "{0x" << std::hex << e.message << ", 0x" << e.wParam << "}"; }

// A named input script and the filtered message sequence it must produce; the script gets the
// scenario and the window's handle so it can call win32 functions such as SetCapture itself.
struct ScriptCase {
  const char* name;
  std::function<void(Scenario&, HWND)> script;
  std::vector<Expected> expected;
};

// What a window sees of an input script: the input, focus, size, activation
// and closing messages, with their wParam.
const std::vector<UINT> kWatched = {WM_MOUSEMOVE,    WM_LBUTTONDOWN, WM_LBUTTONUP,      WM_RBUTTONDOWN, WM_RBUTTONUP,
                                    WM_MOUSEWHEEL,   WM_KEYDOWN,     WM_KEYUP,          WM_SYSKEYDOWN,  WM_SYSKEYUP,
                                    WM_CHAR,         WM_SYSCHAR,     WM_CAPTURECHANGED, WM_SIZE,        WM_ACTIVATEAPP,
                                    WM_SYSCOMMAND,   WM_CLOSE,       WM_DESTROY,        WM_MOUSEACTIVATE,
                                    WM_WINDOWPOSCHANGED};

// Each case runs in a fresh Scenario and window, so no state carries from one script to the next.
const ScriptCase kScripts[] = {
    {"Click",
     [](Scenario& s, HWND) {
       // Click at client (30, 40) gives the move first; the press carries MK_LBUTTON because the
       // button is down at that moment, and the release carries 0 because it is up by then.
       s.Backend().Click(30, 40);
       s.PumpMessages();
     },
     {{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}}},
    {"DragWithCapture",
     [](Scenario& s, HWND hwnd) {
       s.Backend().MoveMouse(10, 10);
       // The press is pumped before SetCapture so capture is taken after WM_LBUTTONDOWN arrives,
       // as a program would do it.
       s.Backend().PressButton(Button::kLeft);
       s.PumpMessages();
       SetCapture(hwnd);  // as the engine does on a press
       // (-40, 500) lies outside the 320x240 client, so the move reaches the window only because
       // of capture; it carries MK_LBUTTON since the button is still held.
       s.Backend().MoveMouse(-40, 500);  // outside the window, still ours
       s.Backend().ReleaseButton(Button::kLeft);
       s.PumpMessages();
       // Releasing capture is what adds the final WM_CAPTURECHANGED.
       ReleaseCapture();
     },
     {{WM_MOUSEMOVE, 0},
      {WM_LBUTTONDOWN, MK_LBUTTON},
      {WM_MOUSEMOVE, MK_LBUTTON},
      {WM_LBUTTONUP, 0},
      {WM_CAPTURECHANGED, 0}}},
    {"WheelTurn",
     [](Scenario& s, HWND) {
       s.Backend().MoveMouse(5, 5);
       // Each notch is 120 in the high word of wParam: +1 gives 120, and -2 gives -240, stored as
       // its WORD bit pattern.
       s.Backend().Wheel(1);
       s.Backend().Wheel(-2);
       s.PumpMessages();
     },
     {{WM_MOUSEMOVE, 0},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, 120)},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240))}}},
    {"AltEnter",
     [](Scenario& s, HWND) {
       // With Alt held, Return becomes a system key and yields WM_SYSKEYDOWN and WM_SYSCHAR; the
       // list expects Alt's own release as WM_KEYUP.
       s.Backend().PressKeyWith({VK_MENU}, VK_RETURN);
       s.PumpMessages();
     },
     {{WM_SYSKEYDOWN, VK_MENU},
      {WM_SYSKEYDOWN, VK_RETURN},
      {WM_SYSCHAR, '\r'},
      {WM_SYSKEYUP, VK_RETURN},
      {WM_KEYUP, VK_MENU}}},
    {"ShiftInsert",
     [](Scenario& s, HWND) {
       // The third argument marks Insert as extended; without Alt the messages are plain key downs
       // and ups, and Insert produces no WM_CHAR.
       s.Backend().PressKeyWith({VK_SHIFT}, VK_INSERT, true);
       s.PumpMessages();
     },
     {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, VK_INSERT}, {WM_KEYUP, VK_INSERT}, {WM_KEYUP, VK_SHIFT}}},
    {"CharacterOutsideTheBmp",
     [](Scenario& s, HWND) {
       // 'a' comes as a key down, WM_CHAR and key up for 'A'; the emoji has no key and arrives
       // only as two WM_CHAR messages carrying its UTF-16 surrogate pair, high half first.
       s.Backend().Type(u"a\U0001F600");
       s.PumpMessages();
     },
     {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}, {WM_CHAR, 0xD83D}, {WM_CHAR, 0xDE00}}},
    {"MinimiseThenRestore",
     [](Scenario& s, HWND) {
       // Minimising moves and resizes the window, then takes the program out of the foreground, so
       // WM_ACTIVATEAPP FALSE follows WM_SIZE; restoring gives the same three in the same order
       // with the opposite values.
       s.Backend().Minimize();
       s.PumpMessages();
       s.Backend().Restore();
       s.PumpMessages();
     },
     {{WM_WINDOWPOSCHANGED, 0},
      {WM_SIZE, SIZE_MINIMIZED},
      {WM_ACTIVATEAPP, FALSE},
      {WM_WINDOWPOSCHANGED, 0},
      {WM_SIZE, SIZE_RESTORED},
      {WM_ACTIVATEAPP, TRUE}}},
    // Another start asked for the window: at the next look at the messages
    // the desktop restores it and the program comes to the front.
    {"MinimisedThenAskedToTheFront",
     [](Scenario& s, HWND) {
       s.Backend().Minimize();
       s.PumpMessages();
       // Only noted here; nothing happens until the next pump, which must give the same sequence
       // as an explicit Restore.
       instancelock::NoteFrontRequest();
       s.PumpMessages();
     },
     {{WM_WINDOWPOSCHANGED, 0},
      {WM_SIZE, SIZE_MINIMIZED},
      {WM_ACTIVATEAPP, FALSE},
      {WM_WINDOWPOSCHANGED, 0},
      {WM_SIZE, SIZE_RESTORED},
      {WM_ACTIVATEAPP, TRUE}}},
    {"InTheBackgroundThenAskedToTheFront",
     [](Scenario& s, HWND) {
       s.Backend().SetForeground(false);
       s.PumpMessages();
       // Two requests noted before one pump must bring a single WM_ACTIVATEAPP TRUE; the extra
       // pump shows that none is left queued.
       instancelock::NoteFrontRequest();
       instancelock::NoteFrontRequest();
       s.PumpMessages();
       s.PumpMessages();
     },
     {{WM_ACTIVATEAPP, FALSE}, {WM_ACTIVATEAPP, TRUE}}},
    {"Close",
     [](Scenario& s, HWND) {
       // Close goes the way a user's close does: the system command first, then WM_CLOSE, then
       // destruction.
       s.Backend().Close();
       s.PumpMessages();
     },
     {{WM_SYSCOMMAND, SC_CLOSE}, {WM_CLOSE, 0}, {WM_DESTROY, 0}}},
};

// Runs every case in kScripts and reports a mismatch under the case's name.
TEST(HeadlessInputScript, ProducesTheWindowsMessageSequence) {
  for (const ScriptCase& c : kScripts) {
    Scenario scenario;
    RecordingWindow window(320, 240);
    ShowWindow(window.Handle(), SW_SHOWNORMAL);
    // Showing the window produces its own size and activation messages; pumping and then clearing
    // drops them so only the script's messages are compared.
    scenario.PumpMessages();
    window.Clear();
    c.script(scenario, window.Handle());
    std::vector<Expected> seen;
    for (const auto& m : window.Seen()) {
      // Keeps only kWatched messages, in arrival order, so hit tests, paints and cursor messages
      // cannot break the comparison.
      if (std::find(kWatched.begin(), kWatched.end(), m.message) == kWatched.end()) continue;
      seen.push_back({m.message, m.wParam});
    }
    EXPECT_EQ(seen, c.expected) << c.name;
  }
}

// Requests to come to the front reach the backend once for all those noted
// before a look at the messages, and never without one.
TEST(HeadlessInputScript, FrontRequestsReachTheBackendOncePerLook) {
  // Counts raises over three rounds of 1, 3 and 0 requests; each round pumps twice, so a leftover
  // request would show as an extra raise in the second pump or in the zero round.
  Scenario scenario;
  RecordingWindow window(320, 240);
  ShowWindow(window.Handle(), SW_SHOWNORMAL);
  scenario.PumpMessages();
  // Showing the window must not count as a raise.
  EXPECT_EQ(scenario.Backend().WindowRaises(), 0);
  for (int requests : {1, 3, 0}) {
    const int before = scenario.Backend().WindowRaises();
    for (int i = 0; i < requests; ++i) instancelock::NoteFrontRequest();
    scenario.PumpMessages();
    scenario.PumpMessages();
    EXPECT_EQ(scenario.Backend().WindowRaises() - before, requests > 0 ? 1 : 0) << requests;
  }
}

// The click takes client coordinates: the button message carries (30, 40) and the screen cursor
// ends at the client origin plus (30, 40).
TEST(HeadlessInputScript, MouseMessagesCarryClientPointsAndTheFirstClickActivates) {
  Scenario scenario;
  RecordingWindow window(320, 240, 200, 100);
  ShowWindow(window.Handle(), SW_SHOWNORMAL);
  // The program is put in the background first so the click lands on an inactive window, which is
  // what brings WM_MOUSEACTIVATE and WM_ACTIVATEAPP into the list.
  scenario.Backend().SetForeground(false);
  scenario.PumpMessages();
  window.Clear();
  scenario.Backend().Click(30, 40);
  scenario.PumpMessages();
  // Codes keeps only the listed messages, in order.
  const std::vector<UINT> codes =
      window.Codes({WM_NCHITTEST, WM_MOUSEACTIVATE, WM_ACTIVATEAPP, WM_SETCURSOR, WM_LBUTTONDOWN});
  // After activation the press is hit-tested and given a cursor again before WM_LBUTTONDOWN, so
  // WM_NCHITTEST and WM_SETCURSOR appear three times each.
  const std::vector<UINT> expected = {WM_NCHITTEST,  WM_SETCURSOR,     // the move
                                      WM_NCHITTEST,  WM_MOUSEACTIVATE,  // the press on an inactive window
                                      WM_ACTIVATEAPP, WM_SETCURSOR,      WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN};
  EXPECT_EQ(codes, expected);
  for (const auto& m : window.Seen()) {
    if (m.message == WM_LBUTTONDOWN) {
      EXPECT_EQ(GET_X_LPARAM(m.lParam), 30);
      EXPECT_EQ(GET_Y_LPARAM(m.lParam), 40);
    }
  }
  POINT cursor;
  GetCursorPos(&cursor);
  POINT origin{0, 0};
  ClientToScreen(window.Handle(), &origin);
  EXPECT_EQ(cursor.x, origin.x + 30);
  EXPECT_EQ(cursor.y, origin.y + 40);
  // The first click also made the window the foreground window.
  EXPECT_EQ(GetForegroundWindow(), window.Handle());
}

TEST(HeadlessBackendTest, FramesAreReadableAndDirtyFramesArePresentedAtTheIdleWait) {
  Scenario scenario;
  // A 3x2 frame at 4 bytes a pixel, 12 bytes a row, all black to start.
  std::vector<uint8_t> pixels(4 * 3 * 2, 0);
  pixels[0] = 0x30, pixels[1] = 0x20, pixels[2] = 0x10;  // blue, green, red
  backend::FrameView view{pixels.data(), 3, 2, 12, backend::PixelLayout::kX8R8G8B8};
  backend::GetBackend().PresentFrame(view);
  EXPECT_EQ(scenario.Backend().FrameCount(), 1);
  // The bytes sit in memory as blue 0x30, green 0x20, red 0x10, and PixelAt returns them as
  // 0xRRGGBB, giving 0x102030.
  EXPECT_EQ(scenario.Backend().PixelAt(0, 0), 0x102030u);
  // Byte 16 is 12 bytes into row 1 plus 4 into column 1, the blue byte of pixel (1, 1).
  pixels[4 * 4] = 0xFF;  // another thread draws into the surface...
  backend::GetBackend().MarkFrameDirty();
  // PixelAt shows what was read at the last present, so marking dirty alone does not show the new
  // byte.
  EXPECT_EQ(scenario.Backend().PixelAt(1, 1), 0u);
  // An idle wait with no handles and a 1 ms timeout is where a dirty frame is read again and
  // presented, making the count 2 and pixel (1, 1) pure blue.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0);  // ...and the idle wait shows it
  EXPECT_EQ(scenario.Backend().FrameCount(), 2);
  EXPECT_EQ(scenario.Backend().PixelAt(1, 1), 0x0000FFu);
  const std::string png = scenario.TempFolder() + "/frame.png";
  ASSERT_TRUE(scenario.Backend().SaveFramePng(png));
  FILE* file = std::fopen(png.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char signature[8] = {};
  EXPECT_EQ(std::fread(signature, 1, 8, file), 8u);
  std::fclose(file);
  // The second byte of the PNG signature is 'P', which is enough to tell a PNG was written.
  EXPECT_EQ(signature[1], 'P');
}

// Stands for the owner of a frame's memory and the thread writing into it:
// what the writer finishes before it lets go of the lock must show, what it
// writes once it has the lock back must not.
class WriterLock : public backend::FrameMemoryLock {
 public:
  // Holds the pixel vector by pointer, not owned; the vector must outlive this object and its use
  // by the backend.
  explicit WriterLock(std::vector<uint8_t>* pixels) : mPixels(pixels) {}
  // Counts locks and writes byte 4, the blue byte of pixel 1, standing for drawing finished before
  // the read.
  void lock() override {
    ++locks;
    (*mPixels)[4] = 0xFF;  // the rest of a half-drawn picture
  }
  // Writes byte 8, the blue byte of pixel 2, after the read, standing for the next picture.
  void unlock() override { (*mPixels)[8] = 0xFF; }  // the next picture begins
  // How many times the backend took the lock.
  int locks = 0;

 private:
  std::vector<uint8_t>* mPixels;
};

TEST(HeadlessBackendTest, DirtyFramesAreReadAgainUnderTheFrameMemoryLock) {
  Scenario scenario;
  // One row of 3 pixels, 12 bytes.
  std::vector<uint8_t> pixels(4 * 3, 0);
  WriterLock writer(&pixels);
  backend::SetFrameMemoryLock(&writer);
  backend::FrameView view{pixels.data(), 3, 1, 12, backend::PixelLayout::kX8R8G8B8};
  backend::GetBackend().PresentFrame(view);  // the presenter holds the lock itself
  // Nothing is dirty yet, so this idle wait must not take the lock.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0);
  EXPECT_EQ(writer.locks, 0);  // nothing dirty: nothing read again
  pixels[0] = 0xFF;  // another thread draws...
  backend::GetBackend().MarkFrameDirty();
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0);
  // Unset before checking so the backend no longer points at writer, which lives only in this
  // test.
  backend::SetFrameMemoryLock(nullptr);
  EXPECT_EQ(writer.locks, 1);
  EXPECT_EQ(scenario.Backend().FrameCount(), 2);
  // Pixel 0 was written before the mark, pixel 1 inside the lock before the read, and pixel 2
  // inside unlock after the read, so only the first two show.
  EXPECT_EQ(scenario.Backend().PixelAt(0, 0), 0x0000FFu);
  EXPECT_EQ(scenario.Backend().PixelAt(1, 0), 0x0000FFu);  // finished before the read
  EXPECT_EQ(scenario.Backend().PixelAt(2, 0), 0u);          // begun after it
}

// Stereo test source writing 0, 1, 2... into interleaved samples, two per frame; mNext runs on
// across calls, so any dropped or repeated frame shows as a jump in the sequence.
class Ramp : public backend::AudioSource {
 public:
  void Render(int16_t* out, size_t frames) override {
    for (size_t i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(mNext++);
  }
  int mNext = 0;
};

TEST(HeadlessBackendTest, AudioIsRenderedAsVirtualTimePasses) {
  Scenario scenario;
  Ramp ramp;
  ASSERT_TRUE(backend::GetBackend().OpenAudio(44100, 2, &ramp));
  // 10 ms at 44100 Hz is 441 frames, 882 samples.
  scenario.Step(10);
  EXPECT_EQ(scenario.Backend().CapturedAudio().size(), 441u * 2);
  // 990 ms more makes 1000 ms, 44100 frames, 88200 samples in all.
  scenario.Step(990);
  std::vector<int16_t> captured = scenario.Backend().CapturedAudio();
  ASSERT_EQ(captured.size(), 44100u * 2);
  EXPECT_EQ(captured[1000], 1000);  // continuous, nothing lost between steps
  scenario.Backend().ClearCapturedAudio();
  backend::GetBackend().CloseAudio();
  // After CloseAudio the source is no longer called, so stepping captures nothing.
  scenario.Step(100);
  EXPECT_TRUE(scenario.Backend().CapturedAudio().empty());

  scenario.Backend().SetNoSoundDevice(true);
  // With the no-device knob set, OpenAudio fails.
  EXPECT_FALSE(backend::GetBackend().OpenAudio(44100, 2, &ramp));
}

// Dropped sound is still rendered, in time, so the mixer moves on as with a
// device; only the last step's frames stay.
TEST(HeadlessBackendTest, DroppedAudioIsStillRenderedButNotKept) {
  Scenario scenario;
  Ramp ramp;
  scenario.Backend().SetKeepCapturedAudio(false);
  ASSERT_TRUE(backend::GetBackend().OpenAudio(44100, 2, &ramp));
  // 50 steps of 20 ms make one second: 44100 frames, 88200 samples rendered, which is what mNext
  // counts.
  for (int i = 0; i < 50; ++i) scenario.Step(20);
  std::vector<int16_t> last = scenario.Backend().CapturedAudio();
  ASSERT_EQ(last.size(), 882u * 2);
  EXPECT_EQ(ramp.mNext, 44100 * 2);
  // One 20 ms step is 882 frames, 1764 samples, so the kept part starts at 88200 - 1764.
  EXPECT_EQ(last.front(), static_cast<int16_t>(44100 * 2 - 882 * 2));  // the last step's first sample
  // Kept again from here on.
  scenario.Backend().SetKeepCapturedAudio(true);
  scenario.Step(10);
  scenario.Step(10);
  // Kept audio now adds up: the 882 frames of the last dropped step plus two 10 ms steps of 441
  // frames each.
  EXPECT_EQ(scenario.Backend().CapturedAudio().size(), (882u + 441u * 2) * 2);
  backend::GetBackend().CloseAudio();
}

// What a program run asks of its backend through the interface alone: nobody
// is at the headless one, and once a program runs, its sound is not kept.
TEST(HeadlessBackendTest, AProgramRunIsUnattendedAndKeepsNoSound) {
  Scenario scenario;
  Ramp ramp;
  // Only the Backend interface is used here, the view the program has.
  backend::Backend& shown = backend::GetBackend();
  EXPECT_TRUE(shown.IsUnattended());
  ASSERT_TRUE(shown.OpenAudio(44100, 2, &ramp));
  scenario.Step(10);
  // Starting a program run clears the 10 ms already captured and stops keeping, so afterwards only
  // the last 20 ms step of 882 frames stays.
  shown.StartProgramRun();
  EXPECT_TRUE(scenario.Backend().CapturedAudio().empty());
  scenario.Step(20);
  scenario.Step(20);
  EXPECT_EQ(scenario.Backend().CapturedAudio().size(), 882u * 2);  // the last step only
  shown.CloseAudio();
}

TEST(HeadlessBackendTest, ClipboardTextRoundTripsAsNarrowAndWide) {
  Scenario scenario;
  RecordingWindow window(100, 100);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  const char text[] = "Gr\xC3\xBC\xC3\x9F" "e";  // "Grüße" in UTF-8
  ASSERT_TRUE(OpenClipboard(window.Handle()));
  ASSERT_TRUE(EmptyClipboard());
  // The clipboard takes a moveable global block holding the text with its terminator.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(block), text, sizeof text);
  GlobalUnlock(block);
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
  ASSERT_TRUE(CloseClipboard());

  // Text put in as CF_TEXT is offered as CF_UNICODETEXT too; the narrow text is read as UTF-8 and
  // the wide copy must equal the same word in UTF-16.
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(window.Handle()));
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"Grüße");
  GlobalUnlock(wide);
  CloseClipboard();

  // A knob standing for text the user copied elsewhere, readable with no owner window.
  scenario.Backend().SetClipboardContents("from the user");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "from the user");
  CloseClipboard();
  // Not opened: nothing to read.
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  // While the busy knob is set, opening the clipboard fails, as when another program holds it.
  scenario.Backend().SetClipboardBusy(true);
  EXPECT_FALSE(OpenClipboard(window.Handle()));
  scenario.Backend().SetClipboardBusy(false);
  EXPECT_TRUE(OpenClipboard(window.Handle()));
  EXPECT_TRUE(CloseClipboard());
}

TEST(HeadlessBackendTest, MessageBoxesAreRecordedAndAnswered) {
  Scenario scenario;
  // One queued answer serves the first box only; the later boxes get IDOK and IDRETRY, the first
  // button of their types.
  scenario.Backend().QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Quit?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Failed", "Error", MB_OK | MB_ICONWARNING), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Retry", MB_RETRYCANCEL), IDRETRY);
  // All three boxes are recorded, in order, answered or not.
  auto boxes = scenario.Backend().MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, "Failed");
  EXPECT_EQ(boxes[1].caption, "Error");
  EXPECT_EQ(boxes[1].type, MB_OK | MB_ICONWARNING);
}

TEST(HeadlessBackendTest, OnlyWebAndMailLinksAreOpened) {
  Scenario scenario;
  struct Case {
    const char* file;
    const char* parameters;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c&d", nullptr, true},
      {"mailto:someone@example.com", nullptr, true},
      {"HTTP://EXAMPLE.COM", nullptr, true},
      {"iexplore.exe", "http://example.com/", true},  // the host program form: only the link is opened
      {"/bin/sh", "-c reboot", false},
      {"file:///etc/passwd", nullptr, false},
      {"javascript:alert(1)", nullptr, false},
      {"http://example.com/\nrm", nullptr, false},
  };
  for (const Case& c : cases) {
    // ShellExecute reports success with a value above 32, so the test compares that with opened.
    HINSTANCE result = ShellExecuteA(nullptr, "open", c.file, c.parameters, nullptr, SW_SHOWNORMAL);
    EXPECT_EQ(HandleValue(result) > 32, c.opened) << c.file;
  }
  // Only the opened links are recorded, in order; the scheme's case is kept as given, and for the
  // host-program form only the parameter link appears.
  const std::vector<std::string> expected = {"https://example.com/a?b=c&d", "mailto:someone@example.com",
                                             "HTTP://EXAMPLE.COM", "http://example.com/"};
  EXPECT_EQ(scenario.Backend().OpenedUrls(), expected);
}

TEST(HeadlessBackendTest, SpecialFoldersFollowKnobsAndAreCreated) {
  Scenario scenario;
  const std::string folder = scenario.TempFolder() + "/data/deep";
  // A missing "data" parent is part of the path, so the call must make both levels when its last
  // argument asks it to create.
  scenario.Backend().SetSpecialFolder(CSIDL_APPDATA, folder);
  // This knob makes the lookup for that folder fail.
  scenario.Backend().FailSpecialFolder(CSIDL_COMMON_APPDATA);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(std::string(path), folder);
  FILE* probe = std::fopen((folder + "/x").c_str(), "w");
  EXPECT_NE(probe, nullptr);  // the folder was made
  if (probe) std::fclose(probe);
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
}

TEST(HeadlessBackendTest, HostWindowAndOtherInstanceAreInProcess) {
  Scenario scenario;
  // A host window made by the backend; its client area is the requested size, and messages sent to
  // it are recorded in HostMessages.
  HWND host = scenario.Backend().CreateHostWindow(800, 600);
  ASSERT_TRUE(IsWindow(host));
  RECT client;
  GetClientRect(host, &client);
  EXPECT_EQ(client.right, 800);
  SendMessageA(host, WM_USER, 1, 0);
  bool seen = false;
  for (const auto& m : scenario.Backend().HostMessages()) seen = seen || (m.message == WM_USER && m.wParam == 1);
  EXPECT_TRUE(seen);

  // Stands for another running instance with a window of the given class.
  scenario.Backend().SetInstanceRunning(true, "prog.exe_WNDCLASS");
  EXPECT_FALSE(instancelock::Claim("prog.exe_MUTEX"));
  HWND other = FindWindowA("prog.exe_WNDCLASS", nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other, scenario.Backend().GetOtherInstanceWindow());
  // The other instance's window is not the foreground one until asked.
  EXPECT_NE(GetForegroundWindow(), other);
  EXPECT_TRUE(SetForegroundWindow(other));
  EXPECT_EQ(GetForegroundWindow(), other);
}

TEST(HeadlessBackendTest, InstanceKnobAnswersTheSingleInstanceMutex) {
  Scenario scenario;
  // The knob is the whole machine: no claim reaches the system's lock folder.
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may replace the string getenv returned.
  const std::string saved = old ? old : "";
  // If the mutex fell through to a lock file it would appear in this folder, which is what the
  // fopen check below looks for.
  setenv("XDG_RUNTIME_DIR", scenario.TempFolder().c_str(), 1);
  HANDLE alone = CreateMutexA(nullptr, TRUE, "prog.exe_MUTEX");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // With no other instance the mutex is created and owned, so release succeeds.
  EXPECT_TRUE(ReleaseMutex(alone));
  CloseHandle(alone);
  FILE* file = std::fopen((scenario.TempFolder() + "/prog.exe_MUTEX").c_str(), "r");
  EXPECT_EQ(file, nullptr);
  if (file) std::fclose(file);

  // Another instance runs: the start-up check finds the name taken and that
  // instance's window to bring forward.
  scenario.Backend().SetInstanceRunning(true, "prog.exe_WNDCLASS");
  SetLastError(0);
  // The name is taken: a handle still comes back, with ERROR_ALREADY_EXISTS in the last error.
  HANDLE second = CreateMutexA(nullptr, TRUE, "prog.exe_MUTEX");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(ReleaseMutex(second));  // opened, not owned
  CloseHandle(second);
  EXPECT_EQ(FindWindowA("prog.exe_WNDCLASS", nullptr), scenario.Backend().GetOtherInstanceWindow());
  // Puts the environment back as it was, unset if it was unset.
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(HeadlessBackendTest, CursorShapesReachTheBackend) {
  Scenario scenario;
  // A standard cursor reaches the backend as kStandard with its resource id.
  SetCursor(LoadCursorA(nullptr, IDC_HAND));
  EXPECT_EQ(scenario.Backend().GetCursorImage().kind, backend::CursorImage::Kind::kStandard);
  EXPECT_EQ(scenario.Backend().GetCursorImage().standardId, 32649);
  SetCursor(nullptr);
  EXPECT_EQ(scenario.Backend().GetCursorImage().kind, backend::CursorImage::Kind::kNone);
  // Loading the same standard cursor twice gives the same handle, and an id with no cursor gives
  // null.
  EXPECT_EQ(LoadCursorA(nullptr, IDC_HAND), LoadCursorA(nullptr, IDC_HAND));
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(99)), nullptr);
}

}  // namespace

namespace {

TEST(HeadlessBackendTest, DesktopKnobsReachTheMetricsAndTheScreenDevice) {
  Scenario scenario;
  // 8 bits per pixel makes a 256-colour screen, which NUMCOLORS reports.
  scenario.Backend().SetDesktop(800, 600, 8);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 256);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 800);
  ReleaseDC(nullptr, screen);
  // The work area knob shows both through SystemParametersInfo and the monitor's rcWork, while
  // rcMonitor stays the whole 800-pixel desktop.
  scenario.Backend().SetWorkArea(RECT{0, 30, 800, 600});
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.top, 30);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.rcWork.top, 30);
  EXPECT_EQ(info.rcMonitor.right, 800);

  // An exclusive display mode means full screen for the backend.
  desktop::ChangeDisplayMode(640, 480, 16);
  EXPECT_TRUE(scenario.Backend().IsFullScreen());
  desktop::RestoreDisplayMode();
  EXPECT_FALSE(scenario.Backend().IsFullScreen());
  // Restoring the mode gives back the knob's 800, not the 640 of the exclusive mode.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
}

// Installing a backend makes the new one before the old one goes: the
// machine stays faked until the last headless backend is gone, and then every
// knob is the real machine's again.
TEST(HeadlessBackendTest, KnobsHoldWhileAnyHeadlessMachineLivesAndGoBackAfter) {
  // Default knobs, kept to compare with once no headless machine is left.
  const dx::Knobs capable;
  auto first = std::make_unique<backend::HeadlessBackend>();
  first->Display().videoMemoryTotal = 4u << 20;
  first->Sound().noDevice = true;
  first->SetWindowsVersion(5, 1, 2600);
  first->SetClipboardBusy(true);
  // The second machine is made before the first goes, so the knobs set on the first carry over to
  // it.
  auto second = std::make_unique<backend::HeadlessBackend>();
  first.reset();
  EXPECT_EQ(second->Display().videoMemoryTotal, 4u << 20);
  EXPECT_TRUE(second->Sound().noDevice);
  // The version knob shows in the low byte of GetVersion.
  EXPECT_EQ(GetVersion() & 0xFF, 5u);
  EXPECT_FALSE(OpenClipboard(nullptr));
  second.reset();
  // With the last machine gone, video memory, sound device, version and clipboard are all back to
  // the defaults.
  EXPECT_EQ(dx::GetKnobs().videoMemoryTotal, capable.videoMemoryTotal);
  EXPECT_FALSE(dsound::GetKnobs().noDevice);
  EXPECT_EQ(GetVersion() & 0xFF, 6u);
  EXPECT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(CloseClipboard());
}

TEST(HeadlessBackendTest, GuidsRepeatFromRunToRunAndComeFromTheSystemAfter) {
  std::vector<GUID> first, second, reseeded, again;
  {
    backend::HeadlessBackend machine;
    // Every new machine starts from the same seed, so first and second must match.
    first = win32::testing::MakeGuids(3);
  }
  {
    backend::HeadlessBackend machine;
    second = win32::testing::MakeGuids(3);
    // Setting a seed restarts the sequence: seed 7 twice gives the same GUIDs, unlike the default
    // seed.
    machine.SetGuidSeed(7);
    reseeded = win32::testing::MakeGuids(3);
    machine.SetGuidSeed(7);
    again = win32::testing::MakeGuids(3);
  }
  EXPECT_TRUE(win32::testing::SameGuids(first, second));
  EXPECT_TRUE(win32::testing::SameGuids(reseeded, again));
  EXPECT_FALSE(win32::testing::SameGuids(first, reseeded));
  // Made after both machines are gone, so these come from the system and must differ from the
  // seeded run.
  EXPECT_FALSE(win32::testing::SameGuids(win32::testing::MakeGuids(3), first));  // no headless machine left: the system's
}

TEST(HeadlessBackendTest, ForegroundLockKeepsABackgroundProgramBehind) {
  Scenario scenario;
  RecordingWindow window(200, 100);
  ShowWindow(window.Handle(), SW_SHOWNORMAL);
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  // Taking the program out of the foreground leaves no foreground window.
  scenario.Backend().SetForeground(false);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  // With the foreground locked, neither SetForegroundWindow nor showing the window again brings it
  // forward.
  scenario.Backend().SetForegroundLocked(true);
  EXPECT_FALSE(SetForegroundWindow(window.Handle()));
  ShowWindow(window.Handle(), SW_SHOWNORMAL);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  scenario.Backend().SetForeground(true);  // the user brings it back
  EXPECT_EQ(GetForegroundWindow(), window.Handle());
  // Coming back also gives the window keyboard focus.
  EXPECT_EQ(GetFocus(), window.Handle());
}

}  // namespace

namespace {

TEST(HeadlessBackendTest, CustomCursorsCarryTheirPixelsAndHotSpot) {
  Scenario scenario;
  // A 2x2 32-bit colour image; the mask is all zero.
  uint32_t pixels[4] = {0x80FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u};
  HBITMAP colour = CreateBitmap(2, 2, 1, 32, pixels);
  const uint8_t maskBits[4] = {0, 0, 0, 0};
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskBits);
  // FALSE makes it a cursor rather than an icon, with its hot spot at (1, 0).
  ICONINFO info{FALSE, 1, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  SetCursor(icon);
  backend::CursorImage shape = scenario.Backend().GetCursorImage();
  // The backend gets the custom shape with its size, hot spot and pixels copied in order, so
  // argb[1] is the second colour pixel.
  EXPECT_EQ(shape.kind, backend::CursorImage::Kind::kCustom);
  EXPECT_EQ(shape.width, 2);
  EXPECT_EQ(shape.hotX, 1);
  ASSERT_EQ(shape.argb.size(), 4u);
  EXPECT_EQ(shape.argb[1], 0xFF00FF00u);
  // GetCursor hands back the same handle that was set.
  EXPECT_EQ(GetCursor(), icon);
  DestroyIcon(icon);
  DeleteObject(colour);
  DeleteObject(mask);
}

}  // namespace
