// The string table: every text the game shows, by label, loaded from
// spreadsheets saved as XML (first cell the label, second the text) and
// formatted with up to five arguments.
#pragma once

#include <utility>
#include <vector>

#include "engine/platform/str.h"
#include "engine/platform/stringmap.h"

class TStringTable {
 public:
  TStringTable() = default;
  virtual ~TStringTable() = default;

  // Adds the rows of a string file (plain or packed); same labels replace
  // earlier texts. False when the file does not open or cannot be read.
  bool Load(TStr name);
  // Empties the table, then Load.
  bool LoadReplace(TStr name);
  // Start-up: "strings.xml", then every "string*.xml" file of the user folder
  // and then of the common folder, in key order. The result is that of
  // "strings.xml".
  bool LoadStartupTables();

  // The label's text with "%n%" arguments, "%label%" texts and "%%";
  // "#####" (and a log line) when the label or something it refers to is
  // missing.
  TStr GetString(TStr label, TStr a1 = TStr(), TStr a2 = TStr(), TStr a3 = TStr(), TStr a4 = TStr(),
                 TStr a5 = TStr());
  TStr Format(TStr label, int argc, const TStr* argv);

  // The entries for movies: labels beginning "FLASH_", or when there are
  // none, labels of the form flash01_02.
  void CollectFlashStrings(std::vector<std::pair<TStr, TStr>>& out) const;

  const TStringMap& GetMap() const { return mMap; }

 private:
  bool Lookup(const TStr& label, TStr* text) const;
  bool Substitute(const TStr& label, const TStr& text, int argc, const TStr* argv, TStr* out) const;

  TStringMap mMap;
};

// Reads one cell of a row: the text between the first '>' after the next
// "<Data" and the following '<', entities decoded. Returns the position after
// that '<', or null when the row (ending at rowEnd, null for the text's end)
// has no further cell.
const char* ReadSpreadsheetCell(const char* rowEnd, const char* from, TStr* out);
