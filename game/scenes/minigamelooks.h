// The looks of the minigames' descriptions as data: what the base and the
// shop games' status lines read, with the key tables the style reader fills
// them by. Each game adds its own looks and table beside its class.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/platform/color.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luatable.h"
#include "engine/ui/stylekeys.h"

// What a minigame's description says, grouped as the roles below use it,
// and read once by PostInit. Numbers default to 0, texts to "".
struct MinigameLooks {
  struct Scrim {
    TStr picture;
    int time = 0;
    float alpha = 0;
  };
  struct Window {
    TStr back;
    TVec2 position;
    TStr overlay;
    TVec2 overlayPosition;
  };
  struct Transition {
    int time = 0;
    int xOffset = 0;
    int yOffset = 0;
    float rotation = 0;  // turns
  };
  struct Strikes {
    int max = 0;
    float smallX = 0;
    float smallY = 0;
    float smallGap = 0;
  };
  struct Hint {
    TStr string;
    int growTime = 0;
    int shrinkTime = 0;
    float maxScale = 0;
    int pathTime = 0;
    float pathRise = 0;
    float pathRoundingX = 0;
    float pathRoundingY = 0;
    int postWait = 0;
    float ringSize = 0;
    int ringSpeed = 0;
    int ringDelay = 0;
    TStr image;
    TStr particle;
    int ringCount = 0;
    TStr ring;
  };
  // The sound paths, in the order of the base's core sounds.
  struct CoreSounds {
    TStr enter, exit, incorrect, fail, success, hint, hintPop;
  };

  Scrim scrim;
  Window window;
  Transition transition;
  Strikes strikes;
  Hint hint;
  CoreSounds coreSounds;
  std::unique_ptr<TLuaTable> tooltip;
  TStr music;
  int musicFade = 0;
  int failDelay = 0;
  int hintXOffset = 0;
  bool fadeOutMusicScrim = false;
  bool fadeInMusicScrim = false;
  int strikeLength = 0;
  TStr strikeLargeOn, strikeLargeOff, strikeSmallOn, strikeSmallOff;
  float strikeLargeXGap = 0;
  float strikeLargeY = 0;
  bool largeItems = false;
};

// A shop game's status line: a text box of "w" x "h" with alignment "flags"
// at "x", "y", in the font of its "font" table. The price guess outlines it.
struct MinigameStatusLooks {
  int w = 0;
  int h = 0;
  int flags = 0;
  TVec2 position;
  TStr outlineColour;
  int outlineWidth = 0;
  TStyleFont font;  // [1] name, [2] line spacing, [3] colour
};

namespace minigamelooks {

// The box of a status line. Each game asks for its "font" after its other
// tables, as the reports come in that order.
inline constexpr TStyleKey<MinigameStatusLooks> kStatusKeys[] = {
    StyleInt("w", &MinigameStatusLooks::w),
    StyleInt("h", &MinigameStatusLooks::h),
    StyleInt("flags", &MinigameStatusLooks::flags),
    StyleVec2("x", "y", &MinigameStatusLooks::position),
};

// A time or count read as an integer: below 0 counts as 0.
inline uint32_t Millis(int value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; }

}  // namespace minigamelooks
