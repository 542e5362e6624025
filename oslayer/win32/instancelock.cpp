#include "oslayer/win32/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <atomic>
#include <map>
#include <mutex>

#include "oslayer/win32/knobs.h"

namespace win32::instancelock {
namespace {

struct Held {
  std::mutex lock;
  std::map<std::string, int> files;  // name -> descriptor holding the flock
};

std::atomic<bool> gInstanceRunning{false};
std::atomic<bool> gPrivate{false};

Held& HeldLocks() {
  static Held* held = new Held;  // kept to the very end: the locks die with the process
  return *held;
}

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  return "/tmp";
}

}  // namespace

std::string LockFilePath(const std::string& name) {
  // The name must stay one entry of the folder.
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) return {};
  if (name.find('/') != std::string::npos) return {};
  return LockFolder() + "/" + name;
}

bool Claim(const char* name) {
  if (name == nullptr) return true;
  if (gInstanceRunning) return false;
  if (gPrivate) return true;
  const std::string path = LockFilePath(name);
  if (path.empty()) return true;
  Held& held = HeldLocks();
  std::lock_guard<std::mutex> guard(held.lock);
  if (held.files.count(name)) return true;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  // A file someone else made in a shared folder says nothing about us.
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || !S_ISREG(info.st_mode)) {
    close(fd);
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return !busy;
  }
  held.files[name] = fd;
  return true;
}

}  // namespace win32::instancelock

namespace win32::knobs {

void SetInstanceRunning(bool running) { instancelock::gInstanceRunning = running; }

void SetInstanceLockPrivate(bool isPrivate) { instancelock::gPrivate = isPrivate; }

}  // namespace win32::knobs
