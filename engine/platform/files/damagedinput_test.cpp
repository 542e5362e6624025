// Damaged and random input through every reader of outside data: each must
// end with a result, never a crash or a read past its bytes (run under the
// sanitizers by the second test pass).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/files/filemaphandler.h"
#include "engine/platform/log.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/stringtable.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/platform/xmlnode.h"
#include "engine/platform/files/zxml.h"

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

TEST(DamagedInputTest, MutatedXmlAndPackedXmlParseAndPrintWithoutCrashing) {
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

TEST(DamagedInputTest, MutatedPacksNeverReadPastTheirBytesAndLoadAsStringTablesSafely) {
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

// A fresh file map holding the bytes twice: loose in the assets folder and
// as an entry of a pack.
void MapLooseAndPacked(const TTestFolder& folder, const std::string& loose, const char* packed,
                       const std::string& bytes) {
  ClearFileMap();
  folder.Write("assets/" + loose, bytes);
  TPackWriter writer;
  ASSERT_TRUE(writer.Add(packed, bytes.data(), bytes.size()));
  folder.Write("assets/p.qxp", writer.Build());
  BuildFileMap();
}

// The reader must build the same tree whether its bytes come from memory, a
// disk file or a pack entry (the file sources step back by seeking).
TEST(DamagedInputTest, XmlFromFilesMatchesXmlFromMemory) {
  TTestFolder folder;
  const std::string xml =
      "<?xml version=\"1.0\"?>\r\n<root a=\"1\" b=2/><x>t &amp; &#65;\n\xC3\xA9 x=y</x><y><z q=\"\">w</z></y>";
  std::mt19937 rng(777);
  TLogCapture quiet;
  for (int i = 0; i < 200; ++i) {
    std::string input = i == 0 ? xml : Mutate(xml, rng);
    if (IsZxml(input.data(), input.size())) continue;
    TXmlNode fromMemory;
    fromMemory.ParseBuffer(input.data(), input.size());
    const std::string expected = fromMemory.ToString().CStr();
    ASSERT_NO_FATAL_FAILURE(MapLooseAndPacked(folder, "doc.xml", "packed/doc.xml", input));
    for (const char* name : {"doc.xml", "packed/doc.xml", "::assets/doc.xml"}) {
      TXmlNode fromFile;
      fromFile.ParseFile(name);
      EXPECT_EQ(std::string(fromFile.ToString().CStr()), expected) << name << " case " << i;
    }
  }
}

// Text mode against a model: disk files turn CR LF pairs into LF, packs drop
// every CR, whatever the sizes of the reads.
TEST(DamagedInputTest, TextModeReadsMatchTheirModel) {
  TTestFolder folder;
  std::mt19937 rng(4242);
  for (int i = 0; i < 60; ++i) {
    std::string text;
    int length = static_cast<int>(rng() % 200);
    for (int k = 0; k < length; ++k) text += "ab\r\n\r"[rng() % 5];
    std::string disk, pack;
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
      disk += text[k];
    }
    for (char c : text) {
      if (c != '\r') pack += c;
    }
    ASSERT_NO_FATAL_FAILURE(MapLooseAndPacked(folder, "t.txt", "p/t.txt", text));
    for (const auto& [name, expected] : {std::pair<const char*, std::string>{"t.txt", disk}, {"p/t.txt", pack}}) {
      TFile file;
      ASSERT_TRUE(file.Open(name, kFileReadText));
      std::string out;
      char buffer[16];
      int got;
      while ((got = file.Read(buffer, 1 + static_cast<int>(rng() % 15))) > 0) out.append(buffer, static_cast<size_t>(got));
      EXPECT_EQ(out, expected) << name << " case " << i;
      EXPECT_EQ(FileGetChar(&file), -1);
    }
  }
}

}  // namespace
