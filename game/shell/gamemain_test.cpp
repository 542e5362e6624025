#include "game/shell/gamemain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamewindow.h"
#include "Framework/src/mouseoverlay.h"
#include "Framework/src/options.h"
#include "Framework/src/selectplayer.h"
#include "Framework/src/settings.h"
#include "Framework/src/slider.h"
#include "Framework/src/splashscreen.h"
#include "Framework/src/storyboard/storyboard.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/settings.h"
#include "engine/script/message.h"
#include "engine/ui/modalwindow.h"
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
#include "game/shell/gameshelltest_testutil.h"
#include "game/shell/map.h"
#include "game/shell/merlamainmenu.h"
#include "oslayer/win32/input.h"

namespace {

using Journal = std::vector<std::string>;

// Records the modals' closing announcements, as a screen script waits for
// them.
class TClosedListener : public TMessageListener {
 public:
  explicit TClosedListener(Journal* journal) : mJournal(journal) {}
  bool OnMessage(TMessage* message) override {
    if (message->GetType() == kModalClosed) mJournal->push_back(std::string("closed ") + message->GetName().CStr());
    return false;
  }

 private:
  Journal* mJournal;
};

// A modal that notes the keys that reach it.
class TKeyModal : public TModalWindow {
 public:
  explicit TKeyModal(Journal* journal) : mJournal(journal) {}
  bool OnKeyDown(char key, int) override {
    mJournal->push_back(GetName().CStr() + std::string(" key ") + std::to_string(key));
    return true;
  }

 private:
  Journal* mJournal;
};

// A window that notes, when it goes, whether the managers it would call
// and the engine's sound manager are still there.
class TManagerUser : public TWindow {
 public:
  explicit TManagerUser(Journal* journal) : mJournal(journal) {}
  ~TManagerUser() override {
    TPlatform* platform = TPlatform::GetInstance();
    mJournal->push_back(std::string("window gone:") + (AudioManager::Instance() ? " audio" : "") +
                        (TransformManager::Instance() ? " tweens" : "") +
                        (platform && platform->GetSoundManager() ? " sound" : ""));
  }

 private:
  Journal* mJournal;
};

class GameMainTest : public gameshelltest::GameShellTest {
 protected:
  static TModalWindow* Push(TPlatform* platform, TModalWindow* modal, const char* name) {
    modal->SetName(name);
    platform->GetWindowManager()->PushModal(modal);
    return modal;
  }
};

TEST_F(GameMainTest, StartUpMakesTheManagersAndAnUnfilledRootAndShutdownUndoesThem) {
  TWindow* root = nullptr;
  RunGame(
      [&](TPlatform* platform) {
        EXPECT_NE(DeltaTime::Instance(), nullptr);
        EXPECT_NE(TSettings::Instance(), nullptr);
        EXPECT_NE(AudioManager::Instance(), nullptr);
        EXPECT_NE(TransformManager::Instance(), nullptr);
        // The clock ticks with the per-frame tasks; both managers wait
        // paused until they get work.
        EXPECT_TRUE(platform->GetTaskList()->Contains(DeltaTime::Instance()));
        EXPECT_TRUE(DeltaTime::Instance()->IsPaused(TransformManager::Instance()));
        EXPECT_TRUE(DeltaTime::Instance()->IsPaused(AudioManager::Instance()));
        TWindowManager* manager = platform->GetWindowManager();
        root = manager->GetRootWindow();
        auto* screen = dynamic_cast<TScreen*>(root);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->GetNoFill());
        EXPECT_EQ(manager->GetTopModal(), root);
        EXPECT_EQ(root->GetWidth(), 800);
        EXPECT_EQ(root->GetHeight(), 600);
        // Without stored preferences the game starts full screen.
        EXPECT_TRUE(platform->IsFullScreen());
        EXPECT_EQ(std::string(GetConfig("vsync", "").CStr()), "1");
        EXPECT_EQ(std::string(GetConfig("gamename", "").CStr()), "Merlafund");
        EXPECT_EQ(GetConfig("encryptionkey", "").Length(), 12);
        machine().Close();
      },
      [&](TPlatform* platform) {
        EXPECT_EQ(TSettings::Instance(), nullptr);
        EXPECT_EQ(DeltaTime::Instance(), nullptr);
        EXPECT_EQ(AudioManager::Instance(), nullptr);
        EXPECT_EQ(TransformManager::Instance(), nullptr);
        // The window script and the cursor trail's task: the trail is an
        // overlay, which goes with the window manager.
        EXPECT_EQ(platform->GetTaskList()->Count(), 2);
        EXPECT_EQ(platform->GetWindowManager()->GetTopModal(), root);
      });
}

// Layout scripts that ask for the game's window types get the game's
// screens.
// The player record comes up with the settings, so the start-up script can
// use it, and the game main saves it at shutdown: a change made only in
// memory (SetGameComplete) is what the next start loads.
TEST_F(GameMainTest, ThePlayerRecordIsLoadedAtStartUpAndSavedAtShutdown) {
  Write("assets/scripts/mainloop.lua",
        "if GetNumUsers() == 0 then CreateNewUser('Ann') NewGame() SetGameComplete() end\n"
        "complete = GetGameComplete() and 1 or 0\n");
  for (int run = 0; run < 2; ++run) {
    RunGame(
        [&](TPlatform* platform) {
          ASSERT_NE(PlayerData::Instance(), nullptr);
          Pump(platform);
          EXPECT_EQ(platform->GetWindowManager()->GetWindowScript()->GetGlobalNumber("complete"), 1);
          EXPECT_EQ(PlayerData::Instance()->record.money, PlayerData::kStartMoney);
          machine().Close();
        },
        [&](TPlatform*) { EXPECT_EQ(PlayerData::Instance(), nullptr); });
  }
}

TEST_F(GameMainTest, TheGamesWindowTypesAreRegistered) {
  const struct {
    const char* type;
    TWindowCreator creator;
    TClassId kind;
  } cases[] = {
      {"SplashScreen", &SplashScreen::Create, SplashScreen::ClassId()},
      {"GameWindow", &GameWindow::Create, GameWindow::ClassId()},
      {"Storyboard", &Storyboard::Create, Storyboard::ClassId()},
      {"GamePlay", &GamePlay::Create, GamePlay::ClassId()},
      {"MerlaMainMenu", &MerlaMainMenu::Create, MerlaMainMenu::ClassId()},
      {"Map", &Map::Create, Map::ClassId()},
  };
  RunGame([&](TPlatform* platform) {
    TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.type);
      EXPECT_EQ(script->FindWindowType(c.type), c.creator);
      TWindowCreator creator = script->FindWindowType(c.type);
      ASSERT_NE(creator, nullptr);
      TWindow* made = creator();
      EXPECT_TRUE(made->IsKindOf(c.kind));
      EXPECT_TRUE(made->IsKindOf(GameWindow::ClassId()));
      EXPECT_EQ(std::string(made->GetClassName()), c.type);
      delete made;
    }
    machine().Close();
  });
}

// All of the game's types, in the order start-up registers them; after
// start-up each name makes its class, the engine's three included.
TEST_F(GameMainTest, EveryGameWindowTypeIsRegisteredInItsPlace) {
  const struct {
    const char* type;
    TWindowCreator creator;
    TClassId kind;
  } expected[] = {
      {"Button", &Button::Create, Button::ClassId()},
      {"OptionsWindow", &Options::Create, Options::ClassId()},
      {"SelectPlayerWindow", &TSelectPlayer::Create, TSelectPlayer::ClassId()},
      {"SplashScreen", &SplashScreen::Create, SplashScreen::ClassId()},
      {"GameWindow", &GameWindow::Create, GameWindow::ClassId()},
      {"MerlaMainMenu", &MerlaMainMenu::Create, MerlaMainMenu::ClassId()},
      {"TextEdit", &CustomTextEdit::Create, CustomTextEdit::ClassId()},
      {"DialogWindow", &DialogWindow::Create, DialogWindow::ClassId()},
      {"Slider", &Slider::Create, Slider::ClassId()},
      {"AnimatedBitmap", &AnimatedBitmap::Create, AnimatedBitmap::ClassId()},
      {"Map", &Map::Create, Map::ClassId()},
      {"Storyboard", &Storyboard::Create, Storyboard::ClassId()},
      {"GamePlay", &GamePlay::Create, GamePlay::ClassId()},
      {"GamePlayHud", &GamePlayHud::Create, GamePlayHud::ClassId()},
      {"GamePlaySummary", &GamePlaySummary::Create, GamePlaySummary::ClassId()},
      {"MinigamePriceMatch", &MinigamePriceMatch::Create, MinigamePriceMatch::ClassId()},
      {"MinigamePriceBuilder", &MinigamePriceBuilder::Create, MinigamePriceBuilder::ClassId()},
      {"MinigameSortItem", &MinigameSortItem::Create, MinigameSortItem::ClassId()},
      {"MinigamePriceGuess", &MinigamePriceGuess::Create, MinigamePriceGuess::ClassId()},
      {"MinigameMenu", &MinigameMenu::Create, MinigameMenu::ClassId()},
      {"Tutorial", &Tutorial::Create, Tutorial::ClassId()},
  };
  const auto types = GameWindowTypes();
  ASSERT_EQ(types.size(), std::size(expected));
  for (size_t i = 0; i < types.size(); ++i) {
    SCOPED_TRACE(expected[i].type);
    EXPECT_STREQ(types[i].name, expected[i].type);
    EXPECT_EQ(types[i].creator, expected[i].creator);
  }
  RunGame([&](TPlatform* platform) {
    TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
    for (const auto& c : expected) {
      SCOPED_TRACE(c.type);
      TWindowCreator creator = script->FindWindowType(c.type);
      ASSERT_EQ(creator, c.creator);
      TWindow* made = creator();
      EXPECT_TRUE(made->IsKindOf(c.kind));
      delete made;
    }
    machine().Close();
  });
}

// The game's buttons and sliders replace the engine's under the same type
// names; the scene's panels are made by theirs.
TEST_F(GameMainTest, LayoutScriptsAskingForAButtonOrASliderGetTheGamesOwn) {
  RunGame([&](TPlatform* platform) {
    TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
    const struct {
      const char* type;
      TWindowCreator creator;
    } cases[] = {{"Button", &Button::Create},
                 {"Slider", &Slider::Create},
                 {"GamePlayHud", &GamePlayHud::Create},
                 {"GamePlaySummary", &GamePlaySummary::Create},
                 {"MinigamePriceBuilder", &MinigamePriceBuilder::Create},
                 {"MinigamePriceGuess", &MinigamePriceGuess::Create},
                 {"MinigameMenu", &MinigameMenu::Create},
                 {"MinigamePriceMatch", &MinigamePriceMatch::Create},
                 {"MinigameSortItem", &MinigameSortItem::Create},
                 {"Tutorial", &Tutorial::Create}};
    for (const auto& c : cases) {
      TWindowCreator creator = script->FindWindowType(c.type);
      ASSERT_EQ(creator, c.creator) << c.type;
      TWindow* made = creator();
      EXPECT_EQ(std::string(made->GetClassName()), c.type);
      delete made;
    }
    machine().Close();
  });
}

// The start-up script comes from the game's assets; tests bring their own.
TEST_F(GameMainTest, TheStartUpScriptRunsOnceInTheWindowScriptWithTheManagersBound) {
  Write("assets/scripts/mainloop.lua", "runs = (runs or 0) + 1\nusers = GetNumUsers()\n");
  RunGame([&](TPlatform* platform) {
    TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
    Pump(platform);
    EXPECT_EQ(script->GetGlobalNumber("runs"), 1);
    EXPECT_EQ(script->GetGlobalNumber("users"), 0);
    machine().Close();
  });
}

TEST_F(GameMainTest, AStartUpScriptThatFailsIsLoggedAndTheGameGoesOn) {
  Write("assets/scripts/mainloop.lua", "runs = 1\nerror('no screens')\n");
  RunGame([&](TPlatform* platform) {
    EXPECT_TRUE(scenario().LogContains("Failed to run script scripts/mainloop.lua"));
    Pump(platform);
    EXPECT_EQ(platform->GetWindowManager()->GetTopModal(), platform->GetWindowManager()->GetRootWindow());
    machine().Close();
  });
}

TEST_F(GameMainTest, ACloseWithModalsAboveTheRootPopsThemTopFirstBeforeTheLastDispatch) {
  Journal journal;
  std::vector<std::string> ids;
  RunGame([&](TPlatform* platform) {
    TWindowManager* manager = platform->GetWindowManager();
    manager->AddMessageListener(new TClosedListener(&journal));
    for (const char* name : {"first", "second", "third"}) {
      ids.insert(ids.begin(), Push(platform, new TModalWindow, name)->GetIdString().CStr());
    }
    machine().Close();
  }, [&](TPlatform* platform) {
    TWindowManager* manager = platform->GetWindowManager();
    EXPECT_EQ(manager->GetTopModal(), manager->GetRootWindow());
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0);
  });
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(journal, (Journal{"closed " + ids[0], "closed " + ids[1], "closed " + ids[2]}));
}

// A screen waits in DoModal for a menu it opened and then calls one of its
// own functions. Quitting with the menu open closes the menu first and lets
// the screen's script go on while the screen stands, so the call finds its
// function: the modals go one at a time, each close heard before the next.
TEST_F(GameMainTest, QuittingWithANestedModalOpenLetsTheScreenBelowHearItWhileItStands) {
  Write("assets/scripts/mainloop.lua",
        "return function()\n"
        "  PushModal( 'main' )\n"
        "  ReadFile( 'scripts/screen.lua' )\n"
        "  while true do\n"
        "    if gRun then local run = gRun gRun = nil loadstring( run )() end\n"
        "    WaitForMessage()\n"
        "  end\n"
        "end\n");
  // The screen's own functions (SetPlayerChoices here) go with the screen.
  Write("assets/scripts/screen.lua",
        "kMaxProfileButtons = 1\n"
        "SelectPlayerWindow{ name = 'screen', x = 0, y = 0, w = 800, h = 600 }()\n"
        "function OpenMenu()\n"
        "  local choice = DoModal( 'scripts/menu.lua' )\n"
        "  SetPlayerChoices()\n"
        "  after = 'went on with ' .. tostring( choice )\n"
        "end\n");
  Write("assets/scripts/menu.lua", "Window{ name = 'menu', x = 100, y = 100, w = 200, h = 100 }()\n");
  std::string after;
  RunGame(
      [&](TPlatform* platform) {
        ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "screen") != nullptr; }));
        platform->GetWindowManager()->GetWindowScript()->SetGlobal("gRun", "OpenMenu()");
        ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "menu") != nullptr; }));
        scenario().ClearLog();
        machine().Close();
      },
      [&](TPlatform* platform) { after = Global(platform, "after"); });
  EXPECT_EQ(after, "went on with nil");  // the menu answered nothing
  for (const std::string& line : scenario().LogLines()) {
    EXPECT_EQ(line.find("lua_resume"), std::string::npos) << line;
    EXPECT_EQ(line.find("a nil value"), std::string::npos) << line;
  }
}

TEST_F(GameMainTest, EscapeAsksTheQuitQuestionUnlessItIsAlreadyOnTop) {
  Journal journal;
  RunGame([&](TPlatform* platform) {
    TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
    script->DoLuaString("asked = 0 function DisplayQuitVerify() asked = asked + 1 end");
    Push(platform, new TKeyModal(&journal), "menu");
    machine().PressKey(win32::VK_ESCAPE);
    Pump(platform);
    EXPECT_EQ(script->GetGlobalNumber("asked"), 1);
    Push(platform, new TKeyModal(&journal), "quitverify");
    machine().PressKey(win32::VK_ESCAPE);
    Pump(platform);
    EXPECT_EQ(script->GetGlobalNumber("asked"), 1);
    machine().Close();
  });
  // Both keys went on to the window manager as well.
  EXPECT_EQ(journal, (Journal{"menu key 27", "quitverify key 27"}));
}

TEST_F(GameMainTest, TheLoopKeepsTheMouseForTheScreensWhetherOrNotAWindowTakesIt) {
  RunGame([&](TPlatform* platform) {
    TSettings* settings = TSettings::Instance();
    machine().MoveMouse(120, 80);
    Pump(platform);
    EXPECT_EQ(settings->mouseX, 120);
    EXPECT_EQ(settings->mouseY, 80);
    EXPECT_FALSE(settings->leftButtonDown);
    machine().PressButton(win32::input::MouseButton::kLeft);
    Pump(platform);
    EXPECT_TRUE(settings->leftButtonDown);
    machine().ReleaseButton(win32::input::MouseButton::kLeft);
    Pump(platform);
    EXPECT_FALSE(settings->leftButtonDown);
    machine().Close();
  });
}

TEST_F(GameMainTest, TheFullScreenChoiceIsStoredWhenThePlayerToggles) {
  RunGame([&](TPlatform* platform) {
    ASSERT_TRUE(platform->IsFullScreen());
    machine().PressKeyWith({win32::VK_MENU}, win32::VK_RETURN);
    Pump(platform);
    EXPECT_FALSE(platform->IsFullScreen());
    EXPECT_EQ(TSettings::Instance()->prefs->GetInt("fullscreen", -7, -1), 0);
    machine().Close();
  });
}

// The managers go after the windows that use them and before the engine's
// sound manager.
TEST_F(GameMainTest, WindowsBelowTheRootGoWhileTheManagersAndTheSoundStillExist) {
  Journal journal;
  RunGame([&](TPlatform* platform) {
    platform->GetWindowManager()->GetRootWindow()->AddChild(new TManagerUser(&journal), false);
    machine().Close();
  }, [&](TPlatform* platform) {
    journal.push_back(platform->GetSoundManager() ? "sound left" : "no sound");
  });
  EXPECT_EQ(journal, (Journal{"window gone: audio tweens sound", "sound left"}));
}

// Layout scripts that ask for "AnimatedBitmap" get the game's animated
// picture.
TEST_F(GameMainTest, AnimatedBitmapsAreMadeByName) {
  RunGame([&](TPlatform* platform) {
    TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
    EXPECT_EQ(script->FindWindowType("AnimatedBitmap"), &AnimatedBitmap::Create);
    machine().Close();
  });
}

// The mouse trail behind the pointer the player moves: the game loop
// records the pointer, the overlay's task feeds it to the particle script
// once per drawn frame, and each fed position starts a particle there.
TEST_F(GameMainTest, TheMouseTrailFollowsThePointerThroughTheGameLoop) {
  Write("assets/particles/mouse.lua",
        "pPosition:Init(dMouse)\n"
        "SetNumParticles(50)\n"
        "function Update(seconds)\n"
        "  if gActive then CreateParticles(1) end\n"
        "  gActive = false\n"
        "end\n");
  std::vector<TVec2> trail;
  RunGame([&](TPlatform* platform) {
    auto* overlay = new MouseOverlay;
    platform->GetWindowManager()->AddOverlayWindow(overlay);
    // The first tick after start-up spans the start-up itself: a frame that
    // long would not advance the particles.
    for (int guard = 0; guard < 50 && DeltaTime::Instance()->GetDelta() >= MouseOverlay::kMaxStepMs; ++guard) {
      scenario().Step(5);
      Pump(platform);
    }
    for (int i = 0; i < 6; ++i) {
      const int x = 200 + 40 * i, y = 300 - 25 * i;
      machine().MoveMouse(x, y);
      for (int guard = 0; guard < 50 && overlay->GetLastX() != x; ++guard) {
        scenario().Step(5);
        Pump(platform);
      }
      ASSERT_EQ(overlay->GetLastX(), x);
      ASSERT_EQ(overlay->GetLastY(), y);
    }
    for (float* block : overlay->GetParticleSystem()->GetParticles().Live()) trail.insert(trail.begin(), {block[0], block[1]});
    machine().Close();
  });
  ASSERT_EQ(trail.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(trail[static_cast<size_t>(i)].x, 200 + 40 * i);
    EXPECT_EQ(trail[static_cast<size_t>(i)].y, 300 - 25 * i);
  }
}

// The game's cursor trail is made at start-up, published as "mouse" for the
// scenes and minigames, and drawn as an overlay.
TEST_F(GameMainTest, TheCurrencyCursorIsMadePublishedAndOverlaid) {
  RunGame([&](TPlatform* platform) {
    ASSERT_NE(TSettings::Instance(), nullptr);
    const auto& named = TSettings::Instance()->namedWindows;
    const auto found = named.find("mouse");
    ASSERT_NE(found, named.end());
    EXPECT_TRUE(found->second->IsKindOf(CurrencyMouseOverlay::ClassId()));
    EXPECT_TRUE(found->second->IsKindOf(MouseOverlay::ClassId()));
    // Drawn above every modal window: the manager's overlays hold it.
    const auto& overlays = platform->GetWindowManager()->GetOverlays();
    EXPECT_NE(std::find(overlays.begin(), overlays.end(), found->second), overlays.end());
    machine().Close();
  });
}

}  // namespace
