#include "engine/platform/shell/programentry.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/backend/default/defaultbackend.h"
#include "oslayer/backend/inputscript.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/currentfolder.h"
#include "oslayer/win32/module.h"
#include "oslayer/win32/window/window.h"

namespace {

// Where virtual time starts in a headless run.
constexpr uint64_t kVirtualStartMs = 10000;

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Start-up decodes picture after picture into buffers of a few megabytes
// that live only until their texture is filled. By default each such block is
// mapped on its own and unmapped when freed, or the heap's top is handed back,
// so the next picture faults in fresh pages again. Keeping blocks below 32 MB
// in the heap and the freed top up to 64 MB (grown 1 MB at a time) lets the
// next picture reuse pages already touched: about 30% fewer page faults to the
// first frame, for well under a megabyte more at the peak. Surface memory maps
// its own pages whatever this says, so that its unused parts stay untouched.
void KeepFreedBlocksForReuse() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 1 << 20);
}

std::string CurrentFolder() {
  char folder[4096] = {};
  win32::DWORD length = win32::GetCurrentDirectoryA(sizeof folder, folder);
  return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string(".");
}

// Reads and checks QX_INPUT; false after saying what is wrong.
bool ReadInputScript(std::vector<backend::InputStep>* steps) {
  const char* path = Environment("QX_INPUT");
  if (!path) {
    std::fprintf(stderr, "A headless run needs an input file: set QX_INPUT to a file of scripted input.\n");
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "QX_INPUT: cannot read %s\n", path);
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  std::string error;
  if (!backend::ParseInputScript(text.str(), steps, &error)) {
    std::fprintf(stderr, "QX_INPUT %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

// Installs the backend QX_BACKEND asks for; false after saying why not.
bool InstallBackend() {
  const char* asked = Environment("QX_BACKEND");
  std::string choice = asked ? asked : "";
  if (!choice.empty() && choice != "sdl" && choice != "headless") {
    std::fprintf(stderr, "QX_BACKEND must be sdl or headless, not %s\n", choice.c_str());
    return false;
  }
  backend::BackendChoice wanted = choice == "sdl"        ? backend::BackendChoice::kSdl
                                  : choice == "headless" ? backend::BackendChoice::kHeadless
                                                         : backend::BackendChoice::kAuto;
  backend::InstallResult installed = backend::InstallDefault(wanted);
  if (!installed.OnDisplay() && wanted != backend::BackendChoice::kHeadless) {
    std::fprintf(stderr, "%s: running headless.\n", installed.Describe().c_str());
  }
  return true;
}

}  // namespace

std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument.find_first_of(" \t") != std::string::npos) {
      size_t equals = argument.find('=');
      size_t at = equals == std::string::npos ? 0 : equals + 1;
      argument = argument.substr(0, at) + "\"" + argument.substr(at) + "\"";
    }
    if (!line.empty()) line += ' ';
    line += argument;
  }
  return line;
}

int RunEngine(int argc, char** argv, GameMainFunction gameMain, bool allowMultiple) {
  KeepFreedBlocksForReuse();
  if (!InstallBackend()) return 2;
  backend::Backend& shown = backend::GetBackend();
  const bool unattended = shown.IsUnattended();
  std::shared_ptr<backend::InputScriptPlayer> player;
  // Unattended an input file is required; on a display it is optional and
  // drives the window in real time.
  if (unattended || Environment("QX_INPUT")) {
    std::vector<backend::InputStep> steps;
    if (!ReadInputScript(&steps)) {
      backend::SetBackend(nullptr);
      return 2;
    }
    const char* frames = Environment("QX_FRAMES");
    player = std::make_shared<backend::InputScriptPlayer>(std::move(steps), frames ? frames : CurrentFolder());
    shown.PlayInput(player);
  }
  if (unattended) {
    shown.StartProgramRun();
    win32::clock::UseVirtual(kVirtualStartMs);
  }
  std::string line = JoinArguments(argc, argv);
  int code = EngineMain(win32::GetModuleHandleA(nullptr), nullptr, line.c_str(), win32::SW_SHOWNORMAL, gameMain,
                        allowMultiple);
  if (player) {
    for (const std::string& problem : player->Problems()) std::fprintf(stderr, "QX_INPUT %s\n", problem.c_str());
    if (code == 0 && !player->Problems().empty()) code = 1;
  }
  backend::SetBackend(nullptr);
  if (unattended) win32::clock::UseReal();
  return code;
}
