// The level summary as its tests and the scene's build it: a description
// with every table and the string-table texts of its lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace summarytest {

// A panel with every table, its area at (200, 150)-(600, 450) and one
// button-like child.
inline std::string Description(const std::string& extra = "") {
  const std::string line = "height = 16, w = 200, h = 24, color = { 1, 1, 1, 1 }, dropshadowoffset = 2, "
                           "dropshadowcolor = { 0, 0, 0, 1 }";
  return "{ x = 0, y = 0, w = 800, h = 600, "
         "scrim = { scrim = 'summary/scrim', scrimtime = 200, scrimalpha = 0.5 }, "
         "window = { transitiontime = 300, xoffset = 0, yoffset = -400, rotationamount = 0.25 }, "
         "audio = { dialogenter = 'sounds/enter.ogg', dialogexit = '', textenter = 'sounds/pop.ogg' }, "
         "text = { growtime = 40, shrinktime = 40, maxscale = 1.5, textdelay = 100, xleft = 20, xright = -20, "
         "ystart = 40, ydist = 30, textyoffset = 10 }, "
         "textdefinitionleft = { flags = 0, " + line + " }, "
         "textdefinitionright = { flags = 2, " + line + " }, "
         "textdefinitioncenter = { flags = 1, " + line + " }" + extra + " }";
}

// The labels of the summary's lines and their texts.
inline std::vector<std::pair<std::string, std::string>> Strings() {
  return {{"currencysymbol", "$"},   {"summarystatus", "Rating: %s"}, {"summarystatus1", "Gold"},
          {"summarystatus2", "Silver"}, {"summarystatus3", "Bronze"},    {"summarystatus4", "Tin"},
          {"timespent", "Time"},      {"creditoncard", "On card"},     {"creditspent", "Spent"},
          {"creditleft", "Left"}};
}

}  // namespace summarytest
