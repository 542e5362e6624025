// TStr: the engine's string value. Bytes, UTF-8 by convention; copies share
// one reference-counted body and every mutator makes the body private first.
// Counts are plain integers: strings stay on the thread that made them.
#pragma once

#include <cstdarg>

// The shared body of a TStr. `data` is always zero-terminated.
struct TStrRep {
  char* data;
  int refcount;
  int capacity;
};

class TStr {
 public:
  // Flags of FindChar, Find and Replace.
  static constexpr unsigned kIgnoreCase = 1;
  static constexpr unsigned kReplaceAll = 2;
  static constexpr unsigned kBackwards = 4;

  TStr() = default;
  TStr(const char* text);  // NOLINT: implicit, as every interface takes TStr by value
  TStr(const char* bytes, unsigned n);
  TStr(const TStr& other);
  TStr(TStr&& other) noexcept;
  ~TStr();

  TStr& operator=(const TStr& other);
  TStr& operator=(TStr&& other) noexcept;
  TStr& operator=(const char* text);

  // Replaces the body by a private one of capacity n (at least 16).
  void Reserve(unsigned n);

  int Length() const;
  const char* CStr() const;
  char CharAt(int i) const;
  int ToInt() const;
  float ToFloat() const;
  bool IsEmpty() const { return Length() == 0; }

  // Byte-wise unsigned order: -1, 0 or 1; the empty string sorts first.
  int Compare(const TStr& other) const;
  bool operator==(const TStr& other) const { return Compare(other) == 0; }
  bool operator<(const TStr& other) const { return Compare(other) == -1; }

  int FindChar(char c, unsigned flags = 0, int start = 0) const;
  int Find(const TStr& pattern, unsigned flags = 0, int start = 0) const;
  TStr SubStr(int pos, int n = -1) const;

  TStr operator+(const TStr& other) const;
  TStr operator+(char c) const;
  TStr& operator+=(const TStr& other);
  // Appends n bytes (n < 0: up to the text's terminator).
  void Append(const char* bytes, int n);
  void AppendChar(char c);

  // Writes n bytes at pos (-1: at the end), growing by doubling, and returns
  // pos + n. The terminator moves only when `terminate` is set, so long texts
  // are built with a running position and terminated once.
  int WriteAt(int pos, const void* bytes, int n, bool terminate);

  static TStr Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  void SetFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  static TStr VFormat(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

  void ToLower();
  void Erase(int pos, int n = -1);
  TStr& Replace(const TStr& find, const TStr& with, unsigned flags = 0, int start = 0);

  // The UTF-8 bytes of one code point; empty when it cannot be encoded.
  static TStr FromCodePoint(unsigned cp);

 private:
  static TStrRep* NewRep(int capacity);
  void Release();
  // Gives this string a body of its own with room for `capacity` bytes.
  void MakePrivate(int capacity);
  int FindAt(const TStr& pattern, unsigned flags, int pos) const;

  TStrRep* mRep = nullptr;
};

inline TStr operator+(const char* text, const TStr& s) { return TStr(text) + s; }

// UTF-8 helpers. Lengths come from the lead byte alone.
int Utf8CharLength(const unsigned char* p);
// Writes 1 to 4 bytes; 0 for U+FEFF, U+FFFE, U+FFFF and anything above U+10FFFF.
int Utf8Encode(unsigned cp, char* out);
// The code point at p; 0 when the continuation bytes are malformed.
unsigned Utf8Decode(const unsigned char* p);
