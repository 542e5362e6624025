/*
 * Loads label-to-text rows from spreadsheet XML into mMap, then builds display text by filling
 * each label's text with arguments and with the texts of other labels. Load unpacks packed data
 * first, then walks the text from one "<Row" to the next and takes the first cell as the label and
 * the second as its text, so a later load of the same label overwrites it. GetString packs its
 * five arguments for Format. Format calls Lookup and then Substitute, and returns "#####" with a
 * log line when either fails.
 */
#include "engine/platform/stringtable.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/xmlnode.h"
#include "engine/platform/files/zxml.h"

namespace {

// Size cap handed to ReadWholeFile: 64 MiB.
constexpr int kMaxStringFile = 64 * 1024 * 1024;

// True only for a non-empty run of ASCII digits: "12" is true, while "1a" and "" are false.
bool IsAllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

const char* ReadSpreadsheetCell(const char* rowEnd, const char* from, TStr* out) {
  const char* data = std::strstr(from, "<Data");
  // A "<Data" at or past rowEnd belongs to a later row, so this row has no further cell; on every
  // null return *out is left untouched.
  if (data == nullptr || (rowEnd != nullptr && data >= rowEnd)) return nullptr;
  const char* start = std::strchr(data, '>');
  if (start == nullptr) return nullptr;
  const char* end = std::strchr(start + 1, '<');
  if (end == nullptr) return nullptr;
  // Length of the text between '>' and '<': for ">A<" with '>' at offset 0 and '<' at 2, this is 2
  // - 0 - 1 = 1.
  TStr text(start + 1, static_cast<unsigned>(end - start - 1));
  XmlUnescape(&text, nullptr, nullptr);
  *out = text;
  return end + 1;
}

bool TStringTable::Load(TStr name) {
  std::string bytes;
  // A file that is missing or over the cap adds nothing.
  if (!ReadWholeFile(name, &bytes, kMaxStringFile)) return false;
  if (IsZxml(bytes.data(), bytes.size())) {
    std::string plain;
    // Damaged packed data fails the whole load before any row is added.
    if (!UnpackZxml(bytes.data(), bytes.size(), &plain)) return false;
    bytes.swap(plain);
  }
  const char* text = bytes.c_str();
  const char* row = std::strstr(text, "<Row");
  while (row != nullptr) {
    // The row runs up to the next "<Row"; for the last row rowEnd is null and the row extends to
    // the end of the text. Searching from row + 1 keeps this row's own "<Row" from matching again.
    const char* rowEnd = std::strstr(row + 1, "<Row");
    TStr label;
    // A row with no cells is skipped. A row with a label but no second cell maps the label to a
    // default-constructed value.
    const char* afterLabel = ReadSpreadsheetCell(rowEnd, row + 1, &label);
    if (afterLabel != nullptr) {
      TStr value;
      ReadSpreadsheetCell(rowEnd, afterLabel, &value);
      mMap[label] = value;
    }
    row = rowEnd;
  }
  return true;
}

bool TStringTable::LoadReplace(TStr name) {
  // The table is emptied before the load, so a failed load leaves it empty.
  mMap.clear();
  return Load(name);
}

bool TStringTable::LoadStartupTables() {
  // Only this file decides the result; failures of the extra files are ignored.
  bool loaded = LoadReplace("strings.xml");
  for (const char* prefix : {"user:", "common:"}) {
    TStr cursor;
    int prefixLength = static_cast<int>(std::strlen(prefix));
    // Each cursor name carries the folder prefix, so the prefix is cut off before requiring that
    // the name start with "string". User files load before common ones, so common texts win on
    // shared labels.
    while (EnumNextFile(prefix, &cursor, false)) {
      if (cursor.SubStr(prefixLength).Find("string") == 0 && cursor.Find(".xml") >= 0) Load(cursor);
    }
  }
  return loaded;
}

TStr TStringTable::GetString(TStr label, TStr a1, TStr a2, TStr a3, TStr a4, TStr a5) {
  // Unused argument slots stay empty; argc is always 5 from here.
  const TStr args[5] = {a1, a2, a3, a4, a5};
  return Format(label, 5, args);
}

bool TStringTable::Lookup(const TStr& label, TStr* text) const {
  auto it = mMap.find(label);
  if (it == mMap.end()) return false;
  *text = it->second;
  return true;
}

TStr TStringTable::Format(TStr label, int argc, const TStr* argv) {
  TStr text, out;
  if (!Lookup(label, &text) || !Substitute(label, text, argc, argv, &out)) {
    LogPrintf(" ##### : Missing string for label '%s'", label.CStr());
    return "#####";
  }
  // Masking works on bytes, so a character stored in two bytes becomes two 'x'.
  if (IsEnabled("stringtest")) {
    std::string masked(out.CStr());
    for (char& c : masked) {
      if (c != ' ') c = 'x';
    }
    out = masked.c_str();
  }
  return out;
}

bool TStringTable::Substitute(const TStr& label, const TStr& text, int argc, const TStr* argv, TStr* out) const {
  const std::string in(text.CStr());
  std::string result;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      result += in[i];
      continue;
    }
    // The next '%' closes the escape. In "Level %1% of %2%", i = 6 finds close = 8 and content
    // "1".
    size_t close = in.find('%', i + 1);
    if (close == std::string::npos) {
      // A lone '%' stays as written.
      LogPrintf("Non-matched percent (%%) escape found in string %s, '%s'", label.CStr(), text.CStr());
      result += '%';
      continue;
    }
    std::string content = in.substr(i + 1, close - i - 1);
    // The loop's ++i then steps past the closing '%'.
    i = close;
    TStr piece;
    if (content.empty()) {
      // "%%" gives a literal "%", so "100%%" becomes "100%".
      piece = "%";
    } else if (IsAllDigits(content)) {
      // More than nine digits gives 0 and so fails. n must be 1..argc, so "%6%" fails when argc is
      // 5.
      int n = content.size() > 9 ? 0 : std::atoi(content.c_str());
      if (n < 1 || n > argc) return false;
      const TStr& arg = argv[n - 1];
      int length = arg.Length();
      if (arg == TStr("%%")) {
        piece = "%";
      } else if (length > 2 && arg.CharAt(0) == '%' && arg.CharAt(length - 1) == '%') {
        if (!Lookup(arg.SubStr(1, length - 2), &piece)) return false;
      } else {
        piece = arg;  // a name such as "%Bob" is text, not a label
      }
    } else if (!Lookup(content.c_str(), &piece)) {
      return false;
    }
    result.append(piece.CStr(), static_cast<size_t>(piece.Length()));
  }
  *out = TStr(result.data(), static_cast<unsigned>(result.size()));
  return true;
}

void TStringTable::CollectFlashStrings(std::vector<std::pair<TStr, TStr>>& out) const {
  // Counting from before lets entries already in out not count as found.
  size_t before = out.size();
  for (const auto& [label, text] : mMap) {
    if (label.Find("FLASH_") == 0) out.emplace_back(label, text);
  }
  if (out.size() != before) return;
  for (const auto& [label, text] : mMap) {
    int a = 0, b = 0;
    // The sscanf literal "flash" is case-sensitive and needs at least one number after it:
    // "flash1_2" and "flash01_02" match, while "flashy" and "Flash1_1" do not. Order follows
    // mMap's iteration.
    if (std::sscanf(label.CStr(), "flash%2d_%2d", &a, &b) >= 1) out.emplace_back(label, text);
  }
}
