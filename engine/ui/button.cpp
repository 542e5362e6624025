#include "engine/ui/button.h"

#include "engine/script/luafunction.h"
#include "engine/script/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"

namespace {

// Switches off the other buttons of a radio button's group. Pass 0 finds
// the group start (the last window with the group-start flag up to the
// button itself); pass 1 walks from there to the next group start.
class TRadioButtonSpider : public TWindowSpider {
 public:
  TRadioButtonSpider(TButton* button) : mButton(button) {}
  bool Visit(TWindow* child) override {
    if (mPass == 0) {
      if (child->HasFlag(kWindowGroupStart)) mGroupStart = child;
      return child != mButton;
    }
    if (!mInGroup) {
      mInGroup = child == mGroupStart;
      if (!mInGroup) return true;
    } else if (child->HasFlag(kWindowGroupStart)) {
      return false;
    }
    TButton* other = KindCast<TButton>(child);
    if (other && other != mButton) other->SetToggleState(false);
    return true;
  }
  int mPass = 0;
  bool mInGroup = false;
  TWindow* mGroupStart = nullptr;
  TButton* mButton;
};

}  // namespace

TButton::LuaAction::LuaAction(TLuaFunction* function) : mFunction(function) {}

TButton::LuaAction::~LuaAction() { delete mFunction; }

void TButton::LuaAction::Run(TButton* button) {
  TMessage* message = new TMessage(kCommandOnly, TStr("LuaAction:") + button->GetName(), nullptr);
  TWindowManager* manager = GetWindowManager();
  if (!manager) {
    delete message;
    return;
  }
  if (TWindowScript* script = manager->GetWindowScript()) {
    // The command can ask which button called it.
    script->SetButtonName(button->GetName());
  }
  manager->QueueScriptMessage(message, mFunction);
}

TWindow* TButton::Create() { return new TButton; }

bool TButton::Activate() {
  mVisualState = 0;
  return true;
}

void TButton::OnMouseLeave() {
  if (mVisualState != 0) {
    if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseTracker(this);
  }
  mVisualState = 0;
}

bool TButton::Press() {
  if (DoCommand()) {
    OnMouseLeave();
    return false;
  }
  // The switch comes after the messages were queued, so whoever handles
  // them later sees the new state.
  if (mType == kRadio) {
    SetToggleState(true);
  } else if (mType == kToggle) {
    Toggle();
  }
  TWindowManager* manager = GetWindowManager();
  if (manager && manager->GetTopModal() == GetModalParent()) return true;
  OnMouseLeave();
  return false;
}

bool TButton::DoCommand() {
  TWindowManager* manager = GetWindowManager();
  if (!manager) return false;
  TModalWindow* modal = GetModalParent();
  if (IsClose() && modal) {
    manager->PostMessage(new TMessage(kCloseWindow, modal->GetIdString(), nullptr));
    if (TWindowScript* script = manager->GetWindowScript()) script->SetGlobal("gReturnValue", GetName());
  }
  TWindow* target = GetParent();
  if (IsSendToParent()) {
    TWindow* top = manager->GetTopModal();
    target = top ? top->GetParent() : nullptr;
  }
  TMessage* message = new TMessage(kButtonPress, GetName(), target);
  if (!mAction) {
    manager->PostMessage(message);
    return false;
  }
  mAction->Run(this);
  for (TWindow* w = this; w; w = w->GetParent()) {
    if (w == manager->GetRootWindow()) {
      manager->PostMessage(message);
      return false;
    }
  }
  // The action took the button out of the tree.
  if (IsSendToParent()) {
    manager->PostMessage(message);
  } else {
    delete message;
  }
  return true;
}

void TButton::SetOptions(int bits) {
  if (bits & 1) AddOwnFlags(kWindowGroupStart);
  if (bits & 2) mOptions |= kOptionSendToParent;
  if (bits & 4) mOptions |= kOptionClose;
  if (bits & 8) mOptions |= kOptionDefault;
  if (bits & 16) mOptions |= kOptionCancel;
}

void TButton::Toggle() {
  mOptions ^= kOptionToggledOn;
  SetVisualState(mVisualState);
}

void TButton::SetToggleState(bool on) {
  if (mType == kRadio && on && GetParent()) {
    TRadioButtonSpider spider(this);
    GetParent()->ForEachChild(&spider, true);
    spider.mPass = 1;
    if (spider.mGroupStart) GetParent()->ForEachChild(&spider, true);
  }
  if (on) {
    mOptions |= kOptionToggledOn;
  } else {
    mOptions &= static_cast<uint8_t>(~kOptionToggledOn);
  }
  SetVisualState(mVisualState);
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

void TButton::SetAction(Action* action) { mAction.reset(action); }
