/*
 * TFile opens a name by resolving it and picking a backend from the first character of the
 * resolved path. '@' gives a pack entry, which is read-only; '&' gives a memory file; anything
 * else gives a disk file, with missing folders made first when writing. Every TFile method
 * forwards to that backend and gives neutral answers when none is held. The C-style File functions
 * wrap heap TFile objects and accept null. ReadWholeFile reads a binary file into a string up to a
 * size limit.
 */
#include "engine/platform/files/file.h"

#include <string>

#include "engine/platform/files/diskfiledata.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/files/flatfilemap.h"
#include "engine/platform/log.h"
#include "engine/platform/files/memoryfile.h"
#include "oslayer/win32/crt.h"

namespace {

// Makes each missing folder on the way to the file: root + "/" + first
// component, then each next one. Failures show in the open that follows.
void MakeFoldersFor(const std::string& path) {
  std::string base;
  std::string rest = path;
  // Under the user or common root, folder making starts after the root: "R/a/b.txt" with root "R"
  // makes only "R/a".
  for (const TStr& root : {GetUserFolderRoot(), GetCommonFolderRoot()}) {
    std::string r = root.CStr();
    if (!r.empty() && path.compare(0, r.size(), r) == 0 && path.size() > r.size() && path[r.size()] == '/') {
      base = r;
      rest = path.substr(r.size() + 1);
      break;
    }
  }
  size_t start = 0;
  for (;;) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) break;
    std::string component = rest.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) continue;
    // A path not under a root keeps its leading slash: "/x/y/f" builds "/x", then "/x/y"; "a/b/f"
    // builds "a", then "a/b".
    base = base.empty() && rest[0] != '/' ? component : base + "/" + component;
    // Access mode 6 asks for read and write; a folder is made whenever that check fails.
    if (win32::_access(base.c_str(), 6) != 0) win32::_mkdir(base.c_str());
  }
}

}  // namespace

TFile::~TFile() { Close(); }

bool TFile::Open(TStr name, int mode) {
  Close();
  // The second argument is true for the modes below kFileWriteBinary.
  TStr resolved = ResolvePath(name, mode < kFileWriteBinary);
  if (resolved.IsEmpty()) return false;
  char first = resolved.CharAt(0);
  if (first == '@') {
    if (mode >= kFileWriteBinary) {
      LogPrintf("ERROR: %s lives in a pack file and cannot be written", name.CStr());
      return false;
    }
    mData = new TFlatFileMap;
  } else if (first == '&') {
    mData = new TMemoryFile;
  } else {
    // Only modes past kFileReadText make folders.
    if (mode > kFileReadText) MakeFoldersFor(resolved.CStr());
    mData = new TDiskFileData;
  }
  // On failure Close deletes the backend and leaves mData null, so later calls get the neutral
  // answers.
  if (!mData->Open(resolved, mode)) {
    Close();
    return false;
  }
  return true;
}

void TFile::Close() {
  delete mData;
  mData = nullptr;
}

int TFile::Read(void* buffer, int length) { return mData ? mData->Read(buffer, length) : 0; }
int TFile::Write(const void* buffer, int length) { return mData ? mData->Write(buffer, length) : 0; }
void TFile::Seek(int offset, int origin) {
  if (mData) mData->Seek(offset, origin);
}
int TFile::Size() { return mData ? mData->Size() : 0; }
// Tell gives -1 without a backend while Size gives 0, so a closed file is told apart from one at
// position 0.
int TFile::Tell() { return mData ? mData->Tell() : -1; }
bool TFile::Eof() { return mData ? mData->Eof() : true; }
void TFile::UngetChar() {
  if (mData) mData->UngetChar();
}

TFile* FileOpen(const char* name, int mode) {
  TFile* file = new TFile;
  if (!file->Open(name, mode)) {
    delete file;
    return nullptr;
  }
  return file;
}

void FileClose(TFile* file) { delete file; }
void FileSeek(TFile* file, int offset, int origin) {
  if (file) file->Seek(offset, origin);
}
int FileTell(TFile* file) { return file ? file->Tell() : -1; }
int FileRead(TFile* file, void* buffer, int length) { return file ? file->Read(buffer, length) : 0; }
int FileWrite(TFile* file, const void* buffer, int length) { return file ? file->Write(buffer, length) : 0; }
bool FileEof(TFile* file) { return file ? file->Eof() : true; }
void FileUngetChar(TFile* file) {
  if (file) file->UngetChar();
}

int FileGetChar(TFile* file) {
  // A byte comes back as 0..255, keeping -1 free for the end or a failed read.
  if (file == nullptr || file->Eof()) return -1;
  unsigned char c = 0;
  return file->Read(&c, 1) == 1 ? c : -1;
}

// Both a null file and a file without a backend count as errors.
bool FileError(TFile* file) { return file == nullptr || !file->IsOpen(); }

bool ReadWholeFile(TStr name, std::string* out, int maxBytes) {
  out->clear();
  TFile file;
  if (!file.Open(name, kFileReadBinary)) return false;
  int size = file.Size();
  // The size is checked before any allocation; a disk file past 2 GB reads as INT_MAX and is
  // refused here.
  if (size < 0 || size > maxBytes) {
    LogPrintf("ERROR: %s is too large to read (%d bytes)", name.CStr(), size);
    return false;
  }
  out->resize(static_cast<size_t>(size));
  // A short read clears the output, so a false result never leaves partial bytes behind.
  if (size > 0 && file.Read(out->data(), size) != size) {
    out->clear();
    return false;
  }
  return true;
}
