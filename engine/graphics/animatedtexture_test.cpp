/*
 * Tests loading of animation descriptions from an XML form and a packed binary form, checking that
 * both give the same record, how a bare name picks between them, what is logged for broken or
 * damaged input, frame selection, and how frames are drawn. AnimationTest reads a description
 * stored under common: by name, and it collects and clears the log between steps so that each
 * check sees only its own lines. ExpectedFrames and ExpectSameRecord give the reference record
 * that kXml and AnmWriter::Describe both encode. AnimationDrawTest fills a known atlas, so that
 * the drawn pixels show placement, flips, cropping, transform and alpha.
 */
#include "engine/graphics/animatedtexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/graphics/anmwriter_testutil.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/texturetest_testutil.h"

using anmtest::AnmWriter;
using displaytest::FrontEndTest;

namespace {

// Three frames with a note element between them. The expected record has only three frames, so the
// note is not read as a frame. Frame a gives four xform numbers and frame c gives six.
const char kXml[] =
    "<sequence name=\"hero\" source=\"src.psd\">\n"
    "  <img regx=\"3\" regy=\"4\" w=\"64\" h=\"32\" name=\"hero.png\" mask=\"hero_mask.png\"/>\n"
    "  <framelist>\n"
    "    <frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" name=\"a\" regx=\"12\" regy=\"30\" alpha=\"0.5\" xform=\"2 0 0 2\">\n"
    "      <anchor name=\"hand\" x=\"5\" y=\"6\"/>\n"
    "      <anchor name=\"foot\" x=\"-1\" y=\"9\"/>\n"
    "    </frame>\n"
    "    <note/>\n"
    "    <frame x=\"16\" y=\"0\" w=\"20\" h=\"10\" name=\"b\"/>\n"
    "    <frame x=\"36\" y=\"2\" w=\"8\" h=\"30\" name=\"c\" regx=\"1\" regy=\"2\" xform=\"1 0 0 1 5 6\"/>\n"
    "  </framelist>\n"
    "  <script luascript=\"function DoAnim() end\"/>\n"
    "</sequence>\n";

// The record both encodings of the description above hold.
std::vector<TAnimatedTexture::Frame> ExpectedFrames() {
  // Fields left unset keep the Frame defaults. XML frames that omit those attributes must read
  // back as the same defaults.
  std::vector<TAnimatedTexture::Frame> frames(3);
  frames[0].name = "a";
  frames[0].width = frames[0].height = 16;
  frames[0].registrationX = 12;
  frames[0].registrationY = 30;
  frames[0].alpha = 0.5f;
  // Frame a's four xform numbers fill the first four entries, and the last two stay zero.
  float scale[6] = {2, 0, 0, 2, 0, 0};
  std::memcpy(frames[0].transform, scale, sizeof(scale));
  frames[0].anchors = {{"hand", 5, 6}, {"foot", -1, 9}};
  // Registration and transform carry over from the frame before.
  frames[1] = TAnimatedTexture::Frame();
  frames[1].name = "b";
  // Frame b's y is left at its default to match y="0".
  frames[1].x = 16;
  frames[1].width = 20;
  frames[1].height = 10;
  frames[1].registrationX = 12;
  frames[1].registrationY = 30;
  std::memcpy(frames[1].transform, scale, sizeof(scale));
  frames[2].name = "c";
  frames[2].x = 36;
  frames[2].y = 2;
  frames[2].width = 8;
  frames[2].height = 30;
  frames[2].registrationX = 1;
  frames[2].registrationY = 2;
  // Frame c's six numbers are the identity moved by (5, 6).
  float moved[6] = {1, 0, 0, 1, 5, 6};
  std::memcpy(frames[2].transform, moved, sizeof(moved));
  return frames;
}

// Compares every field the two encodings share, but not folder, which depends on the name the
// record was loaded under. Each frame failure is tagged with its index.
void ExpectSameRecord(const TAnimatedTexture::Animation& a, const TAnimatedTexture::Animation& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.mask, b.mask);
  EXPECT_EQ(a.script, b.script);
  EXPECT_EQ(a.imageRegistrationX, b.imageRegistrationX);
  EXPECT_EQ(a.imageRegistrationY, b.imageRegistrationY);
  EXPECT_EQ(a.imageWidth, b.imageWidth);
  EXPECT_EQ(a.imageHeight, b.imageHeight);
  EXPECT_EQ(a.largestFrameWidth, b.largestFrameWidth);
  EXPECT_EQ(a.largestFrameHeight, b.largestFrameHeight);
  // This is an ASSERT so that the loop below never indexes past the shorter frame list. The anchor
  // count is asserted for the same reason.
  ASSERT_EQ(a.FrameCount(), b.FrameCount());
  for (int i = 0; i < a.FrameCount(); ++i) {
    const auto& f = a.frames[i];
    const auto& g = b.frames[i];
    EXPECT_EQ(f.name, g.name) << i;
    EXPECT_EQ(f.x, g.x) << i;
    EXPECT_EQ(f.y, g.y) << i;
    EXPECT_EQ(f.width, g.width) << i;
    EXPECT_EQ(f.height, g.height) << i;
    EXPECT_EQ(f.registrationX, g.registrationX) << i;
    EXPECT_EQ(f.registrationY, g.registrationY) << i;
    EXPECT_EQ(f.alpha, g.alpha) << i;
    for (int m = 0; m < 6; ++m) EXPECT_EQ(f.transform[m], g.transform[m]) << i << " m" << m;
    ASSERT_EQ(f.AnchorCount(), g.AnchorCount()) << i;
    for (int k = 0; k < f.AnchorCount(); ++k) {
      EXPECT_EQ(f.anchors[k].name, g.anchors[k].name);
      EXPECT_EQ(f.anchors[k].x, g.anchors[k].x);
      EXPECT_EQ(f.anchors[k].y, g.anchors[k].y);
    }
  }
}

// Base for tests that load descriptions from files written into the scenario's common: folder.
class AnimationTest : public FrontEndTest {
 protected:
  // A description read from common:<file> under the name common:<name>.
  TAnimatedTexturePtr Read(const std::string& name, TStr image = TStr(), TStr mask = TStr()) {
    // The stored name gets the common: prefix. The image and mask are overrides passed to Load,
    // and an empty override keeps the description's own file, as the override test shows.
    TAnimatedTexturePtr animation(new TAnimatedTexture(TStr(("common:" + name).c_str())));
    // A failed load gives a null pointer, so callers can EXPECT_FALSE on the result.
    if (!animation->Load(image, mask)) return TAnimatedTexturePtr();
    return animation;
  }
  // Returns the log lines since the last call and clears them. Calling it before a step throws
  // away earlier output.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines = scenario().LogLines();
    scenario().ClearLog();
    return lines;
  }
};

TEST_F(AnimationTest, BothEncodingsGiveTheSameRecord) {
  WriteFile("a.xml", kXml);
  // Describe writes the same header values that kXml's sequence and img attributes hold: hero,
  // src.psd, 3, 4, 64, 32 and the two image names.
  WriteFile("b.anm", AnmWriter::Describe(2, ExpectedFrames(), "function DoAnim() end"));
  TAnimatedTexturePtr xml = Read("a");
  TAnimatedTexturePtr anm = Read("b");
  ASSERT_TRUE(xml);
  ASSERT_TRUE(anm);
  ExpectSameRecord(xml->GetAnimation(), anm->GetAnimation());
  const auto& a = xml->GetAnimation();
  EXPECT_EQ(a.name, TStr("hero"));
  EXPECT_EQ(a.source, TStr("src.psd"));
  // The name common:a has no separator, so the folder is empty.
  EXPECT_EQ(a.folder, TStr());
  EXPECT_EQ(a.imageRegistrationX, 3);
  EXPECT_EQ(a.imageWidth, 64);
  // The largest sizes come from different frames: width 20 from b and height 30 from c.
  EXPECT_EQ(a.largestFrameWidth, 20);
  EXPECT_EQ(a.largestFrameHeight, 30);
  EXPECT_EQ(a.script, TStr("function DoAnim() end"));
  TAnimatedTexture::Animation expected;
  expected.name = "hero";
  expected.source = "src.psd";
  expected.image = "hero.png";
  expected.mask = "hero_mask.png";
  expected.script = "function DoAnim() end";
  expected.imageRegistrationX = 3;
  expected.imageRegistrationY = 4;
  expected.imageWidth = 64;
  expected.imageHeight = 32;
  expected.largestFrameWidth = 20;
  expected.largestFrameHeight = 30;
  expected.frames = ExpectedFrames();
  ExpectSameRecord(a, expected);
  // A well-formed description logs nothing.
  EXPECT_TRUE(Lines().empty());
}

TEST_F(AnimationTest, TheNameFindsXmlBeforeTheBinaryForm) {
  WriteFile("hero.anm", AnmWriter::Describe(2, ExpectedFrames(), "binary"));
  // With only hero.anm present, the binary form is the one read.
  TAnimatedTexturePtr only = Read("hero");
  ASSERT_TRUE(only);
  EXPECT_EQ(only->GetAnimation().script, TStr("binary"));
  WriteFile("hero.xml", kXml);
  // Once hero.xml exists as well, its script wins, so the XML form is tried first.
  TAnimatedTexturePtr both = Read("hero");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->GetAnimation().script, TStr("function DoAnim() end"));
  // With neither form present, loading fails.
  EXPECT_FALSE(Read("nothing"));
  // A name with another extension is neither form.
  WriteFile("hero.txt", kXml);
  EXPECT_FALSE(Read("hero.txt"));
}

TEST_F(AnimationTest, OverridesReplaceTheImageAndMaskAndTheFolderComesFromTheName) {
  WriteFile("hero.xml", kXml);
  // The image override replaces hero.png, but the empty mask override keeps hero_mask.png.
  TAnimatedTexturePtr animation = Read("hero", "other.png", "");
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->GetAnimation().image, TStr("other.png"));
  EXPECT_EQ(animation->GetAnimation().mask, TStr("hero_mask.png"));
  // No description exists at this path, so Load fails.
  TAnimatedTexture nested("anims\\walk/hero");
  EXPECT_FALSE(nested.Load("", ""));
  // A name rooted with :: followed by the temp folder reads hero.xml from there. The folder is
  // everything up to and including the last slash.
  TAnimatedTexture rooted(TStr(("::" + scenario().TempFolder() + "/hero").c_str()));
  ASSERT_TRUE(rooted.Load("", "m.png"));
  EXPECT_EQ(rooted.GetAnimation().folder, TStr(("::" + scenario().TempFolder() + "/").c_str()));
  EXPECT_EQ(rooted.GetAnimation().mask, TStr("m.png"));
}

TEST_F(AnimationTest, VersionOneSkipsTheImageFloatsAndHasNoFrameAlpha) {
  std::vector<TAnimatedTexture::Frame> frames = ExpectedFrames();
  // For version 1, Describe writes four filler floats after the image sizes and no per-frame
  // alpha. A null script leaves out the SCRP section.
  WriteFile("v1.anm", AnmWriter::Describe(1, frames, nullptr));
  TAnimatedTexturePtr animation = Read("v1");
  ASSERT_TRUE(animation);
  const auto& a = animation->GetAnimation();
  // The image name still reads correctly, so the four filler floats were skipped.
  EXPECT_EQ(a.image, TStr("hero.png"));
  ASSERT_EQ(a.FrameCount(), 3);
  // Version 1 frames carry no alpha, so it stays 1.
  EXPECT_EQ(a.frames[0].alpha, 1.0f);
  EXPECT_EQ(a.frames[0].transform[0], 2.0f);
  // Ending right after the frames gives the default script.
  EXPECT_EQ(a.script, TAnimatedTexture::MakeDefaultScript(3));
}

TEST(AnimationScriptTest, DefaultScriptListsEveryFrame) {
  // Frames are numbered from 1. With no frames, the frames line is left out and only the delay
  // remains.
  EXPECT_EQ(TAnimatedTexture::MakeDefaultScript(3), TStr("function DoAnim()\n    delay(60);\n    frames{1,2,3};\nend\n"));
  EXPECT_EQ(TAnimatedTexture::MakeDefaultScript(0), TStr("function DoAnim()\n    delay(60);\nend\n"));
}

TEST_F(AnimationTest, XmlProblemsAreLoggedWithTheName) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // Each case gives its expected lines, and each line carries the full name common:bad. In the
  // last case both a missing img and a missing framelist are reported, so checking goes on after
  // the first problem. In the fourth case, anchor and note children inside framelist are not
  // counted as frames.
  const Case cases[] = {
      {"<other/>", {"Animation common:bad does not contain a sequence node"}},
      {"<sequence><framelist><frame w=\"1\"/></framelist></sequence>",
       {"Animation common:bad does not contain an img node"}},
      {"<sequence><img name=\"a.png\"/></sequence>", {"Animation common:bad does not contain a framelist node"}},
      {"<sequence><img name=\"a.png\"/><framelist><anchor/><note/></framelist></sequence>",
       {"Animation common:bad does not contain any frames!"}},
      {"<sequence></sequence>",
       {"Animation common:bad does not contain an img node", "Animation common:bad does not contain a framelist node"}},
  };
  for (const Case& c : cases) {
    WriteFile("bad.xml", c.text);
    // Clears lines left from the previous case.
    Lines();
    EXPECT_FALSE(Read("bad")) << c.text;
    EXPECT_EQ(Lines(), c.lines) << c.text;
  }
}

TEST_F(AnimationTest, XmlScriptComesFromItsAttributeOrItsText) {
  // The luascript attribute is empty here, so the script comes from the element's text.
  WriteFile("s.xml",
            "<sequence><img/><framelist><frame w=\"2\"/></framelist><script luascript=\"\">body text</script>"
            "</sequence>");
  TAnimatedTexturePtr animation = Read("s");
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->GetAnimation().script, TStr("body text"));
  // This description has no script element, so it gets the default script for its two frames.
  WriteFile("t.xml", "<sequence><img/><framelist><frame w=\"2\"/><frame/></framelist></sequence>");
  animation = Read("t");
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->GetAnimation().script, TAnimatedTexture::MakeDefaultScript(2));
  // A frame without xform reports no transform, and one without alpha reads alpha 1.
  EXPECT_FALSE(animation->GetAnimation().frames[0].HasTransform());
  EXPECT_EQ(animation->GetAnimation().frames[1].alpha, 1.0f);
}

TEST_F(AnimationTest, DamagedBinaryFilesFailWithoutReadingPastTheirEnd) {
  // A version 2 description with the script "s", used whole or cut.
  std::string good = AnmWriter::Describe(2, ExpectedFrames(), "s");
  struct Case {
    const char* what;
    std::string bytes;
    bool logged;
  };
  // A wrong first tag or an empty file fails without any log line, and every overrun logs the same
  // single line. For "cut inside a frame": the script section is 9 bytes (tag, length, one
  // character) and frame c is 61 bytes (six ints, alpha, six floats, the name "c" with its length,
  // the anchor count). Dropping 60 bytes therefore ends inside frame c. "Cut in the header" keeps
  // the tag, the first int and two bytes of the version.
  std::vector<Case> cases = {
      {"wrong first tag", "ANIX" + good.substr(4), false},
      {"empty", "", false},
      {"cut in the header", good.substr(0, 10), true},
      {"cut inside a frame", good.substr(0, good.size() - 60), true},
      {"frame count past the end",
       AnmWriter().Tag("ANIM").Int(0).Int(2).String("").String("").Tag("IMGN").Int(0).Int(0).Int(0).Int(0)
           .String("").String("").Tag("FRMS").Int(0x7FFFFFFF).mBytes,
       true},
      {"string length past the end", AnmWriter().Tag("ANIM").Int(0).Int(2).Int(0x40000000).mBytes, true},
  };
  // A huge anchor count in an otherwise small frame.
  AnmWriter anchors;
  // A valid header and image with empty strings, then a frame count of one.
  anchors.Tag("ANIM").Int(0).Int(2).String("").String("").Tag("IMGN").Int(0).Int(0).Int(0).Int(0).String("")
      .String("").Tag("FRMS").Int(1);
  // Fields in Describe's order: registration 0, 0; position 0, 0; size 1 x 1; then alpha 1, which
  // version 2 carries.
  anchors.Int(0).Int(0).Int(0).Int(0).Int(1).Int(1).Float(1);
  for (int i = 0; i < 6; ++i) anchors.Float(0);
  // After the name "f" comes an anchor count with no anchor bytes behind it.
  anchors.String("f").Int(0x10000000);
  cases.push_back({"anchor count past the end", anchors.mBytes, true});
  for (const Case& c : cases) {
    WriteFile("d.anm", c.bytes);
    Lines();
    EXPECT_FALSE(Read("d")) << c.what;
    std::vector<std::string> lines = Lines();
    // Every kind of overrun gives the same message with the name.
    if (c.logged) {
      EXPECT_EQ(lines, std::vector<std::string>{"Animation common:d: a count or length runs past the end of the file"})
          << c.what;
    } else {
      EXPECT_TRUE(lines.empty()) << c.what;
    }
  }
}

TEST_F(AnimationTest, NegativeCountsReadAsNone) {
  AnmWriter w;
  // Negative lengths -5, -1 and -1 for the name and the two image names, and a frame count of -3.
  // The test expects the load to succeed with empty strings and no frames.
  w.Tag("ANIM").Int(0).Int(2).Int(-5).Int(0).Tag("IMGN").Int(0).Int(0).Int(0).Int(0).Int(-1).Int(-1).Tag("FRMS")
      .Int(-3);
  WriteFile("n.anm", w.mBytes);
  TAnimatedTexturePtr animation = Read("n");
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->GetFrameCount(), 0);
  EXPECT_EQ(animation->GetAnimation().name, TStr());
  // With zero frames and no SCRP section, the script is the default for 0 frames.
  EXPECT_EQ(animation->GetAnimation().script, TAnimatedTexture::MakeDefaultScript(0));
}

// A picture that cannot be loaded (cut short, missing, not a picture) is
// logged once with its file's name, whether it is read on its own or as
// the atlas of an animation; an animation that is not there at all is only
// a probe (callers then look for a plain picture) and stays quiet.
TEST_F(AnimationTest, APictureThatCannotBeLoadedIsLoggedOnceWithItsName) {
  // A valid 16 x 16 picture, whose bytes are read back to make damaged copies.
  WritePicture("whole.png", 16, 16, [](int, int) { return 0xFF336699u; });
  std::ifstream in(scenario().TempFolder() + "/whole.png", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first half of a valid file serves as the cut picture.
  WriteFile("cut.png", whole.substr(0, whole.size() / 2));
  WriteFile("junk.png", "not a picture at all");
  const std::string atlas =
      "<sequence><img name=\"%s\"/><framelist><frame w=\"8\" h=\"8\"/></framelist></sequence>";
  // common:<name>.xml, an animation whose atlas is common:<picture>.
  auto animation = [&](const char* name, const char* picture) {
    std::string text = atlas;
    // Puts common:<picture> in place of the %s placeholder.
    text.replace(text.find("%s"), 2, std::string("common:") + picture);
    WriteFile(std::string(name) + ".xml", text);
    // Get returns a pointer, and !! turns it into whether the animation loaded.
    return !!TAnimatedTexture::Get(TStr((std::string("common:") + name).c_str()));
  };
  struct Case {
    const char* what;
    std::function<bool()> load;
    bool loads;
    std::string line;  // the start of the one line logged, empty for none
  };
  // Each case names the start of its one expected line. An empty line means nothing must be
  // logged.
  const Case cases[] = {
      {"whole picture", [] { return !!TTexture::Get("common:whole.png", 0); }, true, ""},
      {"cut picture", [] { return !!TTexture::Get("common:cut.png", 0); }, false,
       "Picture common:cut.png cannot be loaded: "},
      {"not a picture", [] { return !!TTexture::Get("common:junk.png", 0); }, false,
       "Picture common:junk.png cannot be loaded: "},
      // Named without its extension, the damaged file is the one named.
      {"cut picture found by its extension", [] { return !!TTexture::Get("common:cut", 0); }, false,
       "Picture common:cut cannot be loaded: common:cut.png: "},
      {"missing picture", [] { return !!TTexture::Get("common:gone.png", 0); }, false,
       "Picture common:gone.png cannot be loaded: "},
      {"whole atlas", [&] { return animation("a1", "whole.png"); }, true, ""},
      {"cut atlas", [&] { return animation("a2", "cut.png"); }, false,
       "Animation common:a2: picture common:cut.png cannot be loaded: "},
      {"missing atlas", [&] { return animation("a3", "gone.png"); }, false,
       "Animation common:a3: picture common:gone.png cannot be loaded: "},
      {"no animation", [] { return !!TAnimatedTexture::Get("common:none"); }, false, ""},
  };
  for (const Case& c : cases) {
    // Drops lines from the earlier cases.
    Lines();
    EXPECT_EQ(c.load(), c.loads) << c.what;
    const std::vector<std::string> lines = Lines();
    if (c.line.empty()) {
      // Prints the first unexpected line, if there is one.
      EXPECT_TRUE(lines.empty()) << c.what << ": " << (lines.empty() ? "" : lines[0]);
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.what;
    // Only the prefix is compared, because the decoder's reason text follows it.
    EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line) << c.what << ": " << lines[0];
    EXPECT_GT(lines[0].size(), c.line.size()) << c.what << ": the reason follows";
  }
}

// An atlas named relative to its description is tried beside it, then by the
// bare name: when the one beside it is there but damaged, the line gives its
// decoder's reason, not the absence of the bare name.
TEST_F(AnimationTest, AnAtlasBesideItsDescriptionIsLoggedWithItsDecodersReason) {
  // The atlases live in anims/, beside their descriptions.
  std::filesystem::create_directories(scenario().TempFolder() + "/anims");
  WritePicture("anims/whole.png", 16, 16, [](int, int) { return 0xFF336699u; });
  std::ifstream in(scenario().TempFolder() + "/anims/whole.png", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteFile("anims/cut.png", whole.substr(0, whole.size() / 2));
  WriteFile("anims/junk.png", "not a picture at all");
  struct Case {
    const char* name;     // common:anims/<name>.xml
    const char* picture;  // its atlas, relative to it
    std::string line;     // the one line logged, empty for none
  };
  const Case cases[] = {
      {"whole", "whole.png", ""},
      {"cut", "cut.png",
       "Animation common:anims/cut: picture cut.png cannot be loaded: common:anims/cut.png: Read Error"},
      {"junk", "junk.png",
       "Animation common:anims/junk: picture junk.png cannot be loaded: common:anims/junk.png: not a PNG file"},
      {"gone", "gone.png", "Animation common:anims/gone: picture gone.png cannot be loaded: gone.png: no such file"},
  };
  for (const Case& c : cases) {
    const std::string atlas = std::string("<img name=\"") + c.picture + "\"/>";
    WriteFile(std::string("anims/") + c.name + ".xml",
              "<sequence>" + atlas + "<framelist><frame w=\"8\" h=\"8\"/></framelist></sequence>");
    Lines();
    const bool loaded = !!TAnimatedTexture::Get(TStr((std::string("common:anims/") + c.name).c_str()));
    EXPECT_EQ(loaded, c.line.empty()) << c.name;
    // The braces build a one-element vector of strings from c.line.
    const std::vector<std::string> expected = c.line.empty() ? std::vector<std::string>() : std::vector{c.line};
    EXPECT_EQ(Lines(), expected) << c.name;
  }
}

TEST_F(AnimationTest, FrameSelectionAndSizes) {
  WriteFile("hero.xml", kXml);
  TAnimatedTexturePtr animation = Read("hero");
  ASSERT_TRUE(animation);
  // A freshly loaded animation starts at frame 0, whose width is 16.
  EXPECT_EQ(animation->GetCurrentFrame(), 0);
  EXPECT_EQ(animation->GetWidth(), 16);
  animation->SetFrame(2);
  EXPECT_EQ(animation->GetWidth(), 8);
  EXPECT_EQ(animation->GetHeight(), 30);
  // Only indices from -1 up to the count minus one are taken. 3 and -2 leave frame 2 selected.
  animation->SetFrame(3);  // the count: ignored
  EXPECT_EQ(animation->GetCurrentFrame(), 2);
  animation->SetFrame(-2);
  EXPECT_EQ(animation->GetCurrentFrame(), 2);
  // -1 is accepted and gives zero size: no frame is selected.
  animation->SetFrame(-1);
  EXPECT_EQ(animation->GetWidth(), 0);
  EXPECT_EQ(animation->GetHeight(), 0);
  // Frame b at (16, 0) with size 20 x 10 gives the rectangle up to (36, 10).
  EXPECT_EQ(animation->GetFrameRect(1), TRect(16, 0, 36, 10));
  // An index past the last frame gives an empty rectangle.
  EXPECT_EQ(animation->GetFrameRect(3), TRect());
  EXPECT_EQ(animation->GetFrameRegistration(2).x, 1);
  EXPECT_EQ(animation->GetFrameRegistration(2).y, 2);
}

class AnimationDrawTest : public AnimationTest {
 protected:
  // An animation over a 128 x 64 atlas: columns below 64 red, from 64 blue,
  // the block (100..107, 0..7) green.
  TAnimatedTexturePtr Make(const char* frames) {
    // The img element has no name, so the atlas surface is created below instead of loaded.
    WriteFile("draw.xml", std::string("<sequence><img/><framelist>") + frames + "</framelist></sequence>");
    TAnimatedTexturePtr animation = Read("draw");
    if (!animation) return animation;
    // The surface is made directly on the texture data, cleared by Paint, then written through
    // Lock.
    TTextureData* d = animation->GetData();
    d->SetFlag(kTextureAlpha, true);
    EXPECT_TRUE(d->CreateSurface(128, 64, true));
    Paint(animation, [](int, int) { return 0u; });
    uint8_t* pixels = nullptr;
    unsigned pitch = 0;
    EXPECT_TRUE(animation->Lock(&pixels, &pitch));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x) {
        // Green inside the block, otherwise red for columns below 64 and blue from 64 on.
        uint32_t v = x >= 100 && x < 108 && y < 8 ? 0xFF00FF00u : x < 64 ? 0xFFFF0000u : 0xFF0000FFu;
        // The offset multiplies (y * pitch + x) by 4, so this indexing treats pitch as pixels per
        // row, at four bytes each.
        std::memcpy(pixels + (static_cast<size_t>(y) * pitch + x) * 4, &v, 4);
      }
    animation->Unlock();
    return animation;
  }
};

TEST_F(AnimationDrawTest, FrameIsPlacedByItsRegistrationPointAndMirroredWithFlips) {
  // A 40 x 50 frame of red at the atlas origin, registration (10, 20).
  TAnimatedTexturePtr animation = Make("<frame x=\"0\" y=\"0\" w=\"40\" h=\"50\" regx=\"10\" regy=\"20\"/>");
  ASSERT_TRUE(animation);
  DrawFrame([&] {
    animation->DrawAt(100, 100, 1, 1, 0, 0);
    animation->DrawAt(300, 100, 1, 1, 0, TDrawSpec::kFlipHorizontal);
  });
  // Unflipped: (90, 80) to (130, 130).
  EXPECT_EQ(machine().PixelAt(92, 82), 0xFF0000u);
  // Top left is the point minus the registration: 100 - 10 = 90 and 100 - 20 = 80. Adding 40 x 50
  // reaches (130, 130).
  EXPECT_EQ(machine().PixelAt(127, 127), 0xFF0000u);
  // Pixels just outside the left and right edges stay black.
  EXPECT_EQ(machine().PixelAt(88, 100), 0u);
  EXPECT_EQ(machine().PixelAt(132, 100), 0u);
  // Flipped, the centre is (30, 20): (270, 80) to (310, 130).
  EXPECT_EQ(machine().PixelAt(272, 82), 0xFF0000u);
  // Mirrored, the registration x becomes 40 - 10 = 30, so the frame runs from 300 - 30 = 270 to
  // 270 + 40 = 310.
  EXPECT_EQ(machine().PixelAt(307, 127), 0xFF0000u);
  EXPECT_EQ(machine().PixelAt(268, 100), 0u);
  EXPECT_EQ(machine().PixelAt(312, 100), 0u);
}

TEST_F(AnimationDrawTest, SourceRectangleIsRelativeToTheFrameAndCutToIt) {
  TAnimatedTexturePtr animation = Make("<frame x=\"100\" y=\"0\" w=\"8\" h=\"8\" regx=\"0\" regy=\"0\"/>");
  ASSERT_TRUE(animation);
  // The 10 x 10 source rectangle is taken from the frame's corner and cut to its 8 x 8. At four
  // times, 8 becomes 32, so the frame covers (200, 200) to (232, 232).
  TDrawSpec spec(TVec2(200, 200), 1.0f, 4.0f, TDrawSpec::kUseSourceRect | TDrawSpec::kUseCentre);
  spec.sourceRect = TRect(0, 0, 10, 10);
  DrawFrame([&] { animation->Draw(spec); });
  // Atlas pixels (100, 0) to (108, 8), four times: (200, 200) to (232, 232), all green.
  EXPECT_EQ(machine().PixelAt(203, 203), 0x00FF00u);
  EXPECT_EQ(machine().PixelAt(229, 229), 0x00FF00u);
  // Pixels past 232 stay black, so the extra source area beyond the frame was not drawn.
  EXPECT_EQ(machine().PixelAt(234, 216), 0u);
  EXPECT_EQ(machine().PixelAt(216, 234), 0u);
}

// Frames far outside the atlas, with edges whose sums pass the int range:
// their rectangles keep their order and size, and they draw without
// overflowing (which the sanitizer pass sees).
TEST_F(AnimationDrawTest, FramesAtTheEndOfTheIntRangeDrawNothing) {
  // The first frame is the painting helper's size; the others are the damage.
  TAnimatedTexturePtr animation = Make(
      "<frame x=\"0\" y=\"0\" w=\"8\" h=\"8\"/>"
      "<frame x=\"2147483600\" y=\"2147483640\" w=\"100\" h=\"2147483647\" regx=\"0\" regy=\"0\"/>"
      "<frame x=\"-2147483647\" y=\"0\" w=\"-100\" h=\"8\" regx=\"0\" regy=\"0\"/>");
  ASSERT_TRUE(animation);
  // Frame 1 starts far right of the 128-wide atlas, and x plus width passes the int range. The
  // test only requires that the size is not negative.
  const TRect right = animation->GetFrameRect(1);
  EXPECT_GE(right.left, 128);
  EXPECT_GE(right.Width(), 0);
  EXPECT_GE(right.Height(), 0);
  // Frame 2 lies far left with a negative width, and its height is kept at 8.
  const TRect left = animation->GetFrameRect(2);
  EXPECT_LE(left.right, 0);
  EXPECT_LE(left.Width(), 0);
  EXPECT_EQ(left.Height(), 8);
  TDrawSpec spec(TVec2(200, 200), 1.0f, 1.0f, TDrawSpec::kUseSourceRect | TDrawSpec::kUseCentre);
  // The source rectangle lies near the top of the int range too.
  spec.sourceRect = TRect(2147483000, 0, 2147483647, 10);
  // No pixel is checked here; the draw calls only have to run without overflow.
  DrawFrame([&] {
    animation->SetFrame(1);
    animation->DrawAt(100, 100, 1, 1, 0, 0);
    animation->Draw(spec);
    animation->SetFrame(2);
    animation->DrawAt(100, 100, 1, 1, 0, 0);
    animation->Draw(spec);
  });
}

TEST_F(AnimationDrawTest, FrameTransformAlphaAndHiddenFrames) {
  TAnimatedTexturePtr animation = Make(
      "<frame x=\"0\" y=\"0\" w=\"10\" h=\"10\" regx=\"0\" regy=\"0\" xform=\"1 0 0 1 0 0\"/>"
      "<frame x=\"0\" y=\"0\" w=\"10\" h=\"10\" regx=\"0\" regy=\"0\" xform=\"2 0 0 2 5 0\" alpha=\"0.5\"/>"
      "<frame x=\"0\" y=\"0\" w=\"0\" h=\"10\"/>");
  ASSERT_TRUE(animation);
  DrawFrame([&] {
    animation->SetFrame(0);
    animation->DrawAt(100, 100, 1, 1, 0, 0);  // the identity: as without a transform
    animation->SetFrame(1);
    animation->DrawAt(300, 100, 1, 1, 0, 0);  // doubled and moved 5 right, half transparent
    animation->SetFrame(2);
    animation->DrawAt(500, 100, 1, 1, 0, 0);  // no width: nothing
    animation->SetFrame(-1);
    animation->DrawAt(500, 300, 1, 1, 0, 0);
  });
  // Frame 0, the identity transform, is red from 100 to 110.
  EXPECT_EQ(machine().PixelAt(102, 102), 0xFF0000u);
  // Column 111 is past the 10-pixel width.
  EXPECT_EQ(machine().PixelAt(111, 102), 0u);
  // Red at half alpha over black gives a red channel of about 255 / 2, which is 128.
  uint32_t half = machine().PixelAt(306, 102);
  EXPECT_NEAR(static_cast<int>(half >> 16), 128, 2);
  // Doubled and moved 5 right, frame 1 covers 305 to 325 and 100 to 120, and it is the same colour
  // throughout.
  EXPECT_EQ(machine().PixelAt(323, 118), half);
  // Column 304 lies just left of the moved frame.
  EXPECT_EQ(machine().PixelAt(304, 102), 0u);
  // The zero-width frame and the unselected frame both left black.
  EXPECT_EQ(machine().PixelAt(502, 102), 0u);
  EXPECT_EQ(machine().PixelAt(502, 302), 0u);
}

}  // namespace
