// The engine's forgiving XML reader, tree and writer. The reader is
// event-style and not a conforming parser: it splits the input into tokens at
// white space and at '<', '>' and '=', joins the words of element text with
// single blanks and closes elements by position only. Every entry point also
// takes packed XML ("ZXML" blocks).
#pragma once

#include <cstddef>
#include <vector>

#include "engine/platform/getchar.h"
#include "engine/platform/str.h"

class TXmlNode {
 public:
  TXmlNode() = default;
  explicit TXmlNode(const char* name) : mName(name) {}
  virtual ~TXmlNode();
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  // The event handler interface. StartElement returns the handler of the new
  // element's attributes and content; the base appends a child.
  virtual TXmlNode* StartElement(TStr name);
  virtual void EndElement(TStr token);
  virtual void AddText(TStr piece, int length);
  virtual void AddAttribute(TStr name, TStr value, bool quoted);

  // Reading: top-level elements become children of this node.
  void ParseFile(const char* name);
  void ParseString(const char* text);
  // A block of known length, plain or packed.
  void ParseBuffer(const void* bytes, size_t length);
  void ParseZxml(const void* block, size_t length);
  // Elements nested deeper than kMaxDepth end the parse with a log line.
  void Parse(TGetChar& source);
  TXmlNode* ParseTag(TGetChar& source, bool* closed);

  // Tree access.
  TStr GetName() const { return mName; }
  TXmlNode* FindChild(const char* name) const;
  void BeginChildren() { mChildCursor = 0; }
  bool NextChild(TStr* name, TXmlNode** child);
  int ChildCount() const { return static_cast<int>(mChildren.size()); }
  TStr GetAttribute(const char* name, bool* quoted = nullptr) const;
  void BeginAttributes() { mAttributeCursor = 0; }
  bool NextAttribute(TStr* name, TStr* value);
  TStr GetText() const { return mText; }
  TXmlNode* AddChild(const char* name);
  // Replaces the first attribute of the name or appends one; marks it quoted.
  void SetAttribute(const char* name, const char* value);

  // The node and its subtree as indented text.
  TStr ToString();
  int WriteTo(TStr* out, int position, int indent) const;

  static constexpr int kMaxDepth = 256;

 private:
  // False when the parse must stop (nesting too deep).
  bool ParseContent(TGetChar& source, int depth);

  struct Attribute {
    TStr name;
    TStr value;
    bool quoted;
  };

  TStr mText;
  int mTextLength = 0;
  int mWriteHint = 4096;
  TStr mName;
  std::vector<TXmlNode*> mChildren;
  size_t mChildCursor = 0;
  std::vector<Attribute> mAttributes;
  size_t mAttributeCursor = 0;
};

// Appends the text with '&', '<', '>', '"' and '\'' as entities and every byte
// below 32 or from 128 up as one numeric reference; '=' and the blanks that
// the reader would drop (leading, trailing, after another blank) are
// references too, so the reader gives back exactly the text written.
void XmlEscape(TStr* out, const char* text);
// Decodes the five entities and numeric references in place. References up to
// 255 give that byte (so escaped UTF-8 reads back byte for byte); larger ones
// give the code point's UTF-8. Anything unknown stays as written.
void XmlUnescape(TStr* text, int* length, bool* beganWithEntity);
// One token of the reader (empty with length 0 at the end of input).
TStr XmlReadToken(TGetChar& source, bool* quoted, bool* beganWithEntity, int* length);
