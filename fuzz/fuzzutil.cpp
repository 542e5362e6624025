/*
 * Sets up a private temporary working folder for fuzz targets and feeds fuzzer bytes to code that
 * opens files by name. Init makes the folder once per process, changes into it, creates the file
 * layer's roots inside and removes it all at exit; Root and WriteFile depend on gRoot, so Init
 * must run first. MapInput registers bytes as a memory file, and Split cuts an input into parts at
 * the separator.
 */
#include "fuzz/fuzzutil.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/platform/files/filemap.h"

namespace fuzz {

namespace {

std::string gRoot;

}  // namespace

void Init() {
  // gRoot is only set once the folder exists, so later calls return here.
  if (!gRoot.empty()) return;
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "qxfuzz-XXXXXX").string();
  // mkdtemp replaces the Xs in the buffer in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("qxfuzz: cannot make a working folder");
    std::abort();
  }
  gRoot = pattern;
  for (const char* folder : {"assets", "user", "common", "desktop"}) mkdir((gRoot + "/" + folder).c_str(), 0700);
  SetFileFolderRoots((gRoot + "/user").c_str(), (gRoot + "/common").c_str(), (gRoot + "/desktop").c_str());
  // The folder goes with the process, however the run ends.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(gRoot, ignored);
  });
}

const std::string& Root() { return gRoot; }

void MapInput(const char* name, const uint8_t* data, size_t size) {
  static const uint8_t kEmpty = 0;
  // An empty input still gets a valid pointer, as data may be null when size is 0.
  RegisterMemoryFile(name, size ? data : &kEmpty, static_cast<unsigned>(size));
}

void WriteFile(const std::string& relative, const uint8_t* data, size_t size) {
  std::filesystem::path path = std::filesystem::path(gRoot) / relative;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

std::vector<std::string> Split(const uint8_t* data, size_t size) {
  std::vector<std::string> parts;
  std::string all(reinterpret_cast<const char*>(data), size);
  const size_t step = std::strlen(kSeparator);
  size_t from = 0;
  for (size_t at; (at = all.find(kSeparator, from)) != std::string::npos; from = at + step)
    parts.push_back(all.substr(from, at - from));
  // The last part is always added, so n separators give n + 1 parts: "a\n#next#\nb" gives "a" and
  // "b", and empty input gives one empty part.
  parts.push_back(all.substr(from));
  return parts;
}

}  // namespace fuzz
