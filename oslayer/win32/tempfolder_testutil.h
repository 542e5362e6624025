// A test's own temporary folder: a fresh folder under the system's temporary
// folder, removed with everything below it when the helper goes (kept, and
// named on standard error, when QX_KEEP_TEST_FOLDERS is set: a developer can
// then look at what a test wrote, its frames and saves). Header only
// and free of the engine, so every test binary can use it without linking
// anything above the platform stand-in.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace win32::testing {

class TempFolder {
 public:
  // `prefix` starts the folder's name, so a folder left behind by a crashed
  // test says which test made it.
  explicit TempFolder(const std::string& prefix = "qxtest") {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
      return;
    }
    mRoot = pattern;
  }
  ~TempFolder() {
    if (mRoot.empty()) return;
    if (std::getenv("QX_KEEP_TEST_FOLDERS") != nullptr) {
      std::fprintf(stderr, "kept test folder: %s\n", mRoot.c_str());
      return;
    }
    RemoveAll(mRoot);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Root() const { return mRoot; }
  std::string Path(const std::string& relative) const { return mRoot + "/" + relative; }

  // Makes the folder and its parents, relative to the root, as 0755 (never
  // wider, whatever the umask: some tests check who may write a folder).
  void MakeFolder(const std::string& relative) const {
    std::string path = mRoot;
    size_t start = 0;
    while (start <= relative.size()) {
      size_t end = relative.find('/', start);
      if (end == std::string::npos) end = relative.size();
      path += "/" + relative.substr(start, end - start);
      mkdir(path.c_str(), 0755);
      start = end + 1;
    }
  }
  // Writes bytes to a file relative to the root, making its folders; answers
  // the file's full path.
  std::string Write(const std::string& relative, const std::string& bytes) const {
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos) MakeFolder(relative.substr(0, slash));
    std::string path = Path(relative);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      ADD_FAILURE() << "cannot write " << path;
      return path;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }
  bool Exists(const std::string& relative) const {
    std::error_code ec;
    return std::filesystem::exists(Path(relative), ec);
  }
  // Removes a file or a folder with everything below it.
  void Remove(const std::string& relative) const { RemoveAll(Path(relative)); }

 private:
  // Tests take permissions away to make folders unwritable; they are given
  // back first, or the removal would stop at such a folder.
  static void RemoveAll(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
      for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (it->is_directory(entryError) && !it->is_symlink(entryError))
          fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entryError);
      }
    }
    ec.clear();
    fs::remove_all(path, ec);
    if (ec) ADD_FAILURE() << "cannot remove " << path << ": " << ec.message();
  }

  std::string mRoot;
};

}  // namespace win32::testing
