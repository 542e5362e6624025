/*
 * Answers the Windows version-information calls for the running program's own file, building its
 * version block on demand from build-time macros, and reports a Windows version that can be set
 * from outside. BuildBlock lays out a BlockHeader followed by NUL-terminated name and value
 * strings. GetFileVersionInfoSizeA and GetFileVersionInfoA each rebuild that block, so the size
 * and the contents agree while the macros are fixed. VerQueryValueA accepts only blocks that carry
 * kMagic and returns pointers into the caller's copy. GetVersion and GetVersionExA read three
 * atomics that knobs::SetWindowsVersion overwrites.
 */
#include "oslayer/win32/version.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oslayer/win32/knobs.h"
#include "oslayer/win32/module.h"

// The build passes these; the defaults keep a bare build working.
#ifndef QX_VERSION
#define QX_VERSION "0.0.0"
#endif
#ifndef QX_PRODUCT_NAME
#define QX_PRODUCT_NAME ""
#endif
#ifndef QX_INTERNAL_NAME
#define QX_INTERNAL_NAME QX_PRODUCT_NAME
#endif

namespace win32 {

namespace {

constexpr uint32_t kMagic = 0x42565851;  // "QXVB"
constexpr DWORD kTranslation = 0x04B00409;  // US English, Unicode

// Fixed-size front of the block. size counts the header, every string and the final terminator,
// and VerQueryValueA uses it to bound its walk.
struct BlockHeader {
  uint32_t magic;
  uint32_t size;
  VS_FIXEDFILEINFO fixed;
  DWORD translation;
  // then "Name\0Value\0" pairs and a final "\0"
};

std::vector<uint8_t> BuildBlock() {
  unsigned parts[4] = {0, 0, 0, 0};
  std::sscanf(QX_VERSION, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
  for (unsigned& part : parts) part &= 0xFFFF;
  char fileVersion[64];
  std::snprintf(fileVersion, sizeof fileVersion, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
  BlockHeader header{};
  header.magic = kMagic;
  header.fixed.dwSignature = 0xFEEF04BD;
  header.fixed.dwStrucVersion = 0x00010000;
  header.fixed.dwFileVersionMS = (parts[0] << 16) | parts[1];
  header.fixed.dwFileVersionLS = (parts[2] << 16) | parts[3];
  header.fixed.dwProductVersionMS = header.fixed.dwFileVersionMS;
  header.fixed.dwProductVersionLS = header.fixed.dwFileVersionLS;
  header.fixed.dwFileFlagsMask = 0x3F;
  header.fixed.dwFileOS = 0x00040004;  // VOS_NT_WINDOWS32
  header.fixed.dwFileType = 1;         // VFT_APP
  header.translation = kTranslation;
  // VerQueryValueA searches the pairs in this order. Each name and each value is copied with its
  // own terminating NUL.
  const std::string strings[][2] = {{"ProductName", QX_PRODUCT_NAME},
                                    {"InternalName", QX_INTERNAL_NAME},
                                    {"FileDescription", QX_PRODUCT_NAME},
                                    {"FileVersion", fileVersion},
                                    {"ProductVersion", QX_VERSION}};
  // Room for the header is reserved first and filled at the end, once the total size is known.
  std::vector<uint8_t> block(sizeof header);
  for (const auto& pair : strings) {
    for (const std::string& text : pair) block.insert(block.end(), text.c_str(), text.c_str() + text.size() + 1);
  }
  // The empty string that ends the pair list; the walk in VerQueryValueA stops on it.
  block.push_back(0);
  header.size = static_cast<uint32_t>(block.size());
  std::memcpy(block.data(), &header, sizeof header);
  return block;
}

// True when path names the running executable. The path is compared first as text after turning
// backslashes into slashes, then after resolving with realpath. Any failure to read the module
// name gives false.
bool IsOwnProgram(const char* path) {
  if (path == nullptr) return false;
  char own[4096];
  DWORD n = GetModuleFileNameA(nullptr, own, sizeof own);
  // n equal to the buffer size means the module name was cut short, so it cannot be compared.
  if (n == 0 || n >= sizeof own) return false;
  std::string wanted = path;
  for (char& c : wanted) {
    if (c == '\\') c = '/';
  }
  if (wanted == own) return true;
  char resolved[4096];
  return realpath(wanted.c_str(), resolved) != nullptr && std::strcmp(resolved, own) == 0;
}

// ASCII-only case-insensitive equality. Both strings must end together, so a prefix does not count
// as a match.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// The Windows version reported to the program until knobs::SetWindowsVersion replaces it.
std::atomic<DWORD> gMajor{6};
std::atomic<DWORD> gMinor{1};
std::atomic<DWORD> gBuild{7601};

}  // namespace

// Reports the size of a freshly built block. The caller's later GetFileVersionInfoA builds the
// same block again.
DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle) {
  if (handle) *handle = 0;
  if (!IsOwnProgram(path)) return 0;
  return static_cast<DWORD>(BuildBlock().size());
}

BOOL GetFileVersionInfoA(const char* path, DWORD, DWORD length, void* data) {
  if (data == nullptr || !IsOwnProgram(path)) return FALSE;
  std::vector<uint8_t> block = BuildBlock();
  // Nothing is written into a buffer shorter than the block.
  if (length < block.size()) return FALSE;
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueA(const void* data, const char* subBlock, void** buffer, UINT* length) {
  if (data == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) return FALSE;
  auto* header = static_cast<const BlockHeader*>(data);
  // Only the magic and the recorded size are checked before the block is read.
  if (header->magic != kMagic || header->size < sizeof(BlockHeader)) return FALSE;
  if (std::strcmp(subBlock, "\\") == 0) {
    *buffer = const_cast<VS_FIXEDFILEINFO*>(&header->fixed);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (EqualsNoCase(subBlock, "\\VarFileInfo\\Translation")) {
    *buffer = const_cast<DWORD*>(&header->translation);
    *length = sizeof(DWORD);
    return TRUE;
  }
  const char* prefix = "\\StringFileInfo\\040904b0\\";
  const size_t prefixLength = std::strlen(prefix);
  // At least one character must follow the prefix. The prefix itself is compared
  // case-insensitively, so its hex digits match in either case.
  if (std::strlen(subBlock) <= prefixLength) return FALSE;
  std::string start(subBlock, prefixLength);
  if (!EqualsNoCase(start.c_str(), prefix)) return FALSE;
  const char* wanted = subBlock + prefixLength;
  auto* bytes = static_cast<const char*>(data);
  const char* end = bytes + header->size;
  const char* p = bytes + sizeof(BlockHeader);
  // Walk the pairs without reading past the block's recorded size.
  while (p < end && *p) {
    const char* name = p;
    // Each search is bounded by end, so a block without its terminators fails instead of reading
    // past its recorded size.
    const char* nameEnd = static_cast<const char*>(std::memchr(name, 0, static_cast<size_t>(end - name)));
    // A name that ends on the last byte leaves no room for a value.
    if (nameEnd == nullptr || nameEnd + 1 >= end) return FALSE;
    const char* value = nameEnd + 1;
    const char* valueEnd = static_cast<const char*>(std::memchr(value, 0, static_cast<size_t>(end - value)));
    if (valueEnd == nullptr) return FALSE;
    if (EqualsNoCase(name, wanted)) {
      *buffer = const_cast<char*>(value);
      *length = static_cast<UINT>(valueEnd - value + 1);
      return TRUE;
    }
    p = valueEnd + 1;
  }
  return FALSE;
}

DWORD GetVersion() {
  // Example: 6.1 build 7601 packs to 0x1DB10106. The build is cut to 15 bits.
  return (gMajor.load() & 0xFF) | ((gMinor.load() & 0xFF) << 8) | ((gBuild.load() & 0x7FFF) << 16);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must set dwOSVersionInfoSize to at least the struct size; a smaller value leaves
  // info untouched.
  if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return FALSE;
  info->dwMajorVersion = gMajor;
  info->dwMinorVersion = gMinor;
  info->dwBuildNumber = gBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  // Only version 6.1 gets service-pack text; every other version gets an empty string.
  std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "%s", gMajor == 6 && gMinor == 1 ? "Service Pack 1" : "");
  return TRUE;
}

namespace knobs {

// Each field is stored separately, and readers load the three independently.
void SetWindowsVersion(DWORD major, DWORD minor, DWORD build) {
  gMajor = major;
  gMinor = minor;
  gBuild = build;
}

}  // namespace knobs
}  // namespace win32
