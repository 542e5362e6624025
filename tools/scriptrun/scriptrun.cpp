// scriptrun [--math] [--gc-stress] FILE
// Runs a script source file or precompiled chunk in a state opened like the
// engine's script states (base, string and table libraries; math on request).
// print goes to stdout; errors go to stderr as "FILE:LINE: message"; the exit
// status is 1 after a load or run error, else 0.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

bool ReadFile(const char* path, std::string* out) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), f)) > 0) out->append(block, n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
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
  std::string source;
  if (!ReadFile(file, &source)) {
    fprintf(stderr, "%s: cannot read file\n", file);
    return 1;
  }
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
  std::string chunkName = std::string("@") + file;
  int status = luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str());
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  fflush(stdout);
  if (status != 0) Report(L, file);
  lua_close(L);
  return status == 0 ? 0 : 1;
}
