/*
 * Reads switches from the raw command line by plain substring search. StoreCommandLineOptions
 * finds "options=", lets ParseOptions split its pairs, and passes to SetConfig each pair that
 * IsProtectedSetting does not refuse.
 */
#include "engine/platform/shell/commandline.h"

#include <cctype>
#include <cstring>

#include "engine/platform/prefs/blowfish.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"

bool HasSwitch(const char* line, const char* name) { return line && std::strstr(line, name) != nullptr; }

TStr WordAfterSwitch(const char* line, const char* name, int skip) {
  const char* at = line ? std::strstr(line, name) : nullptr;
  // Too few bytes after the start of the switch gives an empty result instead of reading past the
  // end: "a --cheat" with skip 8 leaves only 7.
  if (!at || std::strlen(at) < static_cast<size_t>(skip)) return TStr();
  const char* start = at + skip;
  const char* end = start;
  while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  return TStr(start, static_cast<unsigned>(end - start));
}

TStr FolderAfterSwitch(const char* line, const char* name) {
  const char* at = line ? std::strstr(line, name) : nullptr;
  if (!at) return TStr();
  const char* start = at + std::strlen(name);
  char stop = ' ';
  // A leading quote makes the closing quote the end, so blanks inside are kept; with no closing
  // quote, the rest of the line is taken.
  if (*start == '"') {
    ++start;
    stop = '"';
  }
  const char* end = std::strchr(start, stop);
  return TStr(start, static_cast<unsigned>(end ? end - start : static_cast<long>(std::strlen(start))));
}

// A pair's value ends at the first '&' or blank, whichever comes first, so a
// value never swallows a later switch: options=a=1&b=2 followed by a blank
// and -x=3 stores a, b and -x.
void ParseOptions(const char* text, const std::function<void(TStr, TStr)>& store) {
  const char* rest = text;
  // A blank where a pair should start ends the list, so in "a=1  b=2" the second blank stops it
  // after a.
  while (*rest && *rest != ' ') {
    const char* equals = std::strchr(rest, '=');
    // When no '=' is left on the line the list ends, dropping a trailing key such as "b" in
    // "a=1&b".
    if (!equals) return;
    TStr key(rest, static_cast<unsigned>(equals - rest));
    rest = equals + 1;
    const char* end = rest + std::strcspn(rest, "& ");
    TStr value(rest, static_cast<unsigned>(end - rest));
    rest = *end ? end + 1 : end;
    store(key, value);
  }
}

bool IsProtectedSetting(const TStr& key) {
  for (const char* name : {"cheatmode", "computerid", "encryptionkey", TBlowfish::kFillerSetting,
                           TBlowfish::kSuffixSetting}) {
    if (key == name) return true;
  }
  return false;
}

void StoreCommandLineOptions(const char* line) {
  const char* at = line ? std::strstr(line, "options=") : nullptr;
  if (!at) return;
  ParseOptions(at + std::strlen("options="), [](TStr key, TStr value) {
    if (IsProtectedSetting(key)) {
      LogPrintf("options=: the setting %s cannot be given on the command line", key.CStr());
      return;
    }
    SetConfig(key, value);
  });
}
