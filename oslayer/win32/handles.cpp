#include "oslayer/win32/handles.h"

#include <mutex>
#include <unordered_map>

namespace win32::handles {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> objects;
  // Windows hands out multiples of four; starting above the small numbers
  // keeps handles distinguishable from counts in logs.
  uintptr_t next = 0x100;
};

Table& GetTable() {
  static Table* table = new Table;  // outlives static destructors of users
  return *table;
}

}  // namespace

uintptr_t Add(std::shared_ptr<HandleObject> object) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> guard(table.lock);
  uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return value;
}

std::shared_ptr<HandleObject> Get(uintptr_t value) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(value);
  return it == table.objects.end() ? nullptr : it->second;
}

bool Remove(uintptr_t value) {
  std::shared_ptr<HandleObject> doomed;  // released outside the lock
  Table& table = GetTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(value);
  if (it == table.objects.end()) return false;
  doomed = std::move(it->second);
  table.objects.erase(it);
  return true;
}

}  // namespace win32::handles
