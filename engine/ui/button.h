// TButton: the engine's clickable window. Pressing it posts its messages
// (a close request for its modal when it is a close button, then a
// kButtonPress to its parent) and runs its action. Modal windows press their
// default and cancel buttons for Enter and Escape, and hot keys press
// buttons by name.
//
// This is the part of the button that presses; its images, layers, sounds,
// hit mask and mouse handling come with the widget set.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/window.h"

class TLuaFunction;

class TButton : public TWindow {
  QX_CLASS(TButton, TWindow)

 public:
  enum Type { kPush = 0, kToggle = 1, kRadio = 2 };

  // The command carried out on every press.
  class Action {
   public:
    virtual ~Action() = default;
    virtual void Run(TButton* button) = 0;
  };
  // An action that hands a script function to the window script, which
  // runs it in its command loop.
  class LuaAction : public Action {
   public:
    explicit LuaAction(TLuaFunction* function);  // takes the handle
    ~LuaAction() override;
    void Run(TButton* button) override;

   private:
    TLuaFunction* mFunction;
  };

  TButton() = default;
  static TWindow* Create();

  bool Activate() override;
  // Back to normal; stops tracking the mouse.
  void OnMouseLeave() override;

  // Carries the command out; true when the button's modal is still the top
  // modal afterwards.
  virtual bool Press();
  // Posts the messages and runs the action; true when the action took the
  // button out of the window tree.
  bool DoCommand();

  void SetType(int type) { mType = type; }
  int GetType() const { return mType; }
  // Input bits: 1 group start, 2 send to parent, 4 close, 8 default,
  // 16 cancel. Bits are only ever set.
  void SetOptions(int bits);
  bool IsSendToParent() const { return (mOptions & kOptionSendToParent) != 0; }
  bool IsClose() const { return (mOptions & kOptionClose) != 0; }
  bool IsDefault() const { return (mOptions & kOptionDefault) != 0; }
  bool IsCancel() const { return (mOptions & kOptionCancel) != 0; }
  bool GetToggleState() const { return (mOptions & kOptionToggledOn) != 0; }
  void Toggle();
  void SetToggleState(bool on);
  // Takes the action; deletes the previous one.
  void SetAction(Action* action);
  int GetVisualState() const { return mVisualState; }
  void SetVisualState(int state) { mVisualState = state; }

 private:
  enum : uint8_t {
    kOptionSendToParent = 1,
    kOptionToggledOn = 2,
    kOptionClose = 4,
    kOptionDefault = 8,
    kOptionCancel = 16,
  };

  int mType = kPush;
  int mVisualState = 0;  // 0 normal, 1 pressed, 2 rollover
  uint8_t mOptions = 0;
  std::unique_ptr<Action> mAction;
};
