/*
 * Table-driven tests of TStr and the UTF-8 helpers. Most tests build a fresh TStr for each case
 * and check its bytes with EXPECT_STREQ, printing the case's inputs on failure. Tests cover the
 * shared body, empty and null input, searching in both directions, clipping of positions and
 * counts, building with WriteAt, long formatting, and UTF-8 round trips.
 */
#include "engine/platform/str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pointer equality of CStr shows that copies share one body. Each mutator that follows (ToLower,
// +=, Erase, AppendChar) must leave the original text as it was.
TEST(TStrTest, CopiesShareUntilOneChanges) {
  TStr a("Hello");
  TStr b = a;
  EXPECT_EQ(a.CStr(), b.CStr());  // one body
  b.ToLower();
  EXPECT_STREQ(a.CStr(), "Hello");
  EXPECT_STREQ(b.CStr(), "hello");
  TStr c = a;
  c += TStr(" world");
  EXPECT_STREQ(a.CStr(), "Hello");
  EXPECT_STREQ(c.CStr(), "Hello world");
  TStr d = a;
  d.Erase(1, 2);
  d.AppendChar('!');
  EXPECT_STREQ(a.CStr(), "Hello");
  EXPECT_STREQ(d.CStr(), "Hlo!");
}

// A default string (null body) and one built from a null pointer must equal each other, and every
// accessor must answer a neutral value for them.
TEST(TStrTest, EmptyStringsAreNeverErrors) {
  TStr empty;
  TStr fromNull(static_cast<const char*>(nullptr));
  EXPECT_STREQ(empty.CStr(), "");
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(fromNull.Length(), 0);
  EXPECT_EQ(empty.CharAt(0), 0);
  EXPECT_EQ(empty.ToInt(), 0);
  EXPECT_EQ(empty.ToFloat(), 0.0f);
  EXPECT_EQ(empty.FindChar('a'), -1);
  EXPECT_EQ(empty.Find("a"), -1);
  EXPECT_TRUE(empty == fromNull);
  EXPECT_TRUE(empty < TStr("a"));
  EXPECT_FALSE(TStr("a") < empty);
  EXPECT_STREQ((empty + empty).CStr(), "");
}

// `alias` is the same object, so these cover assigning, appending and reading text that lies in
// the string's own body.
TEST(TStrTest, SelfAssignmentAndSelfAppendKeepText) {
  TStr a("abc");
  TStr& alias = a;
  a = alias;
  EXPECT_STREQ(a.CStr(), "abc");
  a += alias;
  EXPECT_STREQ(a.CStr(), "abcabc");
  a = a.CStr() + 1;  // assigning a text that lies inside our own body
  EXPECT_STREQ(a.CStr(), "bcabc");
}

// Find uses `pattern` whole and FindChar only its first byte; -1 in `expected` means no match.
struct SearchCase {
  const char* text;
  const char* pattern;
  unsigned flags;
  int start;
  int expected;
};

TEST(TStrTest, FindHonoursDirectionStartAndCaseAndAnswersMinusOneWhenMissing) {
  // Backwards, `start` counts from the end: for "abcabc" with start 1, the match at 3 is skipped
  // and the one at 0 is found. Empty text gives -1 even for an empty pattern.
  const SearchCase cases[] = {
      {"abcb", "b", 0, 0, 1},
      {"abcb", "b", TStr::kBackwards, 0, 3},
      {"abcb", "b", TStr::kBackwards, 1, 1},  // backwards starts at Length - start - 1
      {"abcb", "b", 0, 2, 3},
      {"abcb", "b", 0, 4, -1},               // start at the end
      {"abcb", "cb", 0, 0, 2},
      {"abcb", "cbx", 0, 0, -1},             // longer than the rest
      {"abcb", "ABC", 0, 0, -1},
      {"abcb", "BC", TStr::kIgnoreCase, 0, 1},
      {"abcabc", "abc", TStr::kBackwards, 0, 3},
      {"abcabc", "abc", TStr::kBackwards, 1, 0},
      {"ab", "abc", TStr::kBackwards, 0, -1},
      {"", "", 0, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TStr(c.text).Find(c.pattern, c.flags, c.start), c.expected)
        << c.text << " / " << c.pattern << " flags " << c.flags << " start " << c.start;
  }
}

TEST(TStrTest, FindCharMatchesBytesWithDirectionStartAndCase) {
  // A start past the end gives -1 rather than reading beyond the text.
  const SearchCase cases[] = {
      {"abc", "B", TStr::kIgnoreCase, 0, 1},
      {"abc", "B", 0, 0, -1},
      {"abcb", "b", TStr::kBackwards, 0, 3},
      {"abcb", "b", TStr::kBackwards, 1, 1},
      {"abcb", "a", 0, 1, -1},
      {"abcb", "a", 0, 7, -1},
      {"\xc3\xa9", "\xa9", 0, 0, 1},  // bytes above 0x7F match as bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TStr(c.text).FindChar(c.pattern[0], c.flags, c.start), c.expected)
        << c.text << " / " << c.pattern << " flags " << c.flags << " start " << c.start;
  }
}

TEST(TStrTest, SubStrClipsToTheTextAndAnswersEmptyOutsideIt) {
  // A count of -1 means up to the end. A position at or past the end, or a negative one, gives
  // empty.
  struct Case {
    int pos, n;
    const char* expected;
  } cases[] = {
      {3, -1, ""}, {1, -1, "bc"}, {0, 2, "ab"}, {0, 0, ""}, {2, 5, "c"}, {7, 1, ""}, {-1, 2, ""},
  };
  TStr abc("abc");
  for (const auto& c : cases) {
    EXPECT_STREQ(abc.SubStr(c.pos, c.n).CStr(), c.expected) << c.pos << "," << c.n;
  }
}

TEST(TStrTest, CompareIsUnsignedBytewise) {
  // Order is by unsigned bytes, so capitals sort before lower case and a prefix sorts before the
  // longer text.
  EXPECT_EQ(TStr("a").Compare("b"), -1);
  EXPECT_EQ(TStr("b").Compare("a"), 1);
  EXPECT_EQ(TStr("ab").Compare("ab"), 0);
  EXPECT_EQ(TStr("ab").Compare("abc"), -1);
  EXPECT_EQ(TStr("\xe9").Compare("z"), 1);  // 0xE9 sorts above ASCII
  EXPECT_EQ(TStr("B").Compare("a"), -1);    // case matters
}

TEST(TStrTest, NumbersParseLikeTheRuntime) {
  // atoi and atof read the leading number and ignore the rest; text with no leading digits gives
  // 0.
  EXPECT_EQ(TStr("12abc").ToInt(), 12);
  EXPECT_EQ(TStr("-7").ToInt(), -7);
  EXPECT_EQ(TStr("yes").ToInt(), 0);
  EXPECT_FLOAT_EQ(TStr("2.5x").ToFloat(), 2.5f);
}

TEST(TStrTest, EraseClipsToTheTextAndANegativeCountErasesToTheEnd) {
  // A position at or past the end changes nothing. A count of 0 erases nothing.
  struct Case {
    int pos, n;
    const char* expected;
  } cases[] = {
      {1, 2, "ade"}, {1, -1, "a"}, {2, 99, "ab"}, {5, 1, "abcde"}, {0, 5, ""}, {0, 0, "abcde"},
  };
  for (const auto& c : cases) {
    TStr s("abcde");
    s.Erase(c.pos, c.n);
    EXPECT_STREQ(s.CStr(), c.expected) << c.pos << "," << c.n;
  }
}

TEST(TStrTest, ReplaceHonoursDirectionStartAllAndCaseAndSkipsEmptyPatterns) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    unsigned flags;
    int start;
    const char* expected;
  } cases[] = {
      {"a.b.c", ".", "/", 0, 0, "a/b.c"},
      {"a.b.c", ".", "/", TStr::kReplaceAll, 0, "a/b/c"},
      {"a.b.c", ".", "/", 0, 2, "a.b/c"},
      {"a.b.c", ".", "/", TStr::kBackwards, 0, "a.b/c"},
      {"a.b.c", ".", "/", TStr::kBackwards | TStr::kReplaceAll, 0, "a/b/c"},
      {"aaa", "a", "aa", TStr::kReplaceAll, 0, "aaaaaa"},  // goes on after the inserted text
      {"aXbxc", "x", "", TStr::kReplaceAll | TStr::kIgnoreCase, 0, "abc"},
      {"abc", "", "z", TStr::kReplaceAll, 0, "abc"},  // empty pattern changes nothing
      {"abc", "q", "z", 0, 0, "abc"},
  };
  for (const auto& c : cases) {
    TStr s(c.text);
    s.Replace(c.find, c.with, c.flags, c.start);
    EXPECT_STREQ(s.CStr(), c.expected) << c.text << " " << c.find << "->" << c.with;
  }
}

// 100 writes without `terminate` grow the body by doubling. A zero-length write with `terminate`
// then places the terminator at 1000.
TEST(TStrTest, WriteAtBuildsWithRunningPositionAndTerminatesOnce) {
  TStr s;
  int pos = 0;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    pos = s.WriteAt(pos, "0123456789", 10, false);
    expected += "0123456789";
  }
  EXPECT_EQ(pos, 1000);
  s.WriteAt(pos, "", 0, true);
  EXPECT_EQ(std::string(s.CStr()), expected);

  // Without terminate, an overwrite keeps the old terminator.
  TStr t("abcdef");
  TStr shared = t;
  // Writing to a string whose body is shared makes a private copy, so `shared` keeps "abcdef". The
  // result is pos + n = 3, and without `terminate` the old "def" stays.
  EXPECT_EQ(t.WriteAt(1, "XY", 2, false), 3);
  EXPECT_STREQ(t.CStr(), "aXYdef");
  EXPECT_STREQ(shared.CStr(), "abcdef");
  t.WriteAt(2, "Z", 1, true);
  EXPECT_STREQ(t.CStr(), "aXZ");
  EXPECT_EQ(t.WriteAt(-1, "!", 1, true), 4);
  EXPECT_STREQ(t.CStr(), "aXZ!");
}

TEST(TStrTest, FormatLongerThanStackBufferKeepsWholeText) {
  std::string big(10000, 'q');
  TStr s = TStr::Format("<%s>%d", big.c_str(), 42);
  EXPECT_EQ(std::string(s.CStr()), "<" + big + ">42");
  // 4095 bytes fit the stack buffer with its terminator; 4096 bytes take the second, exact-size
  // pass.
  TStr edge = TStr::Format("%s", std::string(4095, 'e').c_str());
  EXPECT_EQ(edge.Length(), 4095);
  TStr over = TStr::Format("%s", std::string(4096, 'e').c_str());
  EXPECT_EQ(over.Length(), 4096);
  TStr t;
  t.SetFormat("%d-%s", 7, "x");
  EXPECT_STREQ(t.CStr(), "7-x");
}

TEST(TStrTest, ConcatenationAppendAndRangeConstructionKeepTheirBytes) {
  TStr a("ab");
  EXPECT_STREQ((a + TStr("cd")).CStr(), "abcd");
  EXPECT_STREQ((a + 'z').CStr(), "abz");
  EXPECT_STREQ(("<" + a + ">").CStr(), "<ab>");
  EXPECT_TRUE("ab" == a);
  // Takes only the first 5 bytes, though the text goes on.
  TStr range("hello world", 5);
  EXPECT_STREQ(range.CStr(), "hello");
  TStr r;
  r.Append("xyz", 2);
  r.Append("12", -1);
  EXPECT_STREQ(r.CStr(), "xy12");
  r.Reserve(4);  // never cuts the text
  EXPECT_STREQ(r.CStr(), "xy12");
}

// Each value that encodes must decode back and have its length read from the lead byte alone.
// Refused values give empty output, and the decode check is skipped for them.
TEST(Utf8Test, EncodeRefusesNonCharactersAndValuesPastTheLastPlane) {
  struct Case {
    unsigned cp;
    const char* bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0xE9, "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x20AC, "\xe2\x82\xac"},
      {0xFEFF, ""},
      {0xFFFE, ""},
      {0xFFFF, ""},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      {0x110000, ""},
  };
  for (const auto& c : cases) {
    char out[4] = {};
    int n = Utf8Encode(c.cp, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << std::hex << c.cp;
    EXPECT_STREQ(TStr::FromCodePoint(c.cp).CStr(), c.bytes) << std::hex << c.cp;
    if (n > 0) {
      EXPECT_EQ(Utf8Decode(reinterpret_cast<const unsigned char*>(c.bytes)), c.cp) << std::hex << c.cp;
      EXPECT_EQ(Utf8CharLength(reinterpret_cast<const unsigned char*>(c.bytes)), n);
    }
  }
}

TEST(Utf8Test, LengthComesFromTheLeadByteAlone) {
  const struct {
    unsigned char lead;
    int length;
  } cases[] = {
      {0x00, 0}, {0x01, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2},
      {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 4}, {0xFF, 4},
  };
  for (const auto& c : cases) {
    const unsigned char text[2] = {c.lead, 0};
    EXPECT_EQ(Utf8CharLength(text), c.length) << std::hex << int{c.lead};
  }
}

TEST(Utf8Test, MalformedInputDecodesToZero) {
  // Each of these must decode to 0 without reading past the terminator.
  const char* cases[] = {
      "\x80", "\xbf",    // a lone continuation byte
      "\xc3",            // cut off by the terminator
      "\xe2\x82",        // three-byte lead, one continuation
      "\xc3\x41",        // continuation without its top bit
      "",
  };
  for (const char* c : cases) {
    EXPECT_EQ(Utf8Decode(reinterpret_cast<const unsigned char*>(c)), 0u) << c;
  }
  EXPECT_EQ(Utf8CharLength(reinterpret_cast<const unsigned char*>("")), 0);
}

}  // namespace
