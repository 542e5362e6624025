// Window-system tests: a platform on the headless backend and the virtual
// clock with a window manager in its record, a root screen, and probe
// windows that write what they are told into one journal.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/script/luatable.h"
#include "engine/script/message.h"
#include "engine/script/script.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "engine/platform/enginescenario_testutil.h"

namespace windowtest {

using Journal = std::vector<std::string>;

// A window that records its calls as "name.Call(args)" and answers as told;
// Base is TWindow or a window class whose behaviour the calls then reach.
// A hook, when set, runs inside every handler after its entry is written.
template <class Base>
class TProbe : public Base {
 public:
  TProbe(Journal* journal, const char* name, const TRect& rect) : mJournal(journal) {
    this->SetName(name);
    this->SetPosition(rect.left, rect.top);
    this->SetSize(rect.Width(), rect.Height());
  }
  ~TProbe() override { Note("~"); }

  bool OnMouseDown(const TPoint& p) override { return Point("OnMouseDown", p); }
  bool OnMouseButton(const TPoint& p, int code) override {
    return Note("OnMouseButton(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(code) + ")");
  }
  bool OnMouseUp(const TPoint& p) override { return Point("OnMouseUp", p); }
  bool OnMouseMove(const TPoint& p) override { return Point("OnMouseMove", p); }
  bool OnMouseHover(const TPoint& p) override { return Point("OnMouseHover", p); }
  void OnMouseLeave() override {
    Note("OnMouseLeave");
    Base::OnMouseLeave();
  }
  bool OnChar(char c) override {
    bool base = Base::OnChar(c);
    return Note("OnChar(" + std::to_string(c) + ")", base);
  }
  bool OnText(TStr text) override { return Note(std::string("OnText(") + text.CStr() + ")"); }
  bool OnKeyDown(char key, int modifiers) override {
    bool base = Base::OnKeyDown(key, modifiers);
    return Note("OnKeyDown(" + std::to_string(key) + "," + std::to_string(modifiers) + ")", base);
  }
  bool OnKeyUp(char key) override { return Note("OnKeyUp(" + std::to_string(key) + ")"); }
  void OnFocus(TWindow* previous) override {
    Note(std::string("OnFocus(") + (previous ? previous->GetName().CStr() : "null") + ")");
    Base::OnFocus(previous);
  }
  bool OnMessage(TMessage* message) override {
    std::string entry = "OnMessage(" + std::to_string(message->GetType()) + "," + message->GetName().CStr() + ")";
    bool base = Base::OnMessage(message);
    return Note(entry, base);
  }
  void OnModalPopped() override { Note("OnModalPopped"); }
  bool Update() override { return Note("Update"); }

  // What the handlers answer when the base class does not handle the call.
  bool answer = false;
  std::function<void(TProbe*)> hook;

 private:
  bool Point(const char* call, const TPoint& p) {
    return Note(std::string(call) + "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
  }
  bool Note(const std::string& call, bool base = false) {
    mJournal->push_back(std::string(this->GetName().CStr()) + "." + call);
    if (hook) hook(this);
    return base || answer;
  }

  Journal* mJournal;
};
using TProbeWindow = TProbe<TWindow>;
using TProbeModal = TProbe<TModalWindow>;

class WindowSystemTest : public harness::EngineScenarioTest {
 protected:
  void SetUp() override {
    EngineScenarioTest::SetUp();
    mRecord = new TPlatformRecord;
    mPlatform = std::make_unique<TPlatform>(mRecord);
    manager = new TWindowManager;
    mRecord->windowManager = manager;
  }
  void TearDown() override {
    mStyles.clear();
    mStyleScript.reset();
    delete manager;
    mRecord->windowManager = nullptr;
    mPlatform.reset();
    ClearSettings();
    SetEngineCommandLine("");
    EngineScenarioTest::TearDown();
  }

  // The root screen, 800 x 600.
  TScreen* MakeRoot() {
    root = new TScreen;
    manager->SetRootWindow(root);
    root->SetSize(800, 600);
    return root;
  }
  TProbeWindow* Probe(TWindow* parent, const char* name, const TRect& rect) {
    auto* probe = new TProbeWindow(&journal, name, rect);
    parent->AddChild(probe, true);
    return probe;
  }
  TProbeModal* PushProbeModal(const char* name, const TRect& rect = TRect(0, 0, 800, 600)) {
    auto* modal = new TProbeModal(&journal, name, rect);
    manager->PushModal(modal);
    return modal;
  }
  void Send(int type, int x = 0, int y = 0, int code = 0, int modifiers = 0) {
    TEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    event.code = code;
    event.modifiers = modifiers;
    manager->HandleEvent(event);
  }
  // A style over a description table written as a script table constructor
  // ("{ image = 'common:a.png', scale = 0.5 }"); it lives until the test ends.
  TWindowStyle* Style(const std::string& table) {
    if (!mStyleScript) mStyleScript = std::make_unique<TScript>();
    mStyleScript->DoLuaString(("gDescriptionUnderTest = " + table).c_str());
    TLuaTable* handle = mStyleScript->GetGlobalTable("gDescriptionUnderTest");
    EXPECT_NE(handle, nullptr) << table;
    mStyles.emplace_back(handle, std::make_unique<TWindowStyle>(handle));
    return mStyles.back().second.get();
  }

  // Takes the window out of its parent and deletes it.
  static void Discard(TWindow* window) {
    if (TWindow* parent = window->GetParent()) parent->RemoveChild(window);
    delete window;
  }
  // The journal entries so far, and a fresh journal.
  Journal Take() {
    Journal taken;
    taken.swap(journal);
    return taken;
  }

  TPlatformRecord* mRecord = nullptr;
  std::unique_ptr<TPlatform> mPlatform;
  TWindowManager* manager = nullptr;
  TScreen* root = nullptr;
  Journal journal;

 private:
  std::unique_ptr<TScript> mStyleScript;
  std::vector<std::pair<std::unique_ptr<TLuaTable>, std::unique_ptr<TWindowStyle>>> mStyles;
};

// A message that tells the journal when it goes.
class TNotedMessage : public TMessage {
 public:
  TNotedMessage(Journal* journal, int type, TStr name, TWindow* target)
      : TMessage(type, name, target), mJournal(journal) {}
  ~TNotedMessage() override { mJournal->push_back(std::string("~message ") + GetName().CStr()); }

 private:
  Journal* mJournal;
};

}  // namespace windowtest
