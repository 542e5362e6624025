#include "engine/ui/modalwindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/button.h"
#include "engine/ui/windowtest_testutil.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;

TEST(NormalizeHotKeyTest, ModifiersInOrderThenTheLastCharacterUpperCased) {
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {
      {"Control-Shift-q", "shift-ctrl-Q"},
      {"Ctrl-S", "ctrl-S"},
      {"alt-ctrl-shift-z", "shift-ctrl-alt-Z"},
      {"@x", "@X"},
      {"@shift-x", "@X"},
      {"x", "X"},
      {"@", "@"},
      {"ALT-7", "alt-7"},
      // ASCII rules only: other bytes (and the bytes of negative key codes)
      // are left as they are.
      {"ctrl-\xE9", "ctrl-\xE9"},
      {"\x80", "\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(NormalizeHotKey(c.key).CStr()), c.expected) << c.key;
  }
}

class ModalWindowTest : public WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    MakeRoot();
    dialog = PushProbeModal("dialog");
    Take();
  }
  TButton* AddButton(TWindow* parent, const char* name, int options = 0) {
    auto* button = new TButton;
    button->SetName(name);
    button->SetSize(10, 10);
    button->SetOptions(options);
    parent->AddChild(button, true);
    return button;
  }
  void Key(char key, int modifiers) { Send(kEventKeyDown, 0, 0, key, modifiers); }
  void Char(int c) { Send(kEventChar, 0, 0, c); }

  TProbeModal* dialog = nullptr;
};

TEST_F(ModalWindowTest, CtrlSPressesItsButtonAndNoOtherCombination) {
  AddButton(dialog, "save");
  dialog->RegisterHotkey("Ctrl-S", "save");
  Key('S', kModifierControl);
  EXPECT_THAT(Take(), ElementsAre("dialog.OnKeyDown(83,2)", "dialog.OnMessage(3,save)"));
  Key('S', kModifierControl | kModifierShift);
  Key('S', 0);
  // Unhandled keys end at the modal root as kPressAnyKey.
  EXPECT_THAT(Take(), ElementsAre("dialog.OnKeyDown(83,3)", "dialog.OnMessage(4,raw:S)", "dialog.OnKeyDown(83,0)",
                                  "dialog.OnMessage(4,raw:S)"));
  dialog->RegisterHotkey("@s", "save");
  Key('S', kModifierControl | kModifierShift);
  EXPECT_THAT(Take(), ElementsAre("dialog.OnKeyDown(83,3)", "dialog.OnMessage(3,save)"));
}

TEST_F(ModalWindowTest, AnAtKeyMatchesWhateverModifiersAreHeld) {
  AddButton(dialog, "pause");
  AddButton(dialog, "print");
  dialog->RegisterHotkey("@P", "pause");
  dialog->RegisterHotkey("ctrl-p", "print");
  for (int modifiers : {0, kModifierShift, kModifierAlt | kModifierShift}) {
    Key('P', modifiers);
    EXPECT_EQ(Take().back(), "dialog.OnMessage(3,pause)") << modifiers;
  }
  // An exact combination comes first.
  Key('P', kModifierControl);
  EXPECT_EQ(Take().back(), "dialog.OnMessage(3,print)");
}

TEST_F(ModalWindowTest, AnEmptyButtonNameRemovesTheHotKey) {
  dialog->RegisterHotkey("x", "close");
  EXPECT_EQ(std::string(dialog->GetHotkey("X").CStr()), "close");
  dialog->RegisterHotkey("x", "");
  EXPECT_TRUE(dialog->GetHotkey("X").IsEmpty());
}

TEST_F(ModalWindowTest, AHotKeyWithoutItsButtonIsLoggedAndCountsAsHandled) {
  TProbeWindow* notAButton = Probe(dialog, "ghost", TRect(0, 0, 1, 1));
  (void)notAButton;
  dialog->RegisterHotkey("g", "ghost");
  dialog->RegisterHotkey("h", "nobody");
  Key('G', 0);
  Key('H', 0);
  EXPECT_THAT(Take(), ElementsAre("dialog.OnKeyDown(71,0)", "dialog.OnKeyDown(72,0)"));
  EXPECT_TRUE(scenario().LogContains("ERROR: Hot key button not found. Button:'ghost'"));
  EXPECT_TRUE(scenario().LogContains("ERROR: Hot key button not found. Button:'nobody'"));
}

TEST_F(ModalWindowTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  TProbeWindow* panel = Probe(dialog, "panel", TRect(0, 0, 100, 100));
  AddButton(panel, "ok", 8);
  AddButton(dialog, "cancel", 16);
  Take();
  Char(kKeyEnter);
  // The press is queued to the button's parent; the default action still
  // follows it, since the button stayed in the tree.
  EXPECT_THAT(Take(), ElementsAre("dialog.OnMessage(2,)", "dialog.OnChar(13)", "panel.OnMessage(3,ok)",
                                  "dialog.OnMessage(3,ok)"));
  Char(kKeyEscape);
  EXPECT_THAT(Take(), ElementsAre("dialog.OnMessage(2,)", "dialog.OnChar(27)", "dialog.OnMessage(3,cancel)"));
}

TEST_F(ModalWindowTest, AHiddenDefaultButtonIsNotFound) {
  TProbeWindow* panel = Probe(dialog, "panel", TRect(0, 0, 100, 100));
  TButton* ok = AddButton(panel, "ok", 8);
  TProbeWindow* field = Probe(dialog, "field", TRect(0, 0, 10, 10));
  panel->SetFlags(panel->GetFlags() & ~kWindowShown);
  manager->SetFocus(field);
  Take();
  Char(kKeyEnter);
  // The key goes up from the focus to the modal; the default action comes
  // from the focus, and neither reaches the root below.
  EXPECT_THAT(Take(), ElementsAre("field.OnChar(13)", "field.OnMessage(2,)", "dialog.OnMessage(2,)",
                                  "dialog.OnChar(13)"));
  panel->SetFlags(panel->GetFlags() | kWindowShown);
  ok->SetFlags(ok->GetFlags() & ~kWindowShown);
  Char(kKeyEnter);
  EXPECT_THAT(Take(), ElementsAre("field.OnChar(13)", "field.OnMessage(2,)", "dialog.OnMessage(2,)",
                                  "dialog.OnChar(13)"));
}

TEST_F(ModalWindowTest, TheLastShownDefaultButtonInWalkOrderWins) {
  TProbeWindow* back = Probe(dialog, "back", TRect(0, 0, 10, 10));
  AddButton(back, "early", 8);
  TProbeWindow* front = Probe(dialog, "front", TRect(0, 0, 10, 10));
  AddButton(front, "late", 8);
  Take();
  // Front to back, depth first: the back panel's button is found last.
  Char(kKeyEnter);
  EXPECT_THAT(Take(), ElementsAre("dialog.OnMessage(2,)", "dialog.OnChar(13)", "back.OnMessage(3,early)",
                                  "dialog.OnMessage(3,early)"));
}

TEST_F(ModalWindowTest, ACloseButtonAsksItsModalToCloseBeforeThePress) {
  TProbeWindow* panel = Probe(dialog, "panel", TRect(0, 0, 100, 100));
  TButton* close = AddButton(panel, "close", 4 | 16);
  Take();
  EXPECT_TRUE(close->Press());
  EXPECT_EQ(manager->GetQueuedMessageCount(), 2);
  Send(kEventIdle);
  // The message is noted once the modal handled it, after the pop.
  EXPECT_THAT(Take(), ElementsAre("panel.OnModalPopped", "dialog.OnMessage(1," + std::string(dialog->GetIdString().CStr()) + ")"));
  EXPECT_EQ(manager->GetTopModal(), root);
  // The press went to a panel that was waiting for deletion: it lost its
  // target and went to the root, where no script takes it.
  Send(kEventIdle);
  EXPECT_FALSE(TWindow::IsAlive(dialog));
}

TEST_F(ModalWindowTest, ToggleAndRadioButtonsSwitchAfterTheirMessagesWereQueued) {
  TButton* toggle = AddButton(dialog, "toggle");
  toggle->SetType(TButton::kToggle);
  toggle->Press();
  EXPECT_TRUE(toggle->GetToggleState());
  toggle->Press();
  EXPECT_FALSE(toggle->GetToggleState());
  // Two radio groups side by side: a press switches off only its own.
  TButton* a1 = AddButton(dialog, "a1", 1);
  TButton* a2 = AddButton(dialog, "a2");
  TButton* b1 = AddButton(dialog, "b1", 1);
  TButton* b2 = AddButton(dialog, "b2");
  for (TButton* b : {a1, a2, b1, b2}) b->SetType(TButton::kRadio);
  a1->Press();
  b2->Press();
  a2->Press();
  EXPECT_FALSE(a1->GetToggleState());
  EXPECT_TRUE(a2->GetToggleState());
  EXPECT_FALSE(b1->GetToggleState());
  EXPECT_TRUE(b2->GetToggleState());
}

TEST_F(ModalWindowTest, TheOpaqueSetFollowsFullSizeOpaqueChildren) {
  EXPECT_FALSE(dialog->HasFlag(kWindowOpaque));
  TProbeWindow* cover = Probe(dialog, "cover", TRect(0, 0, 800, 600));
  cover->SetFlags(cover->GetFlags() | kWindowOpaque);
  EXPECT_TRUE(dialog->HasOpaqueChild(cover));
  EXPECT_TRUE(dialog->HasFlag(kWindowOpaque));
  // The modal, now opaque and full-size, covers the root in turn.
  EXPECT_TRUE(root->HasOpaqueChild(dialog));
  cover->SetSize(400, 600);
  EXPECT_FALSE(dialog->HasFlag(kWindowOpaque));
  cover->SetSize(800, 600);
  EXPECT_TRUE(dialog->HasFlag(kWindowOpaque));
  dialog->RemoveChild(cover);
  EXPECT_FALSE(dialog->HasFlag(kWindowOpaque));
  delete cover;
}

TEST_F(ModalWindowTest, APoppedModalWithOpaqueChildrenGoesCleanly) {
  TProbeWindow* cover = Probe(dialog, "cover", TRect(0, 0, 800, 600));
  cover->SetFlags(cover->GetFlags() | kWindowOpaque);
  Probe(cover, "deep", TRect(0, 0, 800, 600))->SetFlags(kWindowShown | kWindowOpaque);
  TWindow* animated = Probe(cover, "animated", TRect(0, 0, 1, 1));
  animated->StartAnimation(10, true, true, false);
  manager->PopModalNamed("dialog");
  Take();
  Send(kEventIdle);
  EXPECT_THAT(Take(), ElementsAre("dialog.~", "cover.~", "animated.~", "deep.~"));
}

TEST_F(ModalWindowTest, WindowAnimationsRunOnTheirModalsClock) {
  TProbeWindow* spinner = Probe(dialog, "spinner", TRect(0, 0, 1, 1));
  spinner->answer = true;
  spinner->StartAnimation(20, true, true, false);
  Take();
  scenario().Step(20);
  Send(kEventIdle);
  EXPECT_THAT(Take(), ElementsAre("spinner.Update"));
  // Covered by another modal, the dialog's clock and tasks stand still.
  TProbeModal* popup = PushProbeModal("popup");
  scenario().Step(100);
  Send(kEventIdle);
  std::string popupId = popup->GetIdString().CStr();
  manager->PopModalNamed(popup->GetName());
  Take();
  Send(kEventIdle);
  EXPECT_THAT(Take(), ElementsAre("popup.~", "dialog.OnMessage(6," + popupId + ")"));
  scenario().Step(20);
  Send(kEventIdle);
  EXPECT_THAT(Take(), ElementsAre("spinner.Update"));
  // An Update that answers false ends the task; the next start makes another.
  spinner->answer = false;
  scenario().Step(20);
  Send(kEventIdle);
  EXPECT_EQ(dialog->GetTaskList()->Count(), 0);
  spinner->StartAnimation(5, false, true, false);
  EXPECT_EQ(dialog->GetTaskList()->Count(), 1);
}

}  // namespace
}  // namespace windowtest
