// GUIDs made in a row, and their comparison, for the tests of the seeded
// GUID source.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oslayer/win32/guid.h"

namespace win32::testing {

inline std::vector<GUID> MakeGuids(int count) {
  std::vector<GUID> made(static_cast<size_t>(count));
  for (GUID& guid : made) EXPECT_EQ(CoCreateGuid(&guid), S_OK);
  return made;
}

inline bool SameGuids(const std::vector<GUID>& a, const std::vector<GUID>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(GUID)) == 0;
}

}  // namespace win32::testing
