// The scene screen's own pictures: the HUD's minigame button, the magnifier
// that flies to a hinted item, the highlights of the price builder's tiles
// and of the sort game's slots, and the board and shade of the in-scene menu.
#include <string>
#include <vector>

#include "tools/mkcontent/animation.h"
#include "tools/mkcontent/output.h"
#include "tools/mkcontent/vectortext.h"

namespace mkcontent {
namespace {

const Rgba kGold{232, 184, 72, 255};
const Rgba kInk{40, 28, 20, 255};

// A magnifying glass `size` pixels across, its lens lit by `glow` (0..1).
Canvas Magnifier(int size, float glow) {
  Canvas c(size, size);
  const float s = static_cast<float>(size) / 64.0f;
  c.Fill(Path().Segment(40 * s, 40 * s, 58 * s, 58 * s, 9 * s), kInk);
  c.Fill(Path().Segment(42 * s, 42 * s, 56 * s, 56 * s, 5 * s), Rgba{150, 90, 50, 255});
  c.Fill(Path().Ellipse(26 * s, 26 * s, 22 * s, 22 * s), kGold);
  c.Fill(Path().Ellipse(26 * s, 26 * s, 17 * s, 17 * s), Mix(Rgba{170, 210, 240, 200}, Rgba{255, 255, 220, 230}, glow));
  c.Fill(Path().Ellipse(20 * s, 19 * s, 6 * s, 4 * s), Rgba{255, 255, 255, 150});
  return c;
}

// The HUD's button that opens the minigames: a coin with a question mark,
// plain, lit, or greyed out.
Canvas MinigameButton(const VectorText& text, Rgba face, Rgba mark) {
  Canvas c(60, 60);
  c.Fill(Path().Ellipse(31, 32, 27, 27), Rgba{0, 0, 0, 90});
  c.Fill(Path().Ellipse(30, 30, 27, 27), kGold);
  c.Fill(Path().Ellipse(30, 30, 22, 22), face);
  text.DrawCentred(&c, "?", 30, 30, 34, mark, 2, kInk);
  return c;
}

}  // namespace

void MakeSceneInterface(Output* out) {
  const VectorText text;
  out->AddPicture("hud/minigamebase", MinigameButton(text, Rgba{70, 110, 160, 255}, Rgba{250, 240, 214, 255}));
  out->AddPicture("hud/minigamelit", MinigameButton(text, Rgba{110, 160, 220, 255}, Rgba{255, 250, 200, 255}));
  out->AddPicture("hud/minigameoff", MinigameButton(text, Rgba{130, 130, 130, 255}, Rgba{200, 200, 200, 255}));
  // Dim, then lit: the scene shows the last frame.
  AddAnimation(out, "scene/hintimage",
               {AnimationFrame{Magnifier(64, 0.0f), 26, 26}, AnimationFrame{Magnifier(64, 1.0f), 26, 26}});
  Canvas tile(44, 56);
  tile.Stroke(Path().RoundRect(3, 3, 38, 50, 8), 4, Rgba{255, 230, 90, 255});
  out->AddPicture("minigames/tilehilight", tile);
  Canvas slot(120, 120);
  slot.Stroke(Path().RoundRect(4, 4, 112, 112, 14), 5, Rgba{255, 230, 90, 220});
  out->AddPicture("minigames/slothilight", slot);
  Canvas menu(360, 300);
  menu.Fill(Path().RoundRect(4, 6, 354, 292, 24), Rgba{0, 0, 0, 90});
  menu.Fill(Path().RoundRect(0, 0, 352, 290, 24), Rgba{140, 92, 52, 255});
  menu.Fill(Path().RoundRect(8, 8, 336, 274, 18), Rgba{250, 240, 214, 255});
  out->AddPicture("scene/menupanel", menu);
  // The shade over the paused scene, as large as the screen.
  out->AddPicture("scene/shade", Canvas(800, 600, Rgba{0, 0, 0, 140}));
}

}  // namespace mkcontent
