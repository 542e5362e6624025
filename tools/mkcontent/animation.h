// Animations as the engine reads them: an XML description (a "sequence" with
// its "img" and a "framelist" of frame rectangles and registration points)
// beside one atlas picture holding every frame.
#pragma once

#include <string>
#include <vector>

#include "tools/mkcontent/canvas.h"
#include "tools/mkcontent/output.h"

namespace mkcontent {

struct AnimationFrame {
  Canvas picture;
  int registrationX = 0;
  int registrationY = 0;
};

// Writes "path.xml" and its atlas "path_atlas.png" (named relative to the
// description, so the pair can move together). Frames are laid out in rows
// no wider than `maxWidth`, 1 pixel apart so filtering never bleeds between
// them. The atlas name extends the animation's: give animations more than
// one frame, so screens take them as animations rather than as a list of
// files that share the prefix.
void AddAnimation(Output* out, const std::string& path, const std::vector<AnimationFrame>& frames,
                  int maxWidth = 1024);

}  // namespace mkcontent
