// Reading the engine's switches out of its one command line. Every read is
// bounded by the line's end: a switch that ends the line has an empty
// argument, never the bytes after it.
#pragma once

#include <functional>

#include "engine/platform/str.h"

// Plain substring search, as the switches are found.
bool HasSwitch(const char* line, const char* name);
// The text that starts `skip` bytes after the start of the switch (the
// switch and one separator), cut before its first white space; empty
// when the switch is missing or the line ends first.
TStr WordAfterSwitch(const char* line, const char* name, int skip);
// "-wd=": the folder after it, without its quotes when it starts with one
// (cut at the closing quote), else cut before the first blank.
TStr FolderAfterSwitch(const char* line, const char* name);

// "options=" pairs: key=value joined by "&"; see the parser for how a blank
// ends the list. `store` gets each pair in order.
void ParseOptions(const char* text, const std::function<void(TStr key, TStr value)>& store);
// The settings "options=" may not write, since a portal or host writes the
// command line: the cheat switch and machine id, and the preferences key,
// whose change would lose every profile.
bool IsProtectedSetting(const TStr& key);
// Stores the pairs of "options=" on the command line as settings, refusing
// the protected ones with a log line.
void StoreCommandLineOptions(const char* line);
