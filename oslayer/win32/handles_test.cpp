/*
 * Tests the handle table through Add, Get, GetAs and Remove. A shared counter tracks how many
 * Thing objects are alive, so a test can tell when the table and the other holders have let go.
 */
#include "oslayer/win32/handles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace win32 {
namespace {

// The counter goes up in the constructor and down in the destructor, so alive counts the Things
// not yet freed.
struct Thing : HandleObject {
  explicit Thing(int* alive) : alive(alive) { ++*alive; }
  ~Thing() override { --*alive; }
  int* alive;
};

struct Other : HandleObject {};

TEST(HandleTableTest, ValuesAreSmallDistinctAndNeverReused) {
  int alive = 0;
  std::set<uintptr_t> seen;
  for (int i = 0; i < 50; ++i) {
    uintptr_t value = handles::Add(std::make_shared<Thing>(&alive));
    EXPECT_NE(value, 0u);
    EXPECT_EQ(value % 4, 0u);
    EXPECT_TRUE(seen.insert(value).second) << value;  // removed ones never come back
    // Printed and parsed with "%x", as the engine logs and reads handles.
    char text[32];
    // The value is cast to unsigned to match "%x". Handles start at 0x100 and grow by four, so
    // fifty of them fit easily.
    snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    unsigned parsed = 0;
    ASSERT_EQ(sscanf(text, "%x", &parsed), 1);
    EXPECT_NE(handles::Get(parsed), nullptr);
    EXPECT_TRUE(handles::Remove(value));
  }
  // Each Thing was removed right after it was added and nobody else held it, so all fifty have
  // been freed.
  EXPECT_EQ(alive, 0);
}

TEST(HandleTableTest, StaleHandlesAreDetectedAndHoldersKeepTheObject) {
  int alive = 0;
  uintptr_t value = handles::Add(std::make_shared<Thing>(&alive));
  std::shared_ptr<Thing> held = handles::GetAs<Thing>(value);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(handles::GetAs<Other>(value), nullptr);  // another kind of object
  EXPECT_TRUE(handles::Remove(value));
  EXPECT_FALSE(handles::Remove(value));
  EXPECT_EQ(handles::Get(value), nullptr);
  EXPECT_EQ(handles::Get(0), nullptr);
  EXPECT_EQ(alive, 1);  // still held
  held.reset();
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace win32
