// The world around the shop: the publisher's and the game's title screens,
// the main menu's scenery and its five characters, their portraits, the map
// of the twenty shops with an area picture for each, the storyboard's
// panels, and the minigames' boards.
#include <cmath>
#include <string>
#include <vector>

#include "tools/mkcontent/animation.h"
#include "tools/mkcontent/output.h"
#include "tools/mkcontent/vectortext.h"

namespace mkcontent {
namespace {

const Rgba kInk{40, 28, 20, 255};
const Rgba kCream{250, 240, 214, 255};
const Rgba kGold{232, 184, 72, 255};

struct Character {
  Rgba skin, hair, coat, trousers;
  bool hat;
};

const Character kCharacters[5] = {
    {{236, 196, 160, 255}, {90, 50, 20, 255}, {200, 60, 50, 255}, {60, 60, 90, 255}, false},
    {{200, 150, 110, 255}, {30, 30, 30, 255}, {60, 120, 200, 255}, {90, 70, 50, 255}, true},
    {{246, 210, 180, 255}, {220, 170, 60, 255}, {80, 160, 90, 255}, {70, 70, 70, 255}, false},
    {{150, 100, 70, 255}, {20, 20, 20, 255}, {150, 80, 170, 255}, {40, 40, 60, 255}, true},
    {{230, 190, 150, 255}, {170, 170, 170, 255}, {230, 120, 40, 255}, {100, 80, 60, 255}, false},
};

// A standing figure filling a w x h picture; `step` (0..1) swings the arms and legs.
Canvas Figure(const Character& who, int w, int h, float step = 0) {
  Canvas c(w, h);
  const float s = static_cast<float>(h) / 260.0f, cx = static_cast<float>(w) / 2;
  const float swing = std::sin(step * 6.2832f) * 14 * s;
  c.Fill(Path().Ellipse(cx, 252 * s, 40 * s, 7 * s), Rgba{0, 0, 0, 60});
  c.Fill(Path().Segment(cx - 12 * s, 170 * s, cx - 14 * s + swing, 248 * s, 16 * s), who.trousers);
  c.Fill(Path().Segment(cx + 12 * s, 170 * s, cx + 14 * s - swing, 248 * s, 16 * s), who.trousers);
  c.Fill(Path().Segment(cx - 30 * s, 84 * s, cx - 38 * s - swing, 160 * s, 13 * s), Shade(who.coat, 0.8f));
  c.Fill(Path().Segment(cx + 30 * s, 84 * s, cx + 38 * s + swing, 160 * s, 13 * s), Shade(who.coat, 0.8f));
  c.Fill(Path().RoundRect(cx - 32 * s, 72 * s, 64 * s, 110 * s, 16 * s), who.coat);
  c.Fill(Path().Ellipse(cx, 44 * s, 26 * s, 30 * s), who.skin);
  c.Fill(Path().MoveTo(cx - 27 * s, 40 * s).CurveTo(cx, -4 * s, cx + 27 * s, 40 * s).LineTo(cx + 24 * s, 24 * s).LineTo(cx - 24 * s, 24 * s),
         who.hair);
  c.Fill(Path().Ellipse(cx - 9 * s, 46 * s, 3 * s, 4 * s), kInk);
  c.Fill(Path().Ellipse(cx + 9 * s, 46 * s, 3 * s, 4 * s), kInk);
  c.Fill(Path().Segment(cx - 8 * s, 60 * s, cx + 8 * s, 60 * s, 3 * s), Rgba{160, 60, 60, 255});
  if (who.hat) {
    c.Fill(Path().Ellipse(cx, 20 * s, 38 * s, 7 * s), kInk);
    c.Fill(Path().RoundRect(cx - 22 * s, -2 * s, 44 * s, 22 * s, 4 * s), kInk);
  }
  return c;
}

Canvas Portrait(const Character& who) {
  Canvas c(180, 220);
  c.Fill(Path().RoundRect(0, 0, 180, 220, 20), Rgba{255, 250, 230, 255});
  c.Fill(Path().RoundRect(6, 6, 168, 208, 16), Shade(who.coat, 1.4f));
  Canvas figure = Figure(who, 180, 400);
  Canvas bust(180, 220);
  bust.Draw(figure, 0, 8);
  c.Draw(bust, 0, 0);
  return c;
}

// Where the twenty shops are on the map: a winding road from the lower left.
std::vector<Point> SitePoints() {
  std::vector<Point> points;
  for (int i = 0; i < 20; ++i) {
    const float row = static_cast<float>(i / 5), col = static_cast<float>(i % 5);
    const float x = 110 + (static_cast<int>(row) % 2 == 0 ? col : 4 - col) * 145;
    points.push_back(Point{x, 500 - row * 120 + 20 * std::sin(col)});
  }
  return points;
}

void MakeTitles(Output* out, const VectorText& text) {
  Canvas branding(800, 600, Rgba{0, 0, 0, 255});
  branding.Fill(Path().Star(400, 250, 110, 50, 5), kGold);
  text.DrawCentred(&branding, "Wendak", 400, 430, 72, kCream);
  out->AddPicture("screenbranding", branding);
  Canvas background(800, 600);
  background.VerticalGradient(0, 0, 800, 600, Rgba{90, 150, 220, 255}, Rgba{250, 220, 170, 255});
  for (int i = 0; i < 12; ++i)
    background.Fill(Path().Ellipse(70.0f * i, 560, 90, 60), Rgba{90, static_cast<uint8_t>(140 + i * 5), 80, 255});
  out->AddPicture("title/background", background);
  Canvas logo(640, 180);
  text.DrawCentred(&logo, "Merlafund", 320, 90, 110, kGold, 5, kInk);
  out->AddPicture("title/logo", logo);
}

void MakeMainMenu(Output* out, const VectorText& text) {
  Canvas shop(800, 600);
  shop.VerticalGradient(0, 0, 800, 600, Rgba{250, 230, 200, 255}, Rgba{200, 160, 120, 255});
  shop.FillRect(0, 470, 800, 130, Rgba{150, 100, 60, 255});
  shop.FillRect(120, 60, 560, 70, Rgba{180, 40, 40, 255});
  text.DrawCentred(&shop, "Merlafund Department Store", 400, 95, 38, kCream);
  out->AddPicture("mainmenu/background", shop);
  // The escalator: steps that climb one step height over the frames.
  std::vector<AnimationFrame> frames;
  for (int f = 0; f < 8; ++f) {
    Canvas c(220, 300);
    c.Fill(Path().Polygon({{0, 300}, {40, 300}, {220, 40}, {220, 0}, {180, 0}, {0, 260}}), Rgba{120, 120, 130, 255});
    for (int k = 0; k < 10; ++k) {
      const float t = (static_cast<float>(k) + static_cast<float>(f) / 8) / 10;
      c.FillRect(static_cast<int>(10 + t * 190), static_cast<int>(270 - t * 250), 24, 4, Rgba{200, 200, 210, 255});
    }
    frames.push_back(AnimationFrame{c, 0, 0});
  }
  AddAnimation(out, "mainmenu/escalator", frames);
  for (int i = 0; i < 5; ++i) {
    out->AddPicture("mainmenu/char" + std::to_string(i + 1), Figure(kCharacters[i], 120, 260));
    out->AddPicture("characters/portrait" + std::to_string(i + 1), Portrait(kCharacters[i]));
  }
}

// The river across the map, as one outline.
Path River() {
  Path river;
  river.MoveTo(0, 130).CurveTo(300, 60, 420, 200).CurveTo(560, 330, 800, 280).LineTo(800, 320).CurveTo(560, 370, 410, 240)
      .CurveTo(290, 100, 0, 170);
  return river;
}

// The road joining the sites, `width` wide.
Path Road(const std::vector<Point>& sites, float width) {
  Path road;
  for (size_t i = 0; i + 1 < sites.size(); ++i) road.Segment(sites[i].x, sites[i].y, sites[i + 1].x, sites[i + 1].y, width);
  for (const Point& site : sites) road.Ellipse(site.x, site.y, width / 2, width / 2);
  return road;
}

// A path file of the road's points, "x,y" pairs joined by commas.
std::string PathFile(const std::vector<Point>& points) {
  std::string text;
  for (const Point& p : points) {
    if (!text.empty()) text += ",";
    text += std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
  }
  return text + "\n";
}

// The map in layers: "map/map" the whole ground (grass, river bed, road);
// "map/land" the same grass with the road and the river left open, drawn
// over the carts so they seem to drive on the road; "map/water" the
// river's ripples; the progress bar with one tag a shop, its check mark,
// the hilight, a cloud to drift over everything.
void MakeMap(Output* out, const VectorText& text) {
  TRandom random = out->RandomFor("map");
  const std::vector<Point> sites = SitePoints();
  const Rgba grassTop{140, 190, 110, 255}, grassBottom{110, 160, 90, 255};
  Canvas grass(800, 600);
  grass.VerticalGradient(0, 0, 800, 600, grassTop, grassBottom);
  for (int i = 0; i < 40; ++i) {
    const float x = random.NextFloat() * 800, y = random.NextFloat() * 520;
    grass.Fill(Path().Ellipse(x, y, 12, 12), Rgba{60, 120, 60, 200});
  }
  Canvas ground = grass;
  ground.Fill(River(), Rgba{80, 140, 210, 255});
  ground.Fill(Road(sites, 26), Rgba{210, 190, 140, 255});
  out->AddPicture("map/map", ground);
  // The land: the grass wherever neither road nor river is.
  Canvas open(800, 600);
  open.Fill(River(), Rgba{255, 255, 255, 255});
  open.Fill(Road(sites, 26), Rgba{255, 255, 255, 255});
  Canvas land(800, 600);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const Rgba p = grass.At(x, y);
      land.Blend(x, y, WithAlpha(p, static_cast<uint8_t>(255 - open.At(x, y).a)), 1.0f);
    }
  }
  land.Stroke(Path().Rect(8, 8, 784, 584), 16, Rgba{110, 70, 40, 255});
  out->AddPicture("map/land", land);
  // Ripples that move along the river over three frames; each frame covers
  // the band of the map the river crosses, y 60 to 380, and is placed by its
  // middle.
  std::vector<AnimationFrame> ripples;
  for (int f = 0; f < 3; ++f) {
    Canvas water(800, 320);
    for (int k = 0; k < 28; ++k) {
      const float t = (static_cast<float>(k) + static_cast<float>(f) / 3) / 28;
      const float x = t * 800;
      // The river's middle at x, from its outline's two banks.
      const float y = (x < 420 ? 150 - 40 * std::sin(x / 420 * 3.1416f) + 70 * (x / 420) * (x / 420)
                               : 220 + 80 * std::sin((x - 420) / 380 * 1.5708f)) - 60;
      water.Fill(Path().Ellipse(x, y + 6 * std::sin(static_cast<float>(k) * 2.1f), 14, 2.5f), Rgba{230, 245, 255, 150});
    }
    ripples.push_back(AnimationFrame{water, 400, 160});
  }
  AddAnimation(out, "map/water", ripples, 800);
  // Each area: a little shop front with its number, as the map shows it.
  for (size_t i = 0; i < sites.size(); ++i) {
    Canvas area(100, 90);
    const Rgba roof{static_cast<uint8_t>(120 + i * 6), 50, static_cast<uint8_t>(60 + i * 8), 255};
    area.Fill(Path().Polygon({{6, 34}, {50, 4}, {94, 34}}), roof);
    area.Fill(Path().Rect(14, 34, 72, 50), kCream);
    area.Fill(Path().Rect(40, 54, 20, 30), Rgba{110, 70, 40, 255});
    text.DrawCentred(&area, std::to_string(i + 1), 50, 44, 18, kInk);
    out->AddPicture("map/areas/" + std::to_string(i + 1), area);
  }
  Canvas underlay(120, 110);
  underlay.Fill(Path().Ellipse(60, 60, 56, 46), Rgba{255, 240, 150, 150});
  out->AddPicture("map/underlay", underlay);
  // The progress bar: a wooden strip along the bottom of the screen; the
  // picture covers the screen so that it can stay at the origin.
  Canvas bar(800, 600);
  bar.Fill(Path().RoundRect(6, 532, 788, 62, 12), Rgba{0, 0, 0, 90});
  bar.Fill(Path().RoundRect(4, 528, 788, 62, 12), Rgba{120, 80, 46, 255});
  bar.Fill(Path().RoundRect(10, 534, 776, 50, 8), Rgba{90, 58, 32, 255});
  out->AddPicture("map/bar", bar);
  for (int i = 1; i <= 20; ++i) {
    Canvas tag(34, 44);
    tag.Fill(Path().RoundRect(1, 1, 32, 42, 6), kGold);
    tag.Fill(Path().RoundRect(4, 4, 26, 36, 4), kCream);
    text.DrawCentred(&tag, std::to_string(i), 17, 20, 16, kInk);
    out->AddPicture("map/entries/" + std::to_string(i) + "/tag", tag);
  }
  Canvas off(34, 44);
  off.Fill(Path().RoundRect(1, 1, 32, 42, 6), Rgba{90, 90, 90, 255});
  off.Fill(Path().RoundRect(4, 4, 26, 36, 4), Rgba{150, 150, 150, 255});
  out->AddPicture("map/entries/off", off);
  Canvas check(18, 18);
  check.Fill(Path().Ellipse(9, 9, 9, 9), Rgba{40, 150, 60, 255});
  check.Fill(Path().Polygon({{4, 9}, {7, 7}, {8, 10}, {13, 4}, {15, 6}, {8, 14}}), Rgba{255, 255, 255, 255});
  out->AddPicture("map/entries/check", check);
  Canvas hilight(46, 56);
  hilight.Stroke(Path().RoundRect(3, 3, 40, 50, 9), 4, Rgba{255, 230, 80, 255});
  out->AddPicture("map/hilight", hilight);
  Canvas cloud(400, 300);
  for (int k = 0; k < 5; ++k) {
    cloud.Fill(Path().Ellipse(120 + 40.0f * k, 120 + 10.0f * (k % 2), 70, 36), Rgba{255, 255, 255, 120});
  }
  out->AddPicture("map/cloud", cloud);
  // Carts that drive along the road: four colours, one frame each.
  std::vector<AnimationFrame> carts;
  for (int f = 0; f < 4; ++f) {
    // Seen from above, driving to the right, small enough for the road.
    Canvas cart(36, 20);
    cart.Fill(Path().RoundRect(6, 0, 6, 4, 1).RoundRect(24, 0, 6, 4, 1).RoundRect(6, 16, 6, 4, 1).RoundRect(24, 16, 6, 4, 1), kInk);
    cart.Fill(Path().RoundRect(1, 2, 34, 16, 4), Rgba{static_cast<uint8_t>(80 + 50 * f), 60, static_cast<uint8_t>(200 - 40 * f), 255});
    cart.Fill(Path().RoundRect(22, 4, 9, 12, 2), Rgba{200, 230, 250, 255});
    carts.push_back(AnimationFrame{cart, 18, 10});
  }
  AddAnimation(out, "map/vehicles", carts);
  // The carts' routes: along the road and back.
  out->Add("paths/road.txt", PathFile(sites));
  out->Add("paths/roadback.txt", PathFile(std::vector<Point>(sites.rbegin(), sites.rend())));
  // Where each scene's shop stands: its picture's centre, above the road.
  std::string sitesLua = "-- Made by tools/mkcontent: where each scene's shop stands on the map.\nmapsites = {\n";
  for (const Point& site : sites)
    sitesLua += "\t{ x = " + std::to_string(static_cast<int>(site.x)) + ", y = " + std::to_string(static_cast<int>(site.y) - 40) +
                " },\n";
  out->Add("scripts/mapsites.lua", sitesLua + "}\n");
}

// Where a story cell takes place, and what it shows besides its people.
enum class Backdrop { kParlour, kStreet, kRain, kTeaRoom, kOwnShop };
enum class Prop { kNone, kCard, kBag, kUmbrella, kList, kTeacup, kHeart, kTheEnd };

struct StoryCell {
  Backdrop place;
  int left, right;  // characters (-1: nobody); 0 is the shopper, 3 her cousin Dot
  Prop prop;
};

// The story told over nine pages: Grandma's shop card, the town's shops, a
// rival shopper who turns out to be a cousin, and the two of them opening
// Grandma's shop again. The last cell says that the game is over.
const StoryCell kStory[9][3] = {
    {{Backdrop::kParlour, 0, -1, Prop::kCard}, {Backdrop::kParlour, 0, -1, Prop::kCard}, {Backdrop::kStreet, 0, -1, Prop::kBag}},
    {{Backdrop::kStreet, 0, 1, Prop::kBag}, {Backdrop::kStreet, 0, -1, Prop::kList}, {Backdrop::kStreet, 0, -1, Prop::kBag}},
    {{Backdrop::kStreet, 0, 1, Prop::kNone}, {Backdrop::kStreet, 1, -1, Prop::kNone}, {Backdrop::kStreet, 0, 2, Prop::kNone}},
    {{Backdrop::kRain, 0, -1, Prop::kUmbrella}, {Backdrop::kRain, 0, -1, Prop::kCard}, {Backdrop::kStreet, 0, -1, Prop::kBag}},
    {{Backdrop::kStreet, 0, 3, Prop::kNone}, {Backdrop::kStreet, 3, -1, Prop::kBag}, {Backdrop::kStreet, 0, -1, Prop::kBag}},
    {{Backdrop::kStreet, 3, -1, Prop::kList}, {Backdrop::kStreet, 0, -1, Prop::kList}, {Backdrop::kStreet, 0, 3, Prop::kNone}},
    {{Backdrop::kTeaRoom, 0, 2, Prop::kTeacup}, {Backdrop::kTeaRoom, 2, -1, Prop::kTeacup}, {Backdrop::kTeaRoom, 0, 2, Prop::kNone}},
    {{Backdrop::kStreet, 0, 3, Prop::kNone}, {Backdrop::kStreet, 3, -1, Prop::kCard}, {Backdrop::kStreet, 0, 3, Prop::kHeart}},
    {{Backdrop::kStreet, 0, 3, Prop::kBag}, {Backdrop::kOwnShop, 0, 3, Prop::kNone}, {Backdrop::kOwnShop, 0, 3, Prop::kTheEnd}},
};

void DrawShopFront(Canvas* c, float x, float w, Rgba awning) {
  c->FillRect(static_cast<int>(x), 70, static_cast<int>(w), 150, Rgba{236, 222, 196, 255});
  c->FillRect(static_cast<int>(x + w * 0.15f), 120, static_cast<int>(w * 0.7f), 70, Rgba{150, 200, 230, 255});
  for (int stripe = 0; stripe < 6; ++stripe)
    c->Fill(Path().Polygon({{x + w * stripe / 6, 96}, {x + w * (stripe + 1) / 6, 96}, {x + w * (stripe + 1) / 6 + 4, 114}, {x + w * stripe / 6 + 4, 114}}),
            stripe % 2 ? Rgba{250, 250, 240, 255} : awning);
}

void DrawBackdrop(Canvas* c, Backdrop place, int page) {
  switch (place) {
    case Backdrop::kParlour:
      c->VerticalGradient(0, 0, 240, 230, Rgba{200, 170, 150, 255}, Rgba{170, 130, 110, 255});
      for (int x = 10; x < 240; x += 30) c->FillRect(x, 0, 8, 230, Rgba{255, 255, 255, 30});
      c->FillRect(0, 230, 240, 70, Rgba{120, 80, 50, 255});
      // Grandma's portrait on the wall.
      c->Fill(Path().Rect(150, 24, 70, 84), Rgba{170, 120, 50, 255});
      c->Fill(Path().Rect(156, 30, 58, 72), Rgba{230, 220, 200, 255});
      c->Fill(Path().Ellipse(185, 58, 14, 16), kCharacters[4].skin);
      c->Fill(Path().Ellipse(185, 46, 16, 8), kCharacters[4].hair);
      c->Fill(Path().RoundRect(168, 76, 34, 26, 8), kCharacters[4].coat);
      break;
    case Backdrop::kStreet:
    case Backdrop::kRain:
      c->VerticalGradient(0, 0, 240, 220, place == Backdrop::kRain ? Rgba{120, 130, 150, 255} : Rgba{140, 190, 240, 255}, Rgba{220, 220, 210, 255});
      DrawShopFront(c, 6, 110, Rgba{static_cast<uint8_t>(120 + page * 14), 60, 60, 255});
      DrawShopFront(c, 124, 110, Rgba{60, static_cast<uint8_t>(90 + page * 12), 150, 255});
      c->FillRect(0, 220, 240, 80, Rgba{170, 160, 150, 255});
      for (int x = 0; x < 240; x += 40) c->FillRect(x, 250, 24, 4, Rgba{230, 230, 220, 255});
      if (place == Backdrop::kRain)
        for (int i = 0; i < 60; ++i) {
          const float x = static_cast<float>((i * 53) % 240), y = static_cast<float>((i * 97) % 290);
          c->Fill(Path().Segment(x, y, x - 4, y + 12, 1.5f), Rgba{220, 230, 255, 160});
        }
      break;
    case Backdrop::kTeaRoom:
      c->VerticalGradient(0, 0, 240, 220, Rgba{200, 230, 220, 255}, Rgba{170, 200, 190, 255});
      c->FillRect(0, 220, 240, 80, Rgba{140, 100, 80, 255});
      c->FillRect(112, 184, 16, 116, Rgba{120, 90, 70, 255});
      c->Fill(Path().Ellipse(120, 180, 90, 12), Rgba{250, 250, 245, 255});
      break;
    case Backdrop::kOwnShop:
      c->VerticalGradient(0, 0, 240, 220, Rgba{250, 200, 140, 255}, Rgba{250, 230, 200, 255});
      DrawShopFront(c, 20, 200, Rgba{200, 60, 50, 255});
      c->FillRect(0, 220, 240, 80, Rgba{170, 160, 150, 255});
      break;
  }
}

void DrawProp(Canvas* c, Prop prop, const VectorText& text) {
  switch (prop) {
    case Prop::kNone:
      break;
    case Prop::kCard:
      c->Fill(Path().RoundRect(150, 100, 70, 44, 6), kGold);
      c->Fill(Path().Rect(150, 110, 70, 8), kInk);
      c->Fill(Path().RoundRect(158, 124, 18, 12, 2), Rgba{250, 240, 200, 255});
      break;
    case Prop::kBag:
      c->Fill(Path().Rect(176, 120, 44, 50), Rgba{220, 120, 60, 255});
      c->Stroke(Path().Ellipse(198, 120, 12, 12), 3, kInk);
      break;
    case Prop::kUmbrella:
      // Held over the shopper's head, the shaft down to her hand.
      c->Fill(Path().Segment(122, 60, 124, 150, 3), kInk);
      c->Fill(Path().Polygon({{40, 64}, {70, 38}, {110, 28}, {150, 38}, {180, 64}}), Rgba{60, 120, 200, 255});
      break;
    case Prop::kList:
      c->Fill(Path().Polygon({{160, 96}, {214, 90}, {222, 160}, {166, 166}}), Rgba{255, 252, 235, 255});
      for (int line = 0; line < 5; ++line) c->Fill(Path().Segment(170, 108.0f + line * 11, 210, 103.0f + line * 11, 2), Rgba{90, 90, 140, 255});
      break;
    case Prop::kTeacup:
      c->Fill(Path().Polygon({{96, 150}, {144, 150}, {138, 176}, {102, 176}}), Rgba{250, 250, 255, 255});
      c->Stroke(Path().Ellipse(148, 160, 6, 8), 3, Rgba{200, 200, 220, 255});
      c->Fill(Path().Segment(112, 144, 116, 124, 2), Rgba{255, 255, 255, 150});
      break;
    case Prop::kHeart:
      c->Fill(Path().Ellipse(110, 40, 14, 14).Ellipse(130, 40, 14, 14), Rgba{220, 60, 80, 255});
      c->Fill(Path().Polygon({{97, 46}, {143, 46}, {120, 74}}), Rgba{220, 60, 80, 255});
      break;
    case Prop::kTheEnd:
      c->Fill(Path().RoundRect(30, 28, 180, 56, 12), kInk);
      c->Fill(Path().RoundRect(34, 32, 172, 48, 10), kGold);
      text.DrawCentred(c, "The End", 120, 56, 30, kInk);
      break;
  }
}

// Storyboard panels: a colour layer and its grey twin for every cell, three
// cells a page, pages 1 to 9, and the bubble the cells speak in.
void MakeStoryboard(Output* out, const VectorText& text) {
  for (int page = 1; page <= 9; ++page) {
    for (int cell = 1; cell <= 3; ++cell) {
      const StoryCell& story = kStory[page - 1][cell - 1];
      Canvas colour(240, 300);
      DrawBackdrop(&colour, story.place, page);
      const bool pair = story.right >= 0;
      if (story.left >= 0) colour.Draw(Figure(kCharacters[story.left], 110, 230), pair ? 10 : 30, 62);
      if (pair) colour.Draw(Figure(kCharacters[story.right], 110, 230, 0.25f), 118, 66);
      DrawProp(&colour, story.prop, text);
      colour.Stroke(Path().Rect(2, 2, 236, 296), 4, kInk);
      Canvas grey = colour;
      for (int y = 0; y < grey.Height(); ++y) {
        for (int x = 0; x < grey.Width(); ++x) {
          const Rgba p = grey.At(x, y);
          const uint8_t v = static_cast<uint8_t>((p.r * 30 + p.g * 59 + p.b * 11) / 100);
          grey.Blend(x, y, Rgba{v, v, v, p.a}, 1.0f);
        }
      }
      const std::string stem = "storyboard/p" + std::to_string(page) + "c" + std::to_string(cell);
      out->AddPicture(stem + "_colour", colour);
      out->AddPicture(stem + "_grey", grey);
    }
  }
  Canvas bubble(200, 90);
  bubble.Fill(Path().RoundRect(2, 12, 196, 76, 22).MoveTo(60, 14).LineTo(84, 14).LineTo(56, 0), kInk);
  bubble.Fill(Path().RoundRect(5, 15, 190, 70, 19).MoveTo(63, 17).LineTo(81, 17).LineTo(59, 5), Rgba{255, 255, 255, 255});
  out->AddPicture("storyboard/bubble", bubble);
}

void MakeMinigameBoards(Output* out, const VectorText& text) {
  const char* games[] = {"menu", "pricebuilder", "priceguess", "pricematch", "sortitems"};
  const char* titles[] = {"Minigames", "Build the price", "Guess the price", "Match the prices", "Sort by price"};
  for (int g = 0; g < 5; ++g) {
    Canvas board(640, 480);
    board.Fill(Path().RoundRect(4, 6, 632, 472, 30), Rgba{0, 0, 0, 90});
    board.Fill(Path().RoundRect(0, 0, 630, 468, 30), Rgba{120, 80, 46, 255});
    board.Fill(Path().RoundRect(12, 12, 606, 444, 22), Rgba{250, 240, 214, 255});
    text.DrawCentred(&board, titles[g], 315, 44, 32, kInk);
    out->AddPicture("minigames/board_" + std::string(games[g]), board);
  }
}

}  // namespace

void MakeWorld(Output* out) {
  VectorText text;
  MakeTitles(out, text);
  MakeMainMenu(out, text);
  MakeMap(out, text);
  MakeStoryboard(out, text);
  MakeMinigameBoards(out, text);
}

}  // namespace mkcontent
