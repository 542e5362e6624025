/*
 * Paints the background and foreground of each scene's shop room and decides where that scene's
 * items stand. DrawShopRoom picks one of twenty shop rows by scene and has Furnish draw the wall,
 * floor and furniture, returning the surfaces things can stand on. If the shop is mirrored, it
 * flips both the picture and the surfaces. It then places the items, fills the shelves with stock,
 * adds decoys and the wall decorations, and paints a separate front canvas. Every random choice
 * draws from the one TRandom passed in. Placing comes first, because stocking, decoys and front
 * things all read the item spots to copy their colours or keep clear of them.
 */
#include "tools/mkcontent/rooms.h"

#include <algorithm>
#include <cmath>

#include "tools/mkcontent/items.h"
#include "tools/mkcontent/vectortext.h"

namespace mkcontent {
namespace {

// The painted stock: small things of a shop's trade, drawn into a box
// standing on a shelf.
enum Thing { kJar, kParcel, kBooks, kPlant, kBall, kPlates, kTin, kLoaf, kFrame, kBasket, kRoll, kSweets, kJug, kBlock, kShoe, kHammer, kFlowers };

// How the room is furnished; each can be mirrored.
enum Layout { kWallShelves, kCabinets, kTiers, kCounter };

// The wall's paper.
enum Wallpaper { kStripes, kDiamonds, kDots, kPanels, kBricks, kTiles };

// One shop's look. stock[i] and colours[i] are chosen together by one index in StockShelves and
// DrawFront, so the three pairs must line up. trade is both the sign text and the ShopTrade
// result.
struct Shop {
  const char* trade;
  Rgba wall, floor, wood;
  Wallpaper paper;
  Layout layout;
  bool mirrored;
  Thing stock[3];
  Rgba colours[3];
};

// Builds an opaque colour. Each int is cast to uint8_t, so the arguments are meant to lie in 0 to
// 255, as every value in the table does.
constexpr Rgba C(int r, int g, int b) { return Rgba{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255}; }

// Indexed by scene - 1: ShopTrade accepts scenes 1 to 20 and DrawShopRoom wraps on 20, so both
// rely on there being exactly twenty rows.
const Shop kShops[20] = {
    {"GENERAL STORE", C(226, 210, 170), C(140, 96, 60), C(130, 86, 48), kStripes, kWallShelves, false, {kTin, kParcel, kJar}, {C(180, 60, 50), C(190, 150, 100), C(120, 160, 110)}},
    {"BAKERY", C(240, 214, 180), C(170, 120, 80), C(150, 100, 60), kTiles, kCounter, false, {kLoaf, kBasket, kPlates}, {C(200, 140, 70), C(170, 120, 60), C(240, 236, 226)}},
    {"BOOKSHOP", C(120, 60, 50), C(90, 60, 40), C(100, 64, 36), kPanels, kCabinets, false, {kBooks, kFrame, kPlant}, {C(70, 100, 150), C(200, 170, 90), C(80, 140, 70)}},
    {"FLORIST", C(190, 220, 180), C(150, 130, 100), C(160, 130, 90), kDots, kTiers, false, {kPlant, kFlowers, kBasket}, {C(70, 150, 70), C(220, 90, 130), C(180, 140, 80)}},
    {"TOY SHOP", C(180, 200, 240), C(170, 110, 70), C(200, 90, 60), kDiamonds, kWallShelves, true, {kBall, kBlock, kParcel}, {C(230, 70, 60), C(250, 200, 60), C(80, 130, 220)}},
    {"HATTER", C(200, 170, 200), C(120, 80, 70), C(90, 60, 70), kStripes, kTiers, true, {kParcel, kRoll, kFrame}, {C(150, 60, 120), C(90, 120, 180), C(200, 180, 120)}},
    {"ANTIQUES", C(110, 90, 70), C(80, 60, 40), C(110, 70, 40), kPanels, kWallShelves, true, {kFrame, kJug, kBooks}, {C(190, 150, 70), C(110, 140, 150), C(140, 60, 50)}},
    {"GROCER", C(220, 230, 200), C(150, 140, 120), C(140, 100, 60), kBricks, kCounter, true, {kBasket, kTin, kJar}, {C(190, 150, 90), C(200, 70, 60), C(220, 180, 60)}},
    {"HARDWARE", C(160, 170, 180), C(110, 110, 110), C(120, 110, 100), kBricks, kWallShelves, false, {kHammer, kTin, kParcel}, {C(90, 90, 100), C(60, 110, 170), C(180, 150, 100)}},
    {"POTTERY", C(230, 200, 170), C(160, 100, 70), C(150, 110, 80), kTiles, kTiers, false, {kJug, kPlates, kPlant}, {C(190, 110, 70), C(90, 130, 180), C(100, 150, 90)}},
    {"CLOCKMAKER", C(90, 80, 100), C(70, 60, 50), C(120, 80, 50), kDiamonds, kCabinets, false, {kFrame, kParcel, kJar}, {C(210, 180, 90), C(150, 110, 70), C(170, 170, 190)}},
    {"CANDLES", C(250, 230, 200), C(160, 120, 90), C(170, 120, 80), kDots, kCabinets, true, {kJar, kTin, kFlowers}, {C(240, 200, 120), C(200, 90, 80), C(230, 160, 190)}},
    {"TEA ROOM", C(200, 230, 220), C(150, 110, 90), C(140, 100, 80), kStripes, kWallShelves, true, {kPlates, kJug, kJar}, {C(240, 240, 250), C(120, 170, 200), C(160, 110, 80)}},
    {"COBBLER", C(150, 110, 80), C(100, 80, 60), C(90, 60, 40), kBricks, kCabinets, false, {kShoe, kParcel, kHammer}, {C(110, 70, 40), C(190, 160, 110), C(80, 80, 80)}},
    {"MUSIC SHOP", C(120, 40, 50), C(80, 50, 40), C(60, 40, 30), kPanels, kTiers, true, {kBooks, kFrame, kRoll}, {C(230, 220, 190), C(210, 170, 80), C(60, 60, 70)}},
    {"LAMPS", C(60, 60, 90), C(90, 70, 60), C(110, 80, 60), kDiamonds, kCounter, false, {kJar, kPlates, kPlant}, {C(250, 220, 130), C(200, 200, 210), C(80, 150, 90)}},
    {"APOTHECARY", C(200, 220, 200), C(130, 120, 100), C(100, 80, 60), kTiles, kCabinets, true, {kJar, kTin, kPlant}, {C(120, 180, 160), C(170, 90, 60), C(90, 140, 80)}},
    {"FABRICS", C(230, 190, 200), C(160, 120, 100), C(150, 100, 80), kStripes, kWallShelves, false, {kRoll, kBasket, kParcel}, {C(90, 110, 190), C(200, 160, 90), C(210, 100, 120)}},
    {"SWEETS", C(250, 200, 220), C(170, 120, 110), C(210, 120, 150), kDots, kTiers, false, {kSweets, kJar, kBall}, {C(240, 90, 120), C(150, 200, 230), C(250, 220, 80)}},
    {"CURIOSITIES", C(100, 70, 110), C(70, 50, 50), C(90, 60, 50), kPanels, kCounter, true, {kFrame, kJug, kBooks}, {C(200, 160, 80), C(90, 150, 140), C(170, 80, 70)}},
};

// A surface things stand on: from x0 to x1, its top at y; `headroom` is the
// height free above it.
struct Surface {
  // Coordinates are in pixels of the 800 by 600 room, with x0 below x1. Things stand with their
  // bottoms on y, and headroom limits how tall they may be drawn.
  float x0, x1, y, headroom;
};

// Maps NextFloat linearly onto the span from lo to hi. Callers that position things check first
// that the span is not reversed, as PlaceItems does with its width test.
float Rand(TRandom* random, float lo, float hi) { return lo + (hi - lo) * random->NextFloat(); }

// One painted thing in the box of width w and height h whose bottom middle
// is (cx, bottom).
void DrawThing(Canvas* c, Thing thing, float cx, float bottom, float w, float h, Rgba col, TRandom* random) {
  // All shapes below are fractions of w and h, measured from the left edge x and the box top, so
  // each thing scales with the box it is given.
  const float x = cx - w / 2, top = bottom - h;
  // dark and light are shades of the thing's own colour, and paper is the shared colour for labels
  // and pictures.
  const Rgba dark = Shade(col, 0.65f), light = Shade(col, 1.3f), paper{245, 236, 210, 255};
  switch (thing) {
    case kJar:
      c->Fill(Path().RoundRect(x, top + h * 0.18f, w, h * 0.82f, w * 0.2f), Shade(col, 0.9f));
      c->Fill(Path().RoundRect(x + w * 0.1f, top, w * 0.8f, h * 0.2f, 3), dark);
      c->Fill(Path().Rect(x + w * 0.2f, top + h * 0.45f, w * 0.6f, h * 0.25f), paper);
      c->Fill(Path().Rect(x + w * 0.12f, top + h * 0.28f, w * 0.1f, h * 0.5f), Rgba{255, 255, 255, 90});
      break;
    case kParcel:
      c->Fill(Path().Rect(x, top, w, h), col);
      c->Fill(Path().Rect(x, top, w, h * 0.12f), dark);
      c->Fill(Path().Rect(cx - w * 0.06f, top, w * 0.12f, h), light);
      break;
    case kBooks: {
      // Spines are added left to right, 4 to 9 wide with 0.5 gaps, until within 3 px of the right
      // edge. The last spine can therefore reach up to 6 px past the box.
      float bx = x;
      while (bx < x + w - 3) {
        const float bw = Rand(random, 4, 9), bh = h * Rand(random, 0.7f, 1.0f);
        const Rgba spine = Shade(col, Rand(random, 0.6f, 1.35f));
        c->Fill(Path().Rect(bx, bottom - bh, bw, bh), spine);
        c->Fill(Path().Rect(bx, bottom - bh * 0.8f, bw, 2), Shade(spine, 0.6f));
        bx += bw + 0.5f;
      }
      break;
    }
    case kPlant:
      for (int leaf = 0; leaf < 5; ++leaf) {
        // Leaf angles run from -2.6 to -0.4 radians in steps of 0.55, fanning across the upper
        // half. Each leaf is drawn a shade lighter than the last, from 0.8 to 1.2.
        const float a = -2.6f + leaf * 0.55f;
        c->Fill(Path().Ellipse(cx + std::cos(a) * w * 0.28f, top + h * 0.35f + std::sin(a) * h * 0.2f, w * 0.2f, h * 0.16f), Shade(col, 0.8f + leaf * 0.1f));
      }
      c->Fill(Path().Polygon({{x + w * 0.2f, top + h * 0.55f}, {x + w * 0.8f, top + h * 0.55f}, {x + w * 0.7f, bottom}, {x + w * 0.3f, bottom}}), C(180, 100, 60));
      break;
    case kBall: {
      // The radius is half the smaller side, so the ball always fits the box and rests on its
      // bottom.
      const float r = std::min(w, h) / 2;
      c->Fill(Path().Ellipse(cx, bottom - r, r, r), col);
      c->Fill(Path().Segment(cx - r, bottom - r, cx + r, bottom - r, r * 0.3f), light);
      break;
    }
    case kPlates:
      // Plates stack upward in steps of 0.14h while above top + 0.2h. Only the first plate, drawn
      // at py == bottom, is dark. With h = 50 the stack holds six plates, at bottom minus 0, 7,
      // 14, 21, 28 and 35.
      for (float py = bottom; py > top + h * 0.2f; py -= h * 0.14f) c->Fill(Path().Ellipse(cx, py - h * 0.06f, w / 2, h * 0.08f), py == bottom ? dark : col);
      c->Fill(Path().Ellipse(cx, top + h * 0.5f, w * 0.32f, h * 0.45f), WithAlpha(light, 200));
      break;
    case kTin:
      c->Fill(Path().Rect(x, top + h * 0.08f, w, h * 0.92f), col);
      c->Fill(Path().Ellipse(cx, top + h * 0.08f, w / 2, h * 0.08f), light);
      c->Fill(Path().Rect(x, top + h * 0.4f, w, h * 0.3f), paper);
      break;
    case kLoaf:
      c->Fill(Path().Ellipse(cx, bottom - h * 0.3f, w / 2, h * 0.3f), col);
      c->Fill(Path().Rect(x, bottom - h * 0.3f, w, h * 0.3f), col);
      // Three parallel slashes across the loaf's upper half, each shifted 0.22w to the right.
      for (int cut = 0; cut < 3; ++cut) c->Fill(Path().Segment(x + w * (0.25f + cut * 0.22f), bottom - h * 0.5f, x + w * (0.35f + cut * 0.22f), bottom - h * 0.3f, 2), dark);
      break;
    case kFrame:
      c->Fill(Path().Rect(x, top, w, h), col);
      // The inner picture mixes paper with a second colour by a random amount, so frames on one
      // shelf differ.
      c->Fill(Path().Rect(x + w * 0.14f, top + h * 0.14f, w * 0.72f, h * 0.72f), Mix(paper, C(110, 150, 190), Rand(random, 0, 1)));
      c->Fill(Path().Ellipse(cx, top + h * 0.6f, w * 0.22f, h * 0.16f), C(90, 140, 80));
      break;
    case kBasket:
      c->Fill(Path().Polygon({{x, top + h * 0.35f}, {x + w, top + h * 0.35f}, {x + w * 0.85f, bottom}, {x + w * 0.15f, bottom}}), col);
      // Weave lines every 5 px from just below the rim to the bottom.
      for (float ly = top + h * 0.45f; ly < bottom; ly += 5) c->Fill(Path().Rect(x + w * 0.1f, ly, w * 0.8f, 1.5f), dark);
      c->Stroke(Path().Ellipse(cx, top + h * 0.35f, w * 0.35f, h * 0.32f), 2.5f, dark);
      break;
    case kRoll:
      c->Fill(Path().Rect(x, top, w, h), col);
      for (float ly = top + 4; ly < bottom; ly += 6) c->Fill(Path().Rect(x, ly, w, 1.5f), light);
      c->Fill(Path().Rect(x + w - 4, top, 4, h), dark);
      break;
    case kSweets:
      for (int s = 0; s < 7; ++s) {
        const float sx = x + w * Rand(random, 0.15f, 0.85f), sy = bottom - h * Rand(random, 0.1f, 0.6f);
        c->Fill(Path().Ellipse(sx, sy, w * 0.13f, w * 0.13f), Shade(col, Rand(random, 0.7f, 1.3f)));
      }
      c->Fill(Path().RoundRect(x, top, w, h, 6), WithAlpha(C(230, 240, 250), 90));
      break;
    case kJug:
      c->Fill(Path().Ellipse(cx, bottom - h * 0.35f, w * 0.45f, h * 0.35f), col);
      c->Fill(Path().Rect(cx - w * 0.2f, top, w * 0.4f, h * 0.4f), col);
      c->Stroke(Path().Ellipse(cx + w * 0.42f, bottom - h * 0.5f, w * 0.12f, h * 0.16f), 2.5f, dark);
      break;
    case kBlock:
      // A square block of side min(w, h) stands at the bottom of the box, whatever the box's
      // shape, with a star centred on it.
      c->Fill(Path().Rect(x, top + h - std::min(w, h), w, std::min(w, h)), col);
      c->Fill(Path().Star(cx, bottom - std::min(w, h) / 2, std::min(w, h) * 0.3f, std::min(w, h) * 0.14f, 5), paper);
      break;
    case kShoe:
      c->Fill(Path().Polygon({{x, bottom}, {x, top + h * 0.3f}, {x + w * 0.4f, top + h * 0.3f}, {x + w * 0.5f, top + h * 0.6f}, {x + w, top + h * 0.7f}, {x + w, bottom}}), col);
      c->Fill(Path().Rect(x, bottom - 3, w, 3), dark);
      break;
    case kHammer:
      // The handle is at least 3 px thick, so it stays visible in narrow boxes.
      c->Fill(Path().Segment(cx, bottom, cx, top + h * 0.2f, std::max(3.0f, w * 0.15f)), C(150, 110, 70));
      c->Fill(Path().Rect(cx - w / 2, top, w, h * 0.22f), col);
      break;
    case kFlowers:
      c->Fill(Path().Polygon({{x + w * 0.25f, top + h * 0.6f}, {x + w * 0.75f, top + h * 0.6f}, {x + w * 0.65f, bottom}, {x + w * 0.35f, bottom}}), C(90, 110, 150));
      for (int f = 0; f < 4; ++f) {
        // Four heads sit at 0.2w to 0.8w across, at random heights in the top third. Their stems
        // all meet at the vase mouth.
        const float fx = x + w * (0.2f + f * 0.2f), fy = top + h * Rand(random, 0.1f, 0.35f);
        c->Fill(Path().Segment(fx, fy, cx, top + h * 0.62f, 1.5f), C(70, 130, 60));
        c->Fill(Path().Star(fx, fy, w * 0.14f, w * 0.07f, 5), Shade(col, Rand(random, 0.8f, 1.2f)));
      }
      break;
  }
}

// The wall, its paper and the floor below `floorY`.
void DrawWallAndFloor(Canvas* c, const Shop& shop, int floorY) {
  // The room is drawn in fixed 800 by 600 coordinates: the wall runs from the top down to floorY,
  // and the floor from there to 600.
  c->VerticalGradient(0, 0, 800, floorY, shop.wall, Shade(shop.wall, 0.8f));
  // Pattern ink contrasts with the wall. A channel sum over 450 gets faint dark ink: the general
  // store's wall sums to 606. Otherwise it gets faint light ink: the bookshop's sums to 230.
  const Rgba ink = shop.wall.r + shop.wall.g + shop.wall.b > 450 ? Rgba{90, 60, 40, 40} : Rgba{255, 240, 210, 36};
  switch (shop.paper) {
    case kStripes:
      for (int x = 0; x < 800; x += 36) c->FillRect(x, 0, 10, floorY, ink);
      break;
    case kDiamonds:
      // Alternate rows shift by half the spacing. The row at y = 20 starts at x 0, and the row at
      // y = 64 starts at x 22.
      for (int y = 20; y < floorY; y += 44)
        for (int x = (y / 44 % 2) * 22; x < 800; x += 44) c->Fill(Path().Star(static_cast<float>(x), static_cast<float>(y), 9, 4, 4), ink);
      break;
    case kDots:
      for (int y = 14; y < floorY; y += 28)
        for (int x = (y / 28 % 2) * 14; x < 800; x += 28) c->Fill(Path().Ellipse(static_cast<float>(x), static_cast<float>(y), 4, 4), ink);
      break;
    case kPanels:
      for (int x = 10; x < 800; x += 110) c->Stroke(Path().Rect(static_cast<float>(x), 40, 90, static_cast<float>(floorY - 80)), 3, ink);
      break;
    case kBricks:
      // Brick courses are 20 px tall, with vertical joints every 48 px, offset by 24 on odd rows.
      for (int row = 0; row * 20 < floorY; ++row) {
        c->FillRect(0, row * 20, 800, 2, ink);
        for (int x = (row % 2) * 24; x < 800; x += 48) c->FillRect(x, row * 20, 2, 20, ink);
      }
      break;
    case kTiles:
      for (int y = 0; y < floorY; y += 32) c->FillRect(0, y, 800, 2, ink);
      for (int x = 0; x < 800; x += 32) c->FillRect(x, 0, 2, floorY, ink);
      break;
  }
  c->VerticalGradient(0, floorY, 800, 600 - floorY, shop.floor, Shade(shop.floor, 0.6f));
  // Floorboard lines every 22 px, starting 14 px below the wall's bottom.
  for (int y = floorY + 14; y < 600; y += 22) c->FillRect(0, y, 800, 2, Shade(shop.floor, 0.5f));
}

// A shelf board with its shadow and brackets.
void DrawShelf(Canvas* c, const Surface& s, Rgba wood) {
  // Surface floats are truncated to whole pixels for the rectangle fills.
  const int x0 = static_cast<int>(s.x0), w = static_cast<int>(s.x1 - s.x0), y = static_cast<int>(s.y);
  c->FillRect(x0, y + 10, w, 8, Rgba{0, 0, 0, 50});
  c->FillRect(x0, y, w, 10, wood);
  c->FillRect(x0, y, w, 2, Shade(wood, 1.25f));
  // Triangular brackets every 150 px under the board, starting 20 px in and stopping 10 px short
  // of the end.
  for (int bx = x0 + 20; bx < x0 + w - 10; bx += 150) c->Fill(Path().Polygon({{float(bx), float(y + 10)}, {float(bx + 10), float(y + 10)}, {float(bx), float(y + 26)}}), Shade(wood, 0.6f));
}

// The furniture of the layout and the surfaces it offers (before mirroring).
// `lift` raises the shelves a little, shop by shop.
std::vector<Surface> Furnish(Canvas* c, const Shop& shop, float lift, int* floorY) {
  const Rgba wood = shop.wood, dark = Shade(wood, 0.55f);
  std::vector<Surface> surfaces;
  switch (shop.layout) {
    case kWallShelves:
      *floorY = 440;
      DrawWallAndFloor(c, shop, *floorY);
      // Three full-width shelves 105 px apart, raised by lift. Their 96 px headroom keeps stock
      // below the shelf above.
      for (float y : {180.0f, 285.0f, 390.0f}) surfaces.push_back({30, 770, y - lift, 96});
      c->FillRect(440, 478, 350, 122, Shade(wood, 0.8f));
      c->FillRect(430, 470, 370, 12, wood);
      // The top of the right-hand counter is itself a surface. At y 470 it gets no shelf board
      // from the loop at the end.
      surfaces.push_back({440, 780, 470, 76});
      break;
    case kCabinets:
      *floorY = 470;
      DrawWallAndFloor(c, shop, *floorY);
      for (float x0 : {16.0f, 492.0f}) {
        c->FillRect(static_cast<int>(x0), 60, 292, 430, dark);
        c->FillRect(static_cast<int>(x0) + 8, 68, 276, 414, Shade(wood, 0.75f));
        c->FillRect(static_cast<int>(x0), 52, 292, 12, wood);
        // Each cabinet offers four inner shelves 95 px apart with 80 px headroom, inset 8 px from
        // the cabinet sides.
        for (float y : {140.0f, 235.0f, 330.0f, 425.0f}) surfaces.push_back({x0 + 8, x0 + 284, y - lift, 80});
      }
      c->FillRect(316, 472, 168, 10, wood);
      for (int leg : {322, 470}) c->FillRect(leg, 482, 8, 118, dark);
      // The small table between the cabinets. Its legs are drawn, but its y of 470 keeps the end
      // loop from adding a shelf board.
      surfaces.push_back({320, 480, 470, 100});
      break;
    case kTiers:
      *floorY = 430;
      DrawWallAndFloor(c, shop, *floorY);
      // Three stepped tiers that narrow as they rise, each painted as a block down to the bottom
      // edge. Lower tiers are lighter: the shade is 0.86 at y 240 and 0.98 at y 420. The tiers
      // ignore lift.
      for (const Surface& s : {Surface{300, 500, 240, 80}, Surface{240, 560, 330, 80}, Surface{180, 620, 420, 80}}) {
        c->FillRect(static_cast<int>(s.x0), static_cast<int>(s.y), static_cast<int>(s.x1 - s.x0), 600 - static_cast<int>(s.y), Shade(wood, 0.7f + s.y / 1500));
        c->FillRect(static_cast<int>(s.x0), static_cast<int>(s.y), static_cast<int>(s.x1 - s.x0), 8, wood);
        surfaces.push_back(s);
      }
      // Side shelves get their boards drawn here, because the loop at the end skips the kTiers
      // layout.
      for (const Surface& s : {Surface{20, 250, 160, 110}, Surface{550, 780, 160, 110}, Surface{20, 200, 280, 110}, Surface{600, 780, 280, 110}}) {
        DrawShelf(c, s, wood);
        surfaces.push_back(s);
      }
      // Corner spots on the floor, with 150 px headroom for taller things.
      surfaces.push_back({20, 160, 488, 150});
      surfaces.push_back({640, 780, 488, 150});
      break;
    case kCounter:
      *floorY = 420;
      DrawWallAndFloor(c, shop, *floorY);
      for (float y : {150.0f, 250.0f}) surfaces.push_back({30, 770, y - lift, 90});
      c->FillRect(60, 400, 680, 200, Shade(wood, 0.8f));
      for (int p = 80; p < 740; p += 110) c->FillRect(p, 420, 90, 180, Shade(wood, 0.7f));
      c->FillRect(50, 392, 700, 12, wood);
      surfaces.push_back({60, 740, 392, 120});
      // Narrow 50 px floor spots at either end of the counter.
      surfaces.push_back({6, 56, 488, 80});
      surfaces.push_back({744, 794, 488, 80});
      break;
  }
  // Boards go only under shelf-like surfaces. The tests reject tall headroom (counter and table
  // tops), the kTiers layout (already drawn), and any y of 460 or more (floor spots and the 470
  // tops).
  for (const Surface& s : surfaces)
    if (s.headroom < 100 && shop.layout != kTiers && s.y < 460) DrawShelf(c, s, wood);
  return surfaces;
}

// The picture flipped left to right.
Canvas Mirror(const Canvas& in) {
  Canvas out(in.Width(), in.Height());
  for (int y = 0; y < in.Height(); ++y)
    for (int x = 0; x < in.Width(); ++x) {
      // Output column x takes input column width - 1 - x. With width 800, column 0 takes column
      // 799.
      const Rgba p = in.At(in.Width() - 1 - x, y);
      // Fully transparent pixels are skipped, and the rest are blended at full strength.
      if (p.a) out.Blend(x, y, p, 1.0f);
    }
  return out;
}

// True when a point lies within 56 px, in both x and y, of (400, 315). It is called with an item's
// centre.
bool NearTutorialButton(float x, float middleY) { return std::abs(x - 400) < 56 && std::abs(middleY - 315) < 56; }

// Places for the items, each on a surface, apart from each other and from
// where the tutorials put their button. False when the room has no room.
bool PlaceItems(const std::vector<Surface>& surfaces, const std::vector<ItemForRoom>& items, TRandom* random,
                std::vector<ItemSpot>* spots) {
  // A span an item claims on one surface, widened 14 px on each side so neighbouring items keep a
  // gap.
  struct Taken {
    size_t surface;
    float x0, x1;
  };
  std::vector<Taken> taken;
  // Every item gets a slot up front, and a failed placement leaves the caller to clear them.
  spots->assign(items.size(), ItemSpot{});
  // Spread over the surfaces: each item tries the surfaces in a shuffled
  // order that starts where the last one left off.
  std::vector<size_t> order(surfaces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Fisher–Yates shuffle of the surface indices.
  for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[static_cast<size_t>(random->RangeInt(0, static_cast<int>(i)))]);
  size_t next = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const float size = static_cast<float>(items[i].size);
    bool placed = false;
    for (int attempt = 0; attempt < 400 && !placed; ++attempt) {
      // Attempts walk the shuffled order cyclically from next. A surface can come up many times
      // within the 400 attempts, each time with a new random x.
      const size_t si = order[(next + static_cast<size_t>(attempt)) % order.size()];
      const Surface& s = surfaces[si];
      // Skips surfaces too low or too narrow. Requiring width of at least size + 12 keeps the x
      // range below from reversing: with size 40 on a 60 px surface, x falls between x0 + 26 and
      // x1 - 26.
      if (s.headroom < size + 4 || s.x1 - s.x0 < size + 12) continue;
      const float x = Rand(random, s.x0 + size / 2 + 6, s.x1 - size / 2 - 6);
      const float x0 = x - size / 2 - 14, x1 = x + size / 2 + 14;
      const bool clash = std::any_of(taken.begin(), taken.end(), [&](const Taken& t) { return t.surface == si && x0 < t.x1 && t.x0 < x1; });
      // Rejects spans overlapping an earlier item on the same surface, centres near the tutorial
      // button, and surfaces whose y is below 490.
      if (clash || NearTutorialButton(x, s.y - size / 2) || s.y > 490) continue;
      taken.push_back({si, x0, x1});
      (*spots)[i] = ItemSpot{static_cast<int>(x), static_cast<int>(s.y), items[i].size};
      // The next item starts one past the surface just used, spreading items over the shuffled
      // order.
      next = (next + static_cast<size_t>(attempt) + 1) % order.size();
      placed = true;
    }
    // One item without a place fails the whole room.
    if (!placed) return false;
  }
  return true;
}

// Fills every surface with stock, a back row and a front row; stock next to
// an item takes the item's colour now and then, so the item stands among
// look-alikes.
void StockShelves(Canvas* c, const Shop& shop, const std::vector<Surface>& surfaces, const std::vector<ItemSpot>& spots,
                  const std::vector<ItemForRoom>& items, TRandom* random) {
  // Row 0 is the back row. It is drawn first over every surface, so row 1 overlaps it.
  for (int row = 0; row < 2; ++row) {
    for (const Surface& s : surfaces) {
      float x = s.x0 + Rand(random, 2, 10);
      while (x < s.x1 - 14) {
        // Widths are 16 to 42 px, clipped so a thing never passes x1 - 2.
        const float w = std::min(Rand(random, 16, 42), s.x1 - x - 2);
        // Height is capped by headroom - 6, and the front row is 80% of that. With headroom 96, w
        // = 30 and factor 1.2, the back thing is 36 tall and the front one 28.8.
        const float h = std::min(s.headroom - 6, w * Rand(random, 0.8f, 1.6f)) * (row == 0 ? 1.0f : 0.8f);
        // One index picks both the stock kind and its colour.
        const int pick = random->RangeInt(0, 2);
        Rgba colour = Shade(shop.colours[pick], Rand(random, 0.8f, 1.15f));
        for (size_t i = 0; i < spots.size(); ++i) {
          // near is the gap from this thing's centre to the item's edge. On the item's own surface
          // and within 40 px, each item has an even chance of lending its body colour.
          const float near = std::abs(x + w / 2 - static_cast<float>(spots[i].x)) - static_cast<float>(spots[i].size) / 2;
          if (std::abs(static_cast<float>(spots[i].y) - s.y) < 1 && near < 40 && random->RangeInt(0, 1) == 0) colour = items[i].body;
        }
        // The back row is darkened, so the front row reads as nearer.
        if (row == 0) colour = Shade(colour, 0.8f);
        DrawThing(c, shop.stock[pick], x + w / 2, s.y + (row == 0 ? 0.0f : 1.0f), w, h, colour, random);
        // Back-row gaps run from -2 to 3 px, so things touch or overlap. Front-row gaps run from 4
        // to 16 px.
        x += w + Rand(random, row == 0 ? -2.0f : 4.0f, row == 0 ? 3.0f : 16.0f);
      }
    }
  }
}

// Objects like the listed ones but of kinds the list does not name, a
// little smaller, standing in the stock away from the items.
void PaintDecoys(Canvas* c, const std::vector<Surface>& surfaces, const std::vector<ItemSpot>& spots,
                 const std::vector<int>& decoys, TRandom* random) {
  // Each decoy kind gets up to 40 tries at a random surface. If none fits, that decoy is left out.
  for (int kind : decoys) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      const Surface& s = surfaces[static_cast<size_t>(random->RangeInt(0, static_cast<int>(surfaces.size()) - 1))];
      const int size = random->RangeInt(30, 44);
      if (s.headroom < static_cast<float>(size) + 4 || s.x1 - s.x0 < static_cast<float>(size) + 8) continue;
      const float x = Rand(random, s.x0 + static_cast<float>(size) / 2 + 2, s.x1 - static_cast<float>(size) / 2 - 2);
      // A place counts as clear only if it keeps at least 6 px from every item on the same
      // surface.
      const bool clear = std::none_of(spots.begin(), spots.end(), [&](const ItemSpot& spot) {
        return std::abs(static_cast<float>(spot.y) - s.y) < 1 &&
               std::abs(static_cast<float>(spot.x) - x) < static_cast<float>(size + spot.size) / 2 + 6;
      });
      if (!clear) continue;
      ItemLook look = RandomLook(random);
      // Darkening the random look keeps decoys slightly apart from the real items.
      look.body = Shade(look.body, 0.85f);
      // Centred on x with its bottom one pixel below the surface line.
      c->Draw(DrawItem(kind, look, size), static_cast<int>(x) - size / 2, static_cast<int>(s.y) - size + 1);
      break;
    }
  }
}

// Things on the walls above the shelves: bunting, and the shop's sign.
void DecorateWall(Canvas* c, const Shop& shop, int scene) {
  // The flag colour index is offset by scene, so consecutive scenes start the bunting on different
  // colours.
  const Rgba flags[3] = {shop.colours[0], shop.colours[1], Shade(shop.wood, 1.4f)};
  c->Fill(Path().Segment(0, 12, 800, 12, 2), Shade(shop.wood, 0.5f));
  // 28 flags 29 px apart from x = 8. The last starts at 791.
  for (int i = 0; i < 28; ++i) {
    const float x = 8.0f + i * 29.0f;
    c->Fill(Path().Polygon({{x, 12}, {x + 22, 12}, {x + 11, 34}}), flags[(i + scene) % 3]);
  }
  // Built once on first use and shared by all later calls.
  static const VectorText text;
  // The sign is the text's width at size 22 plus 22 px margin each side, centred at x = 400. Below
  // it come a shadow offset 3 px, then the board, then a lighter panel inset 4 px.
  const float width = text.Measure(shop.trade, 22) + 44;
  c->Fill(Path().RoundRect(400 - width / 2 + 3, 43, width, 36, 8), Rgba{0, 0, 0, 70});
  c->Fill(Path().RoundRect(400 - width / 2, 40, width, 36, 8), Shade(shop.wood, 0.7f));
  c->Fill(Path().RoundRect(400 - width / 2 + 4, 44, width - 8, 28, 6), Rgba{245, 232, 200, 255});
  text.DrawCentred(c, shop.trade, 400, 58, 22, Shade(shop.wood, 0.45f));
}

// Things standing in front: one beside some of the items, covering a side
// of it below its middle, and more in front of the stock elsewhere.
void DrawFront(Canvas* c, const Shop& shop, int scene, const std::vector<Surface>& surfaces, const std::vector<ItemSpot>& spots,
               TRandom* random) {
  for (size_t i = 0; i < spots.size(); ++i) {
    if (scene == 1 && i == 0) continue;  // the item the first lesson points at stays in the clear
    // For scene 1, item 2 is skipped here, and item 0 by the line above.
    if ((i + static_cast<size_t>(scene)) % 3 == 0) continue;  // two in three
    const float size = static_cast<float>(spots[i].size);
    // The front thing spans 0.45 to 0.6 of the item's size in width and 0.3 to 0.45 in height, so
    // it only covers the item's lower part.
    const float w = size * Rand(random, 0.45f, 0.6f), h = size * Rand(random, 0.3f, 0.45f);
    const float side = random->RangeInt(0, 1) ? 1.0f : -1.0f;
    // Its near edge sits 2 px plus 4% of the size from the item's centre. With size 50 and w = 25
    // it spans from 4 to 29 px right of centre, covering the item's right half.
    const float cx = static_cast<float>(spots[i].x) + side * (size * 0.04f + 2 + w / 2);
    const int pick = random->RangeInt(0, 2);
    // Drawn 2 px below the surface line, so it reads as standing in front.
    DrawThing(c, shop.stock[pick], cx, static_cast<float>(spots[i].y) + 2, w, h, shop.colours[pick], random);
  }
  for (const Surface& s : surfaces) {
    for (int n = 0; n < 3; ++n) {
      // Three tries per surface, with height capped at headroom - 10.
      const float w = Rand(random, 18, 34), h = std::min(s.headroom - 10, w * Rand(random, 0.6f, 1.1f));
      const float x = Rand(random, s.x0 + w / 2, s.x1 - w / 2);
      // Rejects a place whose box overlaps any item, with a 4 px margin across and overlapping
      // vertical ranges. This keeps these front things from hiding items.
      const bool clear = std::none_of(spots.begin(), spots.end(), [&](const ItemSpot& spot) {
        return std::abs(static_cast<float>(spot.y) - s.y) < 120 && std::abs(static_cast<float>(spot.x) - x) < w / 2 + static_cast<float>(spot.size) / 2 + 4 &&
               s.y - h < static_cast<float>(spot.y) && s.y > static_cast<float>(spot.y - spot.size);
      });
      if (!clear) continue;
      const int pick = random->RangeInt(0, 2);
      DrawThing(c, shop.stock[pick], x, s.y + 2, w, h, Shade(shop.colours[pick], 1.1f), random);
    }
  }
}

}  // namespace

// Scenes outside 1 to 20 get an empty trade.
std::string ShopTrade(int scene) { return scene >= 1 && scene <= 20 ? kShops[scene - 1].trade : ""; }

Room DrawShopRoom(int scene, const std::vector<ItemForRoom>& items, const std::vector<int>& decoys, TRandom* random) {
  // Scenes past 20 wrap around, so scene 21 uses the first shop again.
  const Shop& shop = kShops[(scene - 1) % 20];
  Room room;
  int floorY = 440;
  // lift is scene * 7 % 17, which ranges from 0 to 16: scene 3 gives 4. Furnish overwrites floorY.
  std::vector<Surface> surfaces = Furnish(&room.back, shop, static_cast<float>(scene * 7 % 17), &floorY);
  if (shop.mirrored) {
    room.back = Mirror(room.back);
    // Surface ends map through 800 - x and swap, so x0 stays below x1: {440, 780} becomes {20,
    // 360}.
    for (Surface& s : surfaces) s = Surface{800 - s.x1, 800 - s.x0, s.y, s.headroom};
  }
  // A failed placement still yields a furnished and stocked room, just with no spots.
  if (!PlaceItems(surfaces, items, random, &room.spots)) room.spots.clear();
  // The order matters. Stock needs the spots for its colours, and decoys go over the stock but
  // keep clear of the items.
  StockShelves(&room.back, shop, surfaces, room.spots, items, random);
  PaintDecoys(&room.back, surfaces, room.spots, decoys, random);
  DecorateWall(&room.back, shop, scene);
  // Front things go on their own canvas, room.front, not on the back picture.
  DrawFront(&room.front, shop, scene, surfaces, room.spots, random);
  return room;
}

}  // namespace mkcontent
