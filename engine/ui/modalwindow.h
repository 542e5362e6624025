// TModalWindow: one layer of the user interface (a screen, a dialog, a
// pop-up) that takes the input while it is the top of the window manager's
// modal stack. It has its own clock and task list, so the animations of a
// covered layer stand still; a focus child; hot keys that press buttons;
// Enter and Escape for the default and cancel buttons; the handling of close
// requests; and the set of opaque full-size windows that lets the manager
// skip drawing the layers it covers. Its destruction is announced with a
// kModalClosed message named by its identifier string.
#pragma once

#include <memory>
#include <set>

#include "engine/platform/clock.h"
#include "engine/platform/stringmap.h"
#include "engine/platform/tasklist.h"
#include "engine/ui/window.h"

class TModalWindow : public TWindow {
  QX_CLASS(TModalWindow, TWindow)

 public:
  TModalWindow();
  // Posts kModalClosed, deletes the children, then the tasks.
  ~TModalWindow() override;

  // Restarts the clock.
  bool Activate() override;
  // Grows to the children first.
  void PostInit(TWindowStyle* style) override;
  // kCloseWindow pops the modal it names (an empty name: consumed, nothing
  // done).
  bool OnMessage(TMessage* message) override;
  // Enter and Escape: the default and cancel buttons.
  bool OnChar(char c) override;
  // Hot keys.
  bool OnKeyDown(char key, int modifiers) override;
  // Passes the focus on to the focus child.
  void OnFocus(TWindow* previous) override;

  // An empty button name removes the key.
  virtual void RegisterHotkey(TStr key, TStr buttonName);
  // The button registered for the normalised key, or empty.
  TStr GetHotkey(TStr key) const;
  // Presses the button of that name in this modal (logs when there is none).
  void PressHotKeyButton(TStr name);

  TWindow* GetFocusChild() const { return mFocusChild; }
  void SetFocusChild(TWindow* window);
  void SetOpaqueChild(TWindow* window, bool opaque);
  bool HasOpaqueChild(const TWindow* window) const { return mOpaqueChildren.count(window) != 0; }

  void AddTask(TTask* task) { mTasks->Add(task); }
  void DeleteTasks() { mTasks->DeleteAll(); }
  void RunTasks(int pass) { mTasks->RunAll(pass); }
  TTaskList* GetTaskList() { return mTasks.get(); }
  TClock* GetClock() { return &mClock; }

 private:
  std::unique_ptr<TTaskList> mTasks;
  TWindow* mFocusChild = nullptr;
  std::set<const TWindow*> mOpaqueChildren;
  TClock mClock;
  TStringMap mHotKeys;
};

// The canonical form of a hot-key text: "shift-", "ctrl-", "alt-" in that
// order as the text names them, then its last character upper-cased; texts
// that begin with "@" (and are longer than one character) keep the "@"
// alone in place of the modifiers. Case rules are ASCII only.
TStr NormalizeHotKey(TStr key);
