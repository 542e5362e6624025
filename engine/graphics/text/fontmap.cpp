#include "engine/graphics/text/fontmap.h"

#include <cstring>

#include "engine/graphics/display/platformlinks.h"
#include "engine/platform/log.h"

namespace {

// One map for the process: the platform record points at it while a
// platform exists, and its fonts go at FreeAllFonts (or at exit, for
// programs that never start the engine).
TFontMap& Map() {
  static TFontMap map;
  TPlatformRecord* record = PlatformRecord();
  if (record) record->fonts = &map;
  return map;
}

std::unique_ptr<TVectorFont> MakeFont(TStr name) {
  if (name == TStr(kDefaultFontName)) return TVectorFont::CreateBuiltIn();
  std::unique_ptr<TVectorFont> font = TVectorFont::Load(name);
  if (!font) font = TVectorFont::Load(kFallbackFontName);
  if (!font) font = TVectorFont::CreateBuiltIn();
  return font;
}

}  // namespace

TVectorFont* TFontMap::Get(TStr name) {
  auto found = mFonts.find(name);
  if (found != mFonts.end()) return found->second.get();
  std::unique_ptr<TVectorFont> font = MakeFont(name);
  if (!font) LogPrintf("Font not found: %s", name.CStr());
  TVectorFont* result = font.get();
  mFonts.emplace(name, std::move(font));
  return result;
}

bool IsAllowedFontName(TStr name) {
  const char* text = name.CStr();
  if (text[0] == '/' || text[0] == '\\') return false;
  // Every root ("::", "user:", "common:", "desktop:") and drive names a colon.
  if (std::strchr(text, ':') != nullptr) return false;
  return std::strstr(text, "..") == nullptr;
}

TVectorFont* GetFont(TStr name) {
  if (!IsAllowedFontName(name)) {
    LogPrintf("Font name refused, using the default font: %s", name.CStr());
    return Map().Get(kFallbackFontName);
  }
  return Map().Get(name);
}

void FreeAllFonts() { Map().Clear(); }
