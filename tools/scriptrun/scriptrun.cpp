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

#include "engine/platform/filemap.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"

namespace {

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
      fprintf(stderr, "scriptrun: more than %zu files below the current folder; the rest are not entered\n",
              kMaxScannedFiles);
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

void Report(lua_State* L, const char* file) {
  const char* msg = lua_tostring(L, -1);
  if (msg == nullptr)
    fprintf(stderr, "%s: (error object is a %s value)\n", file, lua_typename(L, lua_type(L, -1)));
  else if (HasPosition(msg))
    fprintf(stderr, "%s\n", msg);
  else
    fprintf(stderr, "%s: %s\n", file, msg);
  lua_pop(L, 1);
}

int Usage() {
  fprintf(stderr, "usage: scriptrun [--math] [--gc-stress] FILE\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool math = false, stress = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--math") == 0) math = true;
    else if (strcmp(argv[i], "--gc-stress") == 0) stress = true;
    else if (argv[i][0] == '-' || file != nullptr) return Usage();
    else file = argv[i];
  }
  if (file == nullptr) return Usage();
  ScanCurrentFolder();
  // The script itself is found by the name it was given, wherever it lies.
  std::string key = NormalizeVirtualName(file).CStr();
  if (key.rfind("::", 0) != 0) GetFileMap()[TStr(key.c_str())] = DiskName(file).c_str();
  StressAlloc stressState;
  lua_State* L = stress ? lua_openalloc(StressAllocate, &stressState) : lua_open();
  if (L == nullptr) {
    fprintf(stderr, "%s: cannot open a script state\n", file);
    return 1;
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
