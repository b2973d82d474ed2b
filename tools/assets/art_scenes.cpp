// Scene art written by code: backdrops, the lobby's landscape tiles, characters, avatars, the
// map's nodes and dots, chests.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "assets/art.h"
#include "assets/generator_detail.h"
#include "assets/raster.h"
#include "assets/svg.h"

namespace mzo::assets::art {

using svg::num;

namespace {

constexpr double kTile = 400;         // design width of one lobby tile
constexpr double kPeriod = 12 * kTile;  // the twelve tiles repeat: the last joins the first

// A stable pseudo-random number in [0, 1) for an integer key.
double hash01(long k) {
  uint64_t x = static_cast<uint64_t>(k) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31, x *= 0xBF58476D1CE4E5B9ull, x ^= x >> 27;
  return static_cast<double>(x % 100000) / 100000.0;
}

// Ridge heights as periodic functions of the map's x (whole waves over the period).
double ridge(double x, int layer) {
  const double t = 2 * M_PI * x / kPeriod;
  if (layer == 0) return 430 + 60 * std::sin(2 * t + 0.5) + 35 * std::sin(5 * t + 1.3) + 15 * std::sin(11 * t);
  if (layer == 1) return 600 + 45 * std::sin(3 * t + 2.1) + 25 * std::sin(7 * t + 0.4) + 10 * std::sin(17 * t + 1);
  return 800 + 30 * std::sin(4 * t + 1.1) + 18 * std::sin(9 * t + 2.5);
}

// Grass colour drifting round the map: spring, summer, autumn, winter and back.
Color season(double x, int layer) {
  static const Color seasons[4][3] = {{{120, 180, 110, 255}, {90, 170, 70, 255}, {70, 150, 50, 255}},
                                      {{140, 170, 90, 255}, {120, 160, 50, 255}, {100, 140, 40, 255}},
                                      {{190, 150, 90, 255}, {200, 130, 50, 255}, {170, 100, 40, 255}},
                                      {{200, 215, 235, 255}, {225, 235, 245, 255}, {240, 245, 250, 255}}};
  double p = std::fmod(std::fmod(x, kPeriod) + kPeriod, kPeriod) / kPeriod * 4;
  int a = static_cast<int>(p) % 4, b = (a + 1) % 4;
  double f = p - std::floor(p);
  f = f * f * (3 - 2 * f);
  Color ca = seasons[a][layer], cb = seasons[b][layer];
  auto mix = [&](uint8_t u, uint8_t v) { return static_cast<uint8_t>(u + (v - u) * f); };
  return Color{mix(ca.r, cb.r), mix(ca.g, cb.g), mix(ca.b, cb.b), 255};
}

std::string lobbyTile(int n, int w, int h) {
  const double x0 = (n - 1) * kTile, sx = w / kTile;  // sx: catalogue width to design units
  std::string defs = svg::vgrad("sky", Color{110, 180, 240, 255}, Color{210, 235, 250, 255});
  std::string body = "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"url(#sky)\"/>";
  // Clouds: placed along the map, each drawn on every tile it reaches.
  for (int i = 0; i < 24; ++i) {
    double cx = i * kPeriod / 24 + hash01(i) * 120, cy = 90 + hash01(i + 50) * 200;
    for (double shift : {-kPeriod, 0.0, kPeriod}) {
      double lx = cx + shift - x0;
      if (lx < -140 || lx > kTile + 140) continue;
      for (int k = 0; k < 3; ++k)
        body += "<ellipse cx=\"" + num((lx + k * 38 - 38) * sx) + "\" cy=\"" + num(cy - (k == 1) * 18) + "\" rx=\"" + num(50 * sx) +
                "\" ry=\"28\" fill=\"#ffffff\" fill-opacity=\"0.85\"/>";
    }
  }
  for (int layer = 0; layer < 3; ++layer) {
    std::string d = "M0," + num(h);
    for (double lx = 0; lx <= kTile + 0.1; lx += 10) d += " L" + num(lx * sx) + "," + num(ridge(x0 + lx, layer));
    d += " L" + num(w) + "," + num(h) + "Z";
    Color c = season(x0 + kTile / 2, layer);
    // Each ridge's colour is a gradient along x from this tile's left edge to its right edge,
    // so a tile ends in the colour the next one starts with.
    std::string id = "r" + std::to_string(layer);
    defs += "<linearGradient id=\"" + id + "\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"" +
            svg::hex(season(x0, layer)) + "\"/><stop offset=\"0.5\" stop-color=\"" + svg::hex(c) + "\"/><stop offset=\"1\" stop-color=\"" +
            svg::hex(season(x0 + kTile, layer)) + "\"/></linearGradient>";
    body += "<path d=\"" + d + "\" fill=\"url(#" + id + ")\"/>";
    // Trees (pines) and rocks stand on the ridges, drawn on every tile they overlap.
    int count = layer == 0 ? 40 : layer == 1 ? 56 : 36;
    for (int i = 0; i < count; ++i) {
      double gx = (i + hash01(i * 7 + layer)) * kPeriod / count;
      double size = (layer + 1) * 16 + hash01(i * 3 + layer * 11) * 18;
      for (double shift : {-kPeriod, 0.0, kPeriod}) {
        double lx = gx + shift - x0;
        if (lx < -size || lx > kTile + size) continue;
        double gy = ridge(gx, layer) + 6;
        Color trunk{90, 60, 30, 255};
        Color crown = shade(season(gx, layer), 0.6f);
        if (hash01(i * 13 + layer) < 0.7) {
          body += "<rect x=\"" + num((lx - size * 0.08) * sx) + "\" y=\"" + num(gy - size * 0.4) + "\" width=\"" + num(size * 0.16 * sx) +
                  "\" height=\"" + num(size * 0.4) + "\" fill=\"" + svg::hex(trunk) + "\"/>";
          body += "<path d=\"M" + num((lx - size * 0.45) * sx) + "," + num(gy - size * 0.3) + " L" + num(lx * sx) + "," + num(gy - size * 1.6) +
                  " L" + num((lx + size * 0.45) * sx) + "," + num(gy - size * 0.3) + "Z\" fill=\"" + svg::hex(crown) + "\"/>";
        } else {
          body += "<ellipse cx=\"" + num(lx * sx) + "\" cy=\"" + num(gy - size * 0.2) + "\" rx=\"" + num(size * 0.5 * sx) + "\" ry=\"" +
                  num(size * 0.35) + "\" fill=\"#8d8a84\" stroke=\"#5c5a55\" stroke-width=\"2\"/>";
        }
      }
    }
  }
  return svg::document(w, h, defs, body);
}

// Backdrops (opaque scenes): a deep gradient, a soft light and slow bokeh circles.
std::string backdrop(const std::string& name, int w, int h, Color main) {
  std::string defs = svg::vgrad("bg", shade(main, 1.25f), shade(main, 0.35f)) +
                     svg::rgrad("light", shade(main, 2.2f), main, 0.55, 0);
  std::string body = "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"url(#bg)\"/>";
  body += "<ellipse cx=\"" + num(w / 2.0) + "\" cy=\"" + num(h * 0.35) + "\" rx=\"" + num(w * 0.6) + "\" ry=\"" + num(h * 0.55) +
          "\" fill=\"url(#light)\"/>";
  long seed = static_cast<long>(detail::fnv(name) % 100000);
  for (int i = 0; i < 28; ++i) {
    double x = hash01(seed + i) * w, y = hash01(seed + 100 + i) * h, r = (0.01 + 0.04 * hash01(seed + 200 + i)) * std::max(w, h);
    body += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" fill=\"" + svg::hex(shade(main, 1.8f)) +
            "\" fill-opacity=\"" + num(0.05 + 0.08 * hash01(seed + 300 + i)) + "\"/>";
  }
  // Rays from the top centre, for a stage feel.
  for (int i = 0; i < 9; ++i) {
    double a = -0.9 + i * 0.225;
    body += "<path d=\"M" + num(w / 2.0) + ",-40 L" + num(w / 2.0 + std::sin(a - 0.05) * h * 2) + "," + num(h * 1.5) + " L" +
            num(w / 2.0 + std::sin(a + 0.05) * h * 2) + "," + num(h * 1.5) + "Z\" fill=\"#ffffff\" fill-opacity=\"0.035\"/>";
  }
  return svg::document(w, h, defs, body);
}

// One character per machine: a round figure in the machine's colours holding its top subject.
std::string character(int m, int w, int h) {
  static const Color coats[10] = {{214, 50, 60, 255},  {40, 130, 200, 255}, {90, 70, 180, 255},  {210, 150, 50, 255},
                                  {240, 110, 170, 255}, {60, 150, 70, 255},  {150, 50, 160, 255}, {70, 150, 220, 255},
                                  {200, 120, 40, 255}, {140, 90, 50, 255}};
  static const Color skins[5] = {{255, 214, 180, 255}, {240, 190, 150, 255}, {200, 150, 110, 255}, {160, 110, 80, 255}, {120, 80, 60, 255}};
  Color coat = coats[(m - 1) % 10], skin = skins[(m * 3) % 5];
  std::string defs = svg::rgrad("coat", shade(coat, 1.5f), shade(coat, 0.6f)) + svg::rgrad("skin", shade(skin, 1.15f), shade(skin, 0.8f));
  double W = w, H = h, s = W / 420;
  auto X = [&](double v) { return num(v * s); };
  auto Y = [&](double v) { return num(v * H / 520); };
  std::string dark = svg::hex(shade(coat, 0.35f));
  std::string body;
  body += "<ellipse cx=\"" + X(210) + "\" cy=\"" + Y(500) + "\" rx=\"" + X(130) + "\" ry=\"" + Y(14) + "\" fill=\"#000\" fill-opacity=\"0.25\"/>";
  // Legs, body, arms: each machine's figure has its own build (slim … stout), garment and pose.
  static const double girths[10] = {1.0, 0.82, 1.18, 0.9, 1.1, 1.25, 0.86, 1.05, 1.2, 0.95};
  const double g = girths[(m - 1) % 10], hw = 100 * g;
  const int garment = (m - 1) % 3;  // 0 a buttoned coat, 1 a long robe with a belt, 2 overalls
  const bool wave = (m % 2) == 0;   // the free arm waves, else it rests on the hip
  const std::string accent = svg::hex(shade(coat, 1.6f)), coatHex = svg::hex(coat);
  const double legGap = 32 * g;
  for (double lx : {210 - legGap - 18, 210 + legGap - 18})
    body += "<rect x=\"" + X(lx) + "\" y=\"" + Y(400) + "\" width=\"" + X(36) + "\" height=\"" + Y(95) + "\" rx=\"" + X(14) + "\" fill=\"" + dark + "\"/>";
  for (double lx : {210 - legGap, 210 + legGap})  // shoes
    body += "<ellipse cx=\"" + X(lx + (lx < 210 ? -6 : 6)) + "\" cy=\"" + Y(492) + "\" rx=\"" + X(26) + "\" ry=\"" + Y(12) + "\" fill=\"#2b2b33\"/>";
  const double hem = garment == 1 ? 470 : 430;
  body += "<path d=\"M" + X(210 - hw - (garment == 1 ? 20 : 0)) + "," + Y(hem) + " Q" + X(210 - hw - 10) + "," + Y(250) + " " + X(210) + "," + Y(240) +
          " Q" + X(210 + hw + 10) + "," + Y(250) + " " + X(210 + hw + (garment == 1 ? 20 : 0)) + "," + Y(hem) + " Z\" fill=\"url(#coat)\" stroke=\"" + dark +
          "\" stroke-width=\"4\"/>";
  if (garment == 0) {
    for (int i = 0; i < 3; ++i)
      body += "<circle cx=\"" + X(210) + "\" cy=\"" + Y(300 + i * 40) + "\" r=\"" + X(7) + "\" fill=\"#ffe066\" stroke=\"" + dark + "\"/>";
    body += "<path d=\"M" + X(180) + "," + Y(248) + " L" + X(210) + "," + Y(290) + " L" + X(240) + "," + Y(248) + "\" fill=\"none\" stroke=\"" + accent +
            "\" stroke-width=\"" + X(8) + "\" stroke-linejoin=\"round\"/>";
  } else if (garment == 1) {
    body += "<rect x=\"" + X(210 - hw + 4) + "\" y=\"" + Y(345) + "\" width=\"" + X(2 * hw - 8) + "\" height=\"" + Y(22) + "\" fill=\"" + dark + "\"/>";
    body += "<rect x=\"" + X(196) + "\" y=\"" + Y(341) + "\" width=\"" + X(28) + "\" height=\"" + Y(30) + "\" rx=\"" + X(4) +
            "\" fill=\"#f5c242\" stroke=\"#8a5a00\" stroke-width=\"3\"/>";
    body += "<path d=\"M" + X(210 - hw * 0.5) + "," + Y(380) + " L" + X(210 - hw * 0.6) + "," + Y(465) + " M" + X(210 + hw * 0.5) + "," + Y(380) +
            " L" + X(210 + hw * 0.6) + "," + Y(465) + "\" stroke=\"" + dark + "\" stroke-opacity=\"0.5\" stroke-width=\"4\"/>";
  } else {
    body += "<rect x=\"" + X(210 - hw * 0.55) + "\" y=\"" + Y(300) + "\" width=\"" + X(hw * 1.1) + "\" height=\"" + Y(128) + "\" rx=\"" + X(10) + "\" fill=\"" +
            accent + "\" stroke=\"" + dark + "\" stroke-width=\"3\"/>";
    for (double sx : {210 - hw * 0.45, 210 + hw * 0.45})
      body += "<line x1=\"" + X(sx) + "\" y1=\"" + Y(300) + "\" x2=\"" + X(sx + (sx < 210 ? -12 : 12)) + "\" y2=\"" + Y(250) + "\" stroke=\"" + accent +
              "\" stroke-width=\"" + X(12) + "\"/>";
    body += "<rect x=\"" + X(190) + "\" y=\"" + Y(330) + "\" width=\"" + X(40) + "\" height=\"" + Y(30) + "\" rx=\"" + X(5) + "\" fill=\"none\" stroke=\"" + dark +
            "\" stroke-width=\"3\"/>";
  }
  const double sx = 210 - hw + 10;  // the free arm's shoulder
  if (wave)
    body += "<path d=\"M" + X(sx) + "," + Y(300) + " Q" + X(sx - 60) + "," + Y(270) + " " + X(sx - 50) + "," + Y(205) + "\" fill=\"none\" stroke=\"" + coatHex +
            "\" stroke-width=\"" + X(30) + "\" stroke-linecap=\"round\"/><circle cx=\"" + X(sx - 50) + "\" cy=\"" + Y(195) + "\" r=\"" + X(17) +
            "\" fill=\"url(#skin)\"/>";
  else
    body += "<path d=\"M" + X(sx) + "," + Y(300) + " Q" + X(sx - 50) + "," + Y(340) + " " + X(sx - 30) + "," + Y(400) + "\" fill=\"none\" stroke=\"" + coatHex +
            "\" stroke-width=\"" + X(30) + "\" stroke-linecap=\"round\"/><circle cx=\"" + X(sx - 28) + "\" cy=\"" + Y(408) + "\" r=\"" + X(16) +
            "\" fill=\"url(#skin)\"/>";
  body += "<path d=\"M" + X(210 + hw - 10) + "," + Y(300) + " Q" + X(350) + "," + Y(260) + " " + X(340) + "," + Y(210) + "\" fill=\"none\" stroke=\"" + coatHex +
          "\" stroke-width=\"" + X(30) + "\" stroke-linecap=\"round\"/>";
  // Head with face.
  body += "<circle cx=\"" + X(210) + "\" cy=\"" + Y(170) + "\" r=\"" + X(80) + "\" fill=\"url(#skin)\" stroke=\"" + svg::hex(shade(skin, 0.6f)) + "\" stroke-width=\"4\"/>";
  body += "<ellipse cx=\"" + X(182) + "\" cy=\"" + Y(160) + "\" rx=\"" + X(11) + "\" ry=\"" + Y(15) + "\" fill=\"#fff\"/><circle cx=\"" + X(184) + "\" cy=\"" +
          Y(163) + "\" r=\"" + X(7) + "\" fill=\"#222\"/>";
  body += "<ellipse cx=\"" + X(238) + "\" cy=\"" + Y(160) + "\" rx=\"" + X(11) + "\" ry=\"" + Y(15) + "\" fill=\"#fff\"/><circle cx=\"" + X(240) + "\" cy=\"" +
          Y(163) + "\" r=\"" + X(7) + "\" fill=\"#222\"/>";
  body += "<path d=\"M" + X(180) + "," + Y(200) + " Q" + X(210) + "," + Y(228) + " " + X(240) + "," + Y(200) + "\" fill=\"none\" stroke=\"#8a3a2a\" stroke-width=\"" +
          X(6) + "\" stroke-linecap=\"round\"/>";
  body += "<circle cx=\"" + X(160) + "\" cy=\"" + Y(195) + "\" r=\"" + X(12) + "\" fill=\"#ff8a8a\" fill-opacity=\"0.5\"/><circle cx=\"" + X(260) + "\" cy=\"" +
          Y(195) + "\" r=\"" + X(12) + "\" fill=\"#ff8a8a\" fill-opacity=\"0.5\"/>";
  // A hat in the machine's colour, its shape by machine.
  switch (m % 4) {
    case 0:
      body += "<path d=\"M" + X(120) + "," + Y(120) + " L" + X(300) + "," + Y(120) + " L" + X(260) + "," + Y(108) + " L" + X(250) + "," + Y(40) + " L" + X(170) +
              "," + Y(40) + " L" + X(160) + "," + Y(108) + "Z\" fill=\"" + dark + "\"/>";
      break;
    case 1:
      body += "<path d=\"M" + X(135) + "," + Y(125) + " Q" + X(210) + "," + Y(20) + " " + X(285) + "," + Y(125) + "Z\" fill=\"url(#coat)\" stroke=\"" + dark +
              "\" stroke-width=\"4\"/><circle cx=\"" + X(210) + "\" cy=\"" + Y(58) + "\" r=\"" + X(14) + "\" fill=\"#fff\"/>";
      break;
    case 2:
      body += "<path d=\"M" + X(140) + "," + Y(122) + " L" + X(150) + "," + Y(60) + " L" + X(180) + "," + Y(95) + " L" + X(210) + "," + Y(50) + " L" + X(240) + "," +
              Y(95) + " L" + X(270) + "," + Y(60) + " L" + X(280) + "," + Y(122) + "Z\" fill=\"#f5c242\" stroke=\"#8a5a00\" stroke-width=\"4\"/>";
      break;
    default:
      body += "<path d=\"M" + X(120) + "," + Y(130) + " Q" + X(210) + "," + Y(60) + " " + X(300) + "," + Y(130) + " Q" + X(210) + "," + Y(100) + " " + X(120) + "," +
              Y(130) + "Z\" fill=\"" + dark + "\"/>";
  }
  // The machine's top subject held up in the right hand.
  std::string subject = themeSubject(m, 9, "ch", defs);
  body += "<g transform=\"translate(" + X(290) + "," + Y(110) + ") scale(" + num(1.1 * s) + "," + num(1.1 * H / 520) + ")\">" + subject + "</g>";
  return svg::document(W, H, defs, body);
}

// Twenty faces: skin, hair, colours and accessories differ.
std::string avatar(int i, int w, int h) {
  static const Color skins[6] = {{255, 220, 190, 255}, {245, 200, 160, 255}, {220, 170, 125, 255},
                                 {180, 125, 90, 255},  {140, 95, 65, 255},   {100, 70, 50, 255}};
  static const Color hairs[5] = {{40, 30, 20, 255}, {120, 70, 30, 255}, {230, 190, 90, 255}, {180, 60, 30, 255}, {90, 90, 100, 255}};
  static const Color backs[7] = {{76, 110, 245, 255}, {250, 82, 82, 255}, {64, 192, 87, 255}, {250, 176, 5, 255},
                                 {121, 80, 242, 255}, {21, 170, 191, 255}, {230, 73, 128, 255}};
  Color skin = skins[i % 6], hair = hairs[(i * 3 + 1) % 5], back = backs[(i * 5 + 2) % 7];
  double W = w, H = h;
  auto X = [&](double v) { return num(v * W / 128); };
  auto Y = [&](double v) { return num(v * H / 128); };
  std::string defs = svg::rgrad("bk", shade(back, 1.4f), shade(back, 0.7f)) + svg::rgrad("sk", shade(skin, 1.1f), shade(skin, 0.85f));
  std::string body = "<circle cx=\"" + X(64) + "\" cy=\"" + Y(64) + "\" r=\"" + X(62) + "\" fill=\"url(#bk)\" stroke=\"#ffffff\" stroke-width=\"" + X(3) + "\"/>";
  // Shoulders, head.
  body += "<path d=\"M" + X(22) + "," + Y(118) + " Q" + X(64) + "," + Y(74) + " " + X(106) + "," + Y(118) + " A62,62 0 0 1 " + X(22) + "," + Y(118) + "Z\" fill=\"" +
          svg::hex(shade(back, 0.45f)) + "\"/>";
  body += "<ellipse cx=\"" + X(64) + "\" cy=\"" + Y(60) + "\" rx=\"" + X(26) + "\" ry=\"" + Y(30) + "\" fill=\"url(#sk)\"/>";
  // Hair by style.
  std::string hc = svg::hex(hair);
  switch (i % 4) {
    case 0: body += "<path d=\"M" + X(38) + "," + Y(56) + " Q" + X(40) + "," + Y(24) + " " + X(64) + "," + Y(26) + " Q" + X(90) + "," + Y(24) + " " + X(90) + "," + Y(56) + " Q" + X(70) + "," + Y(40) + " " + X(38) + "," + Y(56) + "Z\" fill=\"" + hc + "\"/>"; break;
    case 1: body += "<path d=\"M" + X(34) + "," + Y(90) + " Q" + X(28) + "," + Y(22) + " " + X(64) + "," + Y(24) + " Q" + X(100) + "," + Y(22) + " " + X(94) + "," + Y(90) + " L" + X(86) + "," + Y(56) + " Q" + X(64) + "," + Y(38) + " " + X(42) + "," + Y(56) + "Z\" fill=\"" + hc + "\"/>"; break;
    case 2: body += "<circle cx=\"" + X(64) + "\" cy=\"" + Y(30) + "\" r=\"" + X(16) + "\" fill=\"" + hc + "\"/><path d=\"M" + X(38) + "," + Y(54) + " Q" + X(64) + "," + Y(28) + " " + X(90) + "," + Y(54) + "Z\" fill=\"" + hc + "\"/>"; break;
    default: body += "<path d=\"M" + X(36) + "," + Y(50) + " L" + X(92) + "," + Y(50) + " L" + X(86) + "," + Y(28) + " L" + X(42) + "," + Y(28) + "Z\" fill=\"" + svg::hex(shade(back, 0.6f)) + "\"/><rect x=\"" + X(30) + "\" y=\"" + Y(46) + "\" width=\"" + X(68) + "\" height=\"" + Y(7) + "\" rx=\"" + X(3) + "\" fill=\"" + svg::hex(shade(back, 0.4f)) + "\"/>";
  }
  // Eyes, mouth; glasses on some.
  body += "<circle cx=\"" + X(54) + "\" cy=\"" + Y(62) + "\" r=\"" + X(3.5) + "\" fill=\"#222\"/><circle cx=\"" + X(74) + "\" cy=\"" + Y(62) + "\" r=\"" + X(3.5) + "\" fill=\"#222\"/>";
  if (i % 5 == 3)
    body += "<circle cx=\"" + X(54) + "\" cy=\"" + Y(62) + "\" r=\"" + X(8) + "\" fill=\"none\" stroke=\"#333\" stroke-width=\"" + X(2) + "\"/><circle cx=\"" + X(74) + "\" cy=\"" + Y(62) + "\" r=\"" + X(8) + "\" fill=\"none\" stroke=\"#333\" stroke-width=\"" + X(2) + "\"/>";
  body += (i % 3 == 0) ? "<path d=\"M" + X(54) + "," + Y(76) + " Q" + X(64) + "," + Y(86) + " " + X(74) + "," + Y(76) + "\" fill=\"none\" stroke=\"#8a3a2a\" stroke-width=\"" + X(3) + "\" stroke-linecap=\"round\"/>"
                       : "<ellipse cx=\"" + X(64) + "\" cy=\"" + Y(78) + "\" rx=\"" + X(7) + "\" ry=\"" + Y(4) + "\" fill=\"#a8443a\"/>";
  if (i % 7 == 5) body += "<path d=\"M" + X(50) + "," + Y(84) + " Q" + X(64) + "," + Y(100) + " " + X(78) + "," + Y(84) + " Q" + X(64) + "," + Y(92) + " " + X(50) + "," + Y(84) + "Z\" fill=\"" + hc + "\"/>";
  return svg::document(W, H, defs, body);
}

// Map nodes: unreached (grey stone with a lock), finished (green with a tick), current (gold star).
std::string node(int state, int w, int h) {
  Color c = state == 1 ? Color{64, 192, 87, 255} : state == 2 ? Color{250, 190, 30, 255} : Color{134, 142, 150, 255};
  std::string defs = svg::rgrad("n", shade(c, 1.5f), shade(c, 0.6f)) + svg::rgrad("glow", Color{255, 240, 160, 255}, Color{255, 200, 60, 255}, 0.9, 0);
  double W = w, H = h, r = std::min(W, H) / 2;
  std::string body;
  if (state == 2) body += "<circle cx=\"" + num(W / 2) + "\" cy=\"" + num(H / 2) + "\" r=\"" + num(r - 1) + "\" fill=\"url(#glow)\"/>";
  body += "<circle cx=\"" + num(W / 2) + "\" cy=\"" + num(H / 2) + "\" r=\"" + num(r * 0.72) + "\" fill=\"url(#n)\" stroke=\"" + svg::hex(shade(c, 0.4f)) +
          "\" stroke-width=\"" + num(r * 0.07) + "\"/>";
  double u = r / 50, cx = W / 2, cy = H / 2;
  auto P = [&](double x, double y) { return num(cx + x * u) + "," + num(cy + y * u); };
  if (state == 1)
    body += "<path d=\"M" + P(-22, 0) + " L" + P(-6, 16) + " L" + P(24, -16) + "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" + num(10 * u) +
            "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
  else if (state == 2) {
    std::string d;
    for (int i = 0; i < 10; ++i) {
      double a = i * M_PI / 5, rr = i % 2 ? 12 : 28;
      d += (i ? "L" : "M") + P(rr * std::sin(a), -rr * std::cos(a));
    }
    body += "<path d=\"" + d + "Z\" fill=\"#ffffff\" stroke=\"#b07800\" stroke-width=\"" + num(2 * u) + "\"/>";
  } else {
    body += "<rect x=\"" + num(cx - 15 * u) + "\" y=\"" + num(cy - 4 * u) + "\" width=\"" + num(30 * u) + "\" height=\"" + num(24 * u) + "\" rx=\"" + num(4 * u) +
            "\" fill=\"#f1f3f5\"/><path d=\"M" + P(-9, -4) + " L" + P(-9, -12) + " A9,9 0 0 1 " + P(9, -12) + " L" + P(9, -4) + "\" fill=\"none\" stroke=\"#f1f3f5\" stroke-width=\"" +
            num(5 * u) + "\"/>";
  }
  return svg::document(W, H, defs, body);
}

std::string dot(int w, int h) {
  return svg::document(w, h, "", "<circle cx=\"" + num(w / 2.0) + "\" cy=\"" + num(h / 2.0) + "\" r=\"" + num(std::min(w, h) / 2.0 - 2) +
                                     "\" fill=\"#fff3bf\" stroke=\"#8a5a00\" stroke-width=\"" + num(std::max(1.0, w / 8.0)) + "\"/>");
}

// A wooden chest with gold bands; open shows the gold inside.
std::string chest(bool open, int w, int h) {
  double W = w, H = h;
  std::string defs = svg::vgrad("wood", Color{170, 100, 45, 255}, Color{100, 55, 20, 255}) + svg::rgrad("gold", Color{255, 240, 150, 255}, Color{220, 150, 20, 255});
  std::string body;
  double bodyTop = H * 0.45, left = W * 0.08, right = W * 0.92;
  auto box = [&](double x, double y, double ww, double hh, const std::string& fill, double rx) {
    return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(ww) + "\" height=\"" + num(hh) + "\" rx=\"" + num(rx) + "\" fill=\"" + fill +
           "\" stroke=\"#3d1f08\" stroke-width=\"" + num(W * 0.015) + "\"/>";
  };
  if (open) {
    body += "<path d=\"M" + num(left) + "," + num(bodyTop) + " L" + num(left + W * 0.06) + "," + num(H * 0.06) + " L" + num(right - W * 0.06) + "," + num(H * 0.06) + " L" +
            num(right) + "," + num(bodyTop) + "Z\" fill=\"url(#wood)\" stroke=\"#3d1f08\" stroke-width=\"" + num(W * 0.015) + "\"/>";
    for (int i = 0; i < 9; ++i)
      body += "<circle cx=\"" + num(left + W * 0.1 + i * W * 0.085) + "\" cy=\"" + num(bodyTop - H * 0.02 - (i % 3) * H * 0.03) + "\" r=\"" + num(W * 0.06) +
              "\" fill=\"url(#gold)\" stroke=\"#8a5a00\" stroke-width=\"2\"/>";
  } else {
    body += "<path d=\"M" + num(left) + "," + num(bodyTop) + " L" + num(left) + "," + num(H * 0.3) + " Q" + num(W / 2) + "," + num(H * 0.05) + " " + num(right) + "," +
            num(H * 0.3) + " L" + num(right) + "," + num(bodyTop) + "Z\" fill=\"url(#wood)\" stroke=\"#3d1f08\" stroke-width=\"" + num(W * 0.015) + "\"/>";
  }
  body += box(left, bodyTop, right - left, H * 0.5, "url(#wood)", W * 0.03);
  for (double bx : {0.2, 0.72}) body += box(W * bx, open ? bodyTop : H * 0.16, W * 0.08, open ? H * 0.5 : H * 0.79, "url(#gold)", 2);
  body += box(W * 0.44, bodyTop - H * 0.06, W * 0.12, H * 0.16, "url(#gold)", 3);
  return svg::document(W, H, defs, body);
}

// A frame of a symbol's win animation ("s2-4/effect07"): the symbol's own subject swelling and
// turning a little while sparks circle it; the frame number drives the motion.
std::string effectFrame(int machine, const std::string& rank, int frame, int w, int h) {
  std::string defs = svg::rgrad("fx", Color{255, 246, 200, 255}, Color{255, 200, 60, 255}, 0.85, 0);
  double W = w, H = h, phase = frame * 2 * M_PI / 12;
  double swell = 1 + 0.08 * std::sin(phase), turn = 6 * std::sin(phase * 0.5);
  std::string body = "<ellipse cx=\"" + num(W / 2) + "\" cy=\"" + num(H / 2) + "\" rx=\"" + num(W * (0.4 + 0.06 * std::sin(phase))) + "\" ry=\"" +
                     num(H * (0.4 + 0.06 * std::sin(phase))) + "\" fill=\"url(#fx)\"/>";
  int code = std::isdigit(static_cast<unsigned char>(rank[0])) ? std::atoi(rank.c_str()) : 0;
  std::string subject;
  if (code >= 1 && code <= 9) {
    subject = themeSubject(machine, code, "fx", defs);
  } else {
    // The specials: their medallion colour and a star, as on their symbol.
    Color c = rank == "wild" ? Color{250, 190, 30, 255} : rank == "scatter" ? Color{40, 190, 220, 255} : Color{225, 60, 150, 255};
    defs += svg::rgrad("sp", shade(c, 1.6f), shade(c, 0.6f));
    std::string d;
    for (int i = 0; i < 10; ++i) {
      double a = i * M_PI / 5, r = i % 2 ? 20 : 44;
      d += (i ? "L" : "M") + num(50 + r * std::sin(a)) + "," + num(50 - r * std::cos(a));
    }
    subject = "<path d=\"" + d + "Z\" fill=\"url(#sp)\" stroke=\"" + svg::hex(shade(c, 0.4f)) + "\" stroke-width=\"3\"/>";
  }
  double s = std::min(W, H) * 0.62 * swell;
  body += "<g transform=\"translate(" + num(W / 2) + "," + num(H / 2) + ") rotate(" + num(turn) + ") translate(" + num(-s / 2) + "," + num(-s / 2) +
          ") scale(" + num(s / 100) + ")\">" + subject + "</g>";
  for (int k = 0; k < 6; ++k) {
    double a = phase + k * M_PI / 3;
    double x = W / 2 + W * 0.4 * std::cos(a), y = H / 2 + H * 0.4 * std::sin(a), r = std::min(W, H) * (0.02 + 0.012 * ((k + frame) % 3));
    body += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" fill=\"#fffbe0\"/>";
  }
  return svg::document(W, H, defs, body);
}

// The machine frames, one design each shared by the machines (no text: the side piece is
// flipped for the right). The reel window's back is deep blue with faint column lines; the
// halves of the lit design meet in the middle, each with its rim on the outer three sides.
std::string reelWindow(int w, int h, int rimSides) {  // rimSides: 1 left half, 2 right half, 3 whole
  double W = w, H = h, b = 10;
  std::string defs = svg::vgrad("rw", Color{28, 40, 90, 255}, Color{8, 10, 30, 255}) +
                     "<linearGradient id=\"rim\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff1b8\"/><stop offset=\"0.5\" stop-color=\"#e0a82e\"/><stop offset=\"1\" stop-color=\"#8a5a12\"/></linearGradient>";
  double x0 = rimSides & 1 ? b : 0, x1 = rimSides & 2 ? W - b : W;
  std::string body = "<rect x=\"" + num(x0) + "\" y=\"" + num(b) + "\" width=\"" + num(x1 - x0) + "\" height=\"" + num(H - 2 * b) + "\" fill=\"url(#rw)\"/>";
  for (double x = x0 + 115; x < x1; x += 231)
    body += "<rect x=\"" + num(x - 1) + "\" y=\"" + num(b) + "\" width=\"2\" height=\"" + num(H - 2 * b) + "\" fill=\"#ffffff\" fill-opacity=\"0.06\"/>";
  std::string d = (rimSides & 1 ? "M" + num(x1) + "," + num(b / 2) + " L" + num(b / 2) + "," + num(b / 2) + " L" + num(b / 2) + "," + num(H - b / 2) + " L" + num(x1) + "," + num(H - b / 2)
                                : "M" + num(0) + "," + num(b / 2) + " L" + num(W - b / 2) + "," + num(b / 2) + " L" + num(W - b / 2) + "," + num(H - b / 2) + " L0," + num(H - b / 2));
  if (rimSides == 3) d = "M" + num(b / 2) + "," + num(b / 2) + " H" + num(W - b / 2) + " V" + num(H - b / 2) + " H" + num(b / 2) + " Z";
  body += "<path d=\"" + d + "\" fill=\"none\" stroke=\"url(#rim)\" stroke-width=\"" + num(b) + "\"/>";
  return svg::document(W, H, defs, body);
}

// The side piece: a carved pillar on its outer side; its inner part stays clear, since the
// outer reels reach under it.
std::string sidePillar(int w, int h) {
  double W = w, H = h, pw = W * 0.5;
  std::string defs = "<linearGradient id=\"p\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"#6b3d0c\"/><stop offset=\"0.45\" stop-color=\"#f4c542\"/><stop offset=\"1\" stop-color=\"#7a4a10\"/></linearGradient>" +
                     svg::vgrad("cap", Color{255, 230, 140, 255}, Color{170, 100, 20, 255});
  std::string body = "<rect x=\"" + num(W * 0.06) + "\" y=\"" + num(H * 0.06) + "\" width=\"" + num(pw) + "\" height=\"" + num(H * 0.88) + "\" rx=\"" + num(pw * 0.2) +
                     "\" fill=\"url(#p)\" stroke=\"#4a2806\" stroke-width=\"3\"/>";
  for (double y : {0.02, 0.9})
    body += "<rect x=\"2\" y=\"" + num(H * y) + "\" width=\"" + num(pw + W * 0.1) + "\" height=\"" + num(H * 0.08) + "\" rx=\"8\" fill=\"url(#cap)\" stroke=\"#4a2806\" stroke-width=\"3\"/>";
  for (int i = 0; i < 9; ++i) {
    double y = H * (0.16 + i * 0.085);
    body += "<circle cx=\"" + num(W * 0.06 + pw / 2) + "\" cy=\"" + num(y) + "\" r=\"" + num(pw * 0.12) + "\" fill=\"#fff3bf\" stroke=\"#8a5a12\" stroke-width=\"2\"/>";
  }
  return svg::document(W, H, defs, body);
}

// The lit design's top and bottom bars: gold with rivets.
std::string frameBar(int w, int h) {
  double W = w, H = h;
  std::string defs = svg::vgrad("g", Color{255, 232, 150, 255}, Color{150, 90, 15, 255});
  std::string body = "<rect x=\"2\" y=\"" + num(H * 0.15) + "\" width=\"" + num(W - 4) + "\" height=\"" + num(H * 0.7) + "\" rx=\"" + num(H * 0.3) +
                     "\" fill=\"url(#g)\" stroke=\"#5a3408\" stroke-width=\"3\"/>";
  for (double x = W * 0.05; x < W * 0.96; x += W * 0.075)
    body += "<circle cx=\"" + num(x) + "\" cy=\"" + num(H / 2) + "\" r=\"" + num(H * 0.1) + "\" fill=\"#fff6cc\" stroke=\"#8a5a12\" stroke-width=\"2\"/>";
  return svg::document(W, H, defs, body);
}

// Another player's portrait on the map: a gold frame with a round window (the player's picture
// sits behind it, at 0.6 of the height from the bottom) and a pin pointing down at the node.
std::string portraitFrame(int w, int h) {
  double W = w, H = h, cx = W / 2, cy = H - H * 0.6 - 2.5, r = std::min(W, H) * 0.3;
  std::string defs = svg::vgrad("f", Color{255, 230, 140, 255}, Color{180, 110, 20, 255});
  // A plate with a round window: it hides the corners of the square picture behind it.
  double top = 3, bottom = std::min(H - 3, cy + (cy - top));
  std::string plate = "M" + num(3 + W * 0.1) + "," + num(top) + " H" + num(W - 3 - W * 0.1) + " Q" + num(W - 3) + "," + num(top) + " " + num(W - 3) + "," +
                      num(top + W * 0.1) + " V" + num(bottom - W * 0.1) + " Q" + num(W - 3) + "," + num(bottom) + " " + num(W - 3 - W * 0.1) + "," + num(bottom) +
                      " H" + num(3 + W * 0.1) + " Q3," + num(bottom) + " 3," + num(bottom - W * 0.1) + " V" + num(top + W * 0.1) + " Q3," + num(top) + " " +
                      num(3 + W * 0.1) + "," + num(top) + " Z";
  std::string hole = " M" + num(cx - r) + "," + num(cy) + " A" + num(r) + "," + num(r) + " 0 1 1 " + num(cx + r) + "," + num(cy) + " A" + num(r) + "," + num(r) +
                     " 0 1 1 " + num(cx - r) + "," + num(cy) + " Z";
  std::string body = "<path d=\"M" + num(cx - W * 0.16) + "," + num(bottom - 2) + " L" + num(cx) + "," + num(H - 2) + " L" + num(cx + W * 0.16) + "," +
                     num(bottom - 2) + " Z\" fill=\"url(#f)\" stroke=\"#6b3d0c\" stroke-width=\"3\"/>";
  body += "<path d=\"" + plate + hole + "\" fill-rule=\"evenodd\" fill=\"url(#f)\" stroke=\"#6b3d0c\" stroke-width=\"3\"/>";
  return svg::document(W, H, defs, body);
}

// The mission pictures: ten little monsters the missions send the player after.
std::string monster(int i, int w, int h) {
  static const Color bodies[10] = {{120, 200, 80, 255}, {230, 90, 90, 255}, {110, 140, 240, 255}, {240, 170, 50, 255}, {180, 100, 220, 255},
                                   {60, 190, 190, 255}, {240, 120, 180, 255}, {150, 120, 80, 255}, {200, 210, 60, 255}, {90, 90, 110, 255}};
  Color c = bodies[i % 10];
  double W = w, H = h;
  auto X = [&](double v) { return num(v * W / 100); };
  auto Y = [&](double v) { return num(v * H / 100); };
  std::string defs = svg::rgrad("m", shade(c, 1.5f), shade(c, 0.6f));
  std::string dark = svg::hex(shade(c, 0.4f));
  std::string body;
  if (i % 3 == 0)
    body += "<path d=\"M" + X(28) + "," + Y(30) + " L" + X(22) + "," + Y(8) + " L" + X(40) + "," + Y(24) + " Z M" + X(72) + "," + Y(30) + " L" + X(78) + "," + Y(8) + " L" + X(60) + "," +
            Y(24) + " Z\" fill=\"#f8f0e0\" stroke=\"" + dark + "\" stroke-width=\"2\"/>";
  else if (i % 3 == 1)
    body += "<circle cx=\"" + X(24) + "\" cy=\"" + Y(24) + "\" r=\"" + X(10) + "\" fill=\"url(#m)\" stroke=\"" + dark + "\" stroke-width=\"2\"/><circle cx=\"" + X(76) + "\" cy=\"" + Y(24) +
            "\" r=\"" + X(10) + "\" fill=\"url(#m)\" stroke=\"" + dark + "\" stroke-width=\"2\"/>";
  else
    body += "<path d=\"M" + X(50) + "," + Y(22) + " Q" + X(54) + "," + Y(4) + " " + X(64) + "," + Y(8) + "\" fill=\"none\" stroke=\"" + dark + "\" stroke-width=\"3\"/><circle cx=\"" + X(64) + "\" cy=\"" +
            Y(8) + "\" r=\"" + X(5) + "\" fill=\"#ffe066\"/>";
  body += "<ellipse cx=\"" + X(35) + "\" cy=\"" + Y(90) + "\" rx=\"" + X(10) + "\" ry=\"" + Y(6) + "\" fill=\"" + dark + "\"/><ellipse cx=\"" + X(65) + "\" cy=\"" + Y(90) + "\" rx=\"" +
          X(10) + "\" ry=\"" + Y(6) + "\" fill=\"" + dark + "\"/>";
  body += "<ellipse cx=\"" + X(50) + "\" cy=\"" + Y(56) + "\" rx=\"" + X(36) + "\" ry=\"" + Y(34) + "\" fill=\"url(#m)\" stroke=\"" + dark + "\" stroke-width=\"3\"/>";
  bool cyclops = i % 4 == 2;
  auto eye = [&](double x, double r) {
    return "<circle cx=\"" + X(x) + "\" cy=\"" + Y(46) + "\" r=\"" + X(r) + "\" fill=\"#ffffff\" stroke=\"" + dark + "\" stroke-width=\"1.5\"/><circle cx=\"" + X(x + r * 0.2) + "\" cy=\"" +
           Y(48) + "\" r=\"" + X(r * 0.5) + "\" fill=\"#1a1a1a\"/>";
  };
  body += cyclops ? eye(50, 13) : eye(38, 9) + eye(62, 9);
  body += "<path d=\"M" + X(34) + "," + Y(66) + " Q" + X(50) + "," + Y(82) + " " + X(66) + "," + Y(66) + " Z\" fill=\"#5a1a1a\"/>";
  body += "<path d=\"M" + X(40) + "," + Y(67) + " L" + X(43) + "," + Y(73) + " L" + X(46) + "," + Y(68) + " M" + X(54) + "," + Y(68) + " L" + X(57) + "," + Y(73) + " L" + X(60) + "," + Y(67) +
          "\" fill=\"#ffffff\"/>";
  return svg::document(W, H, defs, body);
}

int trailingNumber(const std::string& base, const std::string& prefix) {
  if (base.rfind(prefix, 0) != 0 || base.size() == prefix.size()) return -1;
  for (size_t i = prefix.size(); i < base.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(base[i]))) return -1;
  return std::atoi(base.c_str() + prefix.size());
}

}  // namespace

std::string sceneSvg(const std::string& name, int w, int h, const Options& options) {
  std::string base = detail::stem(name);
  int n = -1;
  if ((n = trailingNumber(base, "lobby_bg")) >= 1 && n <= 12) return lobbyTile(n, w, h);
  if ((n = trailingNumber(base, "charactor")) >= 1 && n <= 10) return character(n, w, h);
  if ((n = trailingNumber(base, "avata")) >= 0 && name.rfind("avatars/", 0) == 0) return avatar(n, w, h);
  if ((n = trailingNumber(base, "img_selector")) >= 0 && n <= 2) return node(n == 0 ? 0 : n == 1 ? 1 : 2, w, h);
  if (base == "img_dot0") return dot(w, h);
  if (base == "fbroader_bg") return portraitFrame(w, h);
  if ((n = trailingNumber(base, "mitype_")) >= 0 && name.rfind("mitypes/", 0) == 0) return monster(n, w, h);
  if (base == "fbroader_defaut") return avatar(0, w, h);
  if (base == "slots_bg1_2a") return reelWindow(w, h, 1);
  if (base == "slots_bg1_2b") return reelWindow(w, h, 2);
  if (base == "slot_bg2") return reelWindow(w, h, 3);
  if (base == "slots_bg2_1a") return sidePillar(w, h);
  if (base == "slots_bg1_1a" || base == "slots_bg1_1b") return frameBar(w, h);
  {
    // "s<machine>-<rank>/effect<frame>.png"
    auto slash = name.find('/'), dash = name.find('-');
    int machine = 0, frame = trailingNumber(base, "effect");
    if (name.size() > 3 && name[0] == 's' && dash != std::string::npos && slash != std::string::npos && dash < slash && frame >= 0 &&
        (machine = std::atoi(name.c_str() + 1)) >= 1 && machine <= 10)
      return effectFrame(machine, name.substr(dash + 1, slash - dash - 1), frame, w, h);
  }
  if (base == "cg_chestbox_closed" || base == "img_rg0") return chest(false, w, h);
  if (base == "cg_chestbox_opened") return chest(true, w, h);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0 && options.count("shape") == 0)
    return backdrop(name, w, h, parseColor(options.count("color") ? options.at("color") : "", colorFromName(name)));
  if (w >= 1900 && h >= 1000 && options.count("shape") == 0)
    return backdrop(name, w, h, parseColor(options.count("color") ? options.at("color") : "", colorFromName(name)));
  return "";
}

}  // namespace mzo::assets::art
