#include "engine/ui/windowmanager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ui/windowtest_testutil.h"
#include "oslayer/win32/message.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;

// The display code below reaches the window manager only through its link:
// the link must be the live manager, and nothing once it is gone.
TEST(WindowManagerLinkTest, IsTheLowerLayersLinkWhileItLives) {
  ASSERT_EQ(GetWindowManagerLink(), nullptr);
  {
    TWindowManager manager;
    TWindowManagerLink* link = GetWindowManagerLink();
    ASSERT_EQ(link, &manager);
    EXPECT_TRUE(manager.NeedsRedraw());
    EXPECT_FALSE(link->IsMoviePlaying());
    EXPECT_FALSE(link->IsInputBlocked());
    manager.SetMoviePlaying(true);
    manager.SetMovieTakesInput(true);
    EXPECT_TRUE(link->IsMoviePlaying());
    EXPECT_TRUE(link->IsInputBlocked());
    TRect root;
    EXPECT_FALSE(link->GetRootWindowRect(&root));
  }
  EXPECT_EQ(GetWindowManagerLink(), nullptr);
}

// A manager made while another lives takes the link over; the older one
// going away leaves the newer one registered.
TEST(WindowManagerLinkTest, AnOlderManagerGoingLeavesTheNewerLinked) {
  auto older = std::make_unique<TWindowManager>();
  auto newer = std::make_unique<TWindowManager>();
  EXPECT_EQ(GetWindowManagerLink(), newer.get());
  older.reset();
  EXPECT_EQ(GetWindowManagerLink(), newer.get());
  newer.reset();
  EXPECT_EQ(GetWindowManagerLink(), nullptr);
}

class WindowManagerTest : public WindowSystemTest {};

TEST_F(WindowManagerTest, TheRootRectangleComesFromTheRootScreen) {
  MakeRoot();
  TRect rect;
  ASSERT_TRUE(manager->GetRootWindowRect(&rect));
  EXPECT_EQ(rect, TRect(0, 0, 800, 600));
  EXPECT_EQ(manager->GetRootWindow(), root);
  EXPECT_EQ(manager->GetTopModal(), root);
  EXPECT_EQ(manager->GetFocus(), root);
}

// --- Mouse routing ---------------------------------------------------------------

TEST_F(WindowManagerTest, AClickGoesToTheDeepestWindowAndBubblesUp) {
  MakeRoot();
  TProbeWindow* panel = Probe(root, "panel", TRect(100, 100, 300, 300));
  TProbeWindow* button = Probe(panel, "button", TRect(10, 20, 60, 70));
  Take();
  Send(kEventMouseDown, 115, 125);
  EXPECT_THAT(Take(), ElementsAre("button.OnMouseDown(5,5)", "panel.OnMouseDown(15,25)"));
  button->answer = true;
  Send(kEventMouseUp, 115, 125);
  EXPECT_THAT(Take(), ElementsAre("button.OnMouseUp(5,5)"));
}

TEST_F(WindowManagerTest, AnUnhandledEventGoesToTheSiblingBelowThePoint) {
  MakeRoot();
  TProbeWindow* below = Probe(root, "below", TRect(100, 100, 300, 300));
  TProbeWindow* inner = Probe(below, "inner", TRect(0, 0, 100, 100));
  Probe(root, "above", TRect(150, 150, 250, 250));
  inner->answer = true;
  Take();
  Send(kEventMouseMove, 160, 160);
  // The front window first; then the deepest window of the one below it.
  EXPECT_THAT(Take(), ElementsAre("above.OnMouseMove(10,10)", "inner.OnMouseMove(60,60)"));
  Send(kEventMouseMove, 5, 5);
  EXPECT_THAT(Take(), ElementsAre());
}

TEST_F(WindowManagerTest, KeysGoToTheFocusAndNeverLookForASiblingUnderThePoint) {
  MakeRoot();
  TProbeWindow* field = Probe(root, "field", TRect(0, 0, 100, 100));
  Probe(root, "cover", TRect(0, 0, 800, 600));
  manager->SetFocus(field);
  Take();
  // The key event's point lies under the cover; the key still bubbles from
  // the field to the root and no further.
  Send(kEventKeyDown, 50, 50, 'A', kModifierShift);
  Send(kEventWideChar, 50, 50, 0xE9);
  // Unhandled at the root, the key becomes a kPressAnyKey for the focus.
  EXPECT_THAT(Take(), ElementsAre("field.OnKeyDown(65,1)", "field.OnMessage(4,raw:A)", "field.OnText(\xC3\xA9)"));
  Send(kEventWideChar, 50, 50, 'q');
  EXPECT_THAT(Take(), ElementsAre("field.OnText(q)", "field.OnChar(113)"));
}

TEST_F(WindowManagerTest, UnhandledReleasesAndKeysBecomePressAnyKeyAtTheModalRoot) {
  MakeRoot();
  Probe(root, "panel", TRect(0, 0, 100, 100));
  std::vector<std::string> names;
  struct Listener : TMessageListener {
    explicit Listener(std::vector<std::string>* names) : names(names) {}
    bool OnMessage(TMessage* m) override {
      if (m->GetType() == kPressAnyKey) names->push_back(m->GetName().CStr());
      return true;
    }
    std::vector<std::string>* names;
  };
  manager->AddMessageListener(new Listener(&names));
  Send(kEventMouseUp, 10, 10);
  Send(kEventKeyDown, 10, 10, 'x');
  Send(kEventMouseDown, 10, 10);
  EXPECT_THAT(names, ElementsAre("mouse:up", "raw:x"));
}

// --- Trackers ---------------------------------------------------------------------

TEST_F(WindowManagerTest, WithATrackerAClickReachesOnlyTheTrackers) {
  MakeRoot();
  TProbeWindow* slider = Probe(root, "slider", TRect(0, 0, 100, 20));
  TProbeWindow* under = Probe(root, "under", TRect(200, 200, 300, 300));
  under->answer = true;
  manager->AddMouseTracker(slider);
  Take();
  // Outside the tracker: it hears the mouse leave, stays a tracker, and then
  // gets the event in its own coordinates.
  Send(kEventMouseDown, 250, 250);
  EXPECT_THAT(Take(), ElementsAre("slider.OnMouseLeave", "slider.OnMouseDown(250,250)"));
  Send(kEventMouseMove, 50, 10);
  EXPECT_THAT(Take(), ElementsAre("slider.OnMouseMove(50,10)"));
}

TEST_F(WindowManagerTest, ATrackerThatLetsGoOnLeavingDoesNotGetTheEvent) {
  MakeRoot();
  TProbeWindow* first = Probe(root, "first", TRect(0, 0, 100, 100));
  TProbeWindow* second = Probe(root, "second", TRect(0, 0, 100, 100));
  TProbeWindow* third = Probe(root, "third", TRect(0, 0, 100, 100));
  manager->AddMouseTracker(third);
  manager->AddMouseTracker(second);
  manager->AddMouseTracker(first);
  // The first lets go of the mouse and also drops the third; the walk finds
  // its place again at the second, which is still there.
  // Hooks capture by value: they still run when the windows go at the end.
  first->hook = [=, this](TProbeWindow*) {
    manager->RemoveMouseTracker(first);
    manager->RemoveMouseTracker(third);
  };
  Take();
  Send(kEventMouseMove, 500, 500);
  EXPECT_THAT(Take(), ElementsAre("first.OnMouseLeave", "second.OnMouseLeave", "second.OnMouseMove(500,500)"));
  EXPECT_THAT(manager->GetMouseTrackers(), ElementsAre(second));
  // A walk whose next tracker went meanwhile ends there.
  manager->AddMouseTracker(third);
  third->hook = [=, this](TProbeWindow*) { manager->RemoveMouseTracker(second); };
  Send(kEventMouseMove, 500, 500);
  EXPECT_THAT(Take(), ElementsAre("third.OnMouseLeave", "third.OnMouseMove(500,500)"));
}

TEST_F(WindowManagerTest, TheMouseLeavingTellsEveryTracker) {
  MakeRoot();
  TProbeWindow* a = Probe(root, "a", TRect(0, 0, 10, 10));
  TProbeWindow* b = Probe(root, "b", TRect(0, 0, 10, 10));
  manager->AddMouseTracker(b);
  manager->AddMouseTracker(a);
  a->hook = [this](TProbeWindow* self) { manager->RemoveMouseTracker(self); };
  Take();
  Send(kEventMouseLeave);
  EXPECT_THAT(Take(), ElementsAre("a.OnMouseLeave", "b.OnMouseLeave"));
}

TEST_F(WindowManagerTest, PushingAModalEndsTracking) {
  MakeRoot();
  TProbeWindow* a = Probe(root, "a", TRect(0, 0, 10, 10));
  manager->AddMouseTracker(a);
  Take();
  PushProbeModal("dialog");
  EXPECT_EQ(Take().front(), "a.OnMouseLeave");
  EXPECT_TRUE(manager->GetMouseTrackers().empty());
}

TEST_F(WindowManagerTest, ALockedMouseMoveWithoutTrackersIsDropped) {
  MakeRoot();
  Probe(root, "a", TRect(0, 0, 100, 100));
  manager->PostMessage(new TNotedMessage(&journal, kGeneric, "queued", nullptr));
  mRecord->mouseLockMode = 1;
  Take();
  Send(kEventMouseMove, 10, 10);
  EXPECT_THAT(Take(), ElementsAre());
  EXPECT_EQ(manager->GetQueuedMessageCount(), 1);
}

// --- Overlays -----------------------------------------------------------------------

TEST_F(WindowManagerTest, OverlaysSeeTheMouseFirstOnlyWhenOverlayMouseIsOn) {
  MakeRoot();
  Probe(root, "window", TRect(0, 0, 800, 600));
  auto* overlay = new TProbeWindow(&journal, "overlay", TRect(0, 0, 800, 600));
  manager->AddOverlayWindow(overlay);
  Take();
  Send(kEventMouseDown, 10, 20);
  EXPECT_THAT(Take(), ElementsAre("window.OnMouseDown(10,20)"));

  SetConfig("overlaymouse", "1");
  Send(kEventMouseDown, 10, 20);
  EXPECT_THAT(Take(), ElementsAre("overlay.OnMouseDown(10,20)", "window.OnMouseDown(10,20)"));
  overlay->answer = true;
  Send(kEventMouseDown, 10, 20);
  EXPECT_THAT(Take(), ElementsAre("overlay.OnMouseDown(10,20)"));

  // With the overlays in charge the manager, not the modal root, posts the
  // unhandled release; exactly once.
  overlay->answer = false;
  int posted = 0;
  struct Count : TMessageListener {
    explicit Count(int* n) : n(n) {}
    bool OnMessage(TMessage* m) override { return m->GetType() == kPressAnyKey && ++*n; }
    int* n;
  };
  manager->AddMessageListener(new Count(&posted));
  Send(kEventMouseUp, 10, 20);
  EXPECT_EQ(posted, 1);
}

// --- Focus ----------------------------------------------------------------------------

TEST_F(WindowManagerTest, FocusFollowsPushesPopsClicksAndDeletions) {
  MakeRoot();
  TProbeModal* dialog = PushProbeModal("dialog");
  EXPECT_EQ(manager->GetFocus(), dialog);
  EXPECT_THAT(Take(), ElementsAre("dialog.OnFocus(_screen_)"));

  // Neither the field nor its label takes the focus: the press gives it to
  // the dialog, the first window up the chain that does, right after the
  // first handler ran.
  TProbeWindow* field = Probe(dialog, "field", TRect(10, 10, 100, 30));
  Probe(field, "label", TRect(0, 0, 10, 10));
  Take();
  Send(kEventMouseDown, 15, 15);
  EXPECT_THAT(Take(), ElementsAre("label.OnMouseDown(5,5)", "dialog.OnFocus(dialog)", "field.OnMouseDown(5,5)",
                                  "dialog.OnMouseDown(15,15)"));

  // With a focus child the modal hands its focus on, and gets it back from
  // a popped modal above it.
  dialog->SetFocusChild(field);
  EXPECT_EQ(manager->GetFocus(), field);
  EXPECT_THAT(Take(), ElementsAre("field.OnFocus(dialog)"));
  TProbeModal* popup = PushProbeModal("popup");
  EXPECT_EQ(manager->GetFocus(), popup);
  Take();
  manager->PopModalNamed("popup");
  EXPECT_EQ(manager->GetFocus(), field);
  EXPECT_THAT(Take(), ElementsAre("dialog.OnFocus(popup)", "field.OnFocus(dialog)"));

  // A deleted focus window leaves no focus and no focus child behind.
  manager->ScheduleDelete(field);
  EXPECT_EQ(field->GetParent(), nullptr);
  Send(kEventIdle);
  EXPECT_EQ(manager->GetFocus(), nullptr);
  EXPECT_EQ(dialog->GetFocusChild(), nullptr);
}

// --- Modal stack ----------------------------------------------------------------------

TEST_F(WindowManagerTest, AModalOnTopRunsItsClockAndTheOneBelowWaits) {
  MakeRoot();
  TProbeModal* first = PushProbeModal("first");
  scenario().Step(100);
  TProbeModal* second = PushProbeModal("second");
  EXPECT_EQ(second->GetParent(), first);
  EXPECT_EQ(first->GetParent(), root);
  scenario().Step(50);
  EXPECT_EQ(first->GetClock()->GetTime(), 100);
  EXPECT_EQ(second->GetClock()->GetTime(), 50);
  manager->PopModalNamed("second");
  scenario().Step(30);
  EXPECT_EQ(first->GetClock()->GetTime(), 130);
  EXPECT_EQ(manager->GetTopModal(), first);
}

TEST_F(WindowManagerTest, PopModalNamedPopsDownToTheMatchOrNothing) {
  MakeRoot();
  TProbeModal* a = PushProbeModal("a");
  TProbeModal* b = PushProbeModal("b");
  PushProbeModal("c");
  Probe(b, "inside", TRect(0, 0, 1, 1));
  // No match: nothing is popped, and the top modal's clock still restarts.
  manager->GetTopModalWindow()->GetClock()->Pause();
  manager->PopModalNamed("nothing");
  EXPECT_EQ(manager->GetModalStack().size(), 4u);
  EXPECT_FALSE(manager->GetTopModalWindow()->GetClock()->IsPaused());
  Take();
  // The second from the top by its identifier string: the top and that one.
  manager->PopModalNamed(b->GetIdString());
  EXPECT_EQ(manager->GetTopModal(), a);
  EXPECT_THAT(Take(), ElementsAre("b.OnFocus(c)", "a.OnFocus(b)", "inside.OnModalPopped"));
  EXPECT_TRUE(manager->IsScheduledForDelete(b));
}

TEST_F(WindowManagerTest, TheRootScreenIsNeverPoppedByName) {
  MakeRoot();
  PushProbeModal("a");
  manager->PopModalNamed("_screen_");
  manager->PopModalNamed(root->GetIdString());
  EXPECT_EQ(manager->GetModalStack().size(), 2u);
  manager->PopModalNamed("a");
  ASSERT_EQ(manager->GetTopModal(), root);
  manager->PopModalNamed("_screen_");
  EXPECT_EQ(manager->GetTopModal(), root);
  // A window made now still has its parent.
  TProbeModal* later = PushProbeModal("later");
  EXPECT_EQ(later->GetParent(), root);
}

TEST_F(WindowManagerTest, ACloseMessageClosesTheModalItNames) {
  MakeRoot();
  TProbeModal* dialog = PushProbeModal("dialog");
  manager->PostMessage(new TMessage(kCloseWindow, "", nullptr));
  Send(kEventIdle);
  EXPECT_EQ(manager->GetTopModal(), dialog);
  manager->PostMessage(new TMessage(kCloseWindow, dialog->GetIdString(), nullptr));
  Send(kEventIdle);
  EXPECT_EQ(manager->GetTopModal(), root);
}

TEST_F(WindowManagerTest, APoppedModalIsAnnouncedAtTheNextDispatchAfterItWent) {
  MakeRoot();
  TProbeModal* dialog = PushProbeModal("dialog");
  std::string id = dialog->GetIdString().CStr();
  std::vector<std::string> seen;
  struct Listener : TMessageListener {
    Listener(std::vector<std::string>* seen, Journal* journal) : seen(seen), journal(journal) {}
    bool OnMessage(TMessage* m) override {
      if (m->GetType() != kModalClosed) return false;
      seen->push_back(m->GetName().CStr());
      journal->push_back("closed");
      return true;
    }
    std::vector<std::string>* seen;
    Journal* journal;
  };
  manager->AddMessageListener(new Listener(&seen, &journal));
  manager->PopModalNamed("dialog");
  Take();
  EXPECT_TRUE(seen.empty());
  Send(kEventIdle);
  EXPECT_THAT(seen, ElementsAre(id));
  EXPECT_THAT(Take(), ElementsAre("dialog.~", "closed"));
}

// --- Messages --------------------------------------------------------------------------

// A listener that notes what it is offered and consumes what it is told to.
class TNotingListener : public TMessageListener {
 public:
  TNotingListener(Journal* journal, const char* name, bool consume) : mJournal(journal), mName(name), mConsume(consume) {}
  ~TNotingListener() override { mJournal->push_back(mName + ".~"); }
  bool OnMessage(TMessage* m) override {
    mJournal->push_back(mName + ".OnMessage(" + m->GetName().CStr() + ")");
    if (hook) hook(m);
    return mConsume;
  }
  std::function<void(TMessage*)> hook;

 private:
  Journal* mJournal;
  std::string mName;
  bool mConsume;
};

TEST_F(WindowManagerTest, MessagesWithoutATargetGoToListenersThenFocusThenTopModal) {
  MakeRoot();
  TProbeModal* dialog = PushProbeModal("dialog");
  TProbeWindow* field = Probe(dialog, "field", TRect(0, 0, 10, 10));
  manager->AddMessageListener(new TNotingListener(&journal, "one", false));
  auto* two = new TNotingListener(&journal, "two", true);
  manager->AddMessageListener(two);
  Take();
  manager->PostMessage(new TNotedMessage(&journal, kGeneric, "m1", nullptr));
  manager->DispatchMessages();
  EXPECT_THAT(Take(), ElementsAre("one.OnMessage(m1)", "two.OnMessage(m1)", "~message m1"));
  EXPECT_TRUE(manager->RemoveMessageListener(two));
  EXPECT_FALSE(manager->RemoveMessageListener(two));
  delete two;
  Take();
  manager->SetFocus(field);
  Take();
  manager->PostMessage(new TNotedMessage(&journal, kGeneric, "m2", nullptr));
  manager->DispatchMessages();
  // Bubbling from the focus stops at the modal root; then the script, of
  // which there is none.
  EXPECT_THAT(Take(), ElementsAre("one.OnMessage(m2)", "field.OnMessage(0,m2)", "dialog.OnMessage(0,m2)",
                                  "~message m2"));
  manager->SetFocus(nullptr);
  Take();
  manager->PostMessage(new TNotedMessage(&journal, kGeneric, "m3", nullptr));
  manager->DispatchMessages();
  EXPECT_THAT(Take(), ElementsAre("one.OnMessage(m3)", "dialog.OnMessage(0,m3)", "~message m3"));
}

TEST_F(WindowManagerTest, MessagesPostedDuringDeliveryAreDeliveredInTheSameDispatch) {
  MakeRoot();
  auto* listener = new TNotingListener(&journal, "l", true);
  listener->hook = [this, posted = false](TMessage*) mutable {
    if (posted) return;
    posted = true;
    manager->PostMessage(new TNotedMessage(&journal, kGeneric, "second", nullptr));
  };
  manager->AddMessageListener(listener);
  manager->PostMessage(new TNotedMessage(&journal, kGeneric, "first", nullptr));
  Take();
  manager->DispatchMessages();
  EXPECT_THAT(Take(), ElementsAre("l.OnMessage(first)", "~message first", "l.OnMessage(second)", "~message second"));
  EXPECT_EQ(manager->GetQueuedMessageCount(), 0);
}

TEST_F(WindowManagerTest, AMessageForAWindowWaitingForDeletionLosesItsTarget) {
  MakeRoot();
  TProbeWindow* panel = Probe(root, "panel", TRect(0, 0, 10, 10));
  TProbeWindow* button = Probe(panel, "button", TRect(0, 0, 10, 10));
  manager->AddMessageListener(new TNotingListener(&journal, "l", true));
  manager->PostMessage(new TNotedMessage(&journal, kButtonPress, "queued", button));
  manager->ScheduleDelete(panel);
  // Posted after the schedule, as a script that kept the message would.
  manager->PostMessage(new TNotedMessage(&journal, kButtonPress, "late", button));
  Take();
  manager->DispatchMessages();
  EXPECT_THAT(Take(), ElementsAre("l.OnMessage(queued)", "~message queued", "l.OnMessage(late)", "~message late"));
}

TEST_F(WindowManagerTest, AMessageNamingAFreedWindowNeverReachesIt) {
  MakeRoot();
  TProbeWindow* button = Probe(root, "button", TRect(0, 0, 10, 10));
  manager->ScheduleDelete(button);
  Send(kEventIdle);
  EXPECT_FALSE(TWindow::IsAlive(button));
  manager->AddMessageListener(new TNotingListener(&journal, "l", false));
  Take();
  // The target of a message a script held on to is long gone.
  manager->PostMessage(new TNotedMessage(&journal, kButtonPress, "kept", button));
  manager->DispatchMessages();
  EXPECT_THAT(Take(), ElementsAre("l.OnMessage(kept)", "~message kept"));
}

TEST_F(WindowManagerTest, AQuitMessageEndsTheProgramThroughTheQuitMessage) {
  MakeRoot();
  manager->PostMessage(new TNotedMessage(&journal, kQuitNow, "quit", nullptr));
  Take();
  manager->DispatchMessages();
  EXPECT_THAT(Take(), ElementsAre("~message quit"));
  std::vector<win32::MSG> taken = scenario().PumpMessages();
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back().message, win32::WM_QUIT);
  EXPECT_EQ(taken.back().wParam, 0u);
}

TEST_F(WindowManagerTest, ListenersStillRegisteredAreDeletedOnceWithTheManager) {
  MakeRoot();
  auto* first = new TNotingListener(&journal, "first", false);
  manager->AddMessageListener(first);
  // A listener whose going removes another one: that one is out of the
  // list already and must not be deleted twice.
  struct Remover : TMessageListener {
    Remover(TWindowManager* manager, Journal* journal) : manager(manager), journal(journal) {}
    ~Remover() override { journal->push_back(manager->RemoveMessageListener(this) ? "still listed" : "gone"); }
    bool OnMessage(TMessage*) override { return false; }
    TWindowManager* manager;
    Journal* journal;
  };
  manager->AddMessageListener(new Remover(manager, &journal));
  Take();
  delete manager;
  manager = nullptr;
  mRecord->windowManager = nullptr;
  EXPECT_THAT(Take(), ElementsAre("first.~", "gone"));
}

// --- Deletion during dispatch ------------------------------------------------------------

TEST_F(WindowManagerTest, HandlersMayDeleteWindowsAndPopModalsWhileTheyAreCalled) {
  MakeRoot();
  TProbeModal* dialog = PushProbeModal("dialog");
  TProbeWindow* panel = Probe(dialog, "panel", TRect(0, 0, 100, 100));
  TProbeWindow* button = Probe(panel, "button", TRect(0, 0, 50, 50));
  // The button deletes its own panel and pops its modal while the event is
  // still travelling up through them.
  button->hook = [=, this, done = false](TProbeWindow*) mutable {
    if (done) return;
    done = true;
    panel->DeleteChildren();
    manager->ScheduleDelete(panel);
    manager->PopModalNamed("dialog");
    manager->PostMessage(new TNotedMessage(&journal, kButtonPress, "after", button));
  };
  Take();
  Send(kEventMouseUp, 10, 10);
  Journal seen = Take();
  EXPECT_EQ(seen.front(), "button.OnMouseUp(10,10)");
  EXPECT_EQ(manager->GetTopModal(), root);
  // Nothing went yet; the next event deletes them.
  EXPECT_TRUE(TWindow::IsAlive(button));
  Send(kEventIdle);
  EXPECT_FALSE(TWindow::IsAlive(button));
  EXPECT_FALSE(TWindow::IsAlive(panel));
  EXPECT_FALSE(TWindow::IsAlive(dialog));
}

TEST_F(WindowManagerTest, AWindowScheduledTwiceOrWithItsParentIsDeletedOnce) {
  MakeRoot();
  TProbeWindow* panel = Probe(root, "panel", TRect(0, 0, 100, 100));
  TProbeWindow* button = Probe(panel, "button", TRect(0, 0, 50, 50));
  manager->ScheduleDelete(button);
  manager->ScheduleDelete(button);
  manager->ScheduleDelete(panel);
  Take();
  Send(kEventIdle);
  EXPECT_THAT(Take(), ElementsAre("button.~", "panel.~"));
}

TEST_F(WindowManagerTest, TheDestructorPopsEveryModalAndDeletesWhatItOwns) {
  MakeRoot();
  TProbeModal* a = PushProbeModal("a");
  Probe(a, "child", TRect(0, 0, 1, 1));
  manager->AddOverlayWindow(new TProbeWindow(&journal, "overlay", TRect(0, 0, 1, 1)));
  manager->PostMessage(new TNotedMessage(&journal, kGeneric, "left", nullptr));
  Take();
  delete manager;
  manager = nullptr;
  mRecord->windowManager = nullptr;
  EXPECT_THAT(Take(), ElementsAre("child.OnModalPopped", "a.~", "child.~", "overlay.~", "~message left"));
}

// --- Paced drawing ----------------------------------------------------------------------

// Counts the draw passes of the per-frame task list: one per paced frame.
class TDrawPassCounter : public TTask {
 public:
  explicit TDrawPassCounter(std::vector<uint64_t>* times, harness::Scenario* scenario)
      : mTimes(times), mScenario(scenario) {}
  bool Ready(int pass) override { return pass == 1; }
  bool DoTask() override {
    mTimes->push_back(mScenario->Now());
    return true;
  }

 private:
  std::vector<uint64_t>* mTimes;
  harness::Scenario* mScenario;
};

class PacedDrawTest : public WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    mWindow = std::make_unique<harness::RecordingWindow>(800, 600);
    mRecord->mainWindow = mWindow->Handle();
    mPlatform->AddTask(new TDrawPassCounter(&frames, &scenario()));
    MakeRoot();
    mStart = scenario().Now();
  }
  // Idle events every millisecond for `ms`, the screen invalidated each
  // time, as a busy game does; answers the frames' times from the start.
  std::vector<uint64_t> Run(int ms) {
    frames.clear();
    for (int i = 0; i < ms; ++i) {
      scenario().Step(1);
      manager->Invalidate();
      Send(kEventIdle);
    }
    std::vector<uint64_t> times;
    for (uint64_t t : frames) times.push_back(t - mStart);
    mStart = scenario().Now();
    return times;
  }
  void SetForeground(bool front) { win32::SetForegroundWindow(front ? mWindow->Handle() : nullptr); }

  std::vector<uint64_t> frames;
  std::unique_ptr<harness::RecordingWindow> mWindow;
  uint64_t mStart = 0;
};

TEST_F(PacedDrawTest, FramesAreTwelveMillisecondsApartInFront) {
  SetForeground(true);
  // The platform time began at 0 when the record was made.
  EXPECT_THAT(Run(50), ElementsAre(12, 24, 36, 48));
}

TEST_F(PacedDrawTest, FramesAreTwoHundredMillisecondsApartBehind) {
  SetForeground(false);
  EXPECT_THAT(Run(700), ElementsAre(200, 400, 600));
}

TEST_F(PacedDrawTest, AHostedOrEmbeddedGameDrawsAtTheFullRateBehind) {
  SetForeground(false);
  SetEngineCommandLine("merlafund -pq=4711");
  EXPECT_THAT(Run(30), ElementsAre(12, 24));
  SetEngineCommandLine("");
  mRecord->embedded = true;
  // Counted from the end of the first run, which last drew at 24.
  EXPECT_THAT(Run(30), ElementsAre(6, 18, 30));
}

TEST_F(PacedDrawTest, NothingIsDrawnUnlessInvalidatedOrWhileAMoviePlays) {
  SetForeground(true);
  manager->SetMoviePlaying(true);
  EXPECT_TRUE(Run(30).empty());
  manager->SetMoviePlaying(false);
  frames.clear();
  scenario().Step(20);
  // Without a device the frame never draws, so the screen stays invalid and
  // the draw pass keeps coming; a redraw event asks for one as well.
  Send(kEventRedraw);
  EXPECT_EQ(frames.size(), 1u);
}

TEST_F(PacedDrawTest, PacingSurvivesTheTimerWrappingAround) {
  SetForeground(true);
  // Move the platform time to 16 ms before it wraps.
  mRecord->timeOffset = static_cast<int>(0xFFFFFFF0u - static_cast<uint32_t>(TPlatform::GetTimer()));
  ASSERT_EQ(static_cast<uint32_t>(TPlatform::GetTimer()), 0xFFFFFFF0u);
  std::vector<uint64_t> times = Run(40);
  // Frames at 12 ms steps straight through the wrap, never early.
  ASSERT_GE(times.size(), 3u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 12u) << i;
  // A clock that steps back does not hold the frames up.
  mRecord->timeOffset -= 5000;
  EXPECT_EQ(Run(1).size(), 1u);
}

}  // namespace
}  // namespace windowtest
