// The ten machines' symbols: one theme and palette per machine. Each symbol is a drawn subject
// (shapes with shading in a 100 × 100 box) on a card whose frame tells its pay group: plain for
// codes 1–3, silver for 4–6, gold with a glow for 7–9. Wild, scatter and bonus carry their word.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "assets/art.h"
#include "assets/generator_detail.h"
#include "assets/raster.h"
#include "assets/svg.h"

namespace mzo::assets::art {

using svg::num;

namespace {

// Gradients get ids unique to their symbol, so several symbols can share one document.
struct Ink {
  std::string prefix;
  std::string defs;
  int n = 0;
  std::string shaded(Color c) {
    std::string id = prefix + "g" + std::to_string(n++);
    defs += "<radialGradient id=\"" + id + "\" cx=\"0.38\" cy=\"0.32\" r=\"0.75\"><stop offset=\"0\" stop-color=\"" +
            svg::hex(shade(c, 1.7f)) + "\"/><stop offset=\"0.55\" stop-color=\"" + svg::hex(c) +
            "\"/><stop offset=\"1\" stop-color=\"" + svg::hex(shade(c, 0.55f)) + "\"/></radialGradient>";
    return "url(#" + id + ")";
  }
  std::string linear(Color top, Color bottom) {
    std::string id = prefix + "g" + std::to_string(n++);
    defs += "<linearGradient id=\"" + id + "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" +
            svg::hex(top) + "\"/><stop offset=\"1\" stop-color=\"" + svg::hex(bottom) + "\"/></linearGradient>";
    return "url(#" + id + ")";
  }
};

std::string line(Color c) { return "\" stroke=\"" + svg::hex(shade(c, 0.4f)) + "\" stroke-width=\"2.5\" stroke-linejoin=\"round\"/>"; }
std::string circle(Ink& k, double x, double y, double r, Color c) {
  return "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" fill=\"" + k.shaded(c) + line(c);
}
std::string ellipse(Ink& k, double x, double y, double rx, double ry, Color c, double rot = 0) {
  return "<ellipse cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" rx=\"" + num(rx) + "\" ry=\"" + num(ry) + "\" transform=\"rotate(" +
         num(rot) + " " + num(x) + " " + num(y) + ")\" fill=\"" + k.shaded(c) + line(c);
}
std::string path(Ink& k, const std::string& d, Color c) { return "<path d=\"" + d + "\" fill=\"" + k.shaded(c) + line(c); }
std::string stroke(const std::string& d, Color c, double w) {
  return "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + svg::hex(c) + "\" stroke-width=\"" + num(w) + "\" stroke-linecap=\"round\"/>";
}
std::string shine(double x, double y, double rx, double ry) {
  return "<ellipse cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" rx=\"" + num(rx) + "\" ry=\"" + num(ry) +
         "\" fill=\"#ffffff\" fill-opacity=\"0.45\"/>";
}
std::string starPath(double cx, double cy, double ro, double ri, int points) {
  std::string d;
  for (int i = 0; i < 2 * points; ++i) {
    double a = i * M_PI / points, r = i % 2 ? ri : ro;
    d += (i ? "L" : "M") + num(cx + r * std::sin(a)) + "," + num(cy - r * std::cos(a));
  }
  return d + "Z";
}

const Color kLeaf{70, 170, 60, 255}, kStem{120, 80, 30, 255}, kGold{245, 190, 40, 255}, kWhite{240, 240, 250, 255};

enum Shape {
  Cherry, Lemon, Orange, Grape, Strawberry, Melon, Bell, Star, Diamond, Heart, Clover, Horseshoe, Crown, Coin,
  Moon, Sun, Planet, Rocket, Fish, Shell, Anchor, Drop, Flame, Snowflake, Tree, Mushroom, Leaf, Flower, Key,
  Potion, Candy, Cupcake, Pyramid, Eye, Gift, Apple, Egg, Carrot, Ufo, Lollipop, Acorn, Ring, Bar, Seven
};

std::string draw(Ink& k, Shape s, Color c) {
  switch (s) {
    case Cherry:
      return stroke("M35,62 Q45,30 62,16 M68,64 Q64,36 62,16", kStem, 4) + path(k, "M62,16 Q80,8 88,20 Q74,26 62,16Z", kLeaf) +
             circle(k, 33, 68, 18, c) + circle(k, 68, 70, 18, c) + shine(28, 62, 5, 3) + shine(63, 64, 5, 3);
    case Lemon: return ellipse(k, 50, 52, 38, 28, c, -20) + shine(38, 40, 10, 5);
    case Orange:
      return circle(k, 50, 54, 36, c) + path(k, "M50,18 Q62,6 74,12 Q64,22 50,18Z", kLeaf) + shine(38, 40, 9, 6);
    case Grape: {
      std::string out = stroke("M50,8 L50,20", kStem, 4) + path(k, "M50,16 Q70,4 80,16 Q66,24 50,16Z", kLeaf);
      const double p[][2] = {{34, 30}, {52, 28}, {70, 30}, {42, 46}, {60, 46}, {30, 56}, {78, 54}, {50, 62}, {40, 78}, {60, 78}, {50, 92}};
      for (auto& q : p) out += circle(k, q[0], q[1] + 2, 11, c) + shine(q[0] - 3, q[1] - 2, 3, 2);
      return out;
    }
    case Strawberry: {
      std::string out = path(k, "M50,94 Q14,60 20,36 Q34,22 50,28 Q66,22 80,36 Q86,60 50,94Z", c);
      for (int i = 0; i < 9; ++i)
        out += "<ellipse cx=\"" + num(32 + (i % 3) * 17 + (i / 3 % 2) * 6) + "\" cy=\"" + num(42 + (i / 3) * 15) +
               "\" rx=\"2\" ry=\"3\" fill=\"#fff3a0\"/>";
      return out + path(k, "M30,30 L40,16 L50,26 L60,16 L70,30 Q50,40 30,30Z", kLeaf);
    }
    case Melon:
      return path(k, "M6,40 A44,44 0 0 0 94,40 Z", kLeaf) + path(k, "M14,40 A36,36 0 0 0 86,40 Z", c) +
             "<circle cx=\"36\" cy=\"52\" r=\"3\" fill=\"#222\"/><circle cx=\"52\" cy=\"60\" r=\"3\" fill=\"#222\"/><circle cx=\"66\" cy=\"50\" r=\"3\" fill=\"#222\"/>";
    case Bell:
      return path(k, "M50,10 Q76,12 78,48 Q80,70 92,78 L8,78 Q20,70 22,48 Q24,12 50,10Z", c) + circle(k, 50, 86, 9, shade(c, 0.8f)) +
             shine(38, 34, 6, 12);
    case Star: return path(k, starPath(50, 52, 44, 20, 5), c) + shine(42, 38, 6, 4);
    case Diamond:
      return path(k, "M20,36 L34,16 L66,16 L80,36 L50,88Z", c) + "<path d=\"M20,36 L80,36 M34,16 L42,36 L50,88 L58,36 L66,16\" fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.55\" stroke-width=\"2\"/>";
    case Heart: return path(k, "M50,88 Q8,58 12,34 Q18,12 40,16 Q48,20 50,30 Q52,20 60,16 Q82,12 88,34 Q92,58 50,88Z", c) + shine(32, 32, 7, 5);
    case Clover: {
      std::string out = stroke("M50,52 Q56,76 70,92", kStem, 5);
      for (int i = 0; i < 4; ++i) {
        double a = i * M_PI / 2 + M_PI / 4;
        out += circle(k, 50 + 18 * std::cos(a), 46 + 18 * std::sin(a), 17, c);
      }
      return out;
    }
    case Horseshoe:
      return "<path d=\"M22,86 L22,48 A28,30 0 0 1 78,48 L78,86\" fill=\"none\" stroke=\"" + svg::hex(shade(c, 0.45f)) +
             "\" stroke-width=\"22\"/><path d=\"M22,86 L22,48 A28,30 0 0 1 78,48 L78,86\" fill=\"none\" stroke=\"" + k.shaded(c) +
             "\" stroke-width=\"16\"/>";
    case Crown:
      return path(k, "M12,80 L8,28 L32,52 L50,18 L68,52 L92,28 L88,80Z", c) + circle(k, 50, 62, 7, Color{220, 40, 60, 255}) +
             circle(k, 28, 66, 5, Color{40, 120, 220, 255}) + circle(k, 72, 66, 5, Color{40, 180, 90, 255});
    case Coin:
      return circle(k, 50, 52, 40, c) + "<circle cx=\"50\" cy=\"52\" r=\"29\" fill=\"none\" stroke=\"" + svg::hex(shade(c, 0.5f)) +
             "\" stroke-width=\"3\"/>" + path(k, starPath(50, 52, 18, 8, 5), shade(c, 1.2f));
    case Moon: return path(k, "M62,10 A42,42 0 1 0 90,70 A34,34 0 1 1 62,10Z", c) + circle(k, 40, 60, 5, shade(c, 0.8f));
    case Sun: {
      std::string out;
      for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        out += stroke("M" + num(50 + 30 * std::cos(a)) + "," + num(50 + 30 * std::sin(a)) + " L" + num(50 + 46 * std::cos(a)) + "," +
                          num(50 + 46 * std::sin(a)),
                      shade(c, 1.1f), 6);
      }
      return out + circle(k, 50, 50, 28, c) + shine(42, 40, 8, 5);
    }
    case Planet:
      return circle(k, 50, 50, 30, c) + "<ellipse cx=\"50\" cy=\"52\" rx=\"46\" ry=\"12\" transform=\"rotate(-18 50 52)\" fill=\"none\" stroke=\"" +
             svg::hex(shade(c, 1.5f)) + "\" stroke-width=\"6\"/>" + shine(40, 38, 8, 5);
    case Rocket:
      return path(k, "M50,6 Q72,26 68,70 L32,70 Q28,26 50,6Z", kWhite) + path(k, "M32,52 L16,78 L34,72Z", c) + path(k, "M68,52 L84,78 L66,72Z", c) +
             circle(k, 50, 38, 9, Color{60, 160, 230, 255}) + path(k, "M38,72 L50,96 L62,72Z", Color{255, 140, 20, 255});
    case Fish:
      return path(k, "M12,50 Q40,14 72,40 L92,22 L88,50 L92,78 L72,60 Q40,86 12,50Z", c) + "<circle cx=\"28\" cy=\"46\" r=\"4\" fill=\"#111\"/>" +
             stroke("M48,36 Q56,50 48,64", shade(c, 0.6f), 3);
    case Shell: {
      std::string out = path(k, "M50,90 L14,46 Q18,12 50,10 Q82,12 86,46Z", c);
      for (int i = -2; i <= 2; ++i) out += stroke("M50,88 L" + num(50 + i * 15) + ",14", shade(c, 0.6f), 2.5);
      return out;
    }
    case Anchor:
      return "<g fill=\"none\" stroke=\"" + svg::hex(shade(c, 0.45f)) + "\" stroke-width=\"12\" stroke-linecap=\"round\"><path d=\"M50,24 L50,86 M30,38 L70,38 M18,62 Q22,86 50,86 Q78,86 82,62\"/></g>" +
             "<g fill=\"none\" stroke=\"" + svg::hex(c) + "\" stroke-width=\"7\" stroke-linecap=\"round\"><path d=\"M50,24 L50,86 M30,38 L70,38 M18,62 Q22,86 50,86 Q78,86 82,62\"/></g>" +
             "<circle cx=\"50\" cy=\"16\" r=\"9\" fill=\"none\" stroke=\"" + svg::hex(c) + "\" stroke-width=\"6\"/>";
    case Drop: return path(k, "M50,8 Q82,50 80,64 A30,30 0 0 1 20,64 Q18,50 50,8Z", c) + shine(38, 58, 6, 10);
    case Flame:
      return path(k, "M50,94 Q16,86 20,54 Q26,30 44,8 Q46,30 60,36 Q66,22 64,16 Q86,40 82,62 Q80,88 50,94Z", c) +
             path(k, "M50,90 Q32,84 34,66 Q38,52 48,42 Q50,56 60,60 Q68,74 50,90Z", Color{255, 230, 90, 255});
    case Snowflake: {
      std::string out;
      for (int i = 0; i < 6; ++i) {
        double a = i * M_PI / 3;
        double ex = 50 + 42 * std::cos(a), ey = 50 + 42 * std::sin(a), mx = 50 + 26 * std::cos(a), my = 50 + 26 * std::sin(a);
        out += stroke("M50,50 L" + num(ex) + "," + num(ey), shade(c, 0.5f), 9) + stroke("M50,50 L" + num(ex) + "," + num(ey), c, 5);
        for (int sdir : {-1, 1})
          out += stroke("M" + num(mx) + "," + num(my) + " L" + num(mx + 12 * std::cos(a + sdir * 0.8)) + "," + num(my + 12 * std::sin(a + sdir * 0.8)), c, 4);
      }
      return out + circle(k, 50, 50, 8, c);
    }
    case Tree:
      return "<rect x=\"44\" y=\"76\" width=\"12\" height=\"16\" fill=\"#7a4a1a\"/>" + path(k, "M50,6 L82,46 L66,46 L88,78 L12,78 L34,46 L18,46Z", c) +
             path(k, starPath(50, 10, 9, 4, 5), kGold);
    case Mushroom:
      return path(k, "M38,56 L62,56 L66,90 L34,90Z", Color{245, 230, 205, 255}) + path(k, "M8,58 Q10,14 50,12 Q90,14 92,58Z", c) +
             "<circle cx=\"32\" cy=\"38\" r=\"7\" fill=\"#fff\"/><circle cx=\"58\" cy=\"28\" r=\"6\" fill=\"#fff\"/><circle cx=\"72\" cy=\"46\" r=\"5\" fill=\"#fff\"/>";
    case Leaf:
      return path(k, "M12,88 Q10,20 88,12 Q84,84 12,88Z", c) + stroke("M14,86 Q44,50 80,20", shade(c, 0.55f), 3);
    case Flower: {
      std::string out = stroke("M50,60 L50,96", kLeaf, 5);
      for (int i = 0; i < 6; ++i) {
        double a = i * M_PI / 3;
        out += ellipse(k, 50 + 20 * std::cos(a), 44 + 20 * std::sin(a), 16, 11, c, i * 60);
      }
      return out + circle(k, 50, 44, 12, kGold);
    }
    case Key:
      return "<circle cx=\"30\" cy=\"34\" r=\"20\" fill=\"none\" stroke=\"" + svg::hex(shade(c, 0.45f)) + "\" stroke-width=\"14\"/>" +
             "<circle cx=\"30\" cy=\"34\" r=\"20\" fill=\"none\" stroke=\"" + svg::hex(c) + "\" stroke-width=\"9\"/>" +
             path(k, "M42,44 L86,88 L78,94 L70,86 L64,92 L58,86 L64,80 L36,52Z", c);
    case Potion:
      return path(k, "M40,10 L60,10 L60,34 Q86,48 84,70 Q80,94 50,94 Q20,94 16,70 Q14,48 40,34Z", Color{220, 235, 245, 255}) +
             path(k, "M20,64 Q50,56 80,64 Q78,90 50,90 Q22,90 20,64Z", c) + "<rect x=\"38\" y=\"4\" width=\"24\" height=\"10\" rx=\"3\" fill=\"#8a5a2a\"/>";
    case Candy:
      return path(k, "M28,50 L6,32 L10,68Z", shade(c, 1.2f)) + path(k, "M72,50 L94,32 L90,68Z", shade(c, 1.2f)) + circle(k, 50, 50, 26, c) +
             stroke("M34,36 Q50,50 36,66 M52,26 Q66,48 54,74", Color{255, 255, 255, 200}, 4);
    case Cupcake:
      return path(k, "M24,56 L76,56 L68,92 L32,92Z", Color{230, 170, 90, 255}) + path(k, "M18,58 Q14,34 34,30 Q40,12 58,18 Q80,20 82,58Z", c) +
             circle(k, 52, 16, 7, Color{220, 30, 50, 255});
    case Pyramid:
      return path(k, "M50,10 L92,86 L8,86Z", c) + "<path d=\"M50,10 L62,86 L92,86Z\" fill=\"#000000\" fill-opacity=\"0.22\"/>" +
             stroke("M22,62 L78,62 M34,40 L66,40", shade(c, 0.6f), 2);
    case Eye:
      return path(k, "M6,50 Q50,6 94,50 Q50,94 6,50Z", kWhite) + circle(k, 50, 50, 18, c) + "<circle cx=\"50\" cy=\"50\" r=\"8\" fill=\"#111\"/>" +
             shine(44, 44, 4, 3);
    case Gift:
      return path(k, "M14,40 L86,40 L82,92 L18,92Z", c) + "<rect x=\"10\" y=\"30\" width=\"80\" height=\"16\" rx=\"3\" fill=\"" + k.shaded(shade(c, 1.2f)) + line(c) +
             "<rect x=\"44\" y=\"30\" width=\"12\" height=\"62\" fill=\"#ffd43b\"/>" + path(k, "M50,30 Q30,6 26,24 Q30,32 50,30 Q70,32 74,24 Q70,6 50,30Z", kGold);
    case Apple:
      return path(k, "M50,28 Q80,10 88,44 Q90,80 62,92 Q50,88 38,92 Q10,80 12,44 Q20,10 50,28Z", c) + stroke("M50,28 Q50,16 56,8", kStem, 4) +
             path(k, "M54,18 Q70,6 78,16 Q66,24 54,18Z", kLeaf) + shine(30, 42, 6, 9);
    case Egg: return ellipse(k, 50, 54, 30, 40, c) + shine(40, 38, 7, 10);
    case Carrot:
      return path(k, "M30,28 Q50,20 66,34 L30,92Z", c) + path(k, "M48,28 Q40,6 52,4 Q56,18 54,26Z", kLeaf) + path(k, "M56,30 Q72,10 82,18 Q70,28 58,32Z", kLeaf);
    case Ufo:
      return ellipse(k, 50, 44, 20, 18, Color{140, 220, 255, 255}) + ellipse(k, 50, 58, 44, 14, c) +
             "<circle cx=\"26\" cy=\"60\" r=\"4\" fill=\"#ffe066\"/><circle cx=\"50\" cy=\"64\" r=\"4\" fill=\"#ffe066\"/><circle cx=\"74\" cy=\"60\" r=\"4\" fill=\"#ffe066\"/>";
    case Lollipop:
      return "<rect x=\"46\" y=\"54\" width=\"8\" height=\"42\" rx=\"3\" fill=\"#f1f3f5\" stroke=\"#adb5bd\"/>" + circle(k, 50, 38, 32, c) +
             stroke("M50,38 m-20,0 a20,20 0 1 1 20,20 a12,12 0 1 1 -12,-12", Color{255, 255, 255, 210}, 5);
    case Acorn:
      return ellipse(k, 50, 62, 26, 30, c) + path(k, "M18,46 Q20,22 50,20 Q80,22 82,46Z", Color{140, 90, 40, 255}) + stroke("M50,20 L54,8", kStem, 5);
    case Ring:
      return "<circle cx=\"50\" cy=\"60\" r=\"28\" fill=\"none\" stroke=\"" + svg::hex(shade(kGold, 0.5f)) + "\" stroke-width=\"14\"/>" +
             "<circle cx=\"50\" cy=\"60\" r=\"28\" fill=\"none\" stroke=\"" + svg::hex(kGold) + "\" stroke-width=\"9\"/>" +
             path(k, "M36,30 L44,16 L56,16 L64,30 L50,44Z", c);
    case Bar:
      return "<rect x=\"8\" y=\"30\" width=\"84\" height=\"40\" rx=\"8\" fill=\"" + k.shaded(c) + line(c) +
             "<rect x=\"16\" y=\"38\" width=\"68\" height=\"24\" rx=\"4\" fill=\"#000000\" fill-opacity=\"0.3\"/>" + shine(30, 36, 14, 3);
    case Seven:
      return path(k, "M18,14 L84,14 L84,28 Q58,54 52,90 L30,90 Q36,56 62,32 L18,32Z", c);
  }
  return "";
}

struct Theme {
  Color card, cardDark;  // card gradient, top and bottom
  std::array<std::pair<Shape, Color>, 9> icons;  // codes 1 … 9
  Shape special;         // the motif of the scatter's medallion
};

// Machine m's theme. Machines that share their mathematics (1/5, 3/7, 4/8, 9/10) differ here.
const Theme& theme(int m) {
  static const Theme themes[10] = {
      // 1 orchard
      {{255, 244, 214, 255}, {236, 200, 140, 255},
       {{{Cherry, {214, 30, 50, 255}}, {Lemon, {250, 215, 40, 255}}, {Orange, {250, 140, 20, 255}}, {Grape, {130, 60, 170, 255}},
         {Strawberry, {225, 40, 60, 255}}, {Melon, {240, 80, 90, 255}}, {Bell, {245, 190, 40, 255}}, {Bar, {60, 60, 70, 255}},
         {Seven, {220, 30, 40, 255}}}},
       Star},
      // 2 ocean
      {{200, 236, 250, 255}, {60, 140, 200, 255},
       {{{Shell, {250, 170, 150, 255}}, {Drop, {80, 190, 240, 255}}, {Fish, {250, 140, 40, 255}}, {Star, {240, 110, 80, 255}},
         {Fish, {70, 200, 160, 255}}, {Anchor, {90, 110, 140, 255}}, {Shell, {200, 150, 240, 255}}, {Crown, {245, 190, 40, 255}},
         {Diamond, {90, 220, 240, 255}}}},
       Drop},
      // 3 space
      {{60, 50, 110, 255}, {14, 10, 40, 255},
       {{{Moon, {240, 230, 160, 255}}, {Star, {255, 220, 80, 255}}, {Planet, {230, 120, 80, 255}}, {Planet, {110, 170, 240, 255}},
         {Ufo, {170, 180, 200, 255}}, {Sun, {255, 170, 30, 255}}, {Rocket, {220, 50, 60, 255}}, {Eye, {60, 200, 110, 255}},
         {Diamond, {200, 120, 255, 255}}}},
       Planet},
      // 4 desert temple
      {{250, 226, 170, 255}, {200, 140, 60, 255},
       {{{Eye, {40, 120, 200, 255}}, {Sun, {250, 180, 40, 255}}, {Moon, {230, 220, 190, 255}}, {Pyramid, {230, 180, 90, 255}},
         {Key, {240, 190, 60, 255}}, {Potion, {60, 180, 160, 255}}, {Ring, {200, 40, 60, 255}}, {Crown, {240, 190, 40, 255}},
         {Diamond, {40, 180, 120, 255}}}},
       Pyramid},
      // 5 candy shop
      {{255, 226, 240, 255}, {240, 150, 200, 255},
       {{{Candy, {250, 90, 150, 255}}, {Lollipop, {120, 200, 250, 255}}, {Heart, {240, 60, 110, 255}}, {Cupcake, {250, 170, 210, 255}},
         {Candy, {120, 220, 120, 255}}, {Lollipop, {250, 200, 60, 255}}, {Star, {250, 210, 60, 255}}, {Cherry, {210, 20, 60, 255}},
         {Seven, {170, 60, 220, 255}}}},
       Heart},
      // 6 forest
      {{220, 240, 200, 255}, {90, 150, 70, 255},
       {{{Leaf, {110, 180, 60, 255}}, {Acorn, {190, 130, 60, 255}}, {Mushroom, {220, 50, 50, 255}}, {Flower, {250, 130, 180, 255}},
         {Tree, {40, 140, 70, 255}}, {Clover, {60, 170, 70, 255}}, {Apple, {220, 40, 40, 255}}, {Horseshoe, {170, 170, 190, 255}},
         {Sun, {250, 200, 40, 255}}}},
       Clover},
      // 7 jewels
      {{70, 30, 80, 255}, {25, 8, 35, 255},
       {{{Diamond, {60, 200, 120, 255}}, {Diamond, {80, 140, 250, 255}}, {Diamond, {240, 80, 200, 255}}, {Heart, {240, 40, 70, 255}},
         {Drop, {100, 220, 250, 255}}, {Star, {250, 210, 60, 255}}, {Ring, {240, 60, 90, 255}}, {Coin, {245, 190, 40, 255}},
         {Crown, {245, 190, 40, 255}}}},
       Diamond},
      // 8 winter
      {{236, 246, 255, 255}, {150, 190, 230, 255},
       {{{Snowflake, {120, 190, 240, 255}}, {Tree, {40, 130, 80, 255}}, {Bell, {240, 190, 40, 255}}, {Gift, {220, 40, 60, 255}},
         {Star, {250, 210, 60, 255}}, {Flame, {250, 140, 30, 255}}, {Heart, {220, 30, 60, 255}}, {Gift, {60, 120, 220, 255}},
         {Crown, {200, 210, 230, 255}}}},
       Snowflake},
      // 9 farm
      {{250, 240, 200, 255}, {160, 200, 90, 255},
       {{{Carrot, {250, 130, 30, 255}}, {Egg, {250, 240, 220, 255}}, {Apple, {210, 30, 40, 255}}, {Flower, {250, 210, 40, 255}},
         {Mushroom, {180, 110, 60, 255}}, {Clover, {60, 170, 70, 255}}, {Horseshoe, {150, 150, 170, 255}}, {Bell, {230, 170, 40, 255}},
         {Coin, {245, 190, 40, 255}}}},
       Horseshoe},
      // 10 treasure island
      {{240, 220, 180, 255}, {150, 100, 50, 255},
       {{{Coin, {200, 140, 60, 255}}, {Shell, {250, 200, 180, 255}}, {Key, {200, 170, 90, 255}}, {Anchor, {60, 80, 110, 255}},
         {Potion, {60, 160, 90, 255}}, {Fish, {240, 200, 40, 255}}, {Coin, {245, 200, 40, 255}}, {Ring, {60, 200, 240, 255}},
         {Crown, {245, 190, 40, 255}}}},
       Key},
  };
  return themes[(m - 1 + 10) % 10];
}

// The wild's and the bonus's motifs per machine, none of them one of the machine's pay symbols.
struct Specials {
  Shape wild;
  Color wildColour;
  Shape bonus;
  Color bonusColour;
};

const Specials& specials(int m) {
  static const Specials all[10] = {
      {Crown, kGold, Horseshoe, {200, 200, 215, 255}},            // orchard
      {Sun, {255, 200, 40, 255}, Potion, {60, 170, 200, 255}},    // ocean: a message in a bottle
      {Crown, {220, 225, 240, 255}, Key, {250, 200, 60, 255}},    // space
      {Flame, {250, 140, 30, 255}, Coin, kGold},                  // desert temple: a torch
      {Diamond, {250, 120, 200, 255}, Gift, {150, 60, 220, 255}}, // candy shop
      {Crown, kGold, Potion, {150, 70, 200, 255}},                // forest: an elixir
      {Sun, {255, 210, 60, 255}, Key, {240, 190, 60, 255}},       // jewels
      {Moon, {230, 240, 255, 255}, Cupcake, {240, 120, 150, 255}},// winter
      {Sun, {255, 190, 30, 255}, Gift, {220, 50, 60, 255}},       // farm
      {Flame, {250, 120, 30, 255}, Diamond, {90, 220, 240, 255}}, // treasure island
  };
  return all[(m - 1 + 10) % 10];
}

Color mix(Color a, Color b, float t) {
  auto one = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
  return Color{one(a.r, b.r), one(a.g, b.g), one(a.b, b.b), 255};
}

}  // namespace

std::string themeSubject(int machine, int code, const std::string& prefix, std::string& defs) {
  Ink k;
  k.prefix = prefix;
  auto [shape, colour] = theme(machine).icons[static_cast<size_t>(std::clamp(code, 1, 9) - 1)];
  std::string art = draw(k, shape, colour);
  defs += k.defs;
  return art;
}

std::string symbolSvg(const std::string& name, int w, int h, const Options&) {
  std::string base = detail::stem(name);
  auto dash = base.find('-');
  if (base.size() < 4 || base[0] != 's' || dash == std::string::npos) return "";
  int m = std::atoi(base.substr(1, dash).c_str());
  std::string rank = base.substr(dash + 1);
  if (m < 1 || m > 10) return "";
  const Theme& th = theme(m);
  Ink k;
  k.prefix = base + "_";
  double W = w, H = h, r = std::min(W, H) * 0.14, inset = std::max(3.0, std::min(W, H) * 0.03);
  std::string body;
  std::string cardFill = k.linear(th.card, th.cardDark);
  int code = std::isdigit(static_cast<unsigned char>(rank[0])) ? std::atoi(rank.c_str()) : 0;
  std::string frame = code >= 7 ? "#f5c242" : code >= 4 ? "#cfd6e0" : svg::hex(shade(th.cardDark, 0.7f));
  double frameW = code >= 7 ? inset * 1.6 : code >= 4 ? inset * 1.2 : inset * 0.8;
  auto card = [&](const std::string& fill) {
    return "<rect x=\"" + num(inset) + "\" y=\"" + num(inset) + "\" width=\"" + num(W - 2 * inset) + "\" height=\"" + num(H - 2 * inset) +
           "\" rx=\"" + num(r) + "\" fill=\"" + fill + "\" stroke=\"" + frame + "\" stroke-width=\"" + num(frameW) + "\"/>";
  };
  // The subject in a square box centred at (cx, cy) of side s.
  auto place = [&](const std::string& art, double cx, double cy, double s) {
    return "<g transform=\"translate(" + num(cx - s / 2) + "," + num(cy - s / 2) + ") scale(" + num(s / 100) + ")\">" + art + "</g>";
  };
  double s = std::min(W, H) * 0.78;
  if (code >= 1 && code <= 9) {
    body += card(cardFill);
    if (code >= 7) {
      k.defs += "<radialGradient id=\"" + k.prefix + "glow\"><stop offset=\"0\" stop-color=\"#fff6c0\" stop-opacity=\"0.9\"/><stop offset=\"1\" stop-color=\"#fff6c0\" stop-opacity=\"0\"/></radialGradient>";
      body += "<ellipse cx=\"" + num(W / 2) + "\" cy=\"" + num(H / 2) + "\" rx=\"" + num(W * 0.42) + "\" ry=\"" + num(H * 0.42) + "\" fill=\"url(#" + k.prefix + "glow)\"/>";
    }
    auto [shape, colour] = th.icons[static_cast<size_t>(code - 1)];
    body += place(draw(k, shape, colour), W / 2, H / 2, s);
  } else {
    std::string word = rank == "wild" ? "WILD" : rank == "scatter" ? "FREE\\nSPINS" : "BONUS";
    // Each role keeps its hue on every machine (gold, cyan, magenta) so a player knows it at once;
    // the machine's palette tints it, and its own motif stands on the card.
    Color role = rank == "wild" ? Color{250, 190, 30, 255} : rank == "scatter" ? Color{40, 190, 220, 255} : Color{225, 60, 150, 255};
    Color c = mix(role, th.icons[rank == "wild" ? 8 : rank == "scatter" ? 6 : 7].second, 0.22f);
    frame = "#fff1b8", frameW = inset * 1.6;
    body += card(k.linear(shade(c, 1.3f), shade(c, 0.5f)));
    body += "<rect x=\"" + num(inset * 2.6) + "\" y=\"" + num(inset * 2.6) + "\" width=\"" + num(W - 5.2 * inset) + "\" height=\"" +
            num(H - 5.2 * inset) + "\" rx=\"" + num(r * 0.8) + "\" fill=\"none\" stroke=\"" + svg::hex(th.cardDark) +
            "\" stroke-opacity=\"0.7\" stroke-width=\"" + num(inset * 0.6) + "\"/>";
    const Specials& sp = specials(m);
    if (rank == "wild") {
      body += "<g opacity=\"0.55\">" + place(path(k, starPath(50, 50, 48, 30, 8 + m % 3 * 2), Color{255, 245, 180, 255}), W / 2, H * 0.4, s * 0.85) + "</g>";
      body += place(draw(k, sp.wild, sp.wildColour), W / 2, H * 0.34, s * 0.55);
    } else if (rank == "scatter") {
      body += place(circle(k, 50, 50, 40, shade(c, 1.2f)) + "<g transform=\"translate(20,20) scale(0.6)\">" + draw(k, th.special, th.icons[6].second) + "</g>",
                    W / 2, H * 0.36, s * 0.6);
    } else {
      body += place(draw(k, sp.bonus, sp.bonusColour), W / 2, H * 0.36, s * 0.58);
    }
    std::string outline = "stroke=\"" + svg::hex(shade(c, 0.3f)) + "\" stroke-width=\"" + num(H * 0.012) + "\" paint-order=\"stroke\"";
    if (rank == "scatter") {
      body += svg::text("FREE", W / 2, H * 0.66, W * 0.8, H * 0.17, "#ffffff", "Bebas Neue", outline);
      body += svg::text("SPINS", W / 2, H * 0.82, W * 0.8, H * 0.17, "#ffffff", "Bebas Neue", outline);
    } else {
      body += svg::text(word, W / 2, H * 0.75, W * 0.8, H * 0.26, "#ffffff", "Bebas Neue", outline);
    }
  }
  return svg::document(W, H, k.defs, body);
}

}  // namespace mzo::assets::art
