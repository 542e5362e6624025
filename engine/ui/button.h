// TButton: the engine's clickable window. A layered window of four layers
// holding one image each for its looks (push: normal, pressed, rollover;
// toggle and radio: off, on, off under the mouse, on under the mouse), with
// optional click and rollover sounds and a hit mask. Pressing it posts its
// messages (a close request for its modal when it is a close button, then a
// kButtonPress to its parent) and runs its action. Modal windows press their
// default and cancel buttons for Enter and Escape, hot keys press buttons by
// name, and text links press them by id. Its caption is a child TText
// named "label".
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/texture.h"
#include "engine/ui/layeredwindow.h"

class TLuaFunction;
class TSound;

class TButton : public TLayeredWindow {
  QX_CLASS(TButton, TLayeredWindow)

 public:
  enum Type { kPush = 0, kToggle = 1, kRadio = 2 };
  enum VisualState { kNormal = 0, kPressed = 1, kRollover = 2 };
  static constexpr int kLayerCount = 4;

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

  TButton();
  // Stops tracking the mouse first.
  ~TButton() override;
  static TWindow* Create();

  bool Activate() override;
  // Reads the sounds, mask, type, options and the images of the layers.
  void Init(TWindowStyle* style) override;
  // Shows the layer that matches the type and the toggle state.
  void PostInit(TWindowStyle* style) override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  // Back to normal; stops tracking the mouse.
  void OnMouseLeave() override;

  // Carries the command out; true when the button's modal is still the top
  // modal afterwards.
  virtual bool Press();
  // Plays the rollover sound on entering that state and shows the layer.
  virtual void ShowState(int newState, int oldState);
  virtual void SetVisualState(int state);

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
  // Index 1 the click sound, 2 the rollover sound.
  void SetSound(int index, TStr name);
  const boost::shared_ptr<TSound>& GetSound(int index) const { return mSounds[index]; }
  // Copies the texture's pixels; a texture that cannot be locked keeps the
  // old mask.
  void SetHitMask(const TTexturePtr& texture);
  // The point (button coordinates) misses the button: outside it, or on a
  // dark pixel of the mask. A miss also takes the button back to normal.
  bool CheckMiss(const TPoint& point);
  // The text of the descendant TText named "label".
  void SetLabel(TStr text);
  TStr GetLabel();

 private:
  enum : uint8_t {
    kOptionSendToParent = 1,
    kOptionToggledOn = 2,
    kOptionClose = 4,
    kOptionDefault = 8,
    kOptionCancel = 16,
  };
  // The layer that shows a look, by the type and the toggle state; -1 for
  // an unknown type.
  int LayerFor(int state) const;

  int mType = kPush;
  int mVisualState = kNormal;
  uint8_t mOptions = 0;
  std::unique_ptr<Action> mAction;
  boost::shared_ptr<TSound> mSounds[3];
  std::vector<uint32_t> mMask;
  int mMaskWidth = 0;
  int mMaskHeight = 0;
};
