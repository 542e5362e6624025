// mkcontent: makes the game's pictures, animations, sounds and fonts.
//
//   mkcontent [-s SEED] [--list] OUTDIR
//
// Everything is drawn or synthesised here from the seed, so the same seed
// gives the same bytes. The files go below OUTDIR by their asset names
// (cursor/pointer.png, scenes/3/room.png, sounds/click.ogg, ...).
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/common/toolcli.h"
#include "tools/mkcontent/output.h"

namespace {

const tools::ToolSpec kSpec{
    "mkcontent",
    {"[-s SEED] [--list] OUTDIR"},
    "Makes the game's pictures, animations, sounds and fonts into OUTDIR.",
    {{"-s", "SEED", "the seed that varies the scenes (a number; 1 by default)"},
     {"--list", nullptr, "print the files made, one a line, with their sizes"}},
    {"The same seed gives the same files, byte for byte."}};

}  // namespace

int main(int argc, char** argv) {
  tools::ToolArgs args;
  int status = 0;
  if (!tools::ParseCommandLine(kSpec, argc, argv, &args, &status)) return status;
  if (args.Positionals().size() != 1 || args.Positionals()[0].empty())
    return tools::UsageError(kSpec, "give the folder to write into");
  int seed = 1;
  if (args.Has("-s") && !tools::ParseCount(args.Value("-s"), 0, &seed))
    return tools::UsageError(kSpec, "the seed must be a whole number from 0 up");

  mkcontent::Output out(static_cast<unsigned>(seed));
  mkcontent::MakeInterface(&out);
  mkcontent::MakeScenes(&out);
  mkcontent::MakeSceneInterface(&out);
  mkcontent::MakeWorld(&out);
  mkcontent::MakeSounds(&out);
  mkcontent::MakeFonts(&out);
  if (!out.Problems().empty()) return tools::Fail(kSpec, "%s", out.Problems().front().c_str());

  const std::filesystem::path root(args.Positionals()[0]);
  for (const auto& [name, bytes] : out.Files()) {
    const std::filesystem::path path = root / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return tools::Fail(kSpec, "%s: %s", path.parent_path().c_str(), error.message().c_str());
    // Unchanged files are left alone, so their times do not make the build copy them again.
    std::ifstream old(path, std::ios::binary);
    if (old) {
      const std::string present((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
      if (present == bytes) continue;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) return tools::Fail(kSpec, "%s: %s", path.c_str(), tools::ErrnoReason(errno).c_str());
  }
  if (args.Has("--list")) {
    for (const auto& [name, bytes] : out.Files()) std::printf("%s %zu\n", name.c_str(), bytes.size());
  }
  return tools::kExitOk;
}
