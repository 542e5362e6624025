#include "game/shell/gamemain.h"

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamewindow.h"
#include "Framework/src/options.h"
#include "Framework/src/selectplayer.h"
#include "Framework/src/settings.h"
#include "Framework/src/slider.h"
#include "Framework/src/splashscreen.h"
#include "Framework/src/storyboard/storyboard.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/gameplaysummary.h"
#include "game/scenes/minigamemenu.h"
#include "game/scenes/minigamepricebuilder.h"
#include "game/scenes/minigamepriceguess.h"
#include "game/scenes/minigamepricematch.h"
#include "game/scenes/minigamesortitem.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/tutorial.h"
#include "game/shell/currencymouseoverlay.h"
#include "game/shell/customtextedit.h"
#include "game/shell/dialogwindow.h"
#include "game/shell/map.h"
#include "game/shell/merlamainmenu.h"

namespace {

// The preferences cipher's key: twelve characters, fixed for the game's
// life, since changing it makes every saved profile unreadable.
constexpr const char* kPrefsKey = "Wm3kQ8zLp2Xr";

// A manager is made once; a second request keeps the first.
template <class T>
T* CreateManager() {
  if (!T::Instance()) new T;
  return T::Instance();
}

template <class T>
void DestroyManager() {
  delete T::Instance();  // the destructor clears the instance
}

TWindowScript* WindowScript(TPlatform* platform) {
  TWindowManager* manager = platform->GetWindowManager();
  return manager ? manager->GetWindowScript() : nullptr;
}

void SetUpRenderer() {
  TRenderer* renderer = TRenderer::Instance();
  if (!renderer) return;
  renderer->SetTexture(TTexturePtr());
  renderer->SetHint("fps", "0");
  renderer->SetHint("new_subtractive", "1");
  renderer->SetHint("new_render_blend", "1");
}

void SetTitle(TPlatform* platform) {
  TStringTable* strings = platform->GetStringTable();
  if (strings) platform->SetWindowTitle(strings->GetString("windowtitle", "", "", "", "", ""));
}

// The settings set the display through the facade.
void InstallDisplayControl(TPlatform* platform) {
  TDisplayControl control;
  control.setDisplay = [platform](int width, int height, bool fullScreen) {
    platform->SetDisplay(width, height, fullScreen);
  };
  control.isFullScreen = [platform] { return platform->IsFullScreen(); };
  SetDisplayControl(std::move(control));
}

void SetCursors(TPlatform* platform) {
  // Cursors are shaped by their alpha.
  platform->SetCursor(TTexture::Get("cursor/pointer_soft", 2), 0, 0, false);
  platform->SetCursor(TTexture::Get("cursor/pointer", 2), 0, 0, true);
}

void OnKeyDown(TPlatform* platform, const TEvent& event) {
  if (event.code != kKeyEscape) return;
  TWindowManager* manager = platform->GetWindowManager();
  TWindow* top = manager ? manager->GetTopModal() : nullptr;
  // A second Escape while the question is up goes to the question itself.
  if (top && top->GetName() == "quitverify") return;
  if (TWindowScript* script = WindowScript(platform)) script->DoLuaString("DisplayQuitVerify();");
}

void OnFullScreenToggled(TPlatform* platform) {
  TSettings* settings = TSettings::Instance();
  if (settings && settings->prefs) settings->prefs->SetInt("fullscreen", platform->IsFullScreen() ? 1 : 0, -1, true);
}

// The game's window types, in the order they are registered.
const GameWindowType kGameWindowTypes[] = {
    {"Button", &Button::Create},
    {"OptionsWindow", &Options::Create},
    {"SelectPlayerWindow", &TSelectPlayer::Create},
    {"SplashScreen", &SplashScreen::Create},
    {"GameWindow", &GameWindow::Create},
    {"MerlaMainMenu", &MerlaMainMenu::Create},
    {"TextEdit", &CustomTextEdit::Create},
    {"DialogWindow", &DialogWindow::Create},
    {"Slider", &Slider::Create},
    {"AnimatedBitmap", &AnimatedBitmap::Create},
    {"Map", &Map::Create},
    {"Storyboard", &Storyboard::Create},
    {"GamePlay", &GamePlay::Create},
    {"GamePlayHud", &GamePlayHud::Create},
    {"GamePlaySummary", &GamePlaySummary::Create},
    {"MinigamePriceMatch", &MinigamePriceMatch::Create},
    {"MinigamePriceBuilder", &MinigamePriceBuilder::Create},
    {"MinigameSortItem", &MinigameSortItem::Create},
    {"MinigamePriceGuess", &MinigamePriceGuess::Create},
    {"MinigameMenu", &MinigameMenu::Create},
    {"Tutorial", &Tutorial::Create},
};

}  // namespace

std::span<const GameWindowType> GameWindowTypes() { return kGameWindowTypes; }

void ConfigureGame() {
  SetConfig("gamename", "Merlafund");
  SetConfig("publisher", "Wendak");
  SetConfig("encryptionkey", kPrefsKey);
  SetConfig("brokenindexedverts", "1");
  // Typed characters reach the windows as UTF-16 and the fields as UTF-8:
  // the narrow messages carry the ANSI code page's bytes, which the name
  // field (and every text the game draws) would read as broken UTF-8.
  SetConfig("utf8mode", "1");
}

void GameStartUp(TPlatform* platform) {
  DeltaTime* clock = CreateManager<DeltaTime>();
  TWindowManager* manager = platform->GetWindowManager();
  CreateManager<TSettings>();
  CreateManager<PlayerData>();
  AudioManager* audio = CreateManager<AudioManager>();
  TransformManager* tweens = CreateManager<TransformManager>();
  SetUpRenderer();
  SetTitle(platform);
  // Both managers unpause their entries when they get work.
  clock->AddToUpdateList(tweens, true);
  clock->AddToUpdateList(audio, true);
  platform->AddTask(clock);
  InstallDisplayControl(platform);
  TSettings::Instance()->ApplySettings();
  SetCursors(platform);
  if (manager) {
    for (const GameWindowType& type : GameWindowTypes()) manager->RegisterWindowType(type.name, type.creator);
  }
  if (TWindowScript* script = WindowScript(platform)) script->RunScript("scripts/mainloop.lua");
  // The cursor trail, drawn above every modal window; scenes and minigames
  // find it by its name.
  if (manager) {
    TWindow* mouse = CurrencyMouseOverlay::Create();
    if (TSettings* settings = TSettings::Instance()) settings->namedWindows["mouse"] = mouse;
    manager->AddOverlayWindow(mouse);
  }
  if (TScreen* root = manager ? dynamic_cast<TScreen*>(manager->GetRootWindow()) : nullptr) root->SetNoFill(true);
  SetConfig("vsync", "1");
}

bool GameHandleEvent(TPlatform* platform, TEvent& event) {
  TSettings* settings = TSettings::Instance();
  switch (event.type) {
    case kEventClose:
    case kEventQuit:
      return false;
    case kEventMouseDown:
      if (settings) settings->leftButtonDown = true;
      break;
    case kEventMouseUp:
      if (settings) settings->leftButtonDown = false;
      break;
    case kEventMouseMove:
      if (settings) {
        settings->mouseX = event.x;
        settings->mouseY = event.y;
      }
      break;
    case kEventKeyDown:
      OnKeyDown(platform, event);
      break;
    case kEventFullScreenToggled:
      OnFullScreenToggled(platform);
      break;
    default:
      break;
  }
  if (TWindowManager* manager = platform->GetWindowManager()) manager->HandleEvent(event);
  return true;
}

namespace {

// How many modals shutdown closes one by one, letting scripts hear each.
constexpr int kShutdownTurns = 64;

bool IsAboveRoot(TWindowManager* manager) {
  return manager->GetTopModal() && manager->GetTopModal() != manager->GetRootWindow();
}

}  // namespace

void GameShutDown(TPlatform* platform, TEvent& event) {
  TWindowManager* manager = platform->GetWindowManager();
  if (manager) {
    // Each modal above the root closes in turn, top first, with its normal
    // notifications, each heard before the next modal goes: a script waiting
    // in DoModal for the top one then goes on while the screen that opened
    // it still stands, instead of calling into functions gone with it. A
    // script that keeps opening modals as they close gets only so many turns.
    event.type = kEventIdle;
    for (int turn = 0; turn < kShutdownTurns && IsAboveRoot(manager); ++turn) {
      manager->PopModalNamed(manager->GetTopModal()->GetIdString());
      manager->HandleEvent(event);
    }
    while (IsAboveRoot(manager)) manager->PopModalNamed(manager->GetTopModal()->GetIdString());
    manager->HandleEvent(event);
  }
  if (PlayerData* player = PlayerData::Instance()) player->SaveProfile();
  DestroyManager<TSettings>();
  if (DeltaTime* clock = DeltaTime::Instance()) platform->RemoveTask(clock);
  DestroyManager<DeltaTime>();
  // The windows below the root go now, while the managers they call in their
  // destructors still exist; the managers then go before the engine's sound
  // manager, whose sounds the audio manager stops.
  if (manager && manager->GetRootWindow()) {
    manager->GetRootWindow()->DeleteChildren();
    manager->DeleteScheduledWindows();
  }
  DestroyManager<TransformManager>();
  DestroyManager<AudioManager>();
  DestroyManager<PlayerData>();
  SetDisplayControl(TDisplayControl());
}

void GameLoop(TPlatform* platform, TEvent& event) {
  do {
    platform->GetEvent(&event);
  } while (GameHandleEvent(platform, event));
}

int GameMain(TPlatform* platform, const char*) {
  GameStartUp(platform);
  TEvent event;
  GameLoop(platform, event);
  GameShutDown(platform, event);
  return 0;
}
