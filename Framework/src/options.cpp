/*
 * Runs the options window: volume sliders that act live and a full-screen toggle whose label names
 * the other mode. The constructor binds SaveVolumes and SetFullScreenToggleText into the game
 * script state, if there is one. PostInit reads the style labels, resolves them through the string
 * table, loads the stored levels into the sliders, may start the style's music and sets the toggle
 * label. OnMessage applies slider changes to the audio groups but skips the first
 * kOpeningSliderMessages. Volumes reach the prefs only through SaveVolumes, as integer
 * thousandths.
 */
#include "Framework/src/options.h"

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/settings.h"
#include "Framework/src/slider.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/stringtable.h"
#include "engine/script/message.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"

namespace {

// Levels are stored in thousandths, so 750 reads back as a volume of 0.75.
constexpr int kDefaultLevel = 750;

constexpr TStyleKey<OptionsLooks> kOptionsKeys[] = {
    StyleString("fullscreen", &OptionsLooks::fullScreenLabel),
    StyleString("window", &OptionsLooks::windowLabel),
    StyleString("optionsmusic", &OptionsLooks::music),
};

// This yields an empty string when there is no platform or string table.
TStr StringOf(TStr label) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
  return strings ? strings->GetString(label, "", "", "", "", "") : TStr();
}

bool IsFullScreen() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform && platform->IsFullScreen();
}

// The stored level as the volume it stands for.
float StoredVolume(const char* key) {
  TSettings* settings = TSettings::Instance();
  const int level = settings ? settings->prefs->GetInt(key, kDefaultLevel, -1) : kDefaultLevel;
  // A stored level of 500 becomes 0.5; with no settings, the result is 0.75.
  return static_cast<float>(level / 1000.0);
}

void StoreVolume(const char* key, float volume) {
  if (TSettings* settings = TSettings::Instance()) {
    // The cast truncates, so 0.7509 is stored as 750 and anything under 0.001 as 0.
    settings->prefs->SetInt(key, static_cast<int>(volume * 1000), -1, true);
  }
}

}  // namespace

TWindow* Options::Create() { return new Options; }

Options::Options() {
  mBindings.SetState(GetGameScriptState());
  // Without a script state nothing is bound, and the destructor's UnbindAll has nothing to undo.
  if (!mBindings.GetState()) return;
  mBindings.BindMember("SaveVolumes", this, &Options::SaveVolumes);
  mBindings.BindMember("SetFullScreenToggleText", this, &Options::SetFullScreenToggleText);
}

Options::~Options() { mBindings.UnbindAll(); }

Slider* Options::FindSlider(const char* name) { return KindCast<Slider>(FindChild(name, -1)); }

void Options::PostInit(TWindowStyle* style) {
  GameWindow::PostInit(style);
  ReadStyle(*style, kOptionsKeys, mLooks, ReportError);
  mFullScreenText = StringOf(mLooks.fullScreenLabel);
  mWindowText = StringOf(mLooks.windowLabel);
  mToggleButton = KindCast<Button>(FindChild("fullscreentoggle", -1));
  if (!mToggleButton) ReportError("fullscreentoggle", "options", 51, false);
  // Setting these values posts the slider messages that mIgnoreSliderMessages swallows.
  if (Slider* effects = FindSlider("sfxlevelslider")) effects->SetValue(StoredVolume("soundlevel"));
  if (Slider* music = FindSlider("musiclevelslider")) music->SetValue(StoredVolume("musiclevel"));
  const TStr& music = mLooks.music;
  AudioManager* audio = AudioManager::Instance();
  if (!music.IsEmpty() && audio && audio->GetState(music) == 0) SetMusic(music);
  SetFullScreenToggleText();
}

bool Options::OnMessage(TMessage* message) {
  if (message->GetType() != kSliderValChanged) return false;
  // Each ignored message returns false, so it counts as unhandled and changes no volume.
  if (mIgnoreSliderMessages > 0) {
    --mIgnoreSliderMessages;
    return false;
  }
  AudioManager* audio = AudioManager::Instance();
  if (message->GetName() == "sfxlevelslider") {
    Slider* slider = FindSlider("sfxlevelslider");
    // A message naming a slider that cannot be found as a game slider is left unhandled.
    if (!slider) return false;
    if (audio) {
      audio->SetGroupVolume(AudioManager::kEffectsGroup, slider->GetValue());
      audio->SetGroupVolume(0, slider->GetValue());
    }
    return true;
  }
  if (message->GetName() == "musiclevelslider") {
    Slider* slider = FindSlider("musiclevelslider");
    if (!slider) return false;
    if (audio) audio->SetGroupVolume(AudioManager::kMusicGroup, slider->GetValue());
    return true;
  }
  return false;
}

bool Options::CreateTextures() {
  SetFullScreenToggleText();
  return true;
}

void Options::SaveVolumes() {
  if (Slider* effects = FindSlider("sfxlevelslider")) StoreVolume("soundlevel", effects->GetValue());
  if (Slider* music = FindSlider("musiclevelslider")) StoreVolume("musiclevel", music->GetValue());
}

void Options::SetFullScreenToggleText() {
  // In full screen the button offers the window text, and otherwise the full-screen text.
  if (mToggleButton) mToggleButton->SetText(IsFullScreen() ? mWindowText : mFullScreenText);
}
