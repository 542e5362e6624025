// Writes the seed corpora of the fuzz targets into OUT/<target>/, from the
// same fixtures the tests build: packed and plain XML, packs, a preferences
// file written by the store itself, string and settings files, the script
// corpus of tests/script (as sources and compiled), pack formats, fonts,
// pictures of each decoder, animation descriptions, meshes, the particle
// tests' effect scripts, paths and sounds; and the game's content scripts,
// compiled, for the chunk targets.
// Usage: fuzz_mkseeds SOURCE_ROOT OUT
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// First: the JPEG library's headers define TRUE and FALSE, which the
// platform stand-in's headers declare as constants.
#include "engine/sound/soundtest_testutil.h"

#include "engine/graphics/anmwriter_testutil.h"
#include "engine/graphics/text/builtinfont.h"
#include "engine/graphics/decoders/imagefixtures_testutil.h"
#include "engine/graphics/meshwriter_testutil.h"
#include "engine/graphics/text/vectorfont_testutil.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/settings.h"
#include "engine/platform/files/zxml.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lundump.h"
#include "fuzz/fuzzutil.h"
#include "fuzz/scriptstate.h"

namespace {

namespace fs = std::filesystem;

// The output folder, made absolute in main before fuzz::Init changes the current folder.
fs::path gOut;

// Each seed goes to gOut/target/name, making the target folder if needed; a failed folder or write
// ends the run with status 1, so no corpus is silently left short.
void Seed(const char* target, const std::string& name, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(gOut / target, error);
  std::ofstream out(gOut / target / name, std::ios::binary);
  if (error || !(out << bytes)) {
    std::fprintf(stderr, "fuzz_mkseeds: cannot write %s\n", (gOut / target / name).c_str());
    std::exit(1);
  }
}

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The whole file; a file that cannot be read ends the run, so that a source
// moved elsewhere in the tree is named rather than leaving its seeds out.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz_mkseeds: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Plain XML with a declaration, a quoted and an unquoted attribute, named and numeric entities, a
// comment, nesting and an empty attribute value.
const char kXml[] =
    "<?xml version=\"1.0\"?><root a=\"1\" b=2/><x>t &amp; &#65; &#8364;</x><!-- c --><y><z q=\"\">w</z></y>";
// A spreadsheet-style string table of three rows, with placeholders, an entity and a doubled
// percent sign.
const char kStrings[] =
    "<?xml version=\"1.0\"?><Workbook><Worksheet><Table>"
    "<Row><Cell><Data ss:Type=\"String\">HELLO</Data></Cell><Cell><Data>Hi %1%, %NAME%!</Data></Cell></Row>"
    "<Row><Cell><Data>NAME</Data></Cell><Cell><Data>Merl &amp; co 100%%</Data></Cell></Row>"
    "<Row><Cell><Data>FLASH_01</Data></Cell><Cell><Data>movie</Data></Cell></Row>"
    "</Table></Worksheet></Workbook>";
const char kSettings[] =
    "<settings><gamename>Merlafund</gamename><windowed>1</windowed><musicvolume>80</musicvolume></settings>";
// An animation description with an image, two frames, an anchor, transforms of four and six
// numbers and a script; seeded for both the xml and animxml targets.
const char kAnimationXml[] =
    "<sequence name=\"hero\" source=\"src.psd\">\n"
    "  <img regx=\"3\" regy=\"4\" w=\"64\" h=\"32\" name=\"hero.png\" mask=\"hero_mask.png\"/>\n"
    "  <framelist>\n"
    "    <frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" name=\"a\" regx=\"12\" regy=\"30\" alpha=\"0.5\" xform=\"2 0 0 2\">\n"
    "      <anchor name=\"hand\" x=\"5\" y=\"6\"/>\n"
    "    </frame>\n"
    "    <frame x=\"36\" y=\"2\" w=\"8\" h=\"30\" name=\"c\" xform=\"1 0 0 1 5 6\"/>\n"
    "  </framelist>\n"
    "  <script luascript=\"function DoAnim() end\"/>\n"
    "</sequence>\n";

void TextSeeds() {
  std::string packed;
  // sizeof minus one drops the terminating NUL, so only the text is packed.
  PackZxml(kXml, sizeof(kXml) - 1, &packed);
  Seed("xml", "plain.xml", kXml);
  Seed("xml", "packed.zxml", packed);
  Seed("xml", "animation.xml", kAnimationXml);
  Seed("zxml", "packed.zxml", packed);
  std::string strings;
  PackZxml(kStrings, sizeof(kStrings) - 1, &strings);
  Seed("zxml", "strings.zxml", strings);
  Seed("stringtable", "strings.xml", kStrings);
  Seed("stringtable", "strings.zxml", strings);
  Seed("settingsfile", "settings.xml", kSettings);
  Seed("animxml", "hero.xml", kAnimationXml);
  // Path seeds cover decimals, a negative value, an exponent, an empty field and a list of only
  // one pair.
  Seed("tweenpath", "path.txt", "0,0,100,0,100,50.5,-20,1e2,,7");
  Seed("tweenpath", "short.txt", "5,5");
}

void PackSeeds() {
  TPackWriter writer;
  // The pack mixes a CRLF text, a nested path, a capital letter in a name and an empty file; a
  // pack with no entries is seeded as well.
  writer.Add("a.txt", "alpha\r\nbeta", 11);
  writer.Add("dir/b.xml", kXml, sizeof(kXml) - 1);
  writer.Add("Empty.dat", "", 0);
  Seed("packindex", "three.qxp", writer.Build());
  TPackWriter none;
  Seed("packindex", "empty.qxp", none.Build());
}

void PrefsSeeds() {
  // Config values are set before TPrefs is created, and fuzz::Init has already pointed the user
  // root into the temporary folder read from below.
  SetConfig("encryptionkey", "FuzzKeyText");
  SetConfig("installkey", "/games/fuzz");
  const fs::path file = fs::path(fuzz::Root()) / "user/prefs.dat";
  std::error_code absent;  // no earlier file is the usual case
  // Any file from an earlier run is removed so the seed holds only the values written below.
  fs::remove(file, absent);
  {
    TPrefs prefs(true);
    prefs.SetString("curuser", "0", -1, false);
    prefs.SetString("name", "Merl", 0, false);
    prefs.SetInt("level", 3, 0, false);
    prefs.SetData("k", "\x01\x02\x03", 3, 1, false);
    prefs.Save();
  }
  // The file is read after the block ends, once the store has saved and been destroyed.
  Seed("prefs", "chunks.dat", ReadFile(file));
  Seed("prefs", "legacy.xml", "<prefs><global><curuser>0</curuser></global><user><name>Merl</name></user></prefs>");
}

// The script compiled as the chunk tool compiles it, with or without its
// debug information; empty when it does not compile.
// The .lua files in `folder` (and below it when `deep`), sorted; a folder
// that cannot be listed ends the run with its name, as ReadFile does.
std::vector<fs::path> ScriptFiles(const fs::path& folder, bool deep) {
  std::vector<fs::path> files;
  std::error_code error;
  auto add = [&](const fs::directory_entry& entry) {
    if (entry.path().extension() == ".lua") files.push_back(entry.path());
  };
  // A listing error stops the loop and is reported below rather than giving a short list.
  if (deep) {
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) add(*it);
  } else {
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) add(*it);
  }
  if (error) {
    std::fprintf(stderr, "fuzz_mkseeds: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
    std::exit(1);
  }
  // Sorting makes seed order and numbering the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

std::string CompiledChunk(const std::string& source, const std::string& name, bool strip) {
  fuzz::ScriptState state;
  std::string chunk;
  // The "@" prefix makes the chunk name read as a file name; on a load error the empty string is
  // returned.
  if (luaL_loadbuffer(state.L, source.data(), source.size(), ("@" + name).c_str()) != 0) return chunk;
  // The loaded function is on top of the stack; its prototype is dumped directly so strip can drop
  // debug information, and a nonzero answer means the dump failed, so the partial chunk is
  // cleared.
  if (luaU_dump(state.L, clvalue(state.L->top - 1)->l.p, &fuzz::CollectChunk, &chunk, strip ? 1 : 0) != 0)
    chunk.clear();
  return chunk;
}

void ScriptSeeds(const fs::path& sourceRoot) {
  for (const fs::path& path : ScriptFiles(sourceRoot / "tests/script", false)) {
    const std::string source = ReadFile(path);
    const std::string name = path.filename().string();
    // Test scripts go to the source targets as written and, when they compile to at most 16384
    // bytes, to both chunk targets.
    Seed("scriptload", name, source);
    Seed("scriptrun", name, source);
    const std::string chunk = CompiledChunk(source, name, false);
    if (!chunk.empty() && chunk.size() <= 16384) {
      Seed("chunk", path.stem().string() + ".luac", chunk);
      Seed("chunkrun", path.stem().string() + ".luac", chunk);
    }
  }
  // The game's own scripts, as the chunks the game could be shipped with.
  int n = 0;
  for (const fs::path& path : ScriptFiles(sourceRoot / "content", true)) {
    const std::string relative = path.lexically_relative(sourceRoot / "content").string();
    const std::string source = ReadFile(path);
    // Each content script gives two seeds, with and without debug information; one that does not
    // compile ends the run, while an oversized chunk is only skipped.
    for (bool strip : {false, true}) {
      const std::string chunk = CompiledChunk(source, relative, strip);
      if (chunk.empty()) {
        std::fprintf(stderr, "fuzz_mkseeds: %s does not compile\n", relative.c_str());
        std::exit(1);
      }
      if (chunk.size() > 16384) continue;
      std::string seed = relative;
      // The path is flattened and its ".lua" ending swapped: "ui/menu.lua" becomes
      // "content_ui_menu.luac" and "content_ui_menu.stripped.luac".
      for (char& c : seed) c = c == '/' ? '_' : c;
      seed = seed.substr(0, seed.size() - 4) + (strip ? ".stripped.luac" : ".luac");
      Seed("chunk", "content_" + seed, chunk);
      Seed("chunkrun", "content_" + seed, chunk);
      n++;
    }
  }
  // n counts written seeds, so a content folder with no scripts, or with only oversized chunks,
  // ends the run.
  if (n == 0) {
    std::fprintf(stderr, "fuzz_mkseeds: no content script found\n");
    std::exit(1);
  }
  const std::string sep = fuzz::kSeparator;
  // Strpack seeds are a format string, the separator and the bytes to unpack; lengths are given
  // since the bytes hold NULs.
  Seed("strpack", "ints", "<i4 >I2 b B h H" + sep + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10));
  Seed("strpack", "strings",
       "z s1 w s2 A c3 @8 f d" + sep + std::string("ab\0\x02xy\x04\0h\0i\0zzz", 15) + std::string(20, '\x40'));
}

void FontSeeds() {
  // The built-in font is copied out as stored, and a second font is built from two square glyphs,
  // one of them beyond the single-byte range.
  Seed("vectorfont", "builtin.mvec", std::string(reinterpret_cast<const char*>(kBuiltInFontData), kBuiltInFontSize));
  using mvectest::TTestGlyph;
  Seed("vectorfont", "squares.mvec",
       mvectest::BuildFont({TTestGlyph{'A', 0, 1, 1, 0, 1.2f, mvectest::Square(1)},
                            TTestGlyph{0x20AC, 0, 2, 2, -1, 2.5f, mvectest::Square(2)}}));
}

void ImageSeeds() {
  using namespace imagefixtures;
  const std::string sep = fuzz::kSeparator;
  struct Png {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced;
  };
  std::string firstPng;
  for (const Png& p :
       {Png{"rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, Png{"grey16.png", PNG_COLOR_TYPE_GRAY, 16, true},
        Png{"palette.png", PNG_COLOR_TYPE_PALETTE, 4, false},
        Png{"greyalpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true}}) {
    PngSpec spec;
    spec.width = 7;
    spec.height = 5;
    spec.colorType = p.colorType;
    spec.bitDepth = p.bitDepth;
    spec.interlaced = p.interlaced;
    if (p.colorType == PNG_COLOR_TYPE_PALETTE) {
      // A 4-bit palette holds up to 16 entries, so all are filled; transparency is given for the
      // first three only.
      for (int i = 0; i < 16; ++i)
        spec.palette.push_back(png_color{static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i), 7});
      spec.paletteAlpha = {0, 128, 255};
    }
    if (p.colorType == PNG_COLOR_TYPE_GRAY) spec.gamma = 0.45;
    spec.samples = PatternSamples(spec.width, spec.height, PngChannels(p.colorType), p.bitDepth);
    const std::string file = AsString(EncodePng(spec));
    // The first PNG made, rgba.png, is kept as the mask for the masked JPEG seed.
    if (firstPng.empty()) firstPng = file;
    Seed("png", p.name, file);
    // Texture image seeds are the file after one leading byte that differs by seed.
    Seed("textureimage", p.name, std::string(1, '\0') + file);
  }
  for (int components : {1, 3}) {
    JpegSpec spec;
    spec.width = 9;
    spec.height = 6;
    spec.components = components;
    // Only the grey JPEG is progressive, so both encodings are seeded.
    spec.progressive = components == 1;
    spec.samples = PatternBytes(spec.width, spec.height, components);
    const std::string file = AsString(EncodeJpeg(spec));
    Seed("jpeg", components == 1 ? "grey.jpg" : "colour.jpg", file);
    // With a mask after the separator.
    Seed("textureimage", components == 1 ? "grey.jpg" : "masked.jpg",
         std::string(1, components == 1 ? '\1' : '\5') + file + sep + firstPng);
  }
  for (bool codestream : {false, true}) {
    J2kSpec spec;
    spec.width = 6;
    spec.height = 4;
    spec.codestream = codestream;
    // The codestream seed has one 12-bit grey component; the jp2 seed has four 8-bit ones, the
    // fourth marked as alpha.
    for (int c = 0; c < (codestream ? 1 : 4); ++c) {
      J2kComponent component;
      component.precision = codestream ? 12 : 8;
      component.alpha = c == 3;
      component.samples = PatternJ2kSamples(spec.width, spec.height, component.precision, false, c);
      spec.components.push_back(component);
    }
    if (codestream) spec.colorSpace = OPJ_CLRSPC_GRAY;
    const std::string file = AsString(EncodeJ2k(spec));
    Seed("jpeg2000", codestream ? "grey.j2k" : "rgba.jp2", file);
    Seed("textureimage", codestream ? "grey.j2k" : "rgba.jp2", std::string(1, codestream ? '\3' : '\2') + file);
  }
}

void AnimationSeeds() {
  std::vector<TAnimatedTexture::Frame> frames(2);
  frames[0].name = "a";
  frames[0].width = frames[0].height = 16;
  frames[0].anchors = {{"hand", 5, 6}};
  frames[1].name = "b";
  frames[1].x = 16;
  // Both anm versions are written from the same two frames and script.
  for (int version : {1, 2})
    Seed("anm", "v" + std::to_string(version) + ".anm",
         anmtest::AnmWriter::Describe(version, frames, "function DoAnim() end"));
}

void MeshSeeds() {
  using meshtest::MeshWriter;
  Seed("model", "square.mesh", meshtest::Square());
  // Besides the test square, an empty mesh and a small hand-built one are seeded.
  Seed("model", "empty.mesh", MeshWriter().Magic().U16(0).U16(0).Bytes());
  Seed("model", "one.mesh", MeshWriter().Magic().U16(2).U16(1).Vertex({1500, -1000, 1, 32767, -32768, 0, 250, -250})
                                .Vertex({0, 0, 0, 0, 0, 0, 0, 0}).U16(1).U16(0).U16(1).Bytes());
}

// The string literals of a C++ source, raw ones included, with the simple
// escapes undone.
std::vector<std::string> StringLiterals(const std::string& source) {
  std::vector<std::string> literals;
  for (size_t at = 0; at < source.size(); ++at) {
    // Only raw strings with an empty delimiter are found; an unclosed one ends the scan.
    if (source.compare(at, 3, "R\"(") == 0) {
      size_t end = source.find(")\"", at + 3);
      if (end == std::string::npos) break;
      literals.push_back(source.substr(at + 3, end - at - 3));
      at = end + 1;
    } else if (source[at] == '\'' && at + 2 < source.size()) {
      // Character literals are skipped so that '"' does not open a string; the escaped form is one
      // byte longer.
      at += source[at + 1] == '\\' ? 3 : 2;  // a character literal
    } else if (source[at] == '"') {
      std::string text;
      // A literal ends at its closing quote or at a line end.
      for (++at; at < source.size() && source[at] != '"' && source[at] != '\n'; ++at) {
        char c = source[at];
        if (c == '\\' && at + 1 < source.size()) {
          c = source[++at];
          if (c == 'n') c = '\n';
          else if (c == 't') c = '\t';
        }
        text += c;
      }
      literals.push_back(text);
    }
  }
  return literals;
}

// The effect scripts of the particle tests: every string literal of their
// sources that calls into the particle system. A test without one is named,
// since its effects have moved elsewhere.
void ParticleSeeds(const fs::path& sourceRoot) {
  int n = 0;
  for (const char* test : {"luaparticlesystem_test.cpp", "luaparticlesystem_compiler_test.cpp", "particles_test.cpp",
                           "2dparticlerenderer_test.cpp"}) {
    const fs::path path = sourceRoot / "engine/graphics/particles" / test;
    // n counts across all four tests so seed names stay unique, and before shows whether this test
    // added any.
    const int before = n;
    for (const std::string& script : StringLiterals(ReadFile(path))) {
      bool effect = false;
      // A literal is an effect script when it holds any of these calls.
      for (const char* call : {"Allocate(", "SetNumParticles(", ":Init(", ":Anim(", "CompileParam(", "CreateParticles("})
        effect = effect || script.find(call) != std::string::npos;
      if (effect) Seed("particles", "effect" + std::to_string(n++) + ".lua", script);
    }
    if (n == before) {
      std::fprintf(stderr, "fuzz_mkseeds: no particle effect found in %s\n", path.c_str());
      std::exit(1);
    }
  }
}

void SoundSeeds() {
  Seed("ogg", "mono.ogg", soundtest::EncodeOgg(soundtest::MakeTone(0.2, 1, 8000, 440), 1, 8000));
  Seed("ogg", "stereo.ogg", soundtest::EncodeOgg(soundtest::MakeTone(0.1, 2, 11025, 300), 2, 11025));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_mkseeds SOURCE_ROOT OUT\n");
    return 2;
  }
  // Both paths are made absolute before fuzz::Init, which changes the current folder into the
  // temporary one.
  const fs::path sourceRoot = fs::absolute(argv[1]);
  gOut = fs::absolute(argv[2]);
  // Init also sets the file roots that PrefsSeeds writes into, so it must come before the seed
  // steps.
  fuzz::Init();
  TextSeeds();
  PackSeeds();
  PrefsSeeds();
  ScriptSeeds(sourceRoot);
  FontSeeds();
  ImageSeeds();
  AnimationSeeds();
  MeshSeeds();
  ParticleSeeds(sourceRoot);
  SoundSeeds();
  return 0;
}
