// scriptrun [--math] [--gc-stress] FILE
// Runs a script source file or precompiled chunk in a state opened like the
// engine's script states (base, string and table libraries; math on request).
// Scripts name files as the engine's scripts do, through its file layer: the
// files below the current folder are entered in the file map by their
// relative names, the way the game's assets folder is, and "::" names are
// plain paths. print goes to stdout; errors go to stderr as "FILE:LINE:
// message"; the exit status is 1 after a load or run error, else 0.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/platform/files/filemap.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"
#include "tools/common/toolcli.h"

namespace {

const tools::ToolSpec kSpec{
    "scriptrun",
    {"[--math] [--gc-stress] FILE"},
    "Runs a script source file or compiled chunk in a state opened like the engine's script states.",
    {{"--math", nullptr, "open the math library as well (base, string and table are always open)"},
     {"--gc-stress", nullptr, "run the garbage collector every few allocations (for testing the collector)"}},
    {"print writes to stdout. Scripts open the files below the current folder by their relative names.",
     "Errors go to stderr as FILE:LINE: message; the exit status is 1 after a script error."}};

// Collector stress: every few allocations the threshold drops to zero, so the
// next check point of the core runs a full collection.
struct StressAlloc {
  lua_State* L = nullptr;
  unsigned long count = 0;
};

const unsigned long kStressPeriod = 7;

void* StressAllocate(void* ud, void* block, size_t, size_t nsize, int, int) {
  StressAlloc* s = static_cast<StressAlloc*>(ud);
  if (nsize == 0) {
    free(block);
    return nullptr;
  }
  if (s->L != nullptr && ++s->count % kStressPeriod == 0) G(s->L)->GCthreshold = 0;
  return realloc(block, nsize);
}

// A disk path as the file map stores it: one that begins like a pack entry
// or a memory block would be read as one.
std::string DiskName(const std::string& path) {
  if (!path.empty() && (path[0] == '@' || path[0] == '&')) return "./" + path;
  return path;
}

// Enough for any script folder; a scan from a much larger tree stops there.
const size_t kMaxScannedFiles = 50000;

// Enters the files below the current folder in the file map under their
// relative names; hidden folders (version control and the like) stay out.
// Names are entered in sorted order, so that of two names differing only in
// case the same one wins on every run.
void ScanCurrentFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> names;
  fs::recursive_directory_iterator it(".", fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      if (!name.empty() && name[0] == '.') it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    if (names.size() >= kMaxScannedFiles) {
      tools::Note(kSpec, "more than %zu files below the current folder; the rest are not entered", kMaxScannedFiles);
      break;
    }
    names.push_back(it->path().lexically_relative(".").generic_string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& relative : names)
    GetFileMap()[NormalizeVirtualName(relative.c_str())] = DiskName(relative).c_str();
}

// Whether the message already begins with a "NAME:LINE:" position.
bool HasPosition(const char* msg) {
  const char* colon = strchr(msg, ':');
  while (colon != nullptr) {
    const char* p = colon + 1;
    if (isdigit(static_cast<unsigned char>(*p))) {
      while (isdigit(static_cast<unsigned char>(*p))) p++;
      if (*p == ':') return true;
    }
    colon = strchr(colon + 1, ':');
  }
  return false;
}

// Prints a load or run error naming the file once: messages that carry a
// position or name the file themselves (a damaged chunk, an unreadable
// file) go out as they are.
void Report(lua_State* L, const char* file) {
  const char* msg = lua_tostring(L, -1);
  fflush(stdout);
  if (msg == nullptr)
    fprintf(stderr, "%s: (error object is a %s value)\n", file, lua_typename(L, lua_type(L, -1)));
  else if (HasPosition(msg) || strstr(msg, file) != nullptr)
    fprintf(stderr, "%s\n", msg);
  else
    fprintf(stderr, "%s: %s\n", file, msg);
  lua_pop(L, 1);
}

}  // namespace

int main(int argc, char** argv) {
  tools::ToolArgs args;
  int exitStatus = 0;
  if (!tools::ParseCommandLine(kSpec, argc, argv, &args, &exitStatus)) return exitStatus;
  if (args.Positionals().size() != 1)
    return tools::UsageError(kSpec, args.Positionals().empty() ? "no script given" : "one script at a time");
  const bool math = args.Has("--math");
  const bool stress = args.Has("--gc-stress");
  const char* file = args.Positionals()[0].c_str();
  // The name is a disk path ("::" spells one explicitly).
  const char* diskPath = strncmp(file, "::", 2) == 0 ? file + 2 : file;
  std::string problem = tools::FileProblem(diskPath);
  if (!problem.empty()) return tools::Fail(kSpec, "%s: %s", diskPath, problem.c_str());
  ScanCurrentFolder();
  // The script itself is found by the name it was given, wherever it lies.
  std::string key = NormalizeVirtualName(file).CStr();
  if (key.rfind("::", 0) != 0) GetFileMap()[TStr(key.c_str())] = DiskName(file).c_str();
  StressAlloc stressState;
  lua_State* L = stress ? lua_openalloc(StressAllocate, &stressState) : lua_open();
  if (L == nullptr) {
    return tools::Fail(kSpec, "%s: cannot open a script state (out of memory)", file);
  }
  stressState.L = L;
  luaopen_base(L);
  luaopen_string(L);
  luaopen_table(L);
  if (math) luaopen_math(L);
  lua_settop(L, 0);
  int status = luaL_loadfile(L, file);
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  fflush(stdout);
  if (status != 0) Report(L, file);
  lua_close(L);
  return status == 0 ? 0 : 1;
}
