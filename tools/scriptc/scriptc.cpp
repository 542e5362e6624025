// scriptc [-s] [-n NAME] -o OUT IN
// Compiles a script source file to a precompiled chunk (a chunk given as the
// input is loaded and written again). -s leaves the debug information out; -n
// sets the chunk name stored as the source (default "@IN").
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/platform/files/file.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lundump.h"
#include "tools/common/toolcli.h"

namespace {

const tools::ToolSpec kSpec{
    "scriptc",
    {"[-s] [-n NAME] -o OUT IN"},
    "Compiles a script source file (or loads a chunk) and writes it as a precompiled chunk.",
    {{"-o", "OUT", "the chunk file to write (required)"},
     {"-s", nullptr, "leave the debug information (line numbers, local names) out"},
     {"-n", "NAME", "the chunk name stored as its source (default: @IN)"}},
    {"Compile errors go to stderr as IN:LINE: message; the exit status is 1 after one.",
     "OUT cannot be IN under any name (a link or another path to it): the chunk would replace it."}};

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

// Writes through a temporary file, so that a failed run leaves no half
// chunk; false with errno telling why.
bool WriteFile(const std::string& path, const std::string& data) {
  std::string temp = path + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (fclose(f) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    int error = errno;
    remove(temp.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  tools::ToolArgs args;
  int exitStatus = 0;
  if (!tools::ParseCommandLine(kSpec, argc, argv, &args, &exitStatus)) return exitStatus;
  if (args.Positionals().size() != 1)
    return tools::UsageError(kSpec, args.Positionals().empty() ? "no input file given" : "one input file at a time");
  const char* out = args.Value("-o");
  if (out == nullptr) return tools::UsageError(kSpec, "no output file given (-o OUT)");
  const bool strip = args.Has("-s");
  const char* in = args.Positionals()[0].c_str();
  std::string chunkName = args.Has("-n") ? args.Value("-n") : std::string("@") + in;
  std::string problem = tools::FileProblem(in);
  if (!problem.empty()) return tools::Fail(kSpec, "%s: %s", in, problem.c_str());
  // The chunk replaces OUT: were OUT the input under any name, the source
  // would be lost.
  if (tools::SameFile(in, out)) return tools::Fail(kSpec, "%s: cannot write: it is the input file", out);
  std::string source;
  if (!ReadSource(in, &source)) return tools::Fail(kSpec, "%s: cannot read the file", in);
  lua_State* L = lua_open();
  if (L == nullptr) return tools::Fail(kSpec, "%s: cannot open a script state (out of memory)", in);
  int status = luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str());
  if (status != 0) {
    // Compile errors carry their own position ("IN:LINE: message").
    const char* msg = lua_tostring(L, -1);
    fflush(stdout);
    if (msg != nullptr) fprintf(stderr, "%s\n", msg);
    else tools::Note(kSpec, "%s: cannot be loaded", in);
    lua_close(L);
    return tools::kExitFailure;
  }
  std::string chunk;
  const Proto* f = clvalue(L->top - 1)->l.p;
  int failed = luaU_dump(L, f, Writer, &chunk, strip ? 1 : 0);
  lua_close(L);
  if (failed != 0) return tools::Fail(kSpec, "%s: cannot dump the compiled chunk", in);
  if (!WriteFile(out, chunk)) return tools::Fail(kSpec, "%s: cannot write: %s", out, tools::ErrnoReason(errno).c_str());
  return 0;
}
