// Text markup: UTF-8 text with tags in angle brackets that change the font,
// size, colour, outline, weight, slant, underline and alignment, break lines,
// mark links and place a text cursor. The layout offers the text at every
// position to TextMarkupParse and decodes one character when it finds no tag.
#pragma once

#include "engine/platform/color.h"
#include "engine/platform/str.h"

// One entry of the style stack.
struct TTextStyle {
  TStr face;
  int size = 16;
  TColor colour;
};

inline constexpr int kMarkupStackDepth = 32;
// A read tag holds at most 128 characters and the terminator.
inline constexpr int kMarkupTagBufferSize = 129;

// Alignment values on the alignment stack (the horizontal layout flags).
inline constexpr int kMarkupAlignLeft = 0;
inline constexpr int kMarkupAlignCentre = 1;
inline constexpr int kMarkupAlignRight = 2;

// The parser state that tags change.
struct TMarkupState {
  TTextStyle styles[kMarkupStackDepth];
  int styleDepth = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int alignStack[kMarkupStackDepth] = {-1};
  int alignDepth = 0;
  TStr linkId;
  TColor linkColour;
  float outlineSize = 0;
  TColor outlineColour;

  // Everything back to its start values (the layout does this before each pass).
  void Reset();
  // The style at styleDepth. Depths count past the last entry and back, so a
  // depth of 32 or more reads the last entry.
  const TTextStyle& CurrentStyle() const;
  // The top of the alignment stack, by the same rule; -1 at the bottom.
  int CurrentAlignment() const;
};

// What one tag told the layout. The parser only sets these (tab excepted,
// which it clears first); the caller clears the others.
struct TMarkupOutputs {
  int consumed = 0;
  bool lineBreak = false;
  int pad = 0;
  bool cursor = false;
  bool alignmentChanged = false;
  int tab = 0;  // quarter pixels from the line start, 0 for none
};

// Reads the tag at the start of `text` into `buffer` (kMarkupTagBufferSize
// bytes): the number of source bytes read, or 0 when there is no tag there.
int MarkupReadTag(const char* text, char* buffer);
// The value of a named attribute of a read tag into `buffer` (bufferSize
// bytes, cut to fit); false when absent.
bool MarkupGetAttribute(const char* tag, const char* name, char* buffer, int bufferSize);
// Handles the tag at the start of `text`: false (nothing consumed) when there
// is none, otherwise sets the outputs, changes the state and answers true.
bool TextMarkupParse(TMarkupState& state, const char* text, TMarkupOutputs& out);

// Decodes the character at text[position] and leaves position on its last
// byte. A sequence cut short by the terminator decodes as its lead byte, so
// the decoder never reads past the end of the text.
unsigned Utf8Decode(const char* text, int& position);
// One displayed character at text[position], with the markup's escape: a
// "\\" makes the following character literal (so "\\<" shows "<" and starts
// no tag). Leaves position on the character's last byte.
unsigned MarkupDecodeChar(const char* text, int& position);
// Characters of a zero-terminated text.
int Utf8CharCount(const char* text);
// Bytes from the start of the last character that begins before `offset` to
// `offset` (on a boundary: the length of the preceding character); 0 at 0.
int Utf8PrevCharLength(int offset, const char* text);
