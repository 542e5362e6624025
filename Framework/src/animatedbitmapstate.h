// An AnimatedBitmap's record, grouped by role: the picture and its frames,
// each motion (move, rotation, opacity, fade, path) with what its table of the
// description says next to the timers that play it, and the children; and
// the keys of a description that the window reads once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/texture.h"
#include "engine/platform/color.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"

class AnimatedBitmap;
class TLuaTable;

// The picture and its frames.
struct BitmapFrames {
  std::vector<TTexturePtr> frames;
  int currentFrame = 0;
  float frameTime = 0;
  float frameRemaining = 0;
  bool crossfade = false;
  bool forward = true;
  bool overlayFade = false;
  bool animatedTexture = false;
  bool hasFrames = true;
  bool cycleDone = false;
  bool animating = false;
  int wrapMode = 1;  // AnimatedBitmap::WrapMode, kPlayOnce at first
  int nextRandomFrame = 0;
};

// The "move" table: from start to end, again after a random pause.
struct BitmapMove {
  int delay = 0;
  TVec2 start;
  TVec2 end;
  int time = 0;
  int delayMin = 0;
  int delayMax = 0;
  bool fitToPixel = false;
  TStr soundFile;
  int soundDelay = 0;
  bool wrap = true;
  bool smooth = false;
  bool random = false;
  int countdown = 0;
  bool pending = false;
  TStr sound;  // the audio manager's key
  uint32_t soundCountdown = 0;
};

// The "rotate" table: a spin, or a swing between two angles.
struct BitmapRotation {
  float rotation = 0;
  float oscillateStart = 0;
  float oscillateEnd = 0;
  int duration = 0;
  int delay = 0;
  int midPause = 0;
  int afterPause = 0;
  TStr soundFile;
  int soundDelay = 0;
  int countdown = 0;
  bool swingOutPending = false;
  bool swingBackPending = false;
  bool spinPending = false;
  TStr sound;
  uint32_t soundCountdown = 0;
};

// The "alpha" table: opacity changes after random pauses.
struct BitmapOpacity {
  bool active = false;
  bool random = false;
  float minOpacity = 0;
  float maxOpacity = 0;
  int minPause = 0;
  int maxPause = 0;
  TStr soundFile;
  int delay = 0;
  int soundDelay = 0;
  int countdown = 0;
  TStr sound;
  uint32_t soundCountdown = 0;
};

// The "fade" table: one alpha tween.
struct BitmapFade {
  float startAlpha = 0;
  bool smooth = false;
  int time = 0;
  int delay = 0;
  float endAlpha = 0;
};

// The "path" table: a move along a path file, once or in a loop.
struct BitmapPath {
  bool active = false;
  TStr file;
  int duration = 0;
  int delay = 0;
  bool loop = true;
  int loopDelay = 0;
  bool rotate = false;
  TStr soundFile;
  int soundDelay = 0;
  bool pending = false;
  int countdown = 0;
  TStr sound;
  uint32_t soundCountdown = 0;
};

// The "children" table: bitmaps shown in turn, at random or all at once.
struct BitmapChildren {
  bool active = false;
  int delayMin = 0;
  int delayMax = 0;
  TStr actionName;
  int action = 3;                        // AnimatedBitmap::ChildAction, kInTurn at first
  std::unique_ptr<TLuaTable> listTable;  // the description's, while it is read
  int countdown = 0;
  std::vector<std::shared_ptr<AnimatedBitmap>> list;
  size_t current = 0;
};

// The picture's keys of a description and its motion tables.
struct BitmapLooks {
  TStr image;
  int x = 0;
  int y = 0;
  int flags = 0;
  float frameSpeed = 0;
  TStr animation;
  bool crossfade = false;
  int xcenter = 0;
  int ycenter = 0;
  bool overlayFade = false;
  TStr name;
  TColor tint{1, 1, 1, 1};
  int layer = 0;
  std::unique_ptr<TLuaTable> move;
  std::unique_ptr<TLuaTable> rotate;
  std::unique_ptr<TLuaTable> alpha;
  std::unique_ptr<TLuaTable> fade;
  std::unique_ptr<TLuaTable> path;
  std::unique_ptr<TLuaTable> children;
};
