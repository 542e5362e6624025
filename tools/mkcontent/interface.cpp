// The interface's pictures: cursors, buttons in their four states, panels,
// the dialog box, the HUD bar and hint meter, strikes, digits and price tags.
#include <string>
#include <vector>

#include "tools/mkcontent/animation.h"
#include "tools/mkcontent/output.h"
#include "tools/mkcontent/vectortext.h"

namespace mkcontent {
namespace {

const Rgba kInk{40, 28, 20, 255};
const Rgba kGold{232, 184, 72, 255};
const Rgba kCream{250, 240, 214, 255};
const Rgba kWood{140, 92, 52, 255};

Canvas Arrow(bool soft) {
  Canvas c(32, 32);
  Path arrow;
  arrow.Polygon({{1, 1}, {1, 24}, {7, 18}, {11, 28}, {15, 26}, {11, 17}, {19, 17}});
  if (soft) c.Stroke(arrow, 5, Rgba{255, 220, 120, 90});
  c.Stroke(arrow, 2, soft ? Rgba{90, 60, 20, 255} : Rgba{0, 0, 0, 255});
  c.Fill(arrow, soft ? Rgba{255, 244, 200, 255} : Rgba{255, 255, 255, 255});
  return c;
}

// A framed board: a shadow, a rim, a face with a gentle light from above.
Canvas Panel(int w, int h, Rgba face, Rgba rim, float radius) {
  Canvas c(w, h);
  Path shadow, outer, inner;
  shadow.RoundRect(4, 6, static_cast<float>(w - 6), static_cast<float>(h - 7), radius);
  outer.RoundRect(1, 1, static_cast<float>(w - 6), static_cast<float>(h - 8), radius);
  inner.RoundRect(6, 6, static_cast<float>(w - 16), static_cast<float>(h - 18), radius * 0.7f);
  c.Fill(shadow, Rgba{0, 0, 0, 90});
  c.Fill(outer, rim);
  c.Fill(inner, face);
  Path gloss;
  gloss.RoundRect(10, 9, static_cast<float>(w - 24), static_cast<float>(h - 18) * 0.35f, radius * 0.5f);
  c.Fill(gloss, Rgba{255, 255, 255, 40});
  return c;
}

void MakeButtons(Output* out, const VectorText& text) {
  struct State {
    const char* name;
    Rgba face;
  };
  const State states[] = {{"normal", Rgba{86, 140, 70, 255}},
                          {"over", Rgba{120, 180, 96, 255}},
                          {"down", Rgba{60, 104, 50, 255}},
                          {"disabled", Rgba{140, 140, 140, 255}}};
  for (const State& state : states) {
    out->AddPicture("ui/button_" + std::string(state.name), Panel(200, 56, state.face, kGold, 18));
    out->AddPicture("ui/smallbutton_" + std::string(state.name), Panel(120, 44, state.face, kGold, 14));
  }
  // Round buttons with a symbol: arrows, check, close.
  struct Symbol {
    const char* name;
    std::vector<Point> shape;
  };
  const Symbol symbols[] = {
      // Arrows with a shaft: a bare triangle tilted a third of a right
      // angle (as the board falls away) reads as pointing sideways.
      {"arrowup", {{24, 8}, {37, 23}, {29, 23}, {29, 39}, {19, 39}, {19, 23}, {11, 23}}},
      {"arrowdown", {{24, 40}, {37, 25}, {29, 25}, {29, 9}, {19, 9}, {19, 25}, {11, 25}}},
      {"check", {{12, 24}, {18, 19}, {22, 26}, {33, 12}, {38, 17}, {22, 34}}},
      {"close", {{14, 18}, {18, 14}, {24, 20}, {30, 14}, {34, 18}, {28, 24}, {34, 30}, {30, 34}, {24, 28},
                 {18, 34}, {14, 30}, {20, 24}}},
  };
  for (const Symbol& symbol : symbols) {
    for (const State& state : states) {
      Canvas c(48, 48);
      c.Fill(Path().Ellipse(25, 26, 22, 22), Rgba{0, 0, 0, 80});
      c.Fill(Path().Ellipse(24, 24, 22, 22), kGold);
      c.Fill(Path().Ellipse(24, 24, 18, 18), state.face);
      c.Fill(Path().Polygon(symbol.shape), kCream);
      out->AddPicture("ui/" + std::string(symbol.name) + "_" + state.name, c);
    }
  }
  // The four minigame buttons of the chooser, each with its own mark.
  const char* games[] = {"pricebuilder", "priceguess", "pricematch", "sortitems"};
  const char* marks[] = {"123", "?", "=", "<>"};
  for (int g = 0; g < 4; ++g) {
    Canvas c = Panel(160, 120, Rgba{70, 110, 160, 255}, kGold, 16);
    text.DrawCentred(&c, marks[g], 77, 55, 44, kCream, 2, kInk);
    out->AddPicture("minigames/button_" + std::string(games[g]), c);
  }
}

void MakePanels(Output* out, const VectorText& text) {
  out->AddPicture("ui/panel", Panel(420, 320, kCream, kWood, 24));
  out->AddPicture("ui/summary", Panel(520, 420, kCream, kWood, 28));
  out->AddPicture("ui/playerboard", Panel(600, 440, kCream, kWood, 28));
  out->AddPicture("ui/tutorialbox", Panel(380, 200, Rgba{255, 250, 230, 255}, kGold, 20));
  out->AddPicture("ui/lessonbox", Panel(320, 104, Rgba{255, 250, 230, 255}, kGold, 16));
  out->AddPicture("dialogs/dialog", Panel(600, 180, Rgba{255, 250, 236, 255}, kWood, 24));
  Canvas bubble(320, 140);
  bubble.Fill(Path().RoundRect(4, 4, 310, 100, 30).MoveTo(60, 100).LineTo(90, 100).LineTo(50, 134), kInk);
  bubble.Fill(Path().RoundRect(8, 8, 302, 92, 26).MoveTo(64, 96).LineTo(84, 96).LineTo(54, 126), Rgba{255, 255, 255, 255});
  out->AddPicture("dialogs/bubble", bubble);
  // The dim behind a screen that opens over another one: the screens draw
  // it at its own size, centred, so it covers the whole screen.
  out->AddPicture("ui/scrim", Canvas(800, 600, Rgba{0, 0, 0, 160}));
  Canvas arrow(64, 48);
  arrow.Fill(Path().Polygon({{2, 16}, {36, 16}, {36, 2}, {62, 24}, {36, 46}, {36, 32}, {2, 32}}), Rgba{220, 40, 30, 255});
  out->AddPicture("ui/tutorialarrow", arrow);
  // Sliders: a groove and a knob.
  Canvas track(240, 24);
  track.Fill(Path().RoundRect(2, 6, 236, 12, 6), kWood);
  track.Fill(Path().RoundRect(4, 8, 232, 8, 4), Rgba{80, 50, 30, 255});
  out->AddPicture("ui/slidertrack", track);
  Canvas knob(28, 28);
  knob.Fill(Path().Ellipse(14, 14, 12, 12), kGold);
  knob.Fill(Path().Ellipse(12, 11, 5, 4), Rgba{255, 255, 255, 120});
  out->AddPicture("ui/sliderknob", knob);
  // The player list's upright groove: two rounded ends and a middle the
  // slider stretches between them.
  Canvas railTop(12, 8), railMiddle(12, 8), railBottom(12, 8);
  railTop.Fill(Path().RoundRect(0, 0, 12, 16, 6), kWood);
  railTop.Fill(Path().RoundRect(2, 2, 8, 14, 4), Rgba{80, 50, 30, 255});
  railMiddle.FillRect(0, 0, 12, 8, kWood);
  railMiddle.FillRect(2, 0, 8, 8, Rgba{80, 50, 30, 255});
  railBottom.Fill(Path().RoundRect(0, -8, 12, 16, 6), kWood);
  railBottom.Fill(Path().RoundRect(2, -8, 8, 14, 4), Rgba{80, 50, 30, 255});
  out->AddPicture("ui/railtop", railTop);
  out->AddPicture("ui/railmiddle", railMiddle);
  out->AddPicture("ui/railbottom", railBottom);
  // The currency symbol on a coin, the particle spark and the title logo.
  Canvas coin(32, 32);
  coin.Fill(Path().Ellipse(16, 16, 15, 15), Rgba{200, 150, 40, 255});
  coin.Fill(Path().Ellipse(16, 16, 12, 12), kGold);
  text.DrawCentred(&coin, "$", 16, 16, 20, Rgba{120, 80, 10, 255});
  out->AddPicture("ui/coin", coin);
  Canvas spark(16, 16);
  for (int r = 8; r >= 1; --r) spark.Fill(Path().Ellipse(8, 8, static_cast<float>(r), static_cast<float>(r)), Rgba{255, 255, 220, 40});
  out->AddPicture("particles/spark", spark);
}

void MakeHud(Output* out) {
  Canvas bar(800, 110);
  bar.VerticalGradient(0, 10, 800, 100, Rgba{120, 80, 46, 255}, Rgba{70, 44, 24, 255});
  bar.FillRect(0, 6, 800, 6, kGold);
  bar.FillRect(150, 22, 500, 80, Rgba{250, 240, 214, 230});
  out->AddPicture("hud/bar", bar);
  // The hint meter: a glass tube and its parts, each drawn alone so the
  // screen can stack them.
  const int w = 40, h = 80;
  Canvas base(w, h), fill(w, h), disabled(w, h), specular(w, h), hilight(w, h);
  base.Fill(Path().RoundRect(2, 2, w - 4, h - 4, 14), Rgba{60, 40, 30, 255});
  fill.Fill(Path().RoundRect(6, 6, w - 12, h - 12, 10), Rgba{80, 190, 255, 255});
  disabled.Fill(Path().RoundRect(6, 6, w - 12, h - 12, 10), Rgba{120, 120, 120, 255});
  specular.Fill(Path().RoundRect(9, 9, 7, h - 24, 4), Rgba{255, 255, 255, 110});
  hilight.Stroke(Path().RoundRect(3, 3, w - 6, h - 6, 13), 3, Rgba{255, 240, 120, 255});
  out->AddPicture("hud/meterbase", base);
  out->AddPicture("hud/meterfill", fill);
  out->AddPicture("hud/meterdisabled", disabled);
  out->AddPicture("hud/meterspecular", specular);
  out->AddPicture("hud/meterhilight", hilight);
  // Strikes, large and small, lit and dim.
  for (int large = 0; large < 2; ++large) {
    const int s = large ? 48 : 28;
    for (int on = 0; on < 2; ++on) {
      Canvas c(s, s);
      const float half = static_cast<float>(s) / 2;
      c.Fill(Path().Ellipse(half, half, half - 1, half - 1), on ? Rgba{200, 30, 30, 255} : Rgba{90, 80, 70, 255});
      const float k = half * 0.45f;
      c.Fill(Path().Segment(half - k, half - k, half + k, half + k, half * 0.3f), kCream);
      c.Fill(Path().Segment(half + k, half - k, half - k, half + k, half * 0.3f), kCream);
      out->AddPicture(std::string("hud/strike") + (large ? "large" : "small") + (on ? "on" : "off"), c);
    }
  }
}

// Digits 0 to 9 as animations (frame n shows n), large and small, and the
// price tag (plain, then lit).
void MakeDigits(Output* out, const VectorText& text) {
  struct Size {
    const char* name;
    int w, h;
    float font;
  };
  for (const Size& size : {Size{"numbers/digits", 32, 44, 40}, Size{"numbers/digitssmall", 18, 24, 22}}) {
    std::vector<AnimationFrame> frames;
    for (int d = 0; d <= 9; ++d) {
      Canvas c(size.w, size.h);
      text.DrawCentred(&c, std::to_string(d), size.w / 2.0f, size.h / 2.0f, size.font, kCream, size.font / 16, kInk);
      frames.push_back(AnimationFrame{c, size.w / 2, size.h / 2});
    }
    AddAnimation(out, size.name, frames);
  }
  std::vector<AnimationFrame> tags;
  for (int lit = 0; lit < 2; ++lit) {
    Canvas tag(96, 48);
    Path shape;
    shape.Polygon({{2, 24}, {22, 2}, {94, 2}, {94, 46}, {22, 46}});
    tag.Fill(shape, lit ? Rgba{255, 236, 150, 255} : Rgba{250, 226, 180, 255});
    tag.Stroke(shape, 2, kWood);
    tag.Fill(Path().Ellipse(16, 24, 4, 4), kWood);
    tags.push_back(AnimationFrame{tag, 0, 24});
  }
  AddAnimation(out, "numbers/pricetag", tags);
}

}  // namespace

void MakeInterface(Output* out) {
  VectorText text;
  out->AddPicture("cursor/pointer", Arrow(false));
  out->AddPicture("cursor/pointer_soft", Arrow(true));
  MakeButtons(out, text);
  MakePanels(out, text);
  MakeHud(out);
  MakeDigits(out, text);
}

}  // namespace mkcontent
