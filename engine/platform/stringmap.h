// TStringMap: ordered map from TStr to TStr in byte-wise key order; one type
// for the settings store, the file map of virtual names and the string table.
// operator[] inserts an empty value for a missing key.
#pragma once

#include <map>

#include "engine/platform/str.h"

using TStringMap = std::map<TStr, TStr>;
