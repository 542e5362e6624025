#include "oslayer/win32/instancelock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "oslayer/win32/knobs.h"

namespace win32::instancelock {
namespace {

struct Held {
  std::mutex lock;
  std::map<std::string, int> files;  // name -> descriptor holding the flock
  std::vector<std::string> classes;  // our top-level window classes, lower case
  std::set<std::string> taken;       // names another process held when we tried
};

// What a lock file says while its holder runs.
struct Holder {
  int pid = 0;  // 0: nobody holds the name now
  std::vector<std::string> classes;
};

std::atomic<bool> gInstanceRunning{false};
std::atomic<bool> gPrivate{false};
std::atomic<bool> gFrontRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

Held& HeldLocks() {
  static Held* held = new Held;  // kept to the very end: the locks die with the process
  return *held;
}

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  return "/tmp";
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The lock file's text: the holder's process id, then one class a line.
std::string Announcement(const Held& held) {
  std::string text = std::to_string(getpid()) + "\n";
  for (const std::string& cls : held.classes) text += cls + "\n";
  return text;
}

// Best effort: a holder whose file cannot be written is merely not found.
void WriteAnnouncement(int fd, const std::string& text) {
  if (ftruncate(fd, 0) != 0) return;
  if (pwrite(fd, text.data(), text.size(), 0) < 0) return;
}

void OnFrontSignal(int) { NoteFrontRequest(); }

// Installed before the first announcement names this process: the signal's
// default action would end a holder that does not listen.
void ListenForFrontRequests() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = OnFrontSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
  });
}

// Only a file of ours that its holder still locks says who holds the name:
// an id read from any other may since belong to an unrelated process.
Holder ReadHolder(const std::string& name) {
  Holder holder;
  const std::string path = LockFilePath(name);
  if (path.empty()) return holder;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return holder;
  struct stat info;
  bool held = fstat(fd, &info) == 0 && info.st_uid == geteuid() && S_ISREG(info.st_mode);
  if (held) held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  std::string text;
  char buffer[4096];
  for (ssize_t got; held && text.size() < 65536 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  std::istringstream lines(text);
  std::string line;
  if (!held || !std::getline(lines, line)) return holder;
  const long pid = std::strtol(line.c_str(), nullptr, 10);
  if (pid <= 0 || pid > INT_MAX || pid == getpid()) return holder;
  holder.pid = static_cast<int>(pid);
  while (std::getline(lines, line)) holder.classes.push_back(line);
  return holder;
}

std::vector<Holder> TakenHolders() {
  std::set<std::string> taken;
  {
    Held& held = HeldLocks();
    std::lock_guard<std::mutex> guard(held.lock);
    taken = held.taken;
  }
  std::vector<Holder> holders;
  for (const std::string& name : taken) {
    Holder holder = ReadHolder(name);
    if (holder.pid != 0) holders.push_back(std::move(holder));
  }
  return holders;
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
    if (busy) held.taken.insert(name);
    return !busy;
  }
  held.files[name] = fd;
  ListenForFrontRequests();
  WriteAnnouncement(fd, Announcement(held));
  return true;
}

void PublishWindowClass(const std::string& className) {
  const std::string cls = Lower(className);
  if (cls.empty() || cls.find('\n') != std::string::npos) return;
  Held& held = HeldLocks();
  std::lock_guard<std::mutex> guard(held.lock);
  if (std::find(held.classes.begin(), held.classes.end(), cls) != held.classes.end()) return;
  held.classes.push_back(cls);
  const std::string text = Announcement(held);
  for (const auto& [name, fd] : held.files) WriteAnnouncement(fd, text);
}

int OtherInstanceWithClass(const std::string& className) {
  const std::string wanted = Lower(className);
  for (const Holder& holder : TakenHolders()) {
    if (std::find(holder.classes.begin(), holder.classes.end(), wanted) != holder.classes.end()) return holder.pid;
  }
  return 0;
}

bool AskToFront(int pid) {
  // Checked again just before: the holder may have ended since it was found.
  for (const Holder& holder : TakenHolders()) {
    if (holder.pid == pid) return kill(pid, SIGUSR1) == 0;
  }
  return false;
}

void NoteFrontRequest() { gFrontRequested = true; }

bool TakeFrontRequest() { return gFrontRequested.exchange(false); }

}  // namespace win32::instancelock

namespace win32::knobs {

void SetInstanceRunning(bool running) { instancelock::gInstanceRunning = running; }

void SetInstanceLockPrivate(bool isPrivate) { instancelock::gPrivate = isPrivate; }

}  // namespace win32::knobs
