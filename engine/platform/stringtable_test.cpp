/*
 * Tests TStringTable on spreadsheet XML written into a TTestFolder. The fixture writes
 * assets/strings.xml, builds the file map and loads the start-up tables before each test. Tests
 * that add files afterwards clear and rebuild the map so those files can be found. Together they
 * cover formatting, "#####" fallbacks with their log lines, stringtest masking, the override order
 * of user and common files, tables inside a pack, cell bounds, and flash label collection.
 */
#include "engine/platform/stringtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/settings.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/platform/files/zxml.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A spreadsheet saved as XML, with the clutter a spreadsheet program writes.
std::string Spreadsheet(const Rows& rows) {
  // The header and attributes imitate real spreadsheet output, so the parser has to find "<Row"
  // and "<Data" amid the surrounding clutter.
  std::string xml =
      "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\r\n"
      " <Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"/></Styles>\r\n"
      " <Worksheet ss:Name=\"Strings\"><Table ss:ExpandedColumnCount=\"2\">\r\n";
  for (const auto& row : rows) {
    xml += "  <Row ss:AutoFitHeight=\"0\">";
    // Each text sits behind attributes on "<Data", so ReadSpreadsheetCell has to skip up to the
    // '>'.
    for (const auto& cell : row) xml += "<Cell><Data ss:Type=\"String\">" + cell + "</Data></Cell>";
    xml += "</Row>\r\n";
  }
  return xml + " </Table></Worksheet>\r\n</Workbook>\r\n";
}

// Passes two arguments and leaves the other three empty. The result is copied into a std::string
// so comparisons are by content.
std::string Get(TStringTable& table, const char* label, TStr a1 = TStr(), TStr a2 = TStr()) {
  return table.GetString(label, a1, a2).CStr();
}

class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // EMPTY_TEXT has a label but no text. The two empty rows have no cells and must be skipped.
    mFolder.Write("assets/strings.xml",
                  Spreadsheet({{"LEVEL", "Level %1% of %2%"},
                               {"BAD_ARG", "Value %6%"},
                               {"PERCENT", "100%%"},
                               {"TRAILING", "50%"},
                               {"LONE", "50% off"},
                               {"NAME", "Merla"},
                               {"GREETING", "Hello %NAME%, from %1%"},
                               {"MISSING_EMBED", "Hi %NOPE%"},
                               {"TWO_WORDS", "caf&#195;&#169; time"},
                               {"ENTITIES", "a &lt;b&gt; &amp; c"},
                               {"EMPTY_TEXT"},
                               {},
                               {}}));
    // The map is built after the write so "strings.xml" can be found.
    BuildFileMap();
    ASSERT_TRUE(mTable.LoadStartupTables());
  }
  TTestFolder mFolder;
  TStringTable mTable;
};

TEST_F(StringTableTest, FormatsArgumentsLabelsAndPercents) {
  struct Case {
    const char* label;
    const char* a1;
    const char* a2;
    const char* expected;
  } cases[] = {
      {"LEVEL", "3", "20", "Level 3 of 20"},
      {"LEVEL", "%Bob", "%", "Level %Bob of %"},  // a player's name is text
      {"LEVEL", "%%", "%NAME%", "Level % of Merla"},
      {"PERCENT", "", "", "100%"},
      {"GREETING", "%NAME%", "", "Hello Merla, from Merla"},
      {"ENTITIES", "", "", "a <b> & c"},
      {"EMPTY_TEXT", "", "", ""},
      {"LONE", "", "", "50% off"},
  };
  // The label is streamed so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(Get(mTable, c.label, c.a1, c.a2), c.expected) << c.label;
}

TEST_F(StringTableTest, MissingThingsGiveHashesAndALogLine) {
  // Covers a missing label, argument %6% beyond the five passed, and an embedded label that is
  // missing.
  for (const char* label : {"NO_SUCH_LABEL", "BAD_ARG", "MISSING_EMBED"}) {
    TLogCapture log;
    EXPECT_EQ(Get(mTable, label), "#####") << label;
    EXPECT_TRUE(log.Contains(std::string(" ##### : Missing string for label '") + label + "'")) << label;
  }
  TLogCapture log;
  // The argument names a missing label; the log still names the outer label LEVEL.
  EXPECT_EQ(Get(mTable, "LEVEL", "%NOLABEL%", "1"), "#####");
  EXPECT_TRUE(log.Contains("Missing string for label 'LEVEL'"));
}

TEST_F(StringTableTest, UnmatchedPercentIsLoggedAndKept) {
  TLogCapture log;
  EXPECT_EQ(Get(mTable, "TRAILING"), "50%");
  // The "%%" in the log format prints as a single '%'.
  EXPECT_TRUE(log.Contains("Non-matched percent (%) escape found in string TRAILING, '50%'"));
}

TEST_F(StringTableTest, StringTestModeMasksAllButBlanks) {
  // TTestFolder's destructor clears settings, so this switch does not leak into other tests.
  SetConfig("stringtest", "1");
  EXPECT_EQ(Get(mTable, "TWO_WORDS"), "xxxxx xxxx");  // the two-byte e-acute gives two x
  // "Level 3 of 20" has 13 bytes, with blanks kept at the same places.
  EXPECT_EQ(Get(mTable, "LEVEL", "3", "20"), "xxxxx x xx xx");
}

TEST_F(StringTableTest, UserAndCommonFilesOverrideInOrder) {
  mFolder.Write("user/strings_extra.xml", Spreadsheet({{"NAME", "User Merla"}, {"USERONLY", "u"}}));
  // Not loaded because the name does not start with "string".
  mFolder.Write("user/other.xml", Spreadsheet({{"NAME", "not loaded"}}));
  // Loaded despite the capitals, which the expectation for USERONLY relies on.
  mFolder.Write("common/Strings_More.XML", Spreadsheet({{"USERONLY", "common wins"}}));
  ClearFileMap();
  BuildFileMap();
  TStringTable table;
  ASSERT_TRUE(table.LoadStartupTables());
  // User overrides strings.xml, and common, loaded last, overrides user.
  EXPECT_EQ(Get(table, "NAME"), "User Merla");
  EXPECT_EQ(Get(table, "USERONLY"), "common wins");
  EXPECT_EQ(Get(table, "LEVEL", "1", "2"), "Level 1 of 2");
}

TEST_F(StringTableTest, PackedTablesLoadFromPacksAndDamagedOnesLoadNothing) {
  std::string xml = Spreadsheet({{"PACKED", "from a packed file"}}), block;
  ASSERT_TRUE(PackZxml(xml.data(), xml.size(), &block));
  TPackWriter writer;
  // The packed block is stored as a file inside a pack written to assets.
  ASSERT_TRUE(writer.Add("lang/strings_de.xml", block.data(), block.size()));
  mFolder.Write("assets/lang.qxp", writer.Build());
  ClearFileMap();
  BuildFileMap();
  ASSERT_TRUE(mTable.Load("lang/strings_de.xml"));
  EXPECT_EQ(Get(mTable, "PACKED"), "from a packed file");
  EXPECT_EQ(Get(mTable, "NAME"), "Merla");  // Load adds, LoadReplace empties
  // LoadReplace empties the table even though the load then fails.
  EXPECT_FALSE(mTable.LoadReplace("missing.xml"));
  EXPECT_EQ(Get(mTable, "NAME"), "#####");

  std::string damaged = block;
  // Damages one byte of the packed header so unpacking fails.
  damaged[8] = static_cast<char>(damaged[8] + 1);  // plain size no longer matches
  mFolder.Write("user/strings_bad.xml", damaged);
  TStringTable other;
  // The "user:" prefix names the user folder; the damaged file fails as a whole, so the map stays
  // empty.
  EXPECT_FALSE(other.Load("user:strings_bad.xml"));
  EXPECT_TRUE(other.GetMap().empty());
}

TEST(SpreadsheetCellTest, CellsStopAtTheRowEnd) {
  const char* text = "<Row><Cell><Data>A</Data></Cell></Row><Row><Cell><Data>B</Data>";
  // rowEnd points at the second "<Row", just as in Load.
  const char* rowEnd = std::strstr(text + 1, "<Row");
  TStr cell("unchanged");
  const char* next = ReadSpreadsheetCell(rowEnd, text + 1, &cell);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(std::string(cell.CStr()), "A");
  TStr second("unchanged");
  // The next "<Data" lies past rowEnd, so the result is null and second stays unchanged.
  EXPECT_EQ(ReadSpreadsheetCell(rowEnd, next, &second), nullptr);
  EXPECT_EQ(std::string(second.CStr()), "unchanged");
  // With no '>' after "<Data" there is no cell.
  EXPECT_EQ(ReadSpreadsheetCell(nullptr, "<Data no close", &second), nullptr);
}

TEST(FlashStringsTest, PrefixedLabelsElseNumberedOnes) {
  TTestFolder folder;
  // Any "FLASH_" label shuts out the numbered ones, so only FLASH_TITLE is collected.
  folder.Write("assets/a.xml", Spreadsheet({{"FLASH_TITLE", "t"}, {"flash01_02", "n"}, {"OTHER", "o"}}));
  // No "FLASH_" labels here, so the numbered form applies: "flashy" lacks a number and "Flash1_1"
  // has the wrong case.
  folder.Write("assets/b.xml", Spreadsheet({{"flash01_02", "n"}, {"flash1_2", "m"}, {"flashy", "no"}, {"Flash1_1", "no"}}));
  BuildFileMap();
  TStringTable table;
  ASSERT_TRUE(table.Load("a.xml"));
  std::vector<std::pair<TStr, TStr>> out;
  table.CollectFlashStrings(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::string(out[0].first.CStr()), "FLASH_TITLE");
  ASSERT_TRUE(table.LoadReplace("b.xml"));
  out.clear();
  table.CollectFlashStrings(out);
  ASSERT_EQ(out.size(), 2u);
  // The order is that of the map's iteration.
  EXPECT_EQ(std::string(out[0].first.CStr()), "flash01_02");
  EXPECT_EQ(std::string(out[1].first.CStr()), "flash1_2");
}

}  // namespace
