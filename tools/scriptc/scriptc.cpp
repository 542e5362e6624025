// scriptc [-s] [-n NAME] -o OUT IN
// Compiles a script source file to a precompiled chunk. -s leaves the debug
// information out; -n sets the chunk name stored as the source (default "@IN").
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/platform/file.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lundump.h"

namespace {

int Writer(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

// Reads the input as the engine's loader (luaL_loadfile) reads a file: as
// text, with CRLF read as LF, unless the first byte is neither blank nor
// printable (a chunk, a UTF-16 mark), which is read as it is. So a chunk
// compiled here behaves as the source loaded by the engine.
bool ReadSource(const char* path, std::string* out) {
  const std::string name = std::string("::") + path;  // a plain path
  TFile file;
  if (!file.Open(name.c_str(), kFileReadText)) return false;
  int c = FileGetChar(&file);
  if (c == -1 || !(isspace(c) || isprint(c))) {
    if (!file.Open(name.c_str(), kFileReadBinary)) return false;
  } else {
    out->push_back(static_cast<char>(c));
  }
  char block[4096];
  int n;
  while ((n = file.Read(block, static_cast<int>(sizeof(block)))) > 0) out->append(block, static_cast<size_t>(n));
  return true;
}

// Writes through a temporary file, so that a failed run leaves no half chunk.
bool WriteFile(const std::string& path, const std::string& data) {
  std::string temp = path + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (fclose(f) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) remove(temp.c_str());
  return ok;
}

int Usage() {
  fprintf(stderr, "usage: scriptc [-s] [-n NAME] -o OUT IN\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool strip = false;
  const char* out = nullptr;
  const char* in = nullptr;
  std::string chunkName;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-s") == 0) strip = true;
    else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
    else if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) chunkName = argv[++i];
    else if (argv[i][0] == '-' || in != nullptr) return Usage();
    else in = argv[i];
  }
  if (out == nullptr || in == nullptr) return Usage();
  if (chunkName.empty()) chunkName = std::string("@") + in;
  std::string source;
  if (!ReadSource(in, &source)) {
    fprintf(stderr, "%s: cannot read file\n", in);
    return 1;
  }
  lua_State* L = lua_open();
  if (L == nullptr) {
    fprintf(stderr, "%s: cannot open a script state\n", in);
    return 1;
  }
  int status = luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str());
  if (status != 0) {
    const char* msg = lua_tostring(L, -1);
    fprintf(stderr, "%s\n", msg ? msg : "load failed");
    lua_close(L);
    return 1;
  }
  std::string chunk;
  const Proto* f = clvalue(L->top - 1)->l.p;
  int failed = luaU_dump(L, f, Writer, &chunk, strip ? 1 : 0);
  lua_close(L);
  if (failed != 0) {
    fprintf(stderr, "%s: cannot dump the compiled chunk\n", in);
    return 1;
  }
  if (!WriteFile(out, chunk)) {
    fprintf(stderr, "%s: cannot write\n", out);
    return 1;
  }
  return 0;
}
