// qxpack: makes, lists and unpacks the engine's pack files, and packs XML.
//
//   qxpack create OUT.qxp [-C DIR] PATH...  pack files and folders (names are
//                                           their paths relative to DIR)
//   qxpack list PACK.qxp                    offset, size and name of each entry
//   qxpack extract PACK.qxp [-C DIR] [-f]   write every entry below DIR
//   qxpack zxml IN.xml OUT.xml              pack an XML file as a ZXML block
//   qxpack unzxml IN.xml OUT.xml            unpack a ZXML block
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/byteorder.h"
#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/files/filemaphandler.h"
#include "engine/platform/files/folderiterator.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/xmlnode.h"
#include "engine/platform/files/zxml.h"
#include "tools/common/toolcli.h"

namespace {

const tools::ToolSpec kSpec{
    "qxpack",
    {"create OUT.qxp [-C DIR] PATH...", "list PACK.qxp", "extract PACK.qxp [-C DIR] [-f]", "zxml IN.xml OUT.xml",
     "unzxml IN.xml OUT.xml"},
    "Makes, lists and unpacks the engine's pack files (.qxp), and packs XML files as ZXML blocks.",
    {{"-C", "DIR", "create: names are the paths relative to DIR; extract: write below DIR (default: here)"},
     {"-f", nullptr, "extract: overwrite files that already exist"}},
    {"create stores each file once under its path relative to DIR; absolute paths, paths that",
     "climb out with \"..\" and the pack being written are refused.",
     "Packs hold files only: empty folders are not kept.",
     "extract refuses names that would land outside DIR, links already in DIR on an entry's way",
     "and, without -f, files that exist.",
     "list and extract refuse a damaged index, a negative entry count included.",
     "zxml packs an XML file (refusing other input and blocks already packed); unzxml unpacks one."}};

// The largest XML file zxml reads: what a ZXML block may hold.
constexpr size_t kMaxXmlFile = kZxmlMaxPlainSize;
constexpr size_t kMaxPackName = 255;

using tools::FileId;

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  if (name.empty()) return folder;
  return folder + "/" + name;
}

// A pack name from a path as given on the command line, relative to -C DIR:
// "." parts and doubled slashes go; false (with the reason) for an absolute
// path, one that climbs with "..", or one with a backslash (which the
// engine reads as a folder separator).
bool PackNameFromArgument(const std::string& path, std::string* name, std::string* reason) {
  if (!path.empty() && path[0] == '/') {
    *reason = "absolute paths cannot go into a pack (give the path relative to -C DIR)";
    return false;
  }
  if (path.find('\\') != std::string::npos) {
    *reason = "a backslash in a name would be read as a folder separator";
    return false;
  }
  name->clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      *reason = "names in a pack cannot climb out with \"..\" (use -C DIR to choose the base folder)";
      return false;
    }
    if (!part.empty() && part != ".") *name = Join(*name, part);
    start = end + 1;
  }
  return true;
}

// Everything one create run needs to remember.
class PackBuilder {
 public:
  PackBuilder(std::string base, const char* output) : mBase(std::move(base)) { tools::GetFileId(output, &mOutput); }

  // Adds a file, or a folder's files in sorted order, under `name`; `named`
  // when the command line names it.
  bool Add(const std::string& name, bool named = false);
  bool Write(const char* output);
  int Count() const { return mWriter.Count(); }

 private:
  bool AddFile(const std::string& name, const std::string& path, const FileId& id);
  bool AddFolder(const std::string& name, const std::string& path, const FileId& id);

  std::string mBase;
  FileId mOutput;
  TPackWriter mWriter;
  std::map<std::string, std::string> mStored;  // the engine's key of each name -> the name
  std::vector<FileId> mChain;                   // the folders being added, outermost first
};

bool PackBuilder::Add(const std::string& name, bool named) {
  std::string path = Join(mBase, name);
  if (path.empty()) path = ".";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    tools::Note(kSpec, "cannot add %s: %s", path.c_str(), tools::ErrnoReason(errno).c_str());
    return false;
  }
  FileId id{st.st_dev, st.st_ino};
  // Writing the pack would empty the file before it is read: a file named
  // as input, under any path, cannot be the output. (Inside a folder being
  // packed, the old pack is simply left out.)
  if (named && id == mOutput && !S_ISDIR(st.st_mode)) {
    tools::Note(kSpec, "cannot add %s: it is the pack being written", path.c_str());
    return false;
  }
  if (S_ISDIR(st.st_mode)) return AddFolder(name, path, id);
  if (!S_ISREG(st.st_mode)) {
    tools::Note(kSpec, "cannot add %s: not a regular file", path.c_str());
    return false;
  }
  return AddFile(name, path, id);
}

bool PackBuilder::AddFile(const std::string& name, const std::string& path, const FileId& id) {
  if (id == mOutput) return true;  // the pack being replaced never goes into itself
  // The engine looks entries up by a key that ignores case: two names with
  // one key would leave one of the files unreachable.
  std::string key = NormalizeVirtualName(name.c_str()).CStr();
  auto stored = mStored.find(key);
  if (stored != mStored.end()) {
    if (stored->second == name) return true;  // the same file named twice: stored once
    tools::Note(kSpec, "cannot add %s: the engine would read it and %s as one name (names ignore case)",
                path.c_str(), stored->second.c_str());
    return false;
  }
  if (name.empty() || name.size() > kMaxPackName) {
    tools::Note(kSpec, "cannot add %s: a name in a pack has 1 to %zu bytes", path.c_str(), kMaxPackName);
    return false;
  }
  if (!mWriter.AddFile(name.c_str(), path.c_str())) {
    std::string problem = tools::FileProblem(path);
    tools::Note(kSpec, "cannot add %s: %s", path.c_str(),
                problem.empty() ? "the pack would pass 2 GB" : problem.c_str());
    return false;
  }
  mStored[key] = name;
  return true;
}

bool PackBuilder::AddFolder(const std::string& name, const std::string& path, const FileId& id) {
  for (const FileId& outer : mChain) {
    if (outer == id) {
      tools::Note(kSpec, "skipping %s, a link back into a folder being added", path.c_str());
      return true;
    }
  }
  mChain.push_back(id);
  TFolderIterator iterator;
  iterator.Open(path.c_str());
  TStr child;
  bool isFolder = false;
  bool ok = true;
  bool empty = true;
  while (iterator.Next(&child, &isFolder)) {
    empty = false;
    ok = Add(Join(name, child.CStr())) && ok;
  }
  mChain.pop_back();
  if (empty) tools::Note(kSpec, "%s is empty and is not kept: packs hold files only", path.c_str());
  return ok;
}

bool PackBuilder::Write(const char* output) {
  if (mWriter.WriteTo(output)) return true;
  tools::Note(kSpec, "cannot write %s: %s", output, tools::ErrnoReason(errno).c_str());
  return false;
}

int Create(const tools::ToolArgs& args) {
  const std::vector<std::string>& words = args.Positionals();
  if (words.size() < 2) return tools::UsageError(kSpec, "create needs the pack's name");
  if (words.size() < 3) return tools::UsageError(kSpec, "create needs the files or folders to pack");
  const char* output = words[1].c_str();
  std::string base = args.Has("-C") ? args.Value("-C") : "";
  PackBuilder builder(base, output);
  bool ok = true;
  for (size_t i = 2; i < words.size(); ++i) {
    std::string name, reason;
    if (!PackNameFromArgument(words[i], &name, &reason)) {
      tools::Note(kSpec, "cannot add %s: %s", words[i].c_str(), reason.c_str());
      ok = false;
      continue;
    }
    ok = builder.Add(name, true) && ok;
  }
  if (!ok) return tools::Fail(kSpec, "%s not written", output);
  return builder.Write(output) ? tools::kExitOk : tools::kExitFailure;
}

// Opens a pack from disk and reads its checked index.
bool OpenPack(const char* path, TFile* file, std::vector<TPackEntry>* entries) {
  std::string problem = tools::FileProblem(path);
  if (!problem.empty()) {
    tools::Note(kSpec, "%s: %s", path, problem.c_str());
    return false;
  }
  std::string plain = std::string("::") + path;
  char magic[4];
  int badEntry = -1;
  if (!file->Open(plain.c_str(), kFileReadBinary)) {
    tools::Note(kSpec, "%s: cannot open the file", path);
    return false;
  }
  if (file->Read(magic, 4) != 4 || std::memcmp(magic, "QXPK", 4) != 0) {
    tools::Note(kSpec, "%s: not a pack file (it does not begin with QXPK)", path);
    return false;
  }
  // The engine reads a negative entry count as an empty pack; no writer
  // makes one, so the tool reports the index as damaged instead of
  // listing nothing.
  uint8_t count[4];
  if (file->Read(count, 4) == 4 && static_cast<int32_t>(ReadLe32(count)) < 0) {
    tools::Note(kSpec, "%s: damaged index (a negative entry count)", path);
    return false;
  }
  file->Seek(4, kSeekStart);
  if (!ReadPackIndex(*file, entries, &badEntry)) {
    if (badEntry < 0) tools::Note(kSpec, "%s: damaged index (more entries than the file can hold)", path);
    else tools::Note(kSpec, "%s: damaged index (entry %d runs past the file)", path, badEntry);
    return false;
  }
  return true;
}

int List(const tools::ToolArgs& args) {
  const std::vector<std::string>& words = args.Positionals();
  if (words.size() != 2) return tools::UsageError(kSpec, "list takes one pack file");
  TFile file;
  std::vector<TPackEntry> entries;
  if (!OpenPack(words[1].c_str(), &file, &entries)) return tools::kExitFailure;
  std::printf("%10s %10s %s\n", "offset", "size", "name");
  for (const TPackEntry& e : entries) std::printf("%10u %10u %s\n", e.offset, e.size, e.name.CStr());
  return tools::kExitOk;
}

// The path below the target folder where an entry goes, with "\" read as
// "/" as the engine reads it; false (with the reason) for a name that would
// land outside the folder or on the folder itself.
bool ExtractPath(const std::string& entry, std::string* relative, std::string* reason) {
  std::string name = entry;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty()) {
    *reason = "the name is empty";
    return false;
  }
  if (name[0] == '/') {
    *reason = "an absolute name would be written outside the target folder";
    return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") {
      *reason = "the name climbs out of the target folder with \"..\"";
      return false;
    }
    if (part.empty() || part == ".") {
      *reason = "the name has an empty or \".\" part";
      return false;
    }
    start = end + 1;
  }
  *relative = name;
  return true;
}

// Makes the target folder and the folders above it that are missing. The
// person running extract names it, so links on its way are followed.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 && mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : mFd(fd) {}
  ~Fd() {
    if (mFd >= 0) close(mFd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int fd) {
    if (mFd >= 0) close(mFd);
    mFd = fd;
  }
  int Get() const { return mFd; }

 private:
  int mFd;
};

// Opens the folder an entry goes into, below the open target folder `root`,
// one part at a time and never through a link: a link already in the target
// (to a folder anywhere) would take the entry outside it. Missing folders
// are made. False with the reason, which names the part by its path from
// `target`.
bool OpenEntryFolder(int root, const std::string& target, const std::string& relative, Fd* folder,
                     std::string* leaf, std::string* reason) {
  folder->Reset(dup(root));
  if (folder->Get() < 0) {
    *reason = tools::ErrnoReason(errno);
    return false;
  }
  std::string shown = target;
  size_t start = 0;
  for (size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string part = relative.substr(start, slash - start);
    shown = Join(shown, part);
    if (mkdirat(folder->Get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
      *reason = "cannot make " + shown + ": " + tools::ErrnoReason(errno);
      return false;
    }
    int next = openat(folder->Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      int error = errno;
      struct stat st;
      if (fstatat(folder->Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        *reason = shown + " is a link (extract never writes through links)";
      else if (error == ENOTDIR)
        *reason = shown + " is not a folder";
      else
        *reason = "cannot open " + shown + ": " + tools::ErrnoReason(error);
      return false;
    }
    folder->Reset(next);
  }
  *leaf = relative.substr(start);
  return true;
}

// Writes beside the destination in its open folder and renames over it, so
// that an existing link at the destination is replaced rather than written
// through. The new file gets the usual mode (0666 less the umask).
bool WriteReplacing(int folder, const std::string& leaf, const std::string& bytes) {
  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = leaf + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".part";
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = close(fd) == 0 && ok;
  if (ok) ok = renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
  if (!ok) {
    int error = errno;
    unlinkat(folder, temporary.c_str(), 0);
    errno = error;
  }
  return ok;
}

int Extract(const tools::ToolArgs& args) {
  const std::vector<std::string>& words = args.Positionals();
  if (words.size() != 2) return tools::UsageError(kSpec, "extract takes one pack file");
  const std::string target = args.Has("-C") ? args.Value("-C") : ".";
  const bool overwrite = args.Has("-f");
  TFile file;
  std::vector<TPackEntry> entries;
  if (!OpenPack(words[1].c_str(), &file, &entries)) return tools::kExitFailure;
  if (!MakeFolders(target)) return tools::Fail(kSpec, "cannot make %s: %s", target.c_str(), tools::ErrnoReason(errno).c_str());
  Fd root(open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Get() < 0) return tools::Fail(kSpec, "cannot open %s: %s", target.c_str(), tools::ErrnoReason(errno).c_str());
  int failures = 0;
  std::set<std::string> written;  // a name the pack holds twice: the later entry wins, as in the engine
  for (const TPackEntry& e : entries) {
    std::string name = e.name.CStr();
    std::string relative, reason;
    if (!ExtractPath(name, &relative, &reason)) {
      tools::Note(kSpec, "refusing \"%s\": %s", name.c_str(), reason.c_str());
      ++failures;
      continue;
    }
    std::string path = Join(target, relative);
    Fd folder;
    std::string leaf;
    if (!OpenEntryFolder(root.Get(), target, relative, &folder, &leaf, &reason)) {
      tools::Note(kSpec, "cannot extract %s: %s", name.c_str(), reason.c_str());
      ++failures;
      continue;
    }
    struct stat st;
    if (fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) {
        tools::Note(kSpec, "cannot extract %s: %s is a folder", name.c_str(), path.c_str());
        ++failures;
        continue;
      }
      if (!overwrite && written.count(relative) == 0) {
        tools::Note(kSpec, "not overwriting %s: it exists (-f overwrites)", path.c_str());
        ++failures;
        continue;
      }
    }
    std::string bytes(e.size, '\0');
    file.Seek(static_cast<int>(e.offset), kSeekStart);
    if (file.Read(bytes.data(), static_cast<int>(e.size)) != static_cast<int>(e.size)) {
      tools::Note(kSpec, "cannot extract %s: the pack ends before its bytes", name.c_str());
      ++failures;
      continue;
    }
    if (!WriteReplacing(folder.Get(), leaf, bytes)) {
      tools::Note(kSpec, "cannot write %s: %s", path.c_str(), tools::ErrnoReason(errno).c_str());
      ++failures;
      continue;
    }
    written.insert(relative);
  }
  return failures ? tools::kExitFailure : tools::kExitOk;
}

// Reads a whole disk file of at most `limit` bytes; false with the reason.
bool ReadDiskFile(const char* path, size_t limit, std::string* out, std::string* reason) {
  *reason = tools::FileProblem(path);
  if (!reason->empty()) return false;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    *reason = tools::ErrnoReason(errno);
    return false;
  }
  char buffer[65536];
  size_t got;
  out->clear();
  while (out->size() <= limit && (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) out->append(buffer, got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) *reason = "cannot read the file";
  else if (out->size() > limit) *reason = "larger than " + std::to_string(limit >> 20) + " MB";
  return reason->empty();
}

bool WriteDiskFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Whether the text reads as XML to the engine: markup first (after a UTF-8
// byte-order mark and blanks) and at least one element.
bool LooksLikeXml(const std::string& text) {
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  start = text.find_first_not_of(" \t\r\n", start);
  if (start == std::string::npos || text[start] != '<') return false;
  TXmlNode root;
  root.ParseBuffer(text.data(), text.size());
  return root.ChildCount() > 0;
}

int Zxml(const tools::ToolArgs& args, bool pack) {
  const std::vector<std::string>& words = args.Positionals();
  if (words.size() != 3) return tools::UsageError(kSpec, "%s takes an input and an output file", words[0].c_str());
  const char* input = words[1].c_str();
  const char* output = words[2].c_str();
  std::string in, out, reason;
  if (!ReadDiskFile(input, pack ? kMaxXmlFile : kMaxXmlFile + kZxmlHeaderSize, &in, &reason))
    return tools::Fail(kSpec, "%s: %s", input, reason.c_str());
  if (pack) {
    if (IsZxml(in.data(), in.size())) return tools::Fail(kSpec, "%s: already a ZXML block; nothing to pack", input);
    if (!LooksLikeXml(in)) return tools::Fail(kSpec, "%s: not XML (it must begin with an element)", input);
    if (!PackZxml(in.data(), in.size(), &out)) return tools::Fail(kSpec, "%s: cannot be packed", input);
  } else {
    if (!IsZxml(in.data(), in.size())) return tools::Fail(kSpec, "%s: not a ZXML block", input);
    if (!UnpackZxml(in.data(), in.size(), &out)) return tools::Fail(kSpec, "%s: damaged ZXML block", input);
  }
  if (!WriteDiskFile(output, out)) return tools::Fail(kSpec, "cannot write %s: %s", output, tools::ErrnoReason(errno).c_str());
  return tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  tools::ToolArgs args;
  int status = 0;
  if (!tools::ParseCommandLine(kSpec, argc, argv, &args, &status)) return status;
  if (args.Positionals().empty()) return tools::UsageError(kSpec, "no command given");
  const std::string command = args.Positionals()[0];
  const bool takesFolder = command == "create" || command == "extract";
  if (args.Has("-C") && !takesFolder) return tools::UsageError(kSpec, "-C applies to create and extract only");
  if (args.Has("-f") && command != "extract") return tools::UsageError(kSpec, "-f applies to extract only");
  if (command == "create") return Create(args);
  if (command == "list") return List(args);
  if (command == "extract") return Extract(args);
  if (command == "zxml") return Zxml(args, true);
  if (command == "unzxml") return Zxml(args, false);
  return tools::UsageError(kSpec, "unknown command %s", command.c_str());
}
