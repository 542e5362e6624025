// TWindowStyle: the read-only view through which windows read their script
// description table. A key missing from the description is looked up in the
// global default style "gCurrentDefaultStyle" and up that style's chain of
// "parent" tables. Every getter leaves the script stack as it found it.
#pragma once

#include "engine/platform/color.h"
#include "engine/platform/str.h"
#include "engine/script/vm/lua.h"

class TLuaFunction;
class TLuaTable;

class TWindowStyle {
 public:
  // The style does not own the handle.
  explicit TWindowStyle(TLuaTable* description) : mDescription(description) {}
  virtual ~TWindowStyle() = default;

  TLuaTable* GetDescription() const { return mDescription; }

  // lua_tonumber of the value found (0 when it does not convert).
  double GetNumber(TStr key, double defaultValue) const;
  // GetNumber truncated toward zero.
  int GetInt(TStr key, int defaultValue) const;
  // The value as a string; empty for values that are neither string nor number.
  TStr GetString(TStr key, TStr defaultValue) const;
  // The engine's truth rules; strings and other types are logged and false.
  bool GetBool(TStr key, bool defaultValue) const;
  // A table read as r, g, b, a = t[1..4], missing entries 0, no scaling.
  TColor GetColor(TStr key, TColor defaultValue) const;
  // New handles (the caller deletes them) on whatever value was found.
  TLuaTable* GetTable(TStr key) const;
  TLuaFunction* GetFunction(TStr key) const;

  // With the table to search on the top (the globals when the top is no
  // table): pushes the value found and answers true, or pushes nothing.
  // The default style is consulted first when `useDefaultStyle` is set, the
  // searched table's "parent" otherwise.
  static bool FindValue(lua_State* state, const char* key, bool useDefaultStyle);

 private:
  // Longer "parent" chains are taken for cycles and end the search.
  static constexpr int kMaxParentDepth = 64;
  static bool FindValue(lua_State* state, const char* key, bool useDefaultStyle, int depth);
  // Pushes the value found for the key; the state, or null when not found.
  lua_State* Find(TStr key) const;

  TLuaTable* mDescription;
};
