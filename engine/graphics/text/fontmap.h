// The font map: every vector font is found by name here, loaded once and
// kept until FreeAllFonts at shutdown. There is one map in the process; the
// platform record points at it while a platform exists.
#pragma once

#include <map>
#include <memory>

#include "engine/graphics/text/vectorfont.h"
#include "engine/platform/str.h"

// The font the layout falls back on for glyphs the style's font lacks.
inline constexpr const char* kFallbackFontName = "fonts/default.mvec";
// The name of the built-in font.
inline constexpr const char* kDefaultFontName = "__DEFAULT";

class TFontMap {
 public:
  // A name once looked up stays mapped, also to null when nothing could be made.
  TVectorFont* Get(TStr name);
  void Clear() { mFonts.clear(); }
  int Size() const { return static_cast<int>(mFonts.size()); }

 private:
  struct Less {
    bool operator()(const TStr& a, const TStr& b) const { return a.Compare(b) < 0; }
  };
  std::map<TStr, std::unique_ptr<TVectorFont>, Less> mFonts;
};

// Whether a face name may be opened: face names come from markup, which can
// carry a player's own text, so only names of the game's assets are allowed
// (no roots or drive colons, no absolute paths, no "..").
bool IsAllowedFontName(TStr name);

// The font of that name through the map. A refused name logs and answers
// the fallback font.
TVectorFont* GetFont(TStr name);
// Destroys every font of the map and empties it (engine shutdown). Text laid
// out before must not be drawn afterwards: its runs point at the fonts.
void FreeAllFonts();
