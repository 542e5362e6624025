#include "game/shell/merlamainmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/button.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/audio/soundgroup.h"
#include "engine/platform/prefs/prefs.h"
#include "game/scenes/scenetest_testutil.h"

namespace {

// Picture colours (0xRRGGBB) of the scenery and the five characters.
constexpr uint32_t kBackground = 0x202020;
constexpr uint32_t kCharacterColours[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
// Where the characters stand before they walk in (x of their centres at
// 100, 200, ... and y 300) and how far they walk down.
constexpr int kCharacterY = 300;
constexpr int kYOffset = 100;
constexpr int kSize = 40;

// The menu's own keys; the profile area is [300, 500) x [50, 90).
constexpr const char* kMenuKeys =
    "w = 800, h = 600, fade = true, fadetime = 100, "
    "characterinitialdelay = 300, characterdelay = 200, charactermovetime = 150, charactersounddelay = 50, "
    "characteryoffset = 100, charactersound = 'sounds/step.ogg', "
    "text = { x = 300, y = 50, w = 200, h = 40, rotation = 0, fontname = '', lineheight = 14, flags = 5, "
    "         fontcolor = { 1, 1, 1, 1 }, hoverfontcolor = { 1, 0, 0, 1 }, dropshadowcolor = { 0, 0, 0, 1 }, "
    "         dropshadowoffset = 2, name = { x = 400, y = 60 }, profile = { x = 400, y = 80, text = 'changeprofile' } }";

class MainMenuTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Strings({{"welcome", "Welcome, %1%!"}, {"changeprofile", "Not you?"}});
    WriteSolid("menu/background.png", 800, 600, 0xFF000000u | kBackground);
    for (int i = 0; i < 5; ++i) {
      WriteSolid("menu/char" + std::to_string(i + 1) + ".png", kSize, kSize, 0xFF000000u | kCharacterColours[i]);
    }
    // Four button looks: normal, held, under the mouse and waiting.
    for (const char* look : {"normal", "held", "over", "wait"}) WriteSolid(std::string("menu/") + look + ".png", 60, 30, 0xFF808080u);
    // Long enough that every play is still counted when the intro ends.
    WriteSteady("sounds/step.ogg", 5.0);
    // The screens the buttons and the profile text open, as the menu's
    // script and the window library would.
    mScript->DoLuaString(
        "gMessageQueue = {} gCommandQueue = {}\n"
        "opened = {} function DoModal( name ) table.insert( opened, name ) end\n"
        "function Opened() return table.concat( opened, ',' ) end");
  }

  // The menu with the characters named in `characters` (1..5), the scenery
  // and the three buttons; `keys` replaces the menu's own keys.
  MerlaMainMenu* Build(const std::vector<int>& characters = {1, 2, 3, 4, 5}, const std::string& keys = kMenuKeys) {
    return Make<MerlaMainMenu>(mRoot, "{" + keys + "}", [&](MerlaMainMenu* menu) {
      Picture(menu, "background", "{ image = 'menu/background', x = 400, y = 300, flags = 5 }");
      for (int i : characters) {
        Picture(menu, "char" + std::to_string(i),
                "{ image = 'menu/char" + std::to_string(i) + "', x = " + std::to_string(100 * i) +
                    ", y = " + std::to_string(kCharacterY) + ", flags = 5 }");
      }
      int x = 100;
      for (const char* name : {"play", "options", "exit"}) {
        Button* button = Make<Button>(menu, "{ x = " + std::to_string(x) + ", y = 520, w = 60, h = 30, "
                                            "buttongraphics = { 'menu/normal', 'menu/held', 'menu/over', 'menu/wait' }, "
                                            "command = function() DoModal( 'scripts/" + name + ".lua' ) end }");
        button->SetName(name);
        x += 200;
      }
    });
  }
  void Picture(TWindow* parent, const std::string& name, const std::string& description) {
    AnimatedBitmap* bitmap = Make<AnimatedBitmap>(parent, description);
    bitmap->SetName(name.c_str());
  }

  // A left click at a screen point, as the player gives it.
  void Click(int x, int y) {
    for (int type : {kEventMouseMove, kEventMouseDown, kEventMouseUp}) {
      TEvent event;
      event.type = type;
      event.x = x;
      event.y = y;
      mWindows->HandleEvent(event);
    }
    Frame();
  }
  void MouseAt(int x, int y) {
    mSettings->mouseX = x;
    mSettings->mouseY = y;
  }
  // The screen loop runs the commands the buttons queued.
  std::string Opened() {
    return frameworktest::Eval(*mScript,
                               "for _, f in ipairs( gCommandQueue ) do f() end gCommandQueue = {} result = Opened()");
  }
  TVec2 Where(AnimatedBitmap* bitmap) { return bitmap->GetPosition(); }
  int Plays(MerlaMainMenu* menu) {
    SoundGroup* group = mAudio->Find(menu->GetCharacterSound());
    return group && group->sound ? group->sound->GetInstanceCount() : -1;
  }
};

// A new player: the characters step in one after another, each with its
// sound, while the buttons wait in their fourth image; the arrival of the
// last one frees the buttons. Without a profile there is no text to show
// and the profile area does not answer.
TEST_F(MainMenuTest, NewPlayerSeesTheCharactersWalkInBeforeTheButtonsWake) {
  MerlaMainMenu* menu = Build();
  ASSERT_EQ(menu->GetCharacters().size(), 5u);
  ASSERT_EQ(menu->GetScenery().size(), 1u);
  ASSERT_EQ(menu->GetButtons().size(), 3u);
  EXPECT_FALSE(menu->HasProfiles());
  for (AnimatedBitmap* bitmap : menu->GetCharacters()) EXPECT_EQ(bitmap->GetParent(), nullptr);
  for (Button* button : menu->GetButtons()) {
    EXPECT_EQ(button->GetCurrentImage(), MerlaMainMenu::kWaitingImage);
    EXPECT_TRUE(button->IsDisabled());
  }

  // Each character starts when the one before has waited its delay: the
  // first at once, the second 300 ms later, then every 200 ms.
  std::vector<uint32_t> starts;
  const uint32_t shown = [&] {
    FramesUntil([&] { return menu->GetState() == GameWindow::kShown; });
    return Now();
  }();
  for (AnimatedBitmap* character : menu->GetCharacters()) {
    ASSERT_TRUE(FramesUntil([&] { return mTweens->HasSequence(character->GetTransform()); }, 100));
    starts.push_back(Now() - shown);
    // Still waiting while characters walk.
    EXPECT_EQ(menu->GetButtons()[0]->GetCurrentImage(), MerlaMainMenu::kWaitingImage);
  }
  ASSERT_EQ(starts.size(), 5u);
  const int gaps[4] = {300, 200, 200, 200};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(static_cast<int>(starts[i + 1] - starts[i]), gaps[i], 20) << i;
  EXPECT_TRUE(menu->AreAllStarted());
  EXPECT_FALSE(menu->IsIntroDone());

  ASSERT_TRUE(FramesUntil([&] { return menu->IsIntroDone(); }, 50));
  Frame();
  for (int i = 0; i < 5; ++i) {
    const TVec2 at = Where(menu->GetCharacters()[static_cast<size_t>(i)]);
    EXPECT_FLOAT_EQ(at.x, 100.0f * (i + 1));
    EXPECT_FLOAT_EQ(at.y, kCharacterY + kYOffset);
    EXPECT_EQ(Pixel(100 * (i + 1), kCharacterY + kYOffset), kCharacterColours[i]);
    EXPECT_EQ(Pixel(100 * (i + 1), kCharacterY), kBackground);
  }
  FramesUntil([&] { return menu->GetSoundCountdowns().empty(); }, 10);
  EXPECT_EQ(Plays(menu), 5);
  for (Button* button : menu->GetButtons()) {
    EXPECT_EQ(button->GetCurrentImage(), Button::kImageNormal);
    EXPECT_FALSE(button->IsDisabled());
  }

  Click(400, 70);
  EXPECT_EQ(Opened(), "");
}

// The buttons do nothing while they wait, and open their screens once the
// intro is over.
TEST_F(MainMenuTest, ButtonsOpenTheirScreensOnlyAfterTheIntro) {
  MerlaMainMenu* menu = Build();
  FramesUntil([&] { return menu->AreAllStarted(); });
  ASSERT_FALSE(menu->IsIntroDone());
  Click(130, 535);
  EXPECT_EQ(Opened(), "");
  ASSERT_TRUE(FramesUntil([&] { return menu->IsIntroDone(); }));
  Frame();
  const struct {
    int x;
    const char* opened;
  } clicks[] = {{130, "scripts/play.lua"},
                {330, "scripts/play.lua,scripts/options.lua"},
                {530, "scripts/play.lua,scripts/options.lua,scripts/exit.lua"}};
  for (const auto& click : clicks) {
    Click(click.x, 535);
    Frame();
    EXPECT_EQ(Opened(), click.opened);
  }
}

// A returning player: the welcome text names the player, the texts light
// up under the mouse, and the profile text opens the player selection once
// the characters have arrived (and not before).
TEST_F(MainMenuTest, ReturningPlayerIsWelcomedAndCanChangeProfile) {
  mSettings->CreateNewUser("Ann");
  MerlaMainMenu* menu = Build();
  EXPECT_TRUE(menu->HasProfiles());
  mScript->DoLuaString("SetWelcomeName()");
  EXPECT_EQ(menu->GetWelcomeLabel()->GetTextSprite()->GetText(), TStr("Welcome, Ann!"));
  EXPECT_EQ(menu->GetWelcomeShadow()->GetTextSprite()->GetText(), TStr("Welcome, Ann!"));
  EXPECT_EQ(menu->GetProfileLabel()->GetTextSprite()->GetText(), TStr("Not you?"));
  EXPECT_EQ(menu->GetProfileShadow()->GetTextSprite()->GetText(), TStr("Not you?"));

  FramesUntil([&] { return menu->GetState() == GameWindow::kShown; });
  Click(400, 70);
  EXPECT_EQ(Opened(), "");  // too early
  MouseAt(400, 70);
  Frame();
  EXPECT_FALSE(menu->IsHovering());

  ASSERT_TRUE(FramesUntil([&] { return menu->IsIntroDone(); }));
  Frame();
  EXPECT_TRUE(menu->IsHovering());
  MouseAt(10, 10);
  Frame();
  EXPECT_FALSE(menu->IsHovering());
  // The area's right and bottom edges are outside it.
  Click(500, 70);
  Click(400, 90);
  EXPECT_EQ(Opened(), "");
  Click(300, 50);
  EXPECT_EQ(Opened(), "scripts/selectplayer.lua");
}

// The name is the player's text: markup in it is shown, not obeyed.
TEST_F(MainMenuTest, WelcomeShowsTheNameAsPlainText) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"Bo", "Welcome, Bo!"},
      {"<font size=90>Bo", "Welcome, \\<font size=90>Bo!"},
      {"<a href=x>link</a>", "Welcome, \\<a href=x>link\\</a>!"},
      {"back\\slash", "Welcome, back\\\\slash!"},
  };
  MerlaMainMenu* menu = Build();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mSettings->CreateNewUser(c.name);
    menu->SetWelcomeName();
    EXPECT_EQ(menu->GetWelcomeLabel()->GetTextSprite()->GetText(), TStr(c.shown));
  }
}

// Without a profile the welcome has an empty name; once the menu is gone
// the script function is gone with it.
TEST_F(MainMenuTest, WelcomeNameFunctionLivesWithTheMenu) {
  MerlaMainMenu* menu = Build();
  mScript->DoLuaString("SetWelcomeName()");
  EXPECT_EQ(menu->GetWelcomeLabel()->GetTextSprite()->GetText(), TStr("Welcome, !"));
  mWindows->ScheduleDelete(menu);
  Collect();
  EXPECT_EQ(frameworktest::Eval(*mScript, "result = type(SetWelcomeName)"), "nil");
}

// Content without "char1", or without any character, still ends its intro
// and frees the buttons; the texts then stand where the layout puts them.
TEST_F(MainMenuTest, IntroEndsWhateverCharactersTheLayoutHas) {
  const struct {
    const char* what;
    std::vector<int> characters;
  } cases[] = {
      {"none", {}},
      {"no char1", {2, 3, 4, 5}},
      {"char1 alone", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MerlaMainMenu* menu = Build(c.characters);
    EXPECT_EQ(menu->GetCharacters().size(), c.characters.size());
    EXPECT_TRUE(FramesUntil([&] { return menu->IsIntroDone(); }));
    Frame();
    for (Button* button : menu->GetButtons()) EXPECT_FALSE(button->IsDisabled());
    mWindows->ScheduleDelete(menu);
    Collect();
  }
}

// With no delays every character starts one frame after the other.
TEST_F(MainMenuTest, ZeroDelaysStartTheCharactersOnConsecutiveFrames) {
  std::string keys = kMenuKeys;
  for (const char* key : {"characterinitialdelay = 300", "characterdelay = 200"}) {
    const std::string from = key;
    keys.replace(keys.find(from), from.size(), from.substr(0, from.find('=') + 2) + "0");
  }
  MerlaMainMenu* menu = Build({1, 2, 3, 4, 5}, keys);
  FramesUntil([&] { return menu->GetState() == GameWindow::kShown; });
  for (size_t started = 1; started <= 5; ++started) {
    Frame();
    size_t running = 0;
    for (AnimatedBitmap* character : menu->GetCharacters()) running += mTweens->HasSequence(character->GetTransform());
    EXPECT_EQ(running, started);
  }
}

// Covered by another screen the characters stop where they are; uncovered
// they walk on, and a profile made meanwhile brings the texts.
TEST_F(MainMenuTest, CoveringFreezesTheCharactersAndUncoveringReadsTheProfilesAgain) {
  MerlaMainMenu* menu = Build();
  FramesUntil([&] { return menu->AreAllStarted(); });
  AnimatedBitmap* last = menu->GetCharacters().back();
  menu->Pause();
  EXPECT_TRUE(menu->IsPaused());
  const TVec2 frozen = Where(last);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FLOAT_EQ(Where(last).y, frozen.y);
  EXPECT_FALSE(menu->IsIntroDone());

  mSettings->CreateNewUser("Cy");
  EXPECT_FALSE(menu->HasProfiles());
  menu->Resume();
  EXPECT_FALSE(menu->IsPaused());
  EXPECT_TRUE(menu->HasProfiles());
  EXPECT_TRUE(FramesUntil([&] { return menu->IsIntroDone(); }));
  EXPECT_FLOAT_EQ(Where(last).y, kCharacterY + kYOffset);
}

// A layout without the "text" table or its parts ends the game with a
// report naming what is missing.
TEST_F(MainMenuTest, MissingTextTablesAreFatalReports) {
  const struct {
    const char* text;
    const char* logged;
  } cases[] = {
      {"", "ERROR:textTable   FILE:merlamainmenu LINE:77"},
      {"text = { profile = { } }", "ERROR:textNameTable   FILE:merlamainmenu LINE:82"},
      {"text = { name = { } }", "ERROR:textProfileTable   FILE:merlamainmenu LINE:87"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MerlaMainMenu* menu = Build({1}, std::string("w = 800, h = 600, ") + c.text);
    EXPECT_TRUE(LogHas(c.logged));
    EXPECT_TRUE(menu->GetCharacters().empty());
    mWindows->ScheduleDelete(menu);
    Collect();
  }
}

}  // namespace
