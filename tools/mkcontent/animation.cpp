/*
 * Packs an animation's frames into one atlas picture and writes the matching XML description. A
 * first pass places each frame and sizes the atlas before the canvas exists. A second pass draws
 * the frames and emits one frame element per frame, reusing those places in the same order.
 */
#include "tools/mkcontent/animation.h"

#include <algorithm>
#include <cstdio>

namespace mkcontent {

void AddAnimation(Output* out, const std::string& path, const std::vector<AnimationFrame>& frames, int maxWidth) {
  struct Place {
    int x, y;
  };
  std::vector<Place> places;
  int x = 0, y = 0, rowHeight = 0, width = 0;
  for (const AnimationFrame& frame : frames) {
    // Wraps only when the row already holds a frame, so a frame wider than maxWidth still goes at
    // x = 0 and widens the atlas.
    if (x > 0 && x + frame.picture.Width() > maxWidth) {
      x = 0;
      y += rowHeight + 1;
      rowHeight = 0;
    }
    places.push_back(Place{x, y});
    // Frames are 1 pixel apart. With widths 32 and 32 and maxWidth 64, the first frame sits at 0
    // and x becomes 33; then 33 + 32 > 64, so the second frame wraps to the next row.
    x += frame.picture.Width() + 1;
    width = std::max(width, x - 1);
    rowHeight = std::max(rowHeight, frame.picture.Height());
  }
  // No gap is added after the last row. With no frames, width and height are 0 and the Canvas
  // makes itself 1x1.
  const int height = y + rowHeight;
  Canvas atlas(width, height);
  const size_t slash = path.rfind('/');
  // The name used inside the XML is the part after the last slash.
  const std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
  char line[256];
  std::string xml = "<sequence name=\"" + stem +
                    "\" source=\"mkcontent\">\n";
  std::snprintf(line, sizeof line, "  <img name=\"%s_atlas.png\" w=\"%d\" h=\"%d\"/>\n  <framelist>\n", stem.c_str(),
                atlas.Width(), atlas.Height());
  xml += line;
  for (size_t i = 0; i < frames.size(); ++i) {
    const AnimationFrame& frame = frames[i];
    atlas.Draw(frame.picture, places[i].x, places[i].y);
    // Frame names are the stem plus the frame's index, for example "digits0".
    std::snprintf(line, sizeof line,
                  "    <frame name=\"%s%zu\" x=\"%d\" y=\"%d\" w=\"%d\" h=\"%d\" regx=\"%d\" regy=\"%d\"/>\n",
                  stem.c_str(), i, places[i].x, places[i].y, frame.picture.Width(), frame.picture.Height(),
                  frame.registrationX, frame.registrationY);
    xml += line;
  }
  xml += "  </framelist>\n</sequence>\n";
  out->AddPicture(path + "_atlas", atlas);
  out->Add(path + ".xml", xml);
}

}  // namespace mkcontent
