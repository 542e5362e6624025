/*
 * Tests the XML reader, writer and packed-block handling against the reader's forgiving rules:
 * words joined by single blanks, elements closed by position, quoted content as text, and
 * references decoded. They also check that the writer's output reads back unchanged and that deep
 * nesting is stopped by the depth limit. The last tests check that damaged packed blocks are
 * refused. They also check that the settings loader and ParseFile read plain and packed XML from
 * loose files and packs.
 */
#include "engine/platform/xmlnode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/settings.h"
#include "engine/platform/settingsfile.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/platform/files/zxml.h"

namespace {

// Turns a missing node into "<null>", so a failed lookup shows in the expectation instead of
// dereferencing null.
std::string Text(const TXmlNode* node) { return node ? node->GetText().CStr() : "<null>"; }

TEST(XmlNodeTest, TextWordsJoinWithSingleBlanks) {
  TXmlNode doc;
  // The title gives the tokens Hello, brave and world, since \r, \n, \t and runs of blanks only
  // separate. The expr gives the five tokens a, =, b, >, c, and a '>' that opens no tag is text.
  doc.ParseString("<settings>\n  <title>  Hello\r\n\t  brave   world </title><expr>a=b>c</expr></settings>");
  TXmlNode* settings = doc.FindChild("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(Text(settings->FindChild("title")), "Hello brave world");
  EXPECT_EQ(Text(settings->FindChild("expr")), "a = b > c");
}

TEST(XmlNodeTest, AttributesKeepTheirQuotedFlags) {
  TXmlNode doc;
  // The declaration becomes the first child, named "?xml"; its trailing "?" before '>' self-closes
  // it.
  doc.ParseString("<?xml version=\"1.0\"?><root a=\"one two\" b=plain c='x' d=5/><next/></root>");
  TStr name;
  TXmlNode* first = nullptr;
  doc.BeginChildren();
  ASSERT_TRUE(doc.NextChild(&name, &first));
  EXPECT_EQ(std::string(name.CStr()), "?xml");
  EXPECT_EQ(std::string(first->GetAttribute("version").CStr()), "1.0");
  TXmlNode* root = doc.FindChild("root");
  ASSERT_NE(root, nullptr);
  bool quoted = false;
  EXPECT_EQ(std::string(root->GetAttribute("a", &quoted).CStr()), "one two");
  EXPECT_TRUE(quoted);
  EXPECT_EQ(std::string(root->GetAttribute("b", &quoted).CStr()), "plain");
  EXPECT_FALSE(quoted);
  EXPECT_EQ(std::string(root->GetAttribute("c").CStr()), "'x'");  // single quotes are ordinary characters
  EXPECT_EQ(std::string(root->GetAttribute("d").CStr()), "5");     // the self-closing slash is not part of it
  EXPECT_EQ(root->ChildCount(), 0);  // "<root .../>" had no content: <next/> is its sibling
  EXPECT_NE(doc.FindChild("next"), nullptr);
}

// Quoted pieces of content are text, whatever they hold: an empty pair of
// quotes does not end the document, and a quoted '<' opens no tag.
TEST(XmlNodeTest, QuotedContentIsAlwaysText) {
  struct Case {
    const char* xml;
    const char* text;
    int children;
  } cases[] = {
      {"<a>x \"\" y</a><b/>", "x y", 0},
      {"<a>\"<b>\" after</a><b/>", "<b> after", 0},
      {"<a>\"two words\"=\"x\"</a><b/>", "two words = x", 0},
      {"<a>\"\"</a><b/>", "", 0},
  };
  // Traces: "x \"\" y" yields x, an empty quoted token that is skipped, and y. The quoted "<b>" is
  // one token, so no tag opens. The quotes around "two words" keep its blank.
  for (const Case& c : cases) {
    TXmlNode doc;
    doc.ParseString(c.xml);
    TXmlNode* a = doc.FindChild("a");
    ASSERT_NE(a, nullptr) << c.xml;
    EXPECT_EQ(Text(a), c.text) << c.xml;
    EXPECT_EQ(a->ChildCount(), c.children) << c.xml;
    EXPECT_NE(doc.FindChild("b"), nullptr) << c.xml;  // the parse went on after the quotes
  }
}

TEST(XmlNodeTest, ClosingTagOfAnyNameEndsInnermostElement) {
  TXmlNode doc;
  // </zzz> ends b although the names differ; "outer" then belongs to a, and </a> ends a.
  doc.ParseString("<a><b>inner</zzz>outer</a><c/>");
  TXmlNode* a = doc.FindChild("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Text(a->FindChild("b")), "inner");
  EXPECT_EQ(Text(a), "outer");
  EXPECT_NE(doc.FindChild("c"), nullptr);
}

TEST(XmlNodeTest, NamedAndNumericReferencesUnescapeAndUnknownOnesStay) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"&lt;b&gt; &amp; &quot;q&quot; &apos;", "<b> & \"q\" '"},
      {"&#65;&#66;", "AB"},
      {"&nbsp;", "&nbsp;"},
      {"&#8364;", "\xE2\x82\xAC"},           // above 255: UTF-8, not the low byte
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#195;&#169;", "\xC3\xA9"},          // byte references stay bytes
      {"&#1114112; &#0; &#12", "&#1114112; &#0; &#12"},
  };
  // The last case keeps all three as written: 1114112 is just past 0x10FFFF, zero is refused, and
  // &#12 lacks its ';'.
  for (const Case& c : cases) {
    TStr text(c.in);
    int length = 0;
    bool entity = false;
    XmlUnescape(&text, &length, &entity);
    EXPECT_EQ(std::string(text.CStr()), c.out) << c.in;
    // length follows the text after unescaping.
    EXPECT_EQ(length, text.Length());
  }
  // An escaped '<' is text, not a tag.
  TXmlNode doc;
  // The token starts with an entity, so ParseContent keeps it as text even though it unescapes to
  // "<b>".
  doc.ParseString("<a>&lt;b&gt;x</a>");
  EXPECT_EQ(Text(doc.FindChild("a")), "<b>x");
}

TEST(XmlNodeTest, WriterRoundTripsItsOwnOutput) {
  TXmlNode root("root");
  // The second call replaces this value instead of adding a second name attribute.
  root.SetAttribute("name", "caf\xC3\xA9 & <tag>");
  root.SetAttribute("name", "caf\xC3\xA9 & \"q\"");  // replaces, stays quoted
  TXmlNode* child = root.AddChild("item");
  // 13 is the byte length: five for "euro ", three for the euro sign, five for " sign".
  child->AddText("euro \xE2\x82\xAC sign", 13);
  root.AddChild("empty");
  TStr written = root.ToString();
  // é is written as two byte references, one per UTF-8 byte.
  EXPECT_NE(std::string(written.CStr()).find("&#195;&#169;"), std::string::npos);
  EXPECT_NE(std::string(written.CStr()).find("<empty>\n"), std::string::npos);  // never self-closing

  TXmlNode doc;
  doc.ParseString(written.CStr());
  TXmlNode* back = doc.FindChild("root");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back->GetAttribute("name").CStr()), "caf\xC3\xA9 & \"q\"");
  EXPECT_EQ(Text(back->FindChild("item")), "euro \xE2\x82\xAC sign");
  // Writing the re-read tree must give the same bytes, so nothing the reader drops was needed.
  EXPECT_EQ(std::string(back->ToString().CStr()), std::string(written.CStr()));
}

// Texts and attribute values the reader would otherwise reshape: '=' is a
// token of its own, and blanks only separate words.
TEST(XmlNodeTest, WriterRoundTripsDelimitersAndBlanks) {
  const char* kTexts[] = {
      "a=b",       "x = y",        "==",          " leading",  "trailing ",   "two  blanks",
      "   ",       "tab\there",   "<tag a=1/>",  "\"quoted\"", "&amp; &#65;", "line\nbreak\r\n",
      "'single'",  "=start",       "end=",        "> after",   "mixed = \xC3\xA9 =",
  };
  for (const char* text : kTexts) {
    TXmlNode root("root");
    TXmlNode* item = root.AddChild("item");
    // Each text goes in two ways, as element text and as a quoted value set through SetAttribute.
    // Alongside it sits an unquoted attribute whose '=' must stay inside the value.
    item->AddText(text, static_cast<int>(std::strlen(text)));
    item->SetAttribute("value", text);
    // Unquoted, so its '=' is written as a reference to keep the value one token.
    item->AddAttribute("plain", "x=y", false);
    TStr written = root.ToString();
    TXmlNode doc;
    doc.ParseString(written.CStr());
    TXmlNode* back = doc.FindChild("root") ? doc.FindChild("root")->FindChild("item") : nullptr;
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(Text(back), text) << written.CStr();
    EXPECT_EQ(std::string(back->GetAttribute("value").CStr()), text) << written.CStr();
    EXPECT_EQ(std::string(back->GetAttribute("plain").CStr()), "x=y") << written.CStr();
    EXPECT_EQ(std::string(doc.FindChild("root")->ToString().CStr()), std::string(written.CStr())) << text;
  }
}

TEST(XmlNodeTest, CommentsAndUnterminatedInputDoNotCrash) {
  TXmlNode doc;
  // The comment becomes a childless "!--" node; the unclosed quote in b runs to the end of input,
  // and b is still added.
  doc.ParseString("<!-- note x=1 --><a>t</a><b attr=\"never closed");
  EXPECT_NE(doc.FindChild("!--"), nullptr);
  EXPECT_EQ(Text(doc.FindChild("a")), "t");
  EXPECT_NE(doc.FindChild("b"), nullptr);
  TXmlNode empty;
  // An empty string is plain, not packed, and yields no tokens.
  empty.ParseString("");
  EXPECT_EQ(empty.ChildCount(), 0);
}

TEST(XmlNodeTest, DeepNestingStopsTheParseInsteadOfTheStack) {
  std::string deep;
  // 100000 opening tags, far more than kMaxDepth, each one level deeper and never closed.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  TXmlNode doc;
  TLogCapture log;
  doc.ParseString(("<first/>" + deep).c_str());
  EXPECT_TRUE(log.Contains("nested deeper than"));
  EXPECT_NE(doc.FindChild("first"), nullptr);
  int depth = 0;
  for (TXmlNode* node = doc.FindChild("a"); node != nullptr; node = node->FindChild("a")) ++depth;
  // The node created at depth 257 is kept but gets no content, so the chain counts kMaxDepth + 1.
  EXPECT_EQ(depth, TXmlNode::kMaxDepth + 1);
}

TEST(ZxmlTest, PackedBlocksParseAndDamageIsRefused) {
  const std::string xml = "<settings><a>1</a></settings>";
  std::string block;
  ASSERT_TRUE(PackZxml(xml.data(), xml.size(), &block));
  TXmlNode doc;
  doc.ParseBuffer(block.data(), block.size());
  ASSERT_NE(doc.FindChild("settings"), nullptr);

  std::string empty;
  // An empty document still packs, and unpacking it gives no elements.
  ASSERT_TRUE(PackZxml("", 0, &empty));
  TXmlNode none;
  none.ParseBuffer(empty.data(), empty.size());
  EXPECT_EQ(none.ChildCount(), 0);

  // Rewrites bytes 8 to 11 of a copy, low byte first, with the given value, which the cases below
  // treat as the block's plain size.
  auto withPlainSize = [&](uint32_t plain) {
    std::string b = block;
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<char>((plain >> (8 * i)) & 0xff);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header cut", block.substr(0, 10)},
      {"packed size past the block", block.substr(0, block.size() - 3)},
      {"absurd plain size", withPlainSize(0xFFFFFFF0u)},
      {"plain size too small", withPlainSize(static_cast<uint32_t>(xml.size() - 1))},
      {"plain size too large", withPlainSize(static_cast<uint32_t>(xml.size() + 1))},
  };
  // Each damaged block must be refused with a log line and an empty output, and parsing it must
  // add no nodes.
  for (const Case& c : cases) {
    TLogCapture log;
    std::string out;
    EXPECT_FALSE(UnpackZxml(c.bytes.data(), c.bytes.size(), &out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    EXPECT_FALSE(log.Lines().empty()) << c.what;
    TXmlNode damaged;
    damaged.ParseBuffer(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(damaged.ChildCount(), 0) << c.what;
  }
}

// The settings file is packed and still loads; the store gets the joined text, so the game name's
// run of blanks becomes one and "a=b" reads as "a = b".
TEST(SettingsFileTest, PackedSettingsFileFillsTheStore) {
  TTestFolder folder;
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<settings>\n  <gamename>Merla   Test</gamename>\n"
      "  <vsync>1</vsync>\n  <formula>a=b</formula>\n</settings>\n";
  std::string block;
  ASSERT_TRUE(PackZxml(xml.data(), xml.size(), &block));
  folder.Write("assets/settings.xml", block);
  EXPECT_TRUE(LoadSettingsFile());
  EXPECT_EQ(std::string(GetConfig("gamename").CStr()), "Merla Test");
  EXPECT_EQ(std::string(GetConfig("vsync").CStr()), "1");
  EXPECT_EQ(std::string(GetConfig("formula").CStr()), "a = b");
}

TEST(SettingsFileTest, PackEntryOfTheSameNameIsNotSeen) {
  TTestFolder folder;
  TPackWriter writer;
  const std::string xml = "<settings><fromPack>1</fromPack></settings>";
  // The pack holds a settings.xml entry, but the loader does not read it and reports false.
  ASSERT_TRUE(writer.Add("settings.xml", xml.data(), xml.size()));
  folder.Write("assets/p.qxp", writer.Build());
  BuildFileMap();
  EXPECT_FALSE(LoadSettingsFile());
  EXPECT_EQ(std::string(GetConfig("fromPack", "unset").CStr()), "unset");
  // A loose file whose root is not <settings> also fails to load and sets nothing.
  folder.Write("assets/settings.xml", "<other><x>1</x></other>");
  EXPECT_FALSE(LoadSettingsFile());
  EXPECT_EQ(std::string(GetConfig("x", "unset").CStr()), "unset");
}

TEST(XmlFileTest, ParseFileReadsPlainAndPackedFromPacks) {
  TTestFolder folder;
  const std::string xml = "<anim><frame n=\"1\"/></anim>";
  std::string block;
  ASSERT_TRUE(PackZxml(xml.data(), xml.size(), &block));
  TPackWriter writer;
  ASSERT_TRUE(writer.Add("plain.xml", xml.data(), xml.size()));
  ASSERT_TRUE(writer.Add("packed.xml", block.data(), block.size()));
  folder.Write("assets/p.qxp", writer.Build());
  BuildFileMap();
  // The same document, once plain and once packed, is read from pack entries by name through
  // ParseFile.
  for (const char* name : {"plain.xml", "packed.xml"}) {
    TXmlNode doc;
    doc.ParseFile(name);
    TXmlNode* anim = doc.FindChild("anim");
    ASSERT_NE(anim, nullptr) << name;
    ASSERT_NE(anim->FindChild("frame"), nullptr) << name;
    EXPECT_EQ(std::string(anim->FindChild("frame")->GetAttribute("n").CStr()), "1");
  }
  TXmlNode missing;
  // A missing file adds no children.
  missing.ParseFile("missing.xml");
  EXPECT_EQ(missing.ChildCount(), 0);
}

}  // namespace
