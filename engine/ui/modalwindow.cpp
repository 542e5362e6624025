/*
 * Implements the modal layer. Hot-key texts are normalised so that registration and lookup agree,
 * and a matching key press presses the named button. Enter and Escape find the default and cancel
 * buttons by walking the children with a spider. Focus given to the modal is passed on to its
 * focus child, and the opaque set decides the modal's own opaque flag. On destruction the modal
 * posts kModalClosed, then deletes its children before resetting the task list.
 */
#include "engine/ui/modalwindow.h"

#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/script/message.h"
#include "engine/ui/button.h"
#include "engine/ui/windowmanager.h"

namespace {

// Only a to z change, so bytes such as 0xE9 or 0x80 are kept as they are.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Finds the default and cancel buttons of a subtree: depth first, children
// front to back; a later find replaces an earlier one.
class FindDefault : public TWindowSpider {
 public:
  bool Visit(TWindow* child) override {
    if (TButton* button = KindCast<TButton>(child)) {
      if (button->IsDefault() && button->IsShown()) mDefault = button;
      if (button->IsCancel() && button->IsShown()) mCancel = button;
      // The search stops as soon as both buttons are found; until then a button's own children are
      // walked too.
      if (mDefault && mCancel) return false;
    }
    // Every child's subtree is walked whether it is shown or not; visibility is judged per button
    // by IsShown.
    child->ForEachChild(this, false);
    return true;
  }
  TButton* mDefault = nullptr;
  TButton* mCancel = nullptr;
};

}  // namespace

TStr NormalizeHotKey(TStr key) {
  TStr s = key;
  s.ToLower();
  TStr result;
  // "@shift-x" is lowered, starts with "@" and is longer than one character, so it becomes "@"
  // plus X, giving "@X". "@" alone falls through to the else branch and gives "@".
  if (s.Length() != 1 && s.CharAt(0) == '@') {
    result = "@";
  } else {
    // The fixed order of these checks sets the output order, so "Control-Shift-q" gives
    // "shift-ctrl-Q". "control-" counts as ctrl.
    if (s.Find("shift-") >= 0) result += "shift-";
    if (s.Find("ctrl-") >= 0 || s.Find("control-") >= 0) result += "ctrl-";
    if (s.Find("alt-") >= 0) result += "alt-";
  }
  // An empty text adds nothing, so it gives an empty result.
  if (s.Length() > 0) result.AppendChar(AsciiUpper(s.CharAt(s.Length() - 1)));
  return result;
}

TModalWindow::TModalWindow() : mTasks(std::make_unique<TTaskList>()) {
  AddOwnFlags(kWindowModalRoot | kWindowTakesFocus);
}

TModalWindow::~TModalWindow() {
  TPlatform* platform = TPlatform::GetInstance();
  if (TWindowManager* manager = platform ? platform->GetWindowManager() : nullptr) {
    manager->PostMessage(new TMessage(kModalClosed, GetIdString(), nullptr));
  }
  // The children go while this modal is whole; each is unlinked first, so
  // none reaches back into the opaque set or the task list as they go.
  DeleteChildrenNow();
  mTasks.reset();
  mFocusChild = nullptr;
  mOpaqueChildren.clear();
}

bool TModalWindow::Activate() {
  mClock.Start();
  return true;
}

void TModalWindow::PostInit(TWindowStyle* style) {
  FitToChildren();
  TWindow::PostInit(style);
}

bool TModalWindow::OnMessage(TMessage* message) {
  if (message->GetType() != kCloseWindow) return false;
  // A close request with an empty name is consumed here and goes no further.
  if (message->GetName().IsEmpty()) return true;
  if (TWindowManager* manager = GetWindowManager()) manager->PopModalNamed(message->GetName());
  return true;
}

bool TModalWindow::OnChar(char c) {
  if (c != kKeyEnter && c != kKeyEscape) return false;
  FindDefault finder;
  ForEachChild(&finder, false);
  TButton* button = c == kKeyEnter ? finder.mDefault : finder.mCancel;
  // If no button was found, or its command fails, a kDefaultAction message goes to the focused
  // window, or to the modal itself. The key counts as handled either way.
  if (button && button->DoCommand()) return true;
  TWindowManager* manager = GetWindowManager();
  TWindow* from = manager && manager->GetFocus() ? manager->GetFocus() : this;
  from->DeliverMessage(new TMessage(kDefaultAction, "", nullptr));
  return true;
}

bool TModalWindow::OnKeyDown(char key, int modifiers) {
  TStr s;
  if (modifiers & kModifierShift) s += "shift-";
  if (modifiers & kModifierControl) s += "ctrl-";
  if (modifiers & kModifierAlt) s += "alt-";
  s.AppendChar(key);
  // The modifiers are spelled in the same order that NormalizeHotKey uses, so 'S' with control
  // becomes "ctrl-S" and matches a key registered as "Ctrl-S".
  auto found = mHotKeys.find(NormalizeHotKey(s));
  if (found == mHotKeys.end()) {
    // "@" entries match the key whatever modifiers are held.
    TStr any = "@";
    any.AppendChar(key);
    // The exact combination is tried first. For example, 'P' with shift misses "shift-P", then
    // "@P" is tried.
    found = mHotKeys.find(any);
  }
  if (found == mHotKeys.end()) return false;
  TStr name = found->second;  // a copy: the press may change the map
  // A missing button is only logged; the key still counts as handled.
  PressHotKeyButton(name);
  return true;
}

void TModalWindow::OnFocus(TWindow*) {
  if (!mFocusChild) return;
  // The manager's focus moves on; the child hears it from the modal.
  TWindow* child = mFocusChild;
  if (TWindowManager* manager = GetWindowManager()) manager->MoveFocus(child);
  child->OnFocus(this);
}

void TModalWindow::RegisterHotkey(TStr key, TStr buttonName) {
  TStr normal = NormalizeHotKey(key);
  if (buttonName.IsEmpty()) {
    mHotKeys.erase(normal);
  } else {
    mHotKeys[normal] = buttonName;
  }
}

TStr TModalWindow::GetHotkey(TStr key) const {
  auto found = mHotKeys.find(NormalizeHotKey(key));
  return found == mHotKeys.end() ? TStr() : found->second;
}

void TModalWindow::PressHotKeyButton(TStr name) {
  if (TButton* button = KindCast<TButton>(FindChild(name, -1))) {
    button->Press();
  } else {
    LogPrintf("ERROR: Hot key button not found. Button:'%s'", name.CStr());
  }
}

void TModalWindow::SetFocusChild(TWindow* window) {
  mFocusChild = window;
  TWindowManager* manager = GetWindowManager();
  // Focus moves only while the modal holds the manager's focus. Otherwise the child is only
  // stored, and the next OnFocus passes the focus to it.
  if (!manager || manager->GetFocus() != this) return;
  manager->MoveFocus(window);
  if (window) window->OnFocus(this);
}

void TModalWindow::SetOpaqueChild(TWindow* window, bool opaque) {
  if (opaque) {
    mOpaqueChildren.insert(window);
  } else {
    mOpaqueChildren.erase(window);
  }
  uint32_t flags = GetFlags();
  // The modal is opaque while the set has any member; removing the last member clears the flag.
  SetFlags(mOpaqueChildren.empty() ? (flags & ~kWindowOpaque) : (flags | kWindowOpaque));
}
