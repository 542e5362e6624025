// Window descriptions as data. A screen declares a struct of its looks and
// timings and one constant table of keys: each entry names the key, the
// member it fills, its default, how the value converts, and the error report
// to make when a required table is missing. ReadStyle reads the entries in
// the table's order from a window's style (which searches the default style
// chain) or from a table inside the description, so the order of reads, and
// of the log lines they make, is the table's order.
//
//   struct SliderLooks { bool showValue = false; uint32_t frameTime = 0; ... };
//   constexpr TStyleKey<SliderLooks> kSliderKeys[] = {
//       StyleBool("showvalue", &SliderLooks::showValue, false),
//       StyleUnsigned("animatespeed", &SliderLooks::frameTime, 0),
//       StyleTable("graphics", &SliderLooks::graphics, {"graphicsTable", "slider", 77, true}),
//   };
//   if (!ReadStyle(*style, kSliderKeys, mLooks, ReportError)) return;
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/platform/color.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"

class TLuaTable;
class TWindowStyle;
class TStyleSource;

// How a value found for a key becomes a member.
enum class TStyleConversion : uint8_t {
  kInt,        // the number truncated toward zero (as TWindowStyle::GetInt; out of range, INT_MIN)
  kRound,      // the number rounded to the nearest, halves away from zero (out of range, INT_MIN)
  kFloat,      // the number as a float
  kDouble,     // the number as it is
  kUnsigned,   // milliseconds and counts: truncated, below zero and nothing give 0
  kBool,       // a style's truth rules (a string is logged and false), a table's script truth
  kString,     // strings and numbers as text
  kLabel,      // a string translated through the string table (TranslateLabel)
  kColor,      // {r, g, b, a} as the source reads colours
  kVec2,       // two number keys, x then y, as floats
  kTable,      // a handle on the value when it is a table
  kHandle,     // a handle on whatever value was found
  kNested,     // a table read into a member struct by its own key table
  kNestedAny,  // as kNested, from whatever value was found (a non-table answers defaults)
  kStrings,    // the values of a table as texts, in traversal order
};

// A key by name, or by position (t[1], t[2] ...) inside a sub-table. A
// window's style looks up names only, and truth values are read by name: a
// position reads as missing there.
struct TStyleKeyName {
  constexpr TStyleKeyName() = default;
  constexpr TStyleKeyName(const char* keyName) : name(keyName) {}  // NOLINT: a key is its name
  constexpr TStyleKeyName(int position) : index(position) {}       // NOLINT: or its position

  const char* name = nullptr;
  int index = 0;
};

// The default of an entry: a number (x and y for vectors), a text or a colour.
struct TStyleDefault {
  constexpr TStyleDefault() = default;
  constexpr TStyleDefault(double value) : x(value) {}  // NOLINT
  constexpr TStyleDefault(double valueX, double valueY) : x(valueX), y(valueY) {}
  constexpr TStyleDefault(const char* value) : text(value) {}  // NOLINT
  constexpr TStyleDefault(TColor value) : colour(value) {}     // NOLINT

  double x = 0;
  double y = 0;
  const char* text = "";
  TColor colour{};
};

// The error report of a required table: made through the caller's report
// function when the table is missing, and the read stops there. An entry
// without a label is optional.
struct TStyleReport {
  const char* label = nullptr;
  const char* file = "";
  int line = 0;
  bool fatal = false;
};

// The shape of the framework's ReportError, so it can be passed as it is.
using TStyleReportFn = void (*)(TStr message, TStr sourceFile, int line, bool fatal);

// Reads a nested table into a member struct; made by StyleNested.
template <class Looks>
using TStyleNestedFn = bool (*)(const TStyleSource& table, Looks& looks, TStyleReportFn report);

template <class Looks>
using TStyleMember = std::variant<int Looks::*, uint32_t Looks::*, float Looks::*, double Looks::*, bool Looks::*,
                                  TStr Looks::*, TColor Looks::*, TVec2 Looks::*, std::unique_ptr<TLuaTable> Looks::*,
                                  std::vector<TStr> Looks::*, TStyleNestedFn<Looks>>;

// One entry of a key table. Build entries with the Style* functions below,
// which pair each conversion with the member type it fills.
template <class Looks>
struct TStyleKey {
  using LooksType = Looks;

  TStyleKeyName key;
  TStyleKeyName keyY;  // the second key of a vector
  TStyleConversion conversion;
  TStyleMember<Looks> member;
  TStyleDefault fallback;
  TStyleReport report;
};

// Where values are read from: a window's style, or a table handle (no
// default style, no "parent" chain). Each getter uses its source's own rules
// (a style's colour reads missing channels as 0, a table's from the default).
class TStyleSource {
 public:
  TStyleSource(const TWindowStyle& style) : mStyle(&style) {}  // NOLINT: read a style as it is
  TStyleSource(const TLuaTable& table) : mTable(&table) {}     // NOLINT: or a sub-table

  double GetNumber(TStyleKeyName key, double defaultValue) const;
  int GetInt(TStyleKeyName key, int defaultValue) const;
  int GetRounded(TStyleKeyName key, double defaultValue) const;
  uint32_t GetUnsigned(TStyleKeyName key, double defaultValue) const;
  bool GetBool(TStyleKeyName key, bool defaultValue) const;
  TStr GetString(TStyleKeyName key, TStr defaultValue) const;
  TColor GetColor(TStyleKeyName key, TColor defaultValue) const;
  // A new handle (the caller owns it), or null. `tableOnly` drops values
  // that are not tables.
  std::unique_ptr<TLuaTable> GetTable(TStyleKeyName key, bool tableOnly) const;
  // The values of the value found, as texts in traversal order; false when
  // none was found.
  bool GetStrings(TStyleKeyName key, std::vector<TStr>* values) const;

 private:
  const TWindowStyle* mStyle = nullptr;
  const TLuaTable* mTable = nullptr;
};

// Answers true for a missing optional table (the read goes on); makes the
// report of a required one and answers false (the read stops there).
bool ReportMissingStyleTable(const TStyleReport& report, TStyleReportFn reportFn);
// The string-table translation of kLabel.
TStr TranslateStyleLabel(TStr label);

namespace style_keys_detail {

// The member an entry fills, or null when the entry holds another type
// (the Style* functions never build such an entry).
template <class T, class Looks>
T* Slot(Looks& looks, const TStyleMember<Looks>& member) {
  T Looks::*const* pointer = std::get_if<T Looks::*>(&member);
  return pointer ? &(looks.**pointer) : nullptr;
}
template <class T, class Looks>
void Store(Looks& looks, const TStyleMember<Looks>& member, T value) {
  if (T* slot = Slot<T>(looks, member)) *slot = std::move(value);
}

// Kept out of line: inlined into a small looks struct, the branches of the
// member types it does not have draw false bounds warnings.
template <class Looks>
[[gnu::noinline]] bool ReadKey(const TStyleSource& source, const TStyleKey<Looks>& entry, Looks& looks,
                               TStyleReportFn report) {
  const TStyleDefault& d = entry.fallback;
  const TStyleMember<Looks>& m = entry.member;
  switch (entry.conversion) {
    case TStyleConversion::kInt:
      Store<int>(looks, m, source.GetInt(entry.key, static_cast<int>(d.x)));
      return true;
    case TStyleConversion::kRound:
      Store<int>(looks, m, source.GetRounded(entry.key, d.x));
      return true;
    case TStyleConversion::kFloat:
      Store<float>(looks, m, static_cast<float>(source.GetNumber(entry.key, d.x)));
      return true;
    case TStyleConversion::kDouble:
      Store<double>(looks, m, source.GetNumber(entry.key, d.x));
      return true;
    case TStyleConversion::kUnsigned:
      Store<uint32_t>(looks, m, source.GetUnsigned(entry.key, d.x));
      return true;
    case TStyleConversion::kBool:
      Store<bool>(looks, m, source.GetBool(entry.key, d.x != 0));
      return true;
    case TStyleConversion::kString:
      Store<TStr>(looks, m, source.GetString(entry.key, d.text));
      return true;
    case TStyleConversion::kLabel:
      Store<TStr>(looks, m, TranslateStyleLabel(source.GetString(entry.key, d.text)));
      return true;
    case TStyleConversion::kColor:
      Store<TColor>(looks, m, source.GetColor(entry.key, d.colour));
      return true;
    case TStyleConversion::kVec2: {
      const float x = static_cast<float>(source.GetNumber(entry.key, d.x));
      const float y = static_cast<float>(source.GetNumber(entry.keyY, d.y));
      Store<TVec2>(looks, m, TVec2(x, y));
      return true;
    }
    case TStyleConversion::kTable:
    case TStyleConversion::kHandle: {
      std::unique_ptr<TLuaTable> table = source.GetTable(entry.key, entry.conversion == TStyleConversion::kTable);
      const bool found = table != nullptr;
      Store<std::unique_ptr<TLuaTable>>(looks, m, std::move(table));
      return found || ReportMissingStyleTable(entry.report, report);
    }
    case TStyleConversion::kNested:
    case TStyleConversion::kNestedAny: {
      std::unique_ptr<TLuaTable> table = source.GetTable(entry.key, entry.conversion == TStyleConversion::kNested);
      if (!table) return ReportMissingStyleTable(entry.report, report);
      const TStyleNestedFn<Looks>* read = std::get_if<TStyleNestedFn<Looks>>(&m);
      return read == nullptr || (*read)(TStyleSource(*table), looks, report);
    }
    case TStyleConversion::kStrings: {
      std::vector<TStr> values;
      const bool found = source.GetStrings(entry.key, &values);
      Store<std::vector<TStr>>(looks, m, std::move(values));
      return found || ReportMissingStyleTable(entry.report, report);
    }
  }
  return true;
}

template <class Looks, class Sub, Sub Looks::*Member, const auto& Keys>
bool ReadNested(const TStyleSource& table, Looks& looks, TStyleReportFn report);

}  // namespace style_keys_detail

// Reads the entries in order into `looks`. Answers false at the first
// missing required table, after its report; the members before it are read,
// the rest keep what they held.
template <class Looks, std::size_t N>
bool ReadStyle(const TStyleSource& source, const TStyleKey<Looks> (&keys)[N], Looks& looks, TStyleReportFn report) {
  for (const TStyleKey<Looks>& entry : keys) {
    if (!style_keys_detail::ReadKey(source, entry, looks, report)) return false;
  }
  return true;
}

// Deletes the table handles the entries read: handles must go while their
// script state is open, so a window lets them go once it is set up.
template <class Looks, std::size_t N>
void ReleaseStyleTables(const TStyleKey<Looks> (&keys)[N], Looks& looks) {
  for (const TStyleKey<Looks>& entry : keys) {
    if (auto* member = std::get_if<std::unique_ptr<TLuaTable> Looks::*>(&entry.member)) (looks.**member).reset();
  }
}

namespace style_keys_detail {
template <class Looks, class Sub, Sub Looks::*Member, const auto& Keys>
bool ReadNested(const TStyleSource& table, Looks& looks, TStyleReportFn report) {
  return ReadStyle(table, Keys, looks.*Member, report);
}
template <class Looks, const auto& Keys>
bool ReadInTable(const TStyleSource& table, Looks& looks, TStyleReportFn report) {
  return ReadStyle(table, Keys, looks, report);
}
template <class T>
struct MemberOf;
template <class Looks, class T>
struct MemberOf<T Looks::*> {
  using LooksType = Looks;
  using Type = T;
};
}  // namespace style_keys_detail

// The entries, one function per conversion.
template <class Looks>
constexpr TStyleKey<Looks> StyleInt(TStyleKeyName key, int Looks::*member, int fallback = 0) {
  return {key, {}, TStyleConversion::kInt, member, static_cast<double>(fallback), {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleRound(TStyleKeyName key, int Looks::*member, double fallback = 0) {
  return {key, {}, TStyleConversion::kRound, member, fallback, {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleFloat(TStyleKeyName key, float Looks::*member, double fallback = 0) {
  return {key, {}, TStyleConversion::kFloat, member, fallback, {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleDouble(TStyleKeyName key, double Looks::*member, double fallback = 0) {
  return {key, {}, TStyleConversion::kDouble, member, fallback, {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleUnsigned(TStyleKeyName key, uint32_t Looks::*member, double fallback = 0) {
  return {key, {}, TStyleConversion::kUnsigned, member, fallback, {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleBool(TStyleKeyName key, bool Looks::*member, bool fallback = false) {
  return {key, {}, TStyleConversion::kBool, member, fallback ? 1.0 : 0.0, {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleString(TStyleKeyName key, TStr Looks::*member, const char* fallback = "") {
  return {key, {}, TStyleConversion::kString, member, fallback, {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleLabel(TStyleKeyName key, TStr Looks::*member, const char* fallback = "") {
  return {key, {}, TStyleConversion::kLabel, member, fallback, {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleColor(TStyleKeyName key, TColor Looks::*member, TColor fallback = {}) {
  return {key, {}, TStyleConversion::kColor, member, fallback, {}};
}
template <class Looks>
constexpr TStyleKey<Looks> StyleVec2(TStyleKeyName keyX, TStyleKeyName keyY, TVec2 Looks::*member,
                                     TStyleDefault fallback = {}) {
  return {keyX, keyY, TStyleConversion::kVec2, member, fallback, {}};
}
// A table; with a report it is required.
template <class Looks>
constexpr TStyleKey<Looks> StyleTable(TStyleKeyName key, std::unique_ptr<TLuaTable> Looks::*member,
                                      TStyleReport report = {}) {
  return {key, {}, TStyleConversion::kTable, member, {}, report};
}
// Any value found, table or not; with a report, finding none is an error.
template <class Looks>
constexpr TStyleKey<Looks> StyleHandle(TStyleKeyName key, std::unique_ptr<TLuaTable> Looks::*member,
                                       TStyleReport report = {}) {
  return {key, {}, TStyleConversion::kHandle, member, {}, report};
}
// A table read by its own key table `Keys` into the member struct `Member`:
//   StyleNested<&ButtonLooks::font, kFontKeys>("font", {"fontTable", "button", 210, true})
template <auto Member, const auto& Keys>
constexpr auto StyleNested(TStyleKeyName key, TStyleReport report = {}) {
  using Traits = style_keys_detail::MemberOf<decltype(Member)>;
  using Looks = typename Traits::LooksType;
  TStyleNestedFn<Looks> read = &style_keys_detail::ReadNested<Looks, typename Traits::Type, Member, Keys>;
  return TStyleKey<Looks>{key, {}, TStyleConversion::kNested, read, {}, report};
}
// A table whose keys `Keys` fill members of the same struct:
//   StyleInTable<kThumbImageKeys>("graphics", {"graphicsTable", "slider", 77, true})
template <const auto& Keys>
constexpr auto StyleInTable(TStyleKeyName key, TStyleReport report = {}) {
  using Looks = typename std::remove_cvref_t<decltype(Keys[0])>::LooksType;
  TStyleNestedFn<Looks> read = &style_keys_detail::ReadInTable<Looks, Keys>;
  return TStyleKey<Looks>{key, {}, TStyleConversion::kNested, read, {}, report};
}
// As StyleInTable, from whatever value is found under the key: only finding
// nothing is reported, and a value that is no table reads every key as missing.
template <const auto& Keys>
constexpr auto StyleInValue(TStyleKeyName key, TStyleReport report = {}) {
  using Looks = typename std::remove_cvref_t<decltype(Keys[0])>::LooksType;
  TStyleNestedFn<Looks> read = &style_keys_detail::ReadInTable<Looks, Keys>;
  return TStyleKey<Looks>{key, {}, TStyleConversion::kNestedAny, read, {}, report};
}
// As StyleNested, from whatever value is found under the key: only finding
// nothing is reported, and a value that is no table reads every key of the
// member struct as missing (a dialog's corners are read so).
template <auto Member, const auto& Keys>
constexpr auto StyleNestedInValue(TStyleKeyName key, TStyleReport report = {}) {
  using Traits = style_keys_detail::MemberOf<decltype(Member)>;
  using Looks = typename Traits::LooksType;
  TStyleNestedFn<Looks> read = &style_keys_detail::ReadNested<Looks, typename Traits::Type, Member, Keys>;
  return TStyleKey<Looks>{key, {}, TStyleConversion::kNestedAny, read, {}, report};
}
// The texts of a list, in traversal order (a list of file names).
template <class Looks>
constexpr TStyleKey<Looks> StyleStrings(TStyleKeyName key, std::vector<TStr> Looks::*member, TStyleReport report = {}) {
  return {key, {}, TStyleConversion::kStrings, member, {}, report};
}

// The font triple descriptions use: { name, size, { r, g, b, a } }, the size
// truncated, missing colour channels 0.
struct TStyleFont {
  TStr name;
  int size = 0;
  TColor colour{};
};
inline constexpr TStyleKey<TStyleFont> kStyleFontKeys[] = {
    StyleString(1, &TStyleFont::name),
    StyleInt(2, &TStyleFont::size),
    StyleColor(3, &TStyleFont::colour),
};
