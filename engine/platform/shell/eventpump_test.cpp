/*
 * Runs the pump against a headless machine. Each test plays the engine, drives the keyboard and
 * mouse with machine(), advances virtual time with scenario(), and compares the pump's events as
 * "type:code/modifiers@x,y" strings. Case tables run in order inside one Play, so each case starts
 * from the cursor, key and window state the earlier ones left. Other tests call GetEvent directly
 * to check idle passes, sound callbacks, display restore and the host pause.
 */
#include "engine/platform/shell/eventpump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/settings.h"
#include "engine/platform/shell/shelltest_testutil.h"
#include "engine/platform/task.h"
#include "engine/platform/files/filemap.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/soundtest_testutil.h"
#include "oslayer/directx/knobs.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/window/window.h"

namespace {

using namespace shelltest;
using namespace win32;
using Button = backend::HeadlessBackend::MouseButton;

// "type:code/modifiers", and "@x,y" for the mouse events.
std::string Describe(const TEvent& e) {
  // Holds three ints and their separators.
  char text[96];
  std::snprintf(text, sizeof text, "%d:%d/%d", e.type, e.code, e.modifiers);
  std::string described = text;
  // Only the mouse types between kEventMouseDown and kEventMouseHover get a position. An empty
  // event shows none, so expectations match it without coordinates.
  if (e.type >= kEventMouseDown && e.type <= kEventMouseHover) {
    described += "@" + std::to_string(e.x) + "," + std::to_string(e.y);
  }
  return described;
}

using Events = std::vector<std::string>;

class EventPumpTest : public ShellScenarioTest {
 protected:
  static Events Drain(TPlatform* platform) {
    Events events;
    for (const TEvent& event : DrainEvents(platform)) events.push_back(Describe(event));
    return events;
  }
};

// Something the player does, and the events it makes.
struct InputCase {
  // Printed with a failed expectation, naming the failing case.
  const char* name;
  std::function<void(backend::HeadlessBackend&)> act;
  Events events;
};

TEST_F(EventPumpTest, KeysBecomeEngineKeyCodesWithTheirModifiers) {
  // A letter gives its key-down, then the character TranslateMessage adds, then its release. An
  // extended key adds the extended bit and types no character, and its release shows the low 16
  // bits of the down code (-126 becomes 65410). Insert alone gives an empty press but a reported
  // release. In the Alt cases, the character and the release arrive as system messages that
  // Translate maps to nothing.
  const InputCase cases[] = {
      {"letter", [](auto& m) { m.PressKey('A'); }, {"11:65/0", "13:97/0", "12:65/0"}},
      {"left arrow", [](auto& m) { m.PressKey(VK_LEFT, true); }, {"11:-126/8", "12:65410/0"}},
      {"page down", [](auto& m) { m.PressKey(VK_NEXT, true); }, {"11:-122/8", "12:65414/0"}},
      {"delete", [](auto& m) { m.PressKey(VK_DELETE, true); }, {"11:-1/8", "12:65535/0"}},
      {"keypad 7", [](auto& m) { m.PressKey(VK_NUMPAD0 + 7); }, {"11:55/0", "13:55/0", "12:55/0"}},
      {"shift insert",
       [](auto& m) { m.PressKeyWith({VK_SHIFT}, VK_INSERT, true); },
       {"11:16/1", "11:-124/9", "12:65412/1", "12:16/0"}},
      {"insert alone gives nothing", [](auto& m) { m.PressKey(VK_INSERT, true); }, {"2:0/0", "12:65412/0"}},
      {"ctrl insert gives nothing",
       [](auto& m) { m.PressKeyWith({VK_CONTROL}, VK_INSERT, true); },
       {"11:17/2", "2:0/0", "12:65412/2", "12:17/0"}},
      {"alt letter", [](auto& m) { m.PressKeyWith({VK_MENU}, 'X'); }, {"11:18/4", "11:88/4", "2:0/0", "2:0/0", "12:18/0"}},
      {"alt F1 toggles the debug overlay only", [](auto& m) { m.PressKeyWith({VK_MENU}, VK_F1); },
       {"11:18/4", "2:0/0", "2:0/0", "12:18/0"}},
  };
  Play([&](TPlatform* platform) {
    for (const InputCase& c : cases) {
      c.act(machine());
      EXPECT_EQ(Drain(platform), c.events) << c.name;
    }
  });
}

TEST_F(EventPumpTest, MouseEventsStandAtTheCursorPosition) {
  // Cases depend on order. The wheel and extra buttons stand at 10,20 because the clicks left the
  // cursor there, and the right and middle clicks bring no move. X-button releases come out empty
  // because Translate has no case for them. A shift click reports Shift only on the press.
  const InputCase cases[] = {
      {"move", [](auto& m) { m.MoveMouse(100, 50); }, {"8:0/0@100,50"}},
      {"left click", [](auto& m) { m.Click(10, 20); }, {"8:0/0@10,20", "5:0/0@10,20", "7:0/0@10,20"}},
      {"right click", [](auto& m) { m.Click(10, 20, Button::kRight); }, {"6:1/0@10,20", "6:0/0@10,20"}},
      {"middle click", [](auto& m) { m.Click(10, 20, Button::kMiddle); }, {"6:3/0@10,20", "6:2/0@10,20"}},
      {"wheel forward", [](auto& m) { m.Wheel(1); }, {"6:6/0@10,20"}},
      {"wheel back", [](auto& m) { m.Wheel(-2); }, {"6:7/0@10,20"}},
      {"first extra button", [](auto& m) { m.PressButton(Button::kX1); }, {"6:4/0@10,20"}},
      {"second extra button", [](auto& m) {
         m.ReleaseButton(Button::kX1);
         m.PressButton(Button::kX2);
         m.ReleaseButton(Button::kX2);
       }, {"2:0/0", "6:5/0@10,20", "2:0/0"}},
      {"shift click", [](auto& m) {
         m.KeyDown(VK_SHIFT);
         m.Click(30, 40);
         m.KeyUp(VK_SHIFT);
       }, {"11:16/1", "8:0/0@30,40", "5:0/1@30,40", "7:0/0@30,40", "12:16/0"}},
  };
  Play([&](TPlatform* platform) {
    for (const InputCase& c : cases) {
      c.act(machine());
      EXPECT_EQ(Drain(platform), c.events) << c.name;
    }
  });
}

TEST_F(EventPumpTest, TypedCharactersNarrowAndWide) {
  Play([&](TPlatform* platform) {
    // Without utf8mode, é comes through as its single narrow code unit, 233.
    machine().Type(u"\u00e9");
    EXPECT_EQ(Drain(platform), (Events{"13:233/0"}));
  });
  // The second run expects wide-character events, which OnChar produces only in Unicode mode.
  SetConfig("utf8mode", "1");
  Play([&](TPlatform* platform) {
    // A pair gives nothing for its first half, then the whole code point.
    machine().Type(u"\U0001F600\u00e9");
    // U+1F600 is typed as D83D DE00: the high half gives the empty event, and the pair joins to
    // 128512.
    EXPECT_EQ(Drain(platform), (Events{"2:0/0", "14:128512/0", "14:233/0"}));
  });
}

TEST_F(EventPumpTest, MinimisingAndRestoringTogglesActivationAndSound) {
  Play([&](TPlatform* platform) {
    TSoundManager* sound = platform->GetSoundManager();
    ASSERT_NE(sound, nullptr);
    // The two activation events come in PendingEvent's order, with activeTogglePending before
    // appActivePending.
    machine().Minimize();
    Events events = Drain(platform);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "18:0/0");  // the window is no longer usable
    EXPECT_EQ(events[1], "18:0/0");  // the application went to the background
    EXPECT_FALSE(sound->IsActive());
    machine().Restore();
    events = Drain(platform);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "18:1/0");
    EXPECT_EQ(events[1], "18:1/0");
    EXPECT_TRUE(sound->IsActive());
  });
}

TEST_F(EventPumpTest, AltEnterTogglesFullScreenUnlessEmbedded) {
  Play([&](TPlatform* platform) {
    // Each toggle's first event is the Alt key's own key-down, so the report is the second event:
    // code 1 after going full screen and 0 after leaving it.
    machine().PressKeyWith({VK_MENU}, VK_RETURN);
    Events events = Drain(platform);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], "19:1/0");
    EXPECT_TRUE(platform->IsFullScreen());
    machine().PressKeyWith({VK_MENU}, VK_RETURN);
    events = Drain(platform);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], "19:0/0");
    EXPECT_FALSE(platform->IsFullScreen());
  });
  // The second run is hosted by this window.
  HWND host = machine().CreateHostWindow(800, 600);
  Play([&](TPlatform* platform) {
    // Posted straight to the game's window with the Alt bit, so OnAltKeyDown sees Alt+Enter
    // without a real key press, and its embedded branch drops it.
    PostMessageA(platform->GetRecord()->mainWindow, WM_SYSKEYDOWN, VK_RETURN, KF_ALTDOWN_BIT);
    EXPECT_EQ(Drain(platform), (Events{"2:0/0", "2:0/0"}));  // the key, then the character it types
    EXPECT_FALSE(platform->IsFullScreen());
  }, HostSwitch(host));
}

// A game that starts full screen gets a client area of the display's size
// at the screen's origin, and a click anywhere on the picture reaches it at
// the same place, also after going to a window and back with Alt+Enter.
TEST_F(EventPumpTest, FullScreenClientAreaIsTheDisplayAndClicksLandOnIt) {
  int code = RunEngine(CommandLine(), [&](TPlatform* platform, const char*) {
    platform->SetDisplay(800, 600, true);
    DrainEvents(platform);
    ASSERT_TRUE(platform->IsFullScreen());
    HWND main = platform->GetRecord()->mainWindow;
    // The same checks run at start and again after an Alt+Enter round trip.
    for (bool toggled : {false, true}) {
      SCOPED_TRACE(toggled ? "after going to a window and back" : "at start");
      RECT client{};
      ASSERT_TRUE(GetClientRect(main, &client));
      EXPECT_EQ(client.right - client.left, 800);
      EXPECT_EQ(client.bottom - client.top, 600);
      POINT origin{0, 0};
      // The client origin must map to screen 0,0 for clicked screen points to equal client
      // positions.
      ClientToScreen(main, &origin);
      EXPECT_EQ(origin.x, 0);
      EXPECT_EQ(origin.y, 0);
      for (POINT at : {POINT{5, 5}, POINT{400, 300}, POINT{790, 590}}) {
        machine().Click(at.x, at.y);
        std::string where = "@" + std::to_string(at.x) + "," + std::to_string(at.y);
        Events events = Drain(platform);
        // Counts rather than a whole list, because moves and other events may arrive around the
        // click. Exactly one press and one release must stand at the clicked point.
        EXPECT_EQ(std::count(events.begin(), events.end(), "5:0/0" + where), 1) << where;
        EXPECT_EQ(std::count(events.begin(), events.end(), "7:0/0" + where), 1) << where;
      }
      machine().PressKeyWith({VK_MENU}, VK_RETURN);
      Drain(platform);
      ASSERT_FALSE(platform->IsFullScreen());
      machine().PressKeyWith({VK_MENU}, VK_RETURN);
      Drain(platform);
      ASSERT_TRUE(platform->IsFullScreen());
    }
  });
  EXPECT_EQ(code, 0);
}

TEST_F(EventPumpTest, CloseAbortsAMovieAndQuitEndsTheLoop) {
  Play([&](TPlatform* platform) {
    // The close comes from closeRequested, and the fake window system's last call records the
    // aborted movie.
    machine().Close();
    EXPECT_EQ(Drain(platform), (Events{"3:0/0"}));
    EXPECT_EQ(mWindows.calls.back(), "abort movie");
    EXPECT_TRUE(IsWindow(platform->GetRecord()->mainWindow));  // the game decides
    // The quit goes through the queue, and a single GetEvent returns it because nothing else is
    // pending.
    platform->PostQuit(0);
    TEvent event;
    platform->GetEvent(&event);
    EXPECT_EQ(event.type, kEventQuit);
  });
}

// A click that brings the window to the front is not delivered, nor its
// release; the filter ends with the release.
TEST_F(EventPumpTest, TheClickThatActivatesTheWindowIsDropped) {
  Play([&](TPlatform* platform) {
    // Taking the window out of the foreground first makes the next click the one that activates
    // it.
    machine().SetForeground(false);
    Drain(platform);
    machine().Click(50, 60);
    Events events = Drain(platform);
    EXPECT_EQ(std::count(events.begin(), events.end(), "5:0/0@50,60"), 0) << events.size();
    EXPECT_EQ(std::count(events.begin(), events.end(), "7:0/0@50,60"), 0);
    // The first release cleared clickActivated, so an identical second click is delivered whole.
    machine().Click(50, 60);
    EXPECT_EQ(Drain(platform), (Events{"5:0/0@50,60", "7:0/0@50,60"}));
  });
}

TEST_F(EventPumpTest, AMovieTakingInputDropsButtonsButNotMoves) {
  Play([&](TPlatform* platform) {
    // Only buttons and the wheel go through FilteredOut. The move does not, so it still arrives
    // while the press, release and wheel come out empty.
    platform->GetWindowManager()->SetMovieTakesInput(true);
    machine().Click(70, 80);
    machine().Wheel(1);
    EXPECT_EQ(Drain(platform), (Events{"8:0/0@70,80", "2:0/0", "2:0/0", "2:0/0"}));
    platform->GetWindowManager()->SetMovieTakesInput(false);
  });
}

TEST_F(EventPumpTest, HoverAndLeaveAreReported) {
  Play([&](TPlatform* platform) {
    // The move arms hover and leave tracking.
    machine().MoveMouse(200, 100);
    EXPECT_EQ(Drain(platform), (Events{"8:0/0@200,100"}));
    // A virtual second outlasts the system's hover time, so WM_MOUSEHOVER arrives at the resting
    // cursor.
    scenario().Step(1000);
    Events events = Drain(platform);
    std::erase(events, "2:0/0");  // the window's timer ticks meanwhile
    EXPECT_EQ(events, (Events{"10:0/0@200,100"}));
    machine().MoveMouseOutside();
    events = Drain(platform);
    ASSERT_FALSE(events.empty());
    // Only the prefix is checked, because the leave event stands wherever the cursor ends up
    // outside the window.
    EXPECT_EQ(events.back().substr(0, 6), "9:0/0@");
  });
}

// Counts its runs in the idle pass.
struct IdleCounter : TTask {
  // Ten runs in ten passes show the task stays and runs on each idle pass while it returns true.
  bool DoTask() override {
    ++runs;
    return true;
  }
  int runs = 0;
};

TEST_F(EventPumpTest, IdleRunsTheFrameTasksAndWaitsAMillisecond) {
  Play([&](TPlatform* platform) {
    auto* counter = new IdleCounter;
    platform->AddTask(counter);
    uint64_t start = scenario().Now();
    TEvent event;
    for (int i = 0; i < 10; ++i) {
      platform->GetEvent(&event);
      EXPECT_EQ(event.type, kEventIdle);
    }
    EXPECT_EQ(counter->runs, 10);
    // Each idle pass waits exactly 1 ms of virtual time, so ten passes move the clock by 10.
    EXPECT_EQ(scenario().Now() - start, 10u);
  });
}

// A sound's end reaches its callback from an idle pass of the pump, on the
// game's thread, while the sound thread moves it on as the pump waits.
TEST_F(EventPumpTest, IdlePassesDeliverTheEndsOfSounds) {
  const std::string beep = soundtest::EncodeOgg(soundtest::MakeTone(0.1, 2, 44100, 600), 2, 44100);
  Play([&](TPlatform* platform) {
    ASSERT_NE(platform->GetSoundManager(), nullptr);
    RegisterMemoryFile("beep.ogg", beep.data(), static_cast<unsigned>(beep.size()));
    TSoundPtr sound = TSound::Get("beep.ogg", true, 1000);
    ASSERT_TRUE(sound);
    boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
    ASSERT_TRUE(instance);
    soundtest::TRecordingCallBack callback;
    // inPump is true only inside GetEvent, so calledInPump proves the completion ran from the
    // pump's idle pass rather than on the sound thread.
    bool inPump = false;
    bool calledInPump = false;
    callback.onComplete = [&](boost::shared_ptr<TSoundInstance>, TSoundPtr) { calledInPump = inPump; };
    instance->SetCallBack(&callback, TSoundPtr());
    // Each pass moves virtual time on by a millisecond, but the sound thread
    // runs in real time: on a busy machine it may need many passes, so the
    // wait is on the call itself, bounded by a generous real-time limit, and
    // past the sound's length the pump leaves that thread some real time.
    TEvent event;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int pass = 0; callback.calls.empty() && std::chrono::steady_clock::now() < deadline; ++pass) {
      inPump = true;
      platform->GetEvent(&event);
      inPump = false;
      if (pass > 1000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_TRUE(calledInPump);
    EXPECT_EQ(event.type, kEventIdle);
    // After delivery the manager holds no parked instance.
    EXPECT_EQ(platform->GetSoundManager()->GetParkedCount(), 0);
  });
}

// A game that draws every idle pass loses its surfaces; the pump restores
// the display and drawing goes on.
TEST_F(EventPumpTest, ALostDisplayIsRestoredDuringTheLoop) {
  Play([&](TPlatform* platform) {
    TDxDisplayHandler* display = TDxDisplayHandler::Instance();
    ASSERT_NE(display, nullptr);
    int frames = 0, restores = 0;
    TEvent event;
    for (int i = 0; i < 200 && frames < 20; ++i) {
      // Surfaces are lost at the sixth pass. Each restore pass comes out as an empty event from
      // PendingEvent, and the loop counts it.
      if (i == 5) dx::LoseAllSurfaces();
      platform->GetEvent(&event);
      if (event.type == kEventNone) ++restores;
      // Drawing happens only on idle passes. The 200-pass bound ends the test if drawing never
      // recovers.
      if (event.type != kEventIdle) continue;
      if (display->BeginDraw(true)) {
        display->EndDraw(true);
        ++frames;
      }
    }
    EXPECT_EQ(frames, 20);
    EXPECT_GE(restores, 1);
    EXPECT_TRUE(platform->GetRecord() && IsDisplayValid());
  });
}

// The portal's first states go out on the first call; while the host keeps
// the game paused only its own messages are handled.
TEST_F(EventPumpTest, AHostPauseHoldsThePumpUntilTheHostResumes) {
  HWND host = machine().CreateHostWindow(800, 600);
  Play([&](TPlatform* platform) {
    HWND main = platform->GetRecord()->mainWindow;
    // The first GetEvent also publishes the portal's first states, then dispatches this message,
    // which sets the pause.
    PostMessageA(main, WM_USER, 4, 0);  // pause
    TEvent event;
    platform->GetEvent(&event);  // the pause arrives
    // The clock starts once the pause is in place. The resume must end the hold in under 10 ms of
    // virtual time, with the loop sleeping 1 ms per turn.
    uint64_t start = scenario().Now();
    PostMessageA(main, WM_USER, 5, 0);  // resume
    platform->GetEvent(&event);
    EXPECT_NE(event.type, kEventQuit);
    EXPECT_LT(scenario().Now() - start, 10u);
    PostMessageA(main, WM_USER, 4, 0);
    // The second pause is again set by dispatch. The next call's pause loop then takes the posted
    // WM_QUIT and returns quit while the bus still reports paused.
    platform->GetEvent(&event);
    PostQuitMessage(0);
    platform->GetEvent(&event);
    EXPECT_EQ(event.type, kEventQuit);
    EXPECT_TRUE(TGameState::GetInstance()->QueryPaused());
  }, HostSwitch(host) + " -quarb");
}

TEST(EventPumpKeysTest, KeyUpCodesAreTheLowSixteenBitsOfTheSpecialKeys) {
  struct Case {
    int key;
    int down;
    int up;
  } cases[] = {
      {VK_UP, kKeyUp, 65408},         {VK_DOWN, kKeyDown, 65409},   {VK_LEFT, kKeyLeft, 65410},
      {VK_RIGHT, kKeyRight, 65411},   {VK_INSERT, kKeyInsert, 65412}, {VK_PRIOR, kKeyPageUp, 65413},
      {VK_NEXT, kKeyPageDown, 65414}, {VK_DELETE, kKeyDelete, 65535}, {VK_NUMPAD0, '0', '0'},
      {VK_NUMPAD9, '9', '9'},         {VK_MULTIPLY, '*', '*'},        {VK_ADD, '+', '+'},
      {VK_SEPARATOR, '\n', '\n'},     {VK_SUBTRACT, '-', '-'},        {VK_DECIMAL, '.', '.'},
      {VK_DIVIDE, '/', '/'},          {VK_OEM_1, ';', ';'},           {VK_OEM_PLUS, '+', '+'},
      {VK_OEM_COMMA, ',', ','},       {VK_OEM_MINUS, '-', '-'},       {VK_OEM_PERIOD, '.', '.'},
      {VK_OEM_2, '/', '/'},           {VK_OEM_3, '`', '`'},           {VK_OEM_4, '[', '['},
      {VK_OEM_5, '\\', '\\'},         {VK_OEM_6, ']', ']'},           {VK_OEM_7, '\'', '\''},
      {'Q', 'Q', 'Q'},                {VK_F4, VK_F4, VK_F4},          {VK_RETURN, kKeyEnter, kKeyEnter},
  };
  // Enter has no case in TranslateKeyDown, so its row holds only while kKeyEnter equals VK_RETURN.
  // Letters and F4 pass through unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateKeyDown(c.key), c.down) << c.key;
    EXPECT_EQ(TranslateKeyUp(c.key), c.up) << c.key;
  }
  // Mouse key flags keep Control and Shift and drop the button bits.
  EXPECT_EQ(MouseModifiers(static_cast<int>(MK_CONTROL | MK_SHIFT | MK_LBUTTON)), kModifierControl | kModifierShift);
  EXPECT_EQ(MouseModifiers(static_cast<int>(MK_RBUTTON)), 0);
}

}  // namespace
