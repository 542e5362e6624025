// Damaged and random input through every reader of outside data: each must
// end with a result, never a crash or a read past its bytes (run under the
// sanitizers by the second test pass).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/platform/file.h"
#include "engine/platform/filemap.h"
#include "engine/platform/filemaphandler.h"
#include "engine/platform/log.h"
#include "engine/platform/packwriter.h"
#include "engine/platform/stringtable.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/platform/xmlnode.h"
#include "engine/platform/zxml.h"

namespace {

// Flips, cuts or grows a valid input.
std::string Mutate(const std::string& valid, std::mt19937& rng) {
  std::string out = valid;
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < edits && !out.empty(); ++i) {
    size_t at = rng() % out.size();
    switch (rng() % 4) {
      case 0: out[at] = static_cast<char>(rng()); break;
      case 1: out.resize(at); break;
      case 2: out.insert(at, 1, static_cast<char>(rng())); break;
      default: out[at] = static_cast<char>(out[at] ^ 0x80); break;
    }
  }
  return out;
}

TEST(DamagedInputTest, XmlAndPackedXml) {
  const std::string xml =
      "<?xml version=\"1.0\"?><root a=\"1\" b=2/><x>t &amp; &#65; &#8364;</x><!-- c --><y><z q=\"\">w</z></y>";
  std::string block;
  ASSERT_TRUE(PackZxml(xml.data(), xml.size(), &block));
  std::mt19937 rng(1234);
  TLogCapture quiet;
  for (int i = 0; i < 3000; ++i) {
    std::string input = Mutate(i % 2 ? xml : block, rng);
    TXmlNode doc;
    doc.ParseBuffer(input.data(), input.size());
    doc.ToString();
  }
}

TEST(DamagedInputTest, PackIndexesAndStringTables) {
  TTestFolder folder;
  TPackWriter writer;
  ASSERT_TRUE(writer.Add("a.txt", "alpha", 5));
  ASSERT_TRUE(writer.Add("dir/b.xml", "<Row><Data>L</Data><Data>T</Data>", 33));
  const std::string pack = writer.Build();
  std::mt19937 rng(99);
  TLogCapture quiet;
  for (int i = 0; i < 300; ++i) {
    ClearFileMap();
    folder.Write("assets/m.qxp", Mutate(pack, rng));
    if (!LoadPackFile(GetFileMap(), "::assets/m.qxp")) continue;
    for (const auto& [key, value] : GetFileMap()) {
      std::string bytes;
      ReadWholeFile(key, &bytes, 1 << 20);
      EXPECT_LE(bytes.size(), pack.size());
      TStringTable table;
      table.Load(key);
    }
  }
}

}  // namespace
