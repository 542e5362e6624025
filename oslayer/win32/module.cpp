/*
 * Keeps shared libraries opened with dlopen behind handles, so that loading the same resolved path
 * again gives back the same handle and raises its use count. LoadLibraryA turns a name into an
 * absolute path, then either reuses the handle recorded for that path or opens the library and
 * records a new handle. FreeLibrary counts down, and at zero it closes the library, drops the path
 * entry and removes the handle. The program's own handle is made on first request and is never
 * freed. The path map and all count changes are guarded by the one registry mutex.
 */
#include "oslayer/win32/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "oslayer/win32/handles.h"

namespace win32 {

namespace {

class Module : public HandleObject {
 public:
  void* library = nullptr;
  std::string path;
  // Number of LoadLibraryA calls not yet matched by FreeLibrary; the library is closed when it
  // falls to zero.
  int count = 0;
};

struct Modules {
  std::mutex lock;
  // Resolved path to handle value, erased when that library's count reaches zero.
  std::map<std::string, uintptr_t> byPath;
  // Handle of the program itself, 0 until first asked for.
  uintptr_t self = 0;
};

Modules& GetModules() {
  // Allocated once and never destroyed, so calls made during static destruction still find it.
  static Modules* modules = new Modules;
  return *modules;
}

std::string ExecutablePath() {
  char buffer[4096];
  // readlink writes no terminating NUL, so the string is built from the length n; a failure gives
  // an empty path.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

// The absolute path a name stands for; empty for a relative name that
// climbs out of the program folder.
std::string ResolveName(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (!name.empty() && name[0] == '/') return name;
  // Padding both ends catches ".." as the first, a middle or the last component: "../x" becomes
  // "/../x/", while "..x" becomes "/..x/" and passes.
  const std::string padded = "/" + name + "/";
  if (padded.find("/../") != std::string::npos) return std::string();
  // The folder ends in "/", so "lib/a.so" joins directly onto it.
  return GetProgramFolder() + name;
}

// Caller holds modules.lock; dlopen with a null path opens the main program, and this handle is
// made once and reused afterwards.
uintptr_t SelfLocked(Modules& modules) {
  if (modules.self == 0) {
    auto self = std::make_shared<Module>();
    self->library = dlopen(nullptr, RTLD_NOW);
    self->path = ExecutablePath();
    self->count = 1;
    modules.self = handles::Add(self);
  }
  return modules.self;
}

}  // namespace

std::string GetProgramFolder() {
  std::string path = ExecutablePath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

HMODULE LoadLibraryA(const char* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  const std::string path = ResolveName(name);
  if (path.empty()) return nullptr;
  Modules& modules = GetModules();
  std::lock_guard<std::mutex> guard(modules.lock);
  auto known = modules.byPath.find(path);
  if (known != modules.byPath.end()) {
    // A recorded value whose handle no longer holds a Module falls through to a fresh dlopen,
    // which overwrites the entry.
    if (auto module = handles::GetAs<Module>(known->second)) {
      ++module->count;
      return HandleFromValue<HMODULE>(known->second);
    }
  }
  // RTLD_NOW resolves every symbol now, so a missing one fails here; RTLD_LOCAL keeps the
  // library's symbols out of the global namespace.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  auto module = std::make_shared<Module>();
  module->library = library;
  module->path = path;
  module->count = 1;
  uintptr_t value = handles::Add(module);
  modules.byPath[path] = value;
  return HandleFromValue<HMODULE>(value);
}

BOOL FreeLibrary(HMODULE handle) {
  Modules& modules = GetModules();
  std::lock_guard<std::mutex> guard(modules.lock);
  auto module = handles::GetAs<Module>(handle);
  // An unknown handle answers FALSE; the program's own handle answers TRUE but is never counted
  // down or closed.
  if (!module || HandleValue(handle) == modules.self) return module ? TRUE : FALSE;
  if (--module->count > 0) return TRUE;
  dlclose(module->library);
  modules.byPath.erase(module->path);
  handles::Remove(HandleValue(handle));
  return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, const char* name) {
  if (name == nullptr) return nullptr;
  auto module = handles::GetAs<Module>(handle);
  if (!module || module->library == nullptr) return nullptr;
  void* symbol = dlsym(module->library, name);
  FARPROC proc;
  static_assert(sizeof proc == sizeof symbol);
  // memcpy moves the object pointer into the function pointer type; the static_assert guarantees
  // the sizes match.
  std::memcpy(&proc, &symbol, sizeof proc);
  return proc;
}

HMODULE GetModuleHandleA(const char* name) {
  Modules& modules = GetModules();
  std::lock_guard<std::mutex> guard(modules.lock);
  if (name == nullptr) return HandleFromValue<HMODULE>(SelfLocked(modules));
  auto known = modules.byPath.find(ResolveName(name));
  return known == modules.byPath.end() ? nullptr : HandleFromValue<HMODULE>(known->second);
}

DWORD GetModuleFileNameA(HMODULE handle, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  std::string path;
  if (handle == nullptr) {
    path = ExecutablePath();
  } else if (auto module = handles::GetAs<Module>(handle)) {
    path = module->path;
  } else {
    return 0;
  }
  // With size 5 and path "/a/bin", "/a/b" plus a NUL is copied and the answer is 5, not the path
  // length.
  if (path.size() + 1 > size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = 0;
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

}  // namespace win32
