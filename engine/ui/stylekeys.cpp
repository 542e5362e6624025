/*
 * Reads typed style values by key, from a Lua table when mTable is set and otherwise from a window
 * style. A key has a name, or is an index when the name is null; index keys reach only tables, and
 * the style path returns the default for them. The int, rounded and unsigned getters all convert
 * GetNumber's double. There are also helpers to report a missing style table and to translate a
 * label.
 */
#include "engine/ui/stylekeys.h"

#include <cmath>

#include "engine/script/luatable.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/ui/text.h"
#include "engine/ui/windowstyle.h"

namespace {

// Doubles at or past 2^32 do not fit; below zero, and NaN, mean "none".
uint32_t ToUnsigned(double value) {
  // The negated comparison catches NaN as well as zero and negatives, returning 0.
  if (!(value > 0)) return 0;
  // Values from 4294967295.0 up saturate, so the cast below only sees values in range and
  // truncates them: 3.7 gives 3.
  if (value >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace

double TStyleSource::GetNumber(TStyleKeyName key, double defaultValue) const {
  if (mTable != nullptr) {
    // A name wins; otherwise the index is looked up as a numeric table key.
    return key.name ? mTable->GetNumber(key.name, defaultValue)
                    : mTable->GetNumber(static_cast<double>(key.index), defaultValue);
  }
  return key.name ? mStyle->GetNumber(key.name, defaultValue) : defaultValue;
}

int TStyleSource::GetInt(TStyleKeyName key, int defaultValue) const {
  return luaL_numbertoint(GetNumber(key, static_cast<double>(defaultValue)));
}

int TStyleSource::GetRounded(TStyleKeyName key, double defaultValue) const {
  // This rounds before converting, halves away from zero (2.5 gives 3, −2.5 gives −3), whereas
  // GetInt passes the number unrounded.
  return luaL_numbertoint(std::round(GetNumber(key, defaultValue)));
}

uint32_t TStyleSource::GetUnsigned(TStyleKeyName key, double defaultValue) const {
  return ToUnsigned(GetNumber(key, defaultValue));
}

bool TStyleSource::GetBool(TStyleKeyName key, bool defaultValue) const {
  if (mTable != nullptr) {
    // Tables have no indexed boolean lookup here, so index keys give the default.
    return key.name ? mTable->GetBool(key.name, defaultValue) : defaultValue;
  }
  return key.name ? mStyle->GetBool(key.name, defaultValue) : defaultValue;
}

TStr TStyleSource::GetString(TStyleKeyName key, TStr defaultValue) const {
  if (mTable != nullptr) {
    return key.name ? mTable->GetString(key.name, defaultValue)
                    : mTable->GetString(static_cast<double>(key.index), defaultValue);
  }
  return key.name ? mStyle->GetString(key.name, defaultValue) : defaultValue;
}

TColor TStyleSource::GetColor(TStyleKeyName key, TColor defaultValue) const {
  if (mTable != nullptr) {
    return key.name ? mTable->GetColor(TStr(key.name), defaultValue)
                    : mTable->GetColor(static_cast<double>(key.index), defaultValue);
  }
  return key.name ? mStyle->GetColor(key.name, defaultValue) : defaultValue;
}

std::unique_ptr<TLuaTable> TStyleSource::GetTable(TStyleKeyName key, bool tableOnly) const {
  std::unique_ptr<TLuaTable> table;
  if (mTable != nullptr) {
    // A table's getter answers tables only.
    table.reset(key.name ? mTable->GetTable(key.name) : mTable->GetTable(static_cast<double>(key.index)));
    return table;
  }
  if (key.name == nullptr) return table;
  table.reset(mStyle->GetTable(key.name));
  // The style may return a value of another type; tableOnly drops it, while table sources are
  // already limited to tables.
  if (table && tableOnly && table->GetType() != LUA_TTABLE) table.reset();
  return table;
}

bool TStyleSource::GetStrings(TStyleKeyName key, std::vector<TStr>* values) const {
  // It passes false so that the style value is not rejected for its type.
  std::unique_ptr<TLuaTable> table = GetTable(key, false);
  if (!table) return false;
  TLuaObjectWrapper* at = nullptr;
  // Next moves the cursor along and returns a new wrapper, which is deleted after conversion.
  // Values are appended without clearing the vector, and an empty table still returns true.
  while (TLuaObjectWrapper* value = table->Next(&at)) {
    values->push_back(value->ToString());
    delete value;
  }
  return true;
}

bool ReportMissingStyleTable(const TStyleReport& report, TStyleReportFn reportFn) {
  // With no label there is nothing to report, and that counts as success. Otherwise the callback,
  // if any, is given the details and false is returned.
  if (report.label == nullptr) return true;
  if (reportFn != nullptr) reportFn(report.label, report.file, report.line, report.fatal);
  return false;
}

TStr TranslateStyleLabel(TStr label) { return TranslateLabel(label); }
