// TLuaTable: a handle on a script table with typed getters. Every getter
// pushes the table, reads t[key] (metamethods included, protected), converts
// the value and restores the stack height. Keys are names or numbers; the
// default is answered when t[key] is nil.
#pragma once

#include "engine/platform/color.h"
#include "engine/script/luaobjectwrapper.h"

class TLuaTable : public TLuaObjectWrapper {
 public:
  // Anchors the table on the top of the stack and pops it.
  explicit TLuaTable(lua_State* state) : TLuaObjectWrapper(state) {}

  // Pushes t[key] and answers true; a nil value is popped again (false).
  bool PushByName(const char* key) const;
  bool PushByIndex(double key) const;

  TStr GetString(const char* key, TStr defaultValue) const;
  TStr GetString(double key, TStr defaultValue) const;
  double GetNumber(const char* key, double defaultValue) const;
  double GetNumber(double key, double defaultValue) const;
  // Script truth of the value, so a stored false stays false.
  bool GetBool(const char* key, bool defaultValue) const;
  // A new handle (the caller deletes it) when t[key] is a table, else null.
  TLuaTable* GetTable(const char* key) const;
  TLuaTable* GetTable(double key) const;
  // {c[1], c[2], c[3], c[4]} as r, g, b, a, each missing component taken
  // from the default; the default when t[key] is not a table.
  TColor GetColor(TStr key, TColor defaultValue) const;
  TColor GetColor(double key, TColor defaultValue) const;

  // lua_getn of the table.
  int GetCount() const;

  // One step of a traversal in lua_next order. *key holds the previous key
  // handle (null to start); it is deleted and replaced by a handle on the
  // next key, or set to null at the end. Answers a new handle on the next
  // value, or null at the end. The caller deletes what it is given.
  TLuaObjectWrapper* Next(TLuaObjectWrapper** key) const;

 private:
  // Reads the value of a table pushed on the top; pops it.
  static TColor PopColor(lua_State* state, TColor defaultValue);
};
