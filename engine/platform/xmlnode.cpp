/*
 * Reads XML into a tree of TXmlNode, unescapes and escapes text, and writes the tree back as
 * indented text. Every parse entry point first checks for a packed ZXML block and inflates it,
 * then feeds a character source to Parse. XmlReadToken cuts the input into tokens, and
 * ParseContent and ParseTag turn them into calls to the virtual StartElement, EndElement, AddText
 * and AddAttribute handlers. In the base class those handlers build the child list, the attributes
 * and the joined text. WriteTo passes every name, text and value through XmlEscape, so that the
 * reader, whose splitting at blanks and delimiters would otherwise reshape them, gives the same
 * tree back.
 */
#include "engine/platform/xmlnode.h"

#include <cstring>
#include <string>

#include "engine/platform/files/file.h"
#include "engine/platform/log.h"
#include "engine/platform/files/zxml.h"

namespace {

// The largest file ParseFile reads whole for inflation.
constexpr int kMaxPackedFile = 64 * 1024 * 1024;

// Code points that only separate tokens: the reader never keeps them, so any run of them counts as
// one blank.
bool IsXmlSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Each of these is a token by itself even inside a word, so a=b>c reads as the five tokens a, =,
// b, >, c.
bool IsDelimiter(int c) { return c == '<' || c == '>' || c == '='; }

// Decodes "&#...;" starting at text[pos]; false when it is not a reference we
// can decode. On success *value is the code point and *end the index after ';'.
bool DecodeReference(const std::string& text, size_t pos, unsigned* value, size_t* end) {
  // Skips the "&#" that DecodeEntity has already matched.
  size_t i = pos + 2;
  int base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  unsigned long long number = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] != ';'; ++i, ++digits) {
    int c = static_cast<unsigned char>(text[i]);
    int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                                : -1;
    // A character outside the base, or a twelfth digit, rejects the reference; eleven digits keep
    // number within 64 bits even in base 16.
    if (d < 0 || digits > 10) return false;
    number = number * base + d;
  }
  // A missing ';' (as in "&#12" at the end), no digits, zero, or a value past 0x10FFFF leaves the
  // reference undecoded. Example: "&#x20AC;" gives 0x20AC = 8364, with *end just past the ';'.
  if (i >= text.size() || digits == 0 || number == 0 || number > 0x10FFFF) return false;
  *value = static_cast<unsigned>(number);
  *end = i + 1;
  return true;
}

// The replacement of the entity at text[pos], or false when there is none.
bool DecodeEntity(const std::string& text, size_t pos, std::string* with, size_t* end) {
  static const struct {
    const char* name;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  // Named entities match case-sensitively; compare reports a mismatch when fewer than n characters
  // remain, so a cut-off "&am" at the end stays text.
  for (const auto& e : kEntities) {
    size_t n = std::strlen(e.name);
    if (text.compare(pos, n, e.name) == 0) {
      *with = std::string(1, e.c);
      *end = pos + n;
      return true;
    }
  }
  unsigned value = 0;
  if (text.compare(pos, 2, "&#") != 0 || !DecodeReference(text, pos, &value, end)) return false;
  // Values up to 255 become one raw byte, which is how the writer's byte references such as
  // "&#195;&#169;" read back as the UTF-8 bytes C3 A9.
  if (value <= 255) {
    *with = std::string(1, static_cast<char>(value));
    return true;
  }
  char bytes[4];
  // Larger code points are stored as their UTF-8 sequence, e.g. 8364 as the three bytes E2 82 AC;
  // an encoder result of 0 leaves the reference as written.
  int n = Utf8Encode(value, bytes);
  if (n == 0) return false;
  *with = std::string(bytes, static_cast<size_t>(n));
  return true;
}

}  // namespace

void XmlUnescape(TStr* text, int* length, bool* beganWithEntity) {
  if (beganWithEntity) *beganWithEntity = false;
  // The copy takes the TStr's length, not strlen, so bytes after an embedded zero are kept.
  std::string in(text->CStr(), static_cast<size_t>(text->Length()));
  // Without any '&' the text stays as it is and only the length is reported.
  if (in.find('&') == std::string::npos) {
    if (length) *length = static_cast<int>(in.size());
    return;
  }
  std::string out;
  size_t pos = 0;
  while (pos < in.size()) {
    std::string with;
    size_t end = 0;
    // An '&' that decodes to nothing is copied as one ordinary byte and scanning resumes at the
    // next byte, so "&nbsp;" survives unchanged.
    if (in[pos] == '&' && DecodeEntity(in, pos, &with, &end)) {
      // Only a reference at the very start sets the flag; ParseContent relies on it to keep a
      // token such as "&lt;b" as text rather than a tag.
      if (pos == 0 && beganWithEntity) *beganWithEntity = true;
      out += with;
      pos = end;
    } else {
      out += in[pos++];
    }
  }
  *text = TStr(out.data(), static_cast<unsigned>(out.size()));
  if (length) *length = text->Length();
}

// Works byte by byte on a zero-terminated string, so UTF-8 text is escaped one byte at a time.
void XmlEscape(TStr* out, const char* text) {
  std::string s;
  const auto* start = reinterpret_cast<const unsigned char*>(text);
  for (const unsigned char* p = start; *p; ++p) {
    // The reader splits at '=' and at blanks and joins words with one blank:
    // '=' and every blank but the single one between two words are written
    // as references, so that what was written reads back unchanged.
    bool keptBlank = *p == ' ' && p != start && p[-1] != ' ' && p[1] != '\0';
    // Example: in "two  blanks" the first blank stays literal, since a word precedes it and text
    // follows it. The second follows a blank, so it is written as "&#32;". The reader then yields
    // "two" and " blanks" and joins them back into "two  blanks".
    switch (*p) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&apos;"; break;
      default:
        // Control bytes, every byte from 128 up, '=' and unkept blanks become decimal byte
        // references, e.g. '=' as "&#61;" and é as "&#195;&#169;", which XmlUnescape turns back
        // into the same bytes.
        if (*p < 32 || *p >= 128 || *p == '=' || (*p == ' ' && !keptBlank)) s += "&#" + std::to_string(*p) + ";";
        else s += static_cast<char>(*p);
    }
  }
  out->Append(s.data(), static_cast<int>(s.size()));
}

// Hands back one token per call, reading whole UTF-8 characters, and leaves the character that
// ended a word in the source for the next call.
TStr XmlReadToken(TGetChar& source, bool* quoted, bool* beganWithEntity, int* length) {
  *quoted = false;
  *beganWithEntity = false;
  *length = 0;
  char ch[4];
  int n = 0;
  int c;
  // Leading blanks are skipped; a negative code from GetUtf8Char ends the input.
  do {
    c = source.GetUtf8Char(ch, &n);
  } while (c >= 0 && IsXmlSpace(c));
  // End of input gives an empty, unquoted token of length 0, which both callers test for.
  if (c < 0) return TStr();
  std::string token;
  // There are three token kinds. A lone delimiter is one. A quoted run keeps blanks, delimiters
  // and '<' up to the next '"' or the end of input, without the quotes themselves; a single quote
  // is ordinary. The third is a plain word.
  if (IsDelimiter(c)) {
    token.assign(1, static_cast<char>(c));
  } else if (c == '"') {
    *quoted = true;
    while ((c = source.GetUtf8Char(ch, &n)) >= 0 && c != '"') token.append(ch, static_cast<size_t>(n));
  } else {
    // A word runs until a blank or delimiter; that character is pushed back so it starts the next
    // token.
    token.append(ch, static_cast<size_t>(n));
    while ((c = source.GetUtf8Char(ch, &n)) >= 0) {
      if (IsXmlSpace(c) || IsDelimiter(c)) {
        source.UngetChars(ch, n);
        // A self-closing slash before '>' becomes a token of its own.
        if (c == '>' && token.size() > 1 && token.back() == '/') {
          // For "d=5/>" the word "5/" becomes "5" and the source then gives '/' before '>', which
          // is how ParseTag sees a self-closed tag; a lone "/" (as in "<a />") is left whole.
          source.UngetChar('/');
          token.pop_back();
        }
        break;
      }
      token.append(ch, static_cast<size_t>(n));
    }
  }
  TStr result(token.data(), static_cast<unsigned>(token.size()));
  // Unescaping comes after the split, so an escaped '=' or blank stays inside its word; length is
  // the unescaped byte count.
  XmlUnescape(&result, length, beganWithEntity);
  return result;
}

// A node owns its children and deletes the whole subtree.
TXmlNode::~TXmlNode() {
  for (TXmlNode* child : mChildren) delete child;
}

// The base handler appends a child named by the already unescaped tag token and lets it take the
// attributes and content.
TXmlNode* TXmlNode::StartElement(TStr name) { return AddChild(name.CStr()); }

// Called on the element a closing tag ends, with that token (e.g. "/a"), and on the node holding a
// self-closed tag, with ">"; the base ignores both.
void TXmlNode::EndElement(TStr) {}

// A negative or too large length takes the whole piece.
void TXmlNode::AddText(TStr piece, int length) {
  if (length < 0 || length > piece.Length()) length = piece.Length();
  // Every piece after the first gets one blank before it, so text reads as words joined by single
  // blanks whatever spacing the input had; mTextLength marks where the next write goes.
  if (mTextLength > 0) mTextLength = mText.WriteAt(mTextLength, " ", 1, false);
  mTextLength = mText.WriteAt(mTextLength, piece.CStr(), length, true);
}

// Appends even when the name already exists; GetAttribute then finds the first.
void TXmlNode::AddAttribute(TStr name, TStr value, bool quoted) { mAttributes.push_back({name, value, quoted}); }

// A file that cannot be opened leaves the node unchanged, without a log line.
void TXmlNode::ParseFile(const char* name) {
  TGetCharFile source(name);
  if (!source.IsOpen()) return;
  char magic[4];
  int got = 0;
  // Up to four bytes are sniffed; a shorter file passes only what it has to IsZxml.
  for (; got < 4; ++got) {
    int c = source.GetChar();
    if (c < 0) break;
    magic[got] = static_cast<char>(c);
  }
  if (IsZxml(magic, static_cast<size_t>(got))) {
    std::string block;
    // The packed file is read again whole by name, up to kMaxPackedFile bytes, because inflation
    // needs the complete block.
    if (ReadWholeFile(name, &block, kMaxPackedFile)) ParseZxml(block.data(), block.size());
    else LogPrintf("ERROR: could not read packed XML file %s", name);
    return;
  }
  // Plain XML is rewound so the sniffed bytes are parsed too.
  source.Rewind();
  Parse(source);
}

void TXmlNode::ParseString(const char* text) {
  // A null text parses nothing.
  if (text == nullptr) return;
  size_t length = std::strlen(text);
  if (IsZxml(text, length)) {
    // A packed block holds zero bytes, so its length cannot come from strlen.
    LogPrintf("ERROR: packed XML given without its length");
    return;
  }
  ParseBuffer(text, length);
}

void TXmlNode::ParseBuffer(const void* bytes, size_t length) {
  if (IsZxml(bytes, length)) {
    ParseZxml(bytes, length);
    return;
  }
  // TGetCharString takes an int length, so blocks past INT_MAX are not parsed.
  if (length > 0x7fffffff) return;
  TGetCharString source(static_cast<const char*>(bytes), static_cast<int>(length));
  Parse(source);
}

void TXmlNode::ParseZxml(const void* block, size_t length) {
  std::string plain;
  // A block that UnpackZxml refuses adds no nodes.
  if (!UnpackZxml(block, length, &plain)) return;
  TGetCharString source(plain.data(), static_cast<int>(plain.size()));
  Parse(source);
}

// Starts at depth 0, with this node as the parent of the top-level elements.
void TXmlNode::Parse(TGetChar& source) { ParseContent(source, 0); }

// Parses this node's content up to its closing tag or the end of input and returns true at either;
// returns false once the depth limit has been passed anywhere below.
bool TXmlNode::ParseContent(TGetChar& source, int depth) {
  // The check runs after the node was created, so the tree holds one level past the limit: with
  // kMaxDepth 256 a chain of nested elements keeps 257 nodes, the last one empty. The false return
  // unwinds every caller without parsing further.
  if (depth > kMaxDepth) {
    LogPrintf("ERROR: XML elements nested deeper than %d levels; the rest is ignored", kMaxDepth);
    return false;
  }
  for (;;) {
    bool quoted = false, entity = false, closed = false;
    int length = 0;
    TStr token = XmlReadToken(source, &quoted, &entity, &length);
    if (length == 0) {
      if (!quoted) return true;  // the end of input
      continue;                  // "" in text adds nothing
    }
    // Only an unquoted '<' that did not come from an entity opens a tag; everything else,
    // including '>' and '=' tokens, becomes text.
    if (token.CharAt(0) != '<' || entity || quoted) {
      AddText(token, length);
      continue;
    }
    // closed reports a closing tag of any name, which ends this element: elements close by
    // position, not by name.
    TXmlNode* child = ParseTag(source, &closed);
    if (child != nullptr && !child->ParseContent(source, depth + 1)) return false;
    if (closed) return true;
  }
}

// Reads a tag after its '<' up to '>'. Returns the element whose content follows, or null for a
// closing tag, a self-closed tag, a declaration, a comment, or input that ends right after '<'.
TXmlNode* TXmlNode::ParseTag(TGetChar& source, bool* closed) {
  *closed = false;
  bool quoted = false, entity = false, ended = false, valueState = false;
  int length = 0;
  TStr token = XmlReadToken(source, &quoted, &entity, &length);
  if (length == 0 && !quoted) return nullptr;
  TXmlNode* child = nullptr;
  if (token.CharAt(0) == '/' && !entity && !quoted) {
    *closed = true;
    EndElement(token);
  } else {
    child = StartElement(token);
    // Declarations and comments take no content, so their '>' ends them like a self-closed tag;
    // the words inside a comment are read as attributes of a "!--" node.
    ended = token == TStr("?xml") || token == TStr("!DOCTYPE") || token.Find("!--") == 0;
  }
  // Holds the last word seen: it is the attribute name once '=' follows, and it is tested for '/'
  // or '?' just before '>'.
  TStr pending;
  for (;;) {
    token = XmlReadToken(source, &quoted, &entity, &length);
    // An unterminated tag still yields its element, with the attributes read so far.
    if (length == 0 && !quoted) return child;  // input ended inside the tag
    bool plain = !entity && !quoted;
    if (plain && token == TStr(">")) {
      // Returning null keeps the following elements as siblings rather than children.
      if (pending.CharAt(0) == '/' || pending.CharAt(0) == '?' || ended) {
        EndElement(">");
        return nullptr;
      }
      return child;
    }
    // A word not followed by '=' is simply replaced by the next one; the token after '=' is the
    // value, whatever it holds.
    if (!valueState) {
      if (plain && token == TStr("=")) valueState = true;
      else pending = token;
    } else {
      // Attributes of closing tags have no node and are dropped.
      if (child != nullptr) child->AddAttribute(pending, token, quoted);
      pending = TStr();
      valueState = false;
    }
  }
}

// Linear and case-sensitive; the first child of that name wins.
TXmlNode* TXmlNode::FindChild(const char* name) const {
  for (TXmlNode* child : mChildren) {
    if (std::strcmp(child->mName.CStr(), name) == 0) return child;
  }
  return nullptr;
}

// The cursor lives in the node, so two interleaved walks over one node's children disturb each
// other; BeginChildren restarts it.
bool TXmlNode::NextChild(TStr* name, TXmlNode** child) {
  if (mChildCursor >= mChildren.size()) return false;
  TXmlNode* next = mChildren[mChildCursor++];
  if (name) *name = next->mName;
  if (child) *child = next;
  return true;
}

// A missing name gives an empty TStr and leaves *quoted untouched.
TStr TXmlNode::GetAttribute(const char* name, bool* quoted) const {
  for (const Attribute& a : mAttributes) {
    if (std::strcmp(a.name.CStr(), name) == 0) {
      if (quoted) *quoted = a.quoted;
      return a.value;
    }
  }
  return TStr();
}

bool TXmlNode::NextAttribute(TStr* name, TStr* value) {
  if (mAttributeCursor >= mAttributes.size()) return false;
  const Attribute& a = mAttributes[mAttributeCursor++];
  if (name) *name = a.name;
  if (value) *value = a.value;
  return true;
}

// The returned node is owned by this one and lives until this one is deleted.
TXmlNode* TXmlNode::AddChild(const char* name) {
  mChildren.push_back(new TXmlNode(name));
  return mChildren.back();
}

// Marking it quoted makes WriteTo put the value in quotes.
void TXmlNode::SetAttribute(const char* name, const char* value) {
  for (Attribute& a : mAttributes) {
    if (std::strcmp(a.name.CStr(), name) == 0) {
      a.value = value;
      a.quoted = true;
      return;
    }
  }
  mAttributes.push_back({name, value, true});
}

namespace {

int WriteText(TStr* out, int position, const char* text) {
  return out->WriteAt(position, text, static_cast<int>(std::strlen(text)), false);
}

int WriteBlanks(TStr* out, int position, int count) {
  for (int i = 0; i < count; ++i) position = out->WriteAt(position, " ", 1, false);
  return position;
}

int WriteEscaped(TStr* out, int position, const TStr& text) {
  TStr escaped;
  XmlEscape(&escaped, text.CStr());
  return out->WriteAt(position, escaped.CStr(), escaped.Length(), false);
}

}  // namespace

// Writes "<name", then each attribute on its own line four blanks deeper, then ">" and a newline,
// the text on its own line, the children four blanks deeper and the closing tag. An element is
// never written self-closed. Returns the position after the last byte written.
int TXmlNode::WriteTo(TStr* out, int position, int indent) const {
  position = WriteBlanks(out, position, indent);
  position = WriteText(out, position, "<");
  position = WriteText(out, position, mName.CStr());
  for (const Attribute& a : mAttributes) {
    position = WriteText(out, position, "\n");
    position = WriteBlanks(out, position, indent + 4);
    position = WriteEscaped(out, position, a.name);
    position = WriteText(out, position, "=");
    // Unquoted values are written bare; escaping '=' and blanks keeps them one token, e.g. x=y as
    // x&#61;y.
    if (a.quoted) position = WriteText(out, position, "\"");
    position = WriteEscaped(out, position, a.value);
    if (a.quoted) position = WriteText(out, position, "\"");
  }
  position = WriteText(out, position, ">\n");
  // The indentation and newline around the text are blanks, which the reader drops.
  if (!mText.IsEmpty()) {
    position = WriteBlanks(out, position, indent);
    position = WriteEscaped(out, position, mText);
    position = WriteText(out, position, "\n");
  }
  for (const TXmlNode* child : mChildren) position = child->WriteTo(out, position, indent + 4);
  position = WriteBlanks(out, position, indent);
  position = WriteText(out, position, "</");
  position = WriteEscaped(out, position, mName);
  return WriteText(out, position, ">\n");
}

// Not const, because it updates mWriteHint.
TStr TXmlNode::ToString() {
  TStr out;
  // Reserves the size learned from earlier calls, starting at 4096 bytes.
  out.Reserve(static_cast<unsigned>(mWriteHint));
  int length = WriteTo(&out, 0, 0);
  out.WriteAt(length, "", 0, true);
  // Grows the hint to length + 1 so the next call reserves room for this output; the hint never
  // shrinks.
  if (length > mWriteHint) mWriteHint = length + 1;
  return out;
}
