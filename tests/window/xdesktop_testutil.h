// A desktop for the window tests: a virtual X server (Xvfb) of a given size
// with a window manager (openbox) that can be ended and started again, and
// what the server says about the game's window: where it stands, its frame,
// the work area, and the pixels it shows.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace xdesktop {

constexpr char kXvfb[] = "/usr/bin/Xvfb";
constexpr char kOpenbox[] = "/usr/bin/openbox";

// A program started in the background with its output thrown away; `keepFd`
// is handed to it as descriptor 3.
inline pid_t Spawn(const std::vector<std::string>& arguments, const std::string& display, int keepFd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "DISPLAY=", 8) != 0) environment.push_back(*entry);
  }
  if (!display.empty()) environment.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (keepFd >= 0) dup2(keepFd, 3);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

inline void Stop(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  for (int i = 0; i < 200 && waitpid(*pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(*pid, nullptr, WNOHANG) == 0) {
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
  }
  *pid = -1;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool Inside(const Rect& outer) const {
    return x >= outer.x && y >= outer.y && x + w <= outer.x + outer.w && y + h <= outer.y + outer.h;
  }
};

// What the server says of the game's window at one moment.
struct WindowState {
  bool found = false;
  bool viewable = false;
  Rect client;  // on the screen
  Rect framed;  // with the window manager's frame
};

class Desktop {
 public:
  ~Desktop() { End(); }

  // Starts the server at `width` x `height`; false when it does not come up.
  bool Start(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    mServer = Spawn({kXvfb, "-displayfd", "3", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                     "-nolisten", "tcp"},
                    "", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return false;
    mName = ":" + number;
    mDisplay = XOpenDisplay(mName.c_str());
    // Windows come and go while the tree is walked (the window manager
    // reparents and frames them): a query of one already gone fails that
    // query rather than ending the test through Xlib's default handler.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    mWidth = width;
    mHeight = height;
    return mDisplay != nullptr;
  }

  // Starts the window manager and waits until it manages the screen.
  bool StartWindowManager() {
    mManager = Spawn({kOpenbox}, mName);
    return WaitFor([this] { return ManagerRunning(); }, 10000);
  }
  // Ends it and waits until it has let the screen go.
  void EndWindowManager() {
    Stop(&mManager);
    WaitFor([this] { return !ManagerRunning(); }, 10000);
  }

  void End() {
    Stop(&mManager);
    if (mDisplay) XCloseDisplay(mDisplay);
    mDisplay = nullptr;
    Stop(&mServer);
  }

  const std::string& Name() const { return mName; }
  Rect Screen() const { return Rect{0, 0, mWidth, mHeight}; }

  // The desktop less the window manager's panels; the screen without one.
  Rect WorkArea() {
    std::vector<long> area = Cardinals(DefaultRootWindow(mDisplay), "_NET_WORKAREA");
    if (area.size() < 4) return Screen();
    return Rect{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                static_cast<int>(area[3])};
  }

  WindowState Game() {
    WindowState state;
    const Window window = Find(DefaultRootWindow(mDisplay), "merlafund");
    if (window == 0) return state;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(mDisplay, window, &attributes)) return state;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child);
    state.found = true;
    state.viewable = attributes.map_state == IsViewable;
    state.client = Rect{x, y, attributes.width, attributes.height};
    state.framed = state.client;
    std::vector<long> extents = Cardinals(window, "_NET_FRAME_EXTENTS");
    if (extents.size() >= 4 && mManager > 0) {
      state.framed = Rect{x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]),
                          attributes.width + static_cast<int>(extents[0] + extents[1]),
                          attributes.height + static_cast<int>(extents[2] + extents[3])};
    }
    return state;
  }

  // Asks the window manager to minimise the game's window, as its button
  // does; false without a window.
  bool IconifyGame() {
    const Window window = Find(DefaultRootWindow(mDisplay), "merlafund");
    if (window == 0) return false;
    const bool asked = XIconifyWindow(mDisplay, window, DefaultScreen(mDisplay)) != 0;
    XFlush(mDisplay);
    return asked;
  }

  // The screen's pixels in `area` (0xRRGGBB, row by row); empty when the
  // server cannot give them.
  std::vector<uint32_t> Pixels(const Rect& area) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), area.x, area.y, static_cast<unsigned>(area.w),
                              static_cast<unsigned>(area.h), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<size_t>(area.w) * static_cast<size_t>(area.h));
    for (int y = 0; y < area.h; ++y) {
      for (int x = 0; x < area.w; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return pixels;
  }

  template <class Test>
  static bool WaitFor(Test test, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!test()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  bool ManagerRunning() {
    return !Cardinals(DefaultRootWindow(mDisplay), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty() && mManager > 0 &&
           waitpid(mManager, nullptr, WNOHANG) == 0;
  }

  std::vector<long> Cardinals(Window window, const char* name, Atom type = XA_CARDINAL) {
    std::vector<long> values;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(mDisplay, name, False);
    if (XGetWindowProperty(mDisplay, window, property, 0, 64, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
      }
      XFree(data);
    }
    return values;
  }

  // The first window below `top` whose class is `name`.
  Window Find(Window top, const char* name) {
    XClassHint hint{};
    if (XGetClassHint(mDisplay, top, &hint)) {
      const bool match = hint.res_class && std::strcmp(hint.res_class, name) == 0;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      if (match) return top;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(mDisplay, top, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = Find(children[i], name);
    if (children) XFree(children);
    return found;
  }

  pid_t mServer = -1;
  pid_t mManager = -1;
  std::string mName;
  Display* mDisplay = nullptr;
  int mWidth = 0;
  int mHeight = 0;
};

}  // namespace xdesktop
