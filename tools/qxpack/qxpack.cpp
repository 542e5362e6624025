// qxpack: makes, lists and unpacks the engine's pack files, and packs XML.
//
//   qxpack create OUT.qxp [-C DIR] PATH...  pack files and folders (names are
//                                           their paths relative to DIR)
//   qxpack list PACK.qxp                    offset, size and name of each entry
//   qxpack extract PACK.qxp [-C DIR]        write every entry below DIR
//   qxpack zxml IN.xml OUT.xml              pack an XML file as a ZXML block
//   qxpack unzxml IN.xml OUT.xml            unpack a ZXML block
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/file.h"
#include "engine/platform/filemaphandler.h"
#include "engine/platform/folderiterator.h"
#include "engine/platform/packwriter.h"
#include "engine/platform/zxml.h"

namespace {

constexpr long kMaxXmlFile = 64L * 1024 * 1024;

int Usage() {
  std::fprintf(stderr,
               "usage: qxpack create OUT.qxp [-C DIR] PATH...\n"
               "       qxpack list PACK.qxp\n"
               "       qxpack extract PACK.qxp [-C DIR]\n"
               "       qxpack zxml IN.xml OUT.xml\n"
               "       qxpack unzxml IN.xml OUT.xml\n");
  return 2;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name : folder + "/" + name;
}

// The folders being added, outermost first, by device and inode.
using FolderChain = std::vector<std::pair<dev_t, ino_t>>;

// Adds a file, or a folder's files in sorted order, under names relative to
// the base folder. A link back to a folder being added is skipped: it would
// add the same files again and again.
bool AddPath(TPackWriter& writer, const std::string& base, const std::string& relative, FolderChain& chain) {
  std::string path = Join(base, relative);
  if (!IsFolder(path)) {
    if (writer.AddFile(relative.c_str(), path.c_str())) return true;
    std::fprintf(stderr, "qxpack: cannot add %s\n", path.c_str());
    return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  for (const auto& [device, inode] : chain) {
    if (device == st.st_dev && inode == st.st_ino) {
      std::fprintf(stderr, "qxpack: skipping %s, a link back into a folder being added\n", path.c_str());
      return true;
    }
  }
  chain.emplace_back(st.st_dev, st.st_ino);
  TFolderIterator iterator;
  iterator.Open(path.c_str());
  TStr name;
  bool isFolder = false;
  bool ok = true;
  while (iterator.Next(&name, &isFolder)) ok = AddPath(writer, base, Join(relative, name.CStr()), chain) && ok;
  chain.pop_back();
  return ok;
}

bool ReadDiskFile(const char* path, std::string* out) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t got;
  out->clear();
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && out->size() <= kMaxXmlFile)
    out->append(buffer, got);
  bool ok = std::ferror(file) == 0 && out->size() <= kMaxXmlFile;
  std::fclose(file);
  return ok;
}

bool WriteDiskFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Opens a pack from disk and reads its checked index.
bool OpenPack(const char* path, TFile* file, std::vector<TPackEntry>* entries) {
  std::string plain = std::string("::") + path;
  char magic[4];
  int badEntry = -1;
  if (!file->Open(plain.c_str(), kFileReadBinary) || file->Read(magic, 4) != 4 || std::memcmp(magic, "QXPK", 4) != 0) {
    std::fprintf(stderr, "qxpack: %s is not a pack file\n", path);
    return false;
  }
  if (!ReadPackIndex(*file, entries, &badEntry)) {
    std::fprintf(stderr, "qxpack: damaged index in %s (entry %d)\n", path, badEntry);
    return false;
  }
  return true;
}

int Create(int argc, char** argv) {
  if (argc < 1) return Usage();
  const char* out = argv[0];
  std::string base;
  int first = 1;
  if (argc >= 3 && std::strcmp(argv[1], "-C") == 0) {
    base = argv[2];
    first = 3;
  }
  if (first >= argc) return Usage();
  TPackWriter writer;
  bool ok = true;
  for (int i = first; i < argc; ++i) {
    FolderChain chain;
    ok = AddPath(writer, base, argv[i], chain) && ok;
  }
  if (!ok) return 1;
  if (!writer.WriteTo(out)) {
    std::fprintf(stderr, "qxpack: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 1) return Usage();
  TFile file;
  std::vector<TPackEntry> entries;
  if (!OpenPack(argv[0], &file, &entries)) return 1;
  for (const TPackEntry& e : entries) std::printf("%10u %10u %s\n", e.offset, e.size, e.name.CStr());
  return 0;
}

// Names come from the pack: refuse any that would climb out of the target.
bool SafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (!IsFolder(folder) && mkdir(folder.c_str(), 0755) != 0) return false;
  }
  return true;
}

int Extract(int argc, char** argv) {
  if (argc != 1 && !(argc == 3 && std::strcmp(argv[1], "-C") == 0)) return Usage();
  std::string target = argc == 3 ? argv[2] : ".";
  TFile file;
  std::vector<TPackEntry> entries;
  if (!OpenPack(argv[0], &file, &entries)) return 1;
  int failures = 0;
  for (const TPackEntry& e : entries) {
    std::string name = e.name.CStr();
    std::string path = target + "/" + name;
    std::string bytes(e.size, '\0');
    file.Seek(static_cast<int>(e.offset), kSeekStart);
    if (!SafeEntryName(name) || !MakeParents(path) ||
        file.Read(bytes.data(), static_cast<int>(e.size)) != static_cast<int>(e.size) || !WriteDiskFile(path, bytes)) {
      std::fprintf(stderr, "qxpack: cannot extract %s\n", name.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

int Zxml(int argc, char** argv, bool pack) {
  if (argc != 2) return Usage();
  std::string in, out;
  if (!ReadDiskFile(argv[0], &in)) {
    std::fprintf(stderr, "qxpack: cannot read %s\n", argv[0]);
    return 1;
  }
  bool ok = pack ? PackZxml(in.data(), in.size(), &out) : UnpackZxml(in.data(), in.size(), &out);
  if (!ok) {
    std::fprintf(stderr, "qxpack: %s is not %s\n", argv[0], pack ? "packable" : "a valid ZXML block");
    return 1;
  }
  if (!WriteDiskFile(argv[1], out)) {
    std::fprintf(stderr, "qxpack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "create") return Create(argc - 2, argv + 2);
  if (command == "list") return List(argc - 2, argv + 2);
  if (command == "extract") return Extract(argc - 2, argv + 2);
  if (command == "zxml") return Zxml(argc - 2, argv + 2, true);
  if (command == "unzxml") return Zxml(argc - 2, argv + 2, false);
  return Usage();
}
