/*
 * Mouse handlers move the button between normal, pressed and rollover. Each change goes through
 * SetVisualState to ShowState, which may play a sound and selects the layer that LayerFor picks
 * from the type and the toggle bit. Releasing a pressed button calls Press, which plays the click
 * sound and lets DoCommand post the close request and the kButtonPress message and run the action.
 * Press then flips the toggle or radio state. Radio buttons switch off the rest of their group
 * with a two-pass walk over the parent's children.
 */
#include "engine/ui/button.h"

#include <cstring>

#include "engine/graphics/drawspec.h"
#include "engine/script/luafunction.h"
#include "engine/script/luatable.h"
#include "engine/sound/sound.h"
#include "engine/script/message.h"
#include "engine/ui/image.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowstyle.h"

namespace {

// Switches off the other buttons of a radio button's group. Pass 0 finds
// the group start (the last window with the group-start flag up to the
// button itself); pass 1 walks from there to the next group start.
class TRadioButtonSpider : public TWindowSpider {
 public:
  TRadioButtonSpider(TButton* button) : mButton(button) {}
  // Pass 0 records each group-start child it meets and returns false at the button itself, so the
  // last start seen before the button is its group's start.
  bool Visit(TWindow* child) override {
    if (mPass == 0) {
      if (child->HasFlag(kWindowGroupStart)) mGroupStart = child;
      return child != mButton;
    }
    // Pass 1 skips children until the group start, switches off that start too if it is another
    // button, and returns false at the next group start.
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
  // The message is built first and deleted again when there is no window manager to queue it.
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

TButton::TButton() : TLayeredWindow(kLayerCount) {}

TButton::~TButton() { OnMouseLeave(); }

TWindow* TButton::Create() { return new TButton; }

bool TButton::Activate() {
  mVisualState = kNormal;
  return true;
}

void TButton::Init(TWindowStyle* style) {
  TWindow::Init(style);
  TStr sound = style->GetString("sound", "");
  TStr rolloverSound = style->GetString("rolloversound", "");
  TStr mask = style->GetString("mask", "");
  // The type is set before the on flag and the graphics, because SetToggleState clears a group
  // only for kRadio and the layer count depends on the type.
  SetType(style->GetInt("type", kPush));
  float scale = static_cast<float>(style->GetNumber("scale", 1.0));
  int options = 0;
  if (style->GetBool("beginGroup", false)) options |= 1;
  if (style->GetBool("sendToParent", false)) options |= 2;
  if (style->GetBool("close", false)) options |= 4;
  if (style->GetBool("default", false)) options |= 8;
  if (style->GetBool("cancel", false)) options |= 16;
  SetOptions(options);
  if (style->GetBool("on", false)) SetToggleState(true);
  if (!sound.IsEmpty()) SetSound(kPressed, sound);
  if (!rolloverSound.IsEmpty()) SetSound(kRollover, rolloverSound);
  if (!mask.IsEmpty()) SetHitMask(TTexture::Get(mask, 0));

  std::unique_ptr<TLuaTable> graphics(style->GetTable("graphics"));
  if (graphics && graphics->GetType() == LUA_TTABLE) {
    int flip = (style->GetBool("hflip", false) ? TDrawSpec::kFlipHorizontal : 0) |
               (style->GetBool("vflip", false) ? TDrawSpec::kFlipVertical : 0);
    bool rotate = style->GetBool("rotate", false);
    // Push buttons have three looks; toggle and radio buttons have a fourth for on under the
    // mouse.
    int layers = mType == kPush ? 3 : 4;
    TImage* image = nullptr;
    for (int i = 0; i < layers; ++i) {
      // Script entries are 1-based, so entry i + 1 fills layer i.
      TStr name = graphics->GetString(static_cast<double>(i + 1), "");
      if (!name.IsEmpty()) {
        image = new TImage(true);
        image->SetTexture(TTexture::Get(name, 0), scale);
        image->SetName(TStr::Format("image%d", i));
        image->SetFlip(flip);
        image->SetRotate(rotate);
      }
      SelectLayer(i);
      // An empty entry shows the previous entry's image in this layer too.
      if (image) AddChild(image, true);
    }
    FitToChildren();
  }
  if (TLuaFunction* command = style->GetFunction("command")) {
    if (command->GetType() == LUA_TFUNCTION) {
      // The action takes the function handle; a value that is not a function is deleted here
      // instead.
      SetAction(new LuaAction(command));
    } else {
      delete command;
    }
  }
  // Children the script makes inside the button (its label) join every layer.
  SelectLayer(kAllLayers);
}

void TButton::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  // Init leaves kAllLayers selected for the script's children, so the normal look's own layer is
  // selected again here.
  SetVisualState(kNormal);
}

bool TButton::OnMouseDown(const TPoint& point) {
  TWindowManager* manager = GetWindowManager();
  // Only a button coming from normal is added as a tracker, since one in rollover is already
  // tracked.
  if (mVisualState == kNormal && manager) manager->AddMouseTracker(this);
  SetVisualState(kPressed);
  CheckMiss(point);
  return true;
}

bool TButton::OnMouseMove(const TPoint& point) {
  if (CheckMiss(point)) return false;
  if (mVisualState == kNormal) {
    SetVisualState(kRollover);
    if (TWindowManager* manager = GetWindowManager()) manager->AddMouseTracker(this);
  }
  return true;
}

bool TButton::OnMouseUp(const TPoint& point) {
  // A release on a button that is neither pressed nor hovered does nothing.
  if (mVisualState == kNormal) return true;
  if (CheckMiss(point)) return true;
  // Only a pressed button runs its command; when Press returns false it has already reset the
  // button. A release while in rollover skips straight to the state update.
  if (mVisualState == kPressed && !Press()) return true;
  if (IsShown()) {
    SetVisualState(kRollover);
  } else {
    OnMouseLeave();
  }
  return true;
}

void TButton::OnMouseLeave() {
  if (mVisualState != kNormal) {
    if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseTracker(this);
  }
  SetVisualState(kNormal);
}

bool TButton::Press() {
  // The click sound is played here rather than in ShowState, and only while the button is shown.
  if (mSounds[kPressed] && IsShown()) mSounds[kPressed]->Play(false);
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
  // When the command opened or closed a modal, the button no longer belongs to the top modal and
  // is reset; no modal parent with no modal open counts as still on top.
  if (manager && manager->GetTopModal() == GetModalParent()) return true;
  OnMouseLeave();
  return false;
}

int TButton::LayerFor(int state) const {
  if (mType != kPush && mType != kToggle && mType != kRadio) return -2;
  // Push buttons never count as on. A toggle that is on shows layer 1 when normal and layer 0 when
  // pressed, so holding it previews the other look; under the mouse it shows 3 instead of 2.
  bool on = mType != kPush && GetToggleState();
  switch (state) {
    case kNormal: return on ? 1 : 0;
    case kPressed: return on ? 0 : 1;
    case kRollover: return on ? 3 : 2;
    default: return -2;
  }
}

void TButton::ShowState(int newState, int oldState) {
  // A sound plays only on a real change, never for kPressed (Press plays that one), and only while
  // shown; the range check keeps the index inside the three slots.
  if (newState != oldState && newState != kPressed && newState >= 0 && newState < 3 && mSounds[newState] &&
      HasFlag(kWindowShown)) {
    mSounds[newState]->Play(false);
  }
  int layer = LayerFor(newState);
  if (layer >= 0) SelectLayer(layer);
}

void TButton::SetVisualState(int state) {
  // The old state is kept so ShowState can tell a change from a refresh; Toggle and SetToggleState
  // pass the current state to reselect the layer without a sound.
  int old = mVisualState;
  mVisualState = state;
  ShowState(state, old);
}

bool TButton::DoCommand() {
  TWindowManager* manager = GetWindowManager();
  if (!manager) return false;
  TModalWindow* modal = GetModalParent();
  // The close request is posted before the kButtonPress, and the script's gReturnValue is set to
  // the button's name.
  if (IsClose() && modal) {
    manager->PostMessage(new TMessage(kCloseWindow, modal->GetIdString(), nullptr));
    if (TWindowScript* script = manager->GetWindowScript()) script->SetGlobal("gReturnValue", GetName());
  }
  TWindow* target = GetParent();
  // Send-to-parent aims the message at the top modal's parent, or at no window when no modal is
  // open; the target is chosen before the action can move the button.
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
  // Reaching the root through the parents means the button is still in the tree.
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
  // Group start is kept as a window flag for the radio walk, not in mOptions.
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
  // Only switching a radio button on clears its group, and only when it has a parent; with no
  // group start before the button, pass 1 is skipped and no other button changes.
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

void TButton::SetSound(int index, TStr name) {
  // Indexes outside the three slots are ignored.
  if (index < 0 || index >= 3) return;
  mSounds[index] = TSound::Get(name, true, 0);
}

void TButton::SetHitMask(const TTexturePtr& texture) {
  uint8_t* pixels = nullptr;
  unsigned pitch = 0;
  if (!texture || !texture->Lock(&pixels, &pitch)) return;
  int width = texture->GetWidth();
  int height = texture->GetHeight();
  // A zero or negative size leaves an empty mask, which CheckMiss treats as no mask.
  mMask.assign(static_cast<size_t>(width > 0 && height > 0 ? width * height : 0), 0);
  mMaskWidth = width;
  mMaskHeight = height;
  for (int row = 0; row < height && width > 0; ++row) {
    // The source offset is row times pitch times 4 bytes, so pitch counts 4-byte pixels: with
    // pitch 4, row 1 starts 16 bytes in.
    std::memcpy(&mMask[static_cast<size_t>(row) * width], pixels + static_cast<size_t>(row) * pitch * 4,
                static_cast<size_t>(width) * 4);
  }
  texture->Unlock();
}

bool TButton::CheckMiss(const TPoint& point) {
  int width = GetWidth();
  int height = GetHeight();
  if (point.x < 0 || point.x >= width || point.y < 0 || point.y >= height) {
    OnMouseLeave();
    return true;
  }
  if (mMask.empty() || mMaskWidth <= 0 || mMaskHeight <= 0) return false;
  // The point is scaled to the mask's size: on a 200-wide button with a 100-wide mask, x = 150
  // reads column 75.
  int column = static_cast<int>(static_cast<float>(point.x) * static_cast<float>(mMaskWidth) / static_cast<float>(width));
  int row = static_cast<int>(static_cast<float>(point.y) * static_cast<float>(mMaskHeight) / static_cast<float>(height));
  if (column >= mMaskWidth || row >= mMaskHeight) {
    OnMouseLeave();
    return true;
  }
  uint32_t pixel = mMask[static_cast<size_t>(row) * mMaskWidth + column];
  // A dark mask pixel lies outside the button.
  if (((pixel >> 16) & 255) < 20 && ((pixel >> 8) & 255) < 20 && (pixel & 255) < 20) {
    OnMouseLeave();
    return true;
  }
  return false;
}

void TButton::SetLabel(TStr text) {
  if (TText* label = KindCast<TText>(FindChild("label", -1))) label->SetText(text);
}

TStr TButton::GetLabel() {
  TText* label = KindCast<TText>(FindChild("label", -1));
  return label ? label->GetText() : TStr();
}
