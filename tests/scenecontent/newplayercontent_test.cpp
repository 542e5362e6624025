// The game's new-player name dialog: "ok" on a name it refuses (blanks
// only, or a name already in use) says why in the dialog and leaves the
// keyboard with the name field, so what is typed next goes on the name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/src/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/text.h"
#include "game/shell/customtextedit.h"
#include "tests/scenecontent/scenecontenttest_testutil.h"

namespace {

using scenecontenttest::SceneContentTest;

TEST_F(SceneContentTest, NewPlayerDialogSaysWhyItRefusesANameAndKeepsTheKeyboardInTheField) {
  struct Case {
    const char* what;
    std::u16string refused;  // typed, then "ok"
    const char* reason;      // the string key of the line shown
    std::u16string more;     // typed next
    const char* field;       // the field's text then
    const char* taken;       // the name "ok" then gives
  };
  const Case cases[] = {
      {"blanks only", u"   ", "nameblank", u"Bo", "   Bo", "Bo"},
      {"a name in use", u"Ann", "nameinuse", u"e", "Anne", "Anne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play([&](TPlatform* platform) {
      TSettings::Instance()->CreateNewUser("Ann");
      Run(platform, "gName = DoModal( 'scripts/newplayer.lua' )");
      ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "ok") != nullptr; }));
      RunFor(platform, 500);  // the dialog has come in
      auto* field = KindCast<CustomTextEdit>(Find(platform, "playername"));
      ASSERT_NE(field, nullptr);
      // The line under the field that says why a name was refused.
      auto reason = [&] {
        auto* line = KindCast<TText>(Find(platform, "namerefused"));
        return std::string(line ? line->GetText().CStr() : "<no line>");
      };
      EXPECT_EQ(reason(), "");
      TWindow* ok = Find(platform, "ok");
      auto pressOk = [&] { ClickIn(platform, ok, ok->GetWidth() / 2, ok->GetHeight() / 2); };

      machine().Type(c.refused);
      Pump(platform);
      pressOk();
      RunFor(platform, 100);
      const std::string why = platform->GetStringTable()->GetString(c.reason).CStr();
      EXPECT_EQ(why.find("#####"), std::string::npos) << c.reason;
      EXPECT_EQ(reason(), why);
      EXPECT_TRUE(ok->IsShown());
      EXPECT_EQ(platform->GetWindowManager()->GetFocus(), field);
      EXPECT_EQ(Global(platform, "gName"), "nil");

      machine().Type(c.more);
      Pump(platform);
      EXPECT_STREQ(field->GetPlainText().CStr(), c.field);
      pressOk();
      EXPECT_EQ(reason(), "");  // read while the dialog goes
      ASSERT_TRUE(LoopUntil(platform, [&] { return Global(platform, "gName") != "nil"; }));
      EXPECT_EQ(Global(platform, "gName"), c.taken);
    });
  }
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

}  // namespace
