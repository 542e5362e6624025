// The handle table: every kernel and user object the stand-in hands out is
// registered here and named by a small integer, so handles print and parse
// with "%x" and a stale handle is detected instead of dereferenced.
#pragma once

#include <memory>

#include "oslayer/win32/types.h"

namespace win32 {

// Base of every object that lives behind a handle.
class HandleObject {
 public:
  virtual ~HandleObject() = default;
};

namespace handles {

// Registers the object and returns its new handle value (never 0, never reused).
uintptr_t Add(std::shared_ptr<HandleObject> object);

// The object behind a handle value, or null when the handle is not live.
std::shared_ptr<HandleObject> Get(uintptr_t value);

template <class T>
std::shared_ptr<T> GetAs(uintptr_t value) {
  return std::dynamic_pointer_cast<T>(Get(value));
}
template <class T, class H>
std::shared_ptr<T> GetAs(H handle) {
  return GetAs<T>(HandleValue(handle));
}

// Removes the handle; false when it was not live. The object lives on while
// someone else still holds it.
bool Remove(uintptr_t value);

}  // namespace handles
}  // namespace win32
