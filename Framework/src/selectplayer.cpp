/*
 * Keeps a scrolling window over the stored profiles: mTopIndex is the first profile shown,
 * mMaxButtons the number of name buttons, and mSelectedIndex the chosen profile. PostInit reads
 * the button count before selecting and filling, since all the scroll arithmetic depends on it.
 * Script calls, slider messages and button presses change the indices, then SetPlayerChoices
 * refills the buttons and UpdateSlider moves the slider to match.
 */
#include "Framework/src/selectplayer.h"

#include <algorithm>
#include <vector>

#include "Framework/src/button.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/settings.h"
#include "Framework/src/slider.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/script/message.h"
#include "engine/script/script.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"

namespace {

TStr ButtonName(uint32_t number) { return TStr::Format("button%u", number); }

void Show(TWindow* window, bool show) {
  if (!window) return;
  window->SetFlags(show ? window->GetFlags() | kWindowShown : window->GetFlags() & ~kWindowShown);
}

// The number of profile buttons the layout has: at least one, so the list
// never counts down from zero, and never more than there can be profiles.
uint32_t MaxButtonsOf(double value) {
  // The negated test also catches NaN, and the 0 passed when there is no script.
  if (!(value >= 1.0)) {
    ReportError("kMaxProfileButtons", "selectplayer", __LINE__, false);
    return 1;
  }
  // Values above kMaxUsers are capped, and any fraction is dropped: 3.7 gives 3.
  return static_cast<uint32_t>(std::min(value, static_cast<double>(TSettings::kMaxUsers)));
}

}  // namespace

TWindow* TSelectPlayer::Create() { return new TSelectPlayer; }

TSelectPlayer::TSelectPlayer() {
  mBindings.SetState(GetGameScriptState());
  if (!mBindings.GetState()) return;
  mBindings.BindMember("SetPlayerChoices", this, &TSelectPlayer::SetPlayerChoices);
  mBindings.BindMember("GetCurrentSelectedUser", this, &TSelectPlayer::GetCurrentSelectedUser);
  mBindings.BindMember("GetSelectedPlayerName", this, &TSelectPlayer::GetSelectedPlayerName);
  mBindings.BindMember("MoveTopPlayerUp", this, &TSelectPlayer::MoveTopPlayerUp);
  mBindings.BindMember("MoveTopPlayerDown", this, &TSelectPlayer::MoveTopPlayerDown);
  mBindings.BindMember("SetSelectedPlayer", this, &TSelectPlayer::SetSelectedPlayer);
}

TSelectPlayer::~TSelectPlayer() { mBindings.UnbindAll(); }

int TSelectPlayer::ProfileCount() {
  TSettings* settings = TSettings::Instance();
  return settings ? settings->GetNumUsers() : 0;
}

float TSelectPlayer::Step(int count) const {
  // Computed in 64 bits so that count minus mMaxButtons can go negative. With 7 profiles and 4
  // buttons, 3 stay hidden and each step is 1/4.
  const int64_t hidden = static_cast<int64_t>(count) - mMaxButtons;
  return hidden > 0 ? 1.0f / static_cast<float>(hidden + 1) : 1.0f;
}

int TSelectPlayer::ProfileButtonNumber(TStr name) const {
  for (uint32_t k = 0; k < mMaxButtons; ++k) {
    if (name == ButtonName(k)) return static_cast<int>(k);
  }
  return -1;
}

void TSelectPlayer::PostInit(TWindowStyle* style) {
  GameWindow::PostInit(style);
  TScript* script = GetGameScript();
  mMaxButtons = MaxButtonsOf(script ? script->GetGlobalNumber("kMaxProfileButtons") : 0.0);
  SetSelectedPlayer();
  SetPlayerChoices();
  UpdateSlider();
}

void TSelectPlayer::SetPlayerChoices() {
  TSettings* settings = TSettings::Instance();
  const int count = ProfileCount();
  std::vector<TStr> names;
  // Takes at most mMaxButtons names from mTopIndex on; for example, 7 profiles, top 5 and 4
  // buttons yield profiles 5 and 6.
  for (int64_t index = mTopIndex; index < count && names.size() < mMaxButtons; ++index) {
    names.push_back(settings->GetUserName(static_cast<int>(index)));
  }
  const bool any = std::min<int64_t>(count, mMaxButtons) > 0;
  Show(FindChild("delete", -1), any);
  Show(FindChild("select", -1), any);
  uint32_t k = 0;
  for (; k < names.size(); ++k) {
    Button* button = KindCast<Button>(FindChild(ButtonName(k), -1));
    if (!button) continue;
    // A name is the player's text, never markup.
    button->SetText(EscapeMarkup(names[k]));
    Show(button, true);
    // Rows count from the top, so the selected profile's button is at mSelectedIndex - mTopIndex;
    // a selection above the top wraps to a large unsigned number and matches no row.
    button->SetToggleState(k == mSelectedIndex - mTopIndex);
  }
  // Buttons past the last name are hidden, so a short list shows no stale names.
  for (; k < mMaxButtons; ++k) Show(FindChild(ButtonName(k), -1), false);
}

TStr TSelectPlayer::GetSelectedPlayerName() {
  TSettings* settings = TSettings::Instance();
  // Also empty when there is no current user: -1 stored as unsigned is far above any count.
  if (!settings || static_cast<int64_t>(mSelectedIndex) >= ProfileCount()) return "";
  return EscapeMarkup(settings->GetUserName(static_cast<int>(mSelectedIndex)));
}

void TSelectPlayer::MoveTopPlayerUp() {
  if (mTopIndex == 0) return;
  --mTopIndex;
  SetPlayerChoices();
  UpdateSlider();
}

void TSelectPlayer::MoveTopPlayerDown() {
  // Stops when the last profile is already on the last button: 7 profiles and 4 buttons allow tops
  // 0 to 3.
  if (static_cast<int64_t>(mTopIndex) + mMaxButtons >= ProfileCount()) return;
  ++mTopIndex;
  SetPlayerChoices();
  UpdateSlider();
}

void TSelectPlayer::SetSelectedPlayer() {
  TSettings* settings = TSettings::Instance();
  mSelectedIndex = static_cast<uint32_t>(settings ? settings->GetCurrentUser() : -1);
  const bool isProfile = static_cast<int64_t>(mSelectedIndex) < ProfileCount();
  // Scrolls so the selection sits on the bottom button: selection 5 with 4 buttons gives top 2,
  // showing profiles 2 to 5.
  mTopIndex = isProfile && mSelectedIndex >= mMaxButtons ? mSelectedIndex - mMaxButtons + 1 : 0;
  UpdateSlider();
}

void TSelectPlayer::UpdateSlider() {
  TWindow* window = FindChild("slider", -1);
  if (!window) {
    ReportError("window", "selectplayer", 205, false);
    return;
  }
  Slider* slider = KindCast<Slider>(window);
  if (!slider) {
    ReportError("slider", "selectplayer", 213, false);
    return;
  }
  const int count = ProfileCount();
  // The two ends get exactly 0 and 1; between them the value sits half a step into the top's band,
  // e.g. top 1 with 3 hidden gives 1.5 * 0.25 = 0.375.
  if (mTopIndex == 0) {
    slider->SetValue(0.0f);
  } else if (static_cast<int64_t>(mTopIndex) == static_cast<int64_t>(count) - mMaxButtons) {
    slider->SetValue(1.0f);
  } else {
    slider->SetValue((static_cast<float>(mTopIndex) + 0.5f) * Step(count));
  }
}

bool TSelectPlayer::OnMessage(TMessage* message) {
  if (message->GetType() == kSliderValChanged) {
    TWindow* window = FindChild(message->GetName(), -1);
    if (!window) {
      ReportError("window", "selectplayer", 147, false);
      return false;
    }
    Slider* slider = KindCast<Slider>(window);
    if (!slider) {
      ReportError("slider", "selectplayer", 155, false);
      return false;
    }
    const int count = ProfileCount();
    const float step = Step(count);
    const int64_t lastTop = static_cast<int64_t>(count) - mMaxButtons;
    float v = slider->GetValue();
    int64_t top = 0;
    // Counts whole steps in the slider value, capped at the last top: 0.6 with step 0.25 gives top
    // 2 (0.6, then 0.35, then 0.1).
    while (v > step && top < lastTop) {
      v -= step;
      ++top;
    }
    // Refills only when the top moved; the slider is not reset here, so it keeps its own position.
    if (top != static_cast<int64_t>(mTopIndex)) {
      mTopIndex = static_cast<uint32_t>(top);
      SetPlayerChoices();
    }
    return true;
  }
  if (message->GetType() == kButtonPress) {
    const int number = ProfileButtonNumber(message->GetName());
    if (number < 0) return false;
    // Button numbers count from the top, so the profile index is mTopIndex plus the number.
    mSelectedIndex = mTopIndex + static_cast<uint32_t>(number);
    return true;
  }
  return false;
}
