// Runs a built tool as a separate process, the way a person at a shell
// would, and collects its exit status, stdout and stderr. The tools are
// found in QX_TOOL_DIR (the build's bin folder), set by qx_tool_tests.
// ToolFolderTest gives a test a folder of its own to run them in.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "oslayer/win32/tempfolder_testutil.h"

extern char** environ;

namespace tools {

struct ToolRun {
  int status = -1;  // the exit status; -1 when the tool did not exit by itself
  std::string out;
  std::string err;
};

struct RunSettings {
  std::string folder;                                      // working folder (empty: this one)
  std::vector<std::pair<std::string, std::string>> env;    // set in the tool's environment
  std::vector<std::string> unset;                          // removed from it
  int timeoutMs = 60000;
};

inline std::string ToolPath(const std::string& tool) { return std::string(QX_TOOL_DIR) + "/" + tool; }

namespace toolrun_detail {

inline std::string ReadAll(FILE* file) {
  std::string text;
  std::rewind(file);
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  return text;
}

inline bool Named(const std::string& entry, const std::string& name) {
  return entry.compare(0, name.size() + 1, name + "=") == 0;
}

// The environment the tool gets: ours, less the removed and changed names.
inline std::vector<std::string> Environment(const RunSettings& settings) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool dropped = false;
    for (const std::string& name : settings.unset) dropped = dropped || Named(*entry, name);
    for (const auto& [name, value] : settings.env) dropped = dropped || Named(*entry, name);
    if (!dropped) result.push_back(*entry);
  }
  for (const auto& [name, value] : settings.env) result.push_back(name + "=" + value);
  return result;
}

}  // namespace toolrun_detail

// Runs build/bin/TOOL (or the program at TOOL's absolute path) with the
// arguments; stdin is empty.
inline ToolRun RunTool(const std::string& tool, const std::vector<std::string>& arguments,
                       const RunSettings& settings = {}) {
  ToolRun run;
  const std::string path = !tool.empty() && tool[0] == '/' ? tool : ToolPath(tool);
  std::vector<std::string> envText = toolrun_detail::Environment(settings);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    run.err = "cannot make the capture files";
    return run;
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    if (!settings.folder.empty() && chdir(settings.folder.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (child > 0) {
    int waitStatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.timeoutMs);
    pid_t done = 0;
    while ((done = waitpid(child, &waitStatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      kill(child, SIGKILL);
      waitpid(child, &waitStatus, 0);
    } else if (done == child && WIFEXITED(waitStatus)) {
      run.status = WEXITSTATUS(waitStatus);
    }
  }
  run.out = toolrun_detail::ReadAll(out);
  run.err = toolrun_detail::ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

// Settings under which no display of this machine can answer: no compositor
// socket (XDG_RUNTIME_DIR names no folder), no session bus (D-Bus would
// otherwise look for one through the X display, and that failed look leaks
// under the sanitizers), and no video driver forced from outside.
inline RunSettings WithoutReachableDisplay() {
  RunSettings settings;
  settings.env = {{"XDG_RUNTIME_DIR", "/nonexistent-qx-runtime"},
                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-qx-runtime/bus"}};
  settings.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  return settings;
}

// An X display number no server listens on (":97" unless this machine runs
// one there).
inline std::string UnusedXDisplay() {
  for (int number = 97;; ++number) {
    const std::string n = std::to_string(number);
    if (access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) != 0 && access(("/tmp/.X" + n + "-lock").c_str(), F_OK) != 0)
      return ":" + n;
  }
}

// DISPLAY names a display that cannot be opened.
inline RunSettings WithUnopenableDisplay() {
  RunSettings settings = WithoutReachableDisplay();
  settings.env.emplace_back("DISPLAY", UnusedXDisplay());
  return settings;
}

// Neither DISPLAY nor WAYLAND_DISPLAY is set.
inline RunSettings WithNoDisplay() {
  RunSettings settings = WithoutReachableDisplay();
  settings.unset.push_back("DISPLAY");
  return settings;
}

// A fixture with a temporary folder of the test's own, in which the tools
// run and the test writes and reads its files.
class ToolFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(mFolder.Root().empty()); }

  const std::string& Folder() const { return mFolder.Root(); }
  std::string Path(const std::string& relative) const { return mFolder.Path(relative); }
  void Write(const std::string& relative, const std::string& bytes) const { mFolder.Write(relative, bytes); }
  bool Exists(const std::string& relative) const { return mFolder.Exists(relative); }

  std::string Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs the tool with the folder as its working folder.
  ToolRun Run(const std::string& tool, const std::vector<std::string>& arguments) const {
    RunSettings settings;
    settings.folder = Folder();
    return RunTool(tool, arguments, settings);
  }

 private:
  win32::testing::TempFolder mFolder{"qxtool"};
};

}  // namespace tools
