// The start-up sequence of the file layer as the facade runs it, on one
// program folder: the packed settings file, the first-peek exclusion list,
// two packs with a shared entry and a loose file over them, user and common
// string tables, and files read by virtual name afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/machineid.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/settings.h"
#include "engine/platform/settingsfile.h"
#include "engine/platform/stringtable.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/platform/files/zxml.h"

namespace {

// Builds a one-row workbook whose first cell holds a label and whose second cell holds the text.
// The pack and the user and common tables are written in this shape, and the test then looks their
// labels up.
std::string Sheet(const char* label, const char* text) {
  return std::string("<Workbook><Table><Row><Cell><Data ss:Type=\"String\">") + label +
         "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row></Table></Workbook>";
}

// Opens a virtual name in the given mode and reads its whole size. A failed open returns "<not
// open>", so the EXPECT_EQ that follows fails with a readable value. The string is cut to what
// Read returned because a text-mode read may give fewer bytes than Size: "intro\r\nv2" is 9 bytes
// on disk and reads back as the 8 bytes "intro\nv2".
std::string Read(const char* name, int mode) {
  TFile file;
  if (!file.Open(name, mode)) return "<not open>";
  std::string out(static_cast<size_t>(file.Size()), '\0');
  out.resize(static_cast<size_t>(file.Read(out.data(), file.Size())));
  return out;
}

TEST(FileSystemStartUpTest, ProgramFolderComesUpLikeTheFacadeBuildsIt) {
  TTestFolder folder;
  // The settings turn first peek on and name the game. They are stored packed with PackZxml, so
  // LoadSettingsFile has to accept a ZXML block.
  std::string settings =
      "<?xml version=\"1.0\"?>\r\n<settings>\r\n <firstpeek>1</firstpeek>\r\n <gamename>Merlafund</gamename>\r\n"
      "</settings>\r\n";
  std::string packed;
  ASSERT_TRUE(PackZxml(settings.data(), settings.size(), &packed));
  folder.Write("assets/settings.xml", packed);
  // Each list names one scene. With first peek on, the test expects secret.lua (listed in
  // final.txt) to stay and late.lua (listed in firstpeek.txt) to be left out.
  folder.Write("final.txt", "scenes/secret.lua\n");
  folder.Write("firstpeek.txt", "scenes/late.lua\n");
  folder.Write("assets/scenes/secret.lua", "secret");
  folder.Write("assets/scenes/late.lua", "late");
  // Both packs carry the intro scene, spelled "Scenes/Intro.LUA" in the base pack and
  // "scenes/intro.lua" in the patch. The test expects one entry, holding the patch's v2 bytes,
  // that can be reached by either spelling.
  TPackWriter base, patch;
  ASSERT_TRUE(base.Add("strings.xml", Sheet("TITLE", "Old %1%").c_str(), Sheet("TITLE", "Old %1%").size()));
  ASSERT_TRUE(base.Add("Scenes/Intro.LUA", "intro\r\nv1", 9));
  ASSERT_TRUE(patch.Add("scenes/intro.lua", "intro\r\nv2", 9));
  ASSERT_TRUE(patch.Add("scenes/loose.lua", "packed", 6));
  folder.Write("assets/data.qxp", base.Build());
  folder.Write("assets/data_patch.qxp", patch.Build());
  // A loose file with the same name as a packed entry. The test expects the loose bytes to be
  // read, not the packed "packed".
  folder.Write("assets/scenes/loose.lua", "loose\r\n");
  folder.Write("user/strings_user.xml", Sheet("TITLE", "New %1%"));
  folder.Write("common/strings_common.xml", Sheet("COMMON", "shared"));

  // The start-up order: machine id, then settings, then first peek taken from the setting, then
  // the file map, then the string tables. The map is built after first peek is set, and the
  // expected scene list depends on that.
  SetConfig("computerid", MakeMachineId());
  ASSERT_TRUE(LoadSettingsFile());
  SetFirstPeek(IsEnabled("firstpeek"));
  BuildFileMap();
  TStringTable strings;
  ASSERT_TRUE(strings.LoadStartupTables());

  EXPECT_EQ(std::string(GetConfig("gamename").CStr()), "Merlafund");
  // The machine id is expected to be a 16-character string.
  EXPECT_EQ(GetConfig("computerid").Length(), 16);
  EXPECT_TRUE(FileExists("scenes/secret.lua"));  // final.txt is not in force during first peek
  EXPECT_FALSE(FileExists("scenes/late.lua"));
  EXPECT_EQ(Read("scenes/intro.lua", kFileReadBinary), "intro\r\nv2");
  // A backslash and different letter case in the name still reach the patch entry. Text mode turns
  // "\r\n" into "\n".
  EXPECT_EQ(Read("Scenes\\Intro.lua", kFileReadText), "intro\nv2");
  EXPECT_EQ(Read("scenes/loose.lua", kFileReadText), "loose\n");
  // The user table's "New %1%" wins over the base pack's "Old %1%", and "%1%" is filled with the
  // argument "Game".
  EXPECT_EQ(std::string(strings.GetString("TITLE", "Game").CStr()), "New Game");
  EXPECT_EQ(std::string(strings.GetString("COMMON").CStr()), "shared");

  // Enumerating "scenes" is expected to give each name once, even where packs and the folder
  // overlap, in the order shown and without the excluded late.lua.
  std::vector<std::string> scenes;
  TStr cursor;
  while (EnumNextFile("scenes", &cursor, false)) scenes.push_back(cursor.CStr());
  EXPECT_EQ(scenes, (std::vector<std::string>{"scenes/intro.lua", "scenes/loose.lua", "scenes/secret.lua"}));

  TFile save;
  // A name starting with "user:" opens for writing. A pack entry opened the same way must fail.
  ASSERT_TRUE(save.Open("user:saves/slot1.dat", kFileWriteBinary));
  EXPECT_EQ(save.Write("ok", 2), 2);
  save.Close();
  EXPECT_EQ(Read("user:saves/slot1.dat", kFileReadBinary), "ok");
  EXPECT_FALSE(save.Open("scenes/intro.lua", kFileWriteBinary));
}

}  // namespace
