// The win banners (a ribbon plaque with its words and a subject: coins and a crown for a mega
// win, five gems for a five of a kind, a turning reel arrow for free spins), the glow behind
// them, their circling sparks, and the particle textures (a soft light, a coin, a star).
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/art.h"
#include "assets/raster.h"
#include "assets/svg.h"

namespace mzo::assets::art {

using svg::num;

namespace {

std::string pt(double x, double y) { return num(x) + "," + num(y) + " "; }

std::string coinDefs(const std::string& id) {
  return "<radialGradient id=\"" + id + "\" cx=\"0.38\" cy=\"0.32\" r=\"0.75\"><stop offset=\"0\" stop-color=\"#fff7c2\"/>"
         "<stop offset=\"0.45\" stop-color=\"#f5c330\"/><stop offset=\"1\" stop-color=\"#a86a06\"/></radialGradient>";
}

// A gold coin seen from the front, a five-point star struck into it.
std::string coin(double cx, double cy, double r, const std::string& grad) {
  std::string star;
  for (int k = 0; k < 10; ++k) {
    double a = k * M_PI / 5, rr = (k % 2 ? 0.22 : 0.5) * r;
    star += (k ? "L" : "M") + pt(cx + rr * std::sin(a), cy - rr * std::cos(a));
  }
  return "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"url(#" + grad +
         ")\" stroke=\"#7a4a02\" stroke-width=\"" + num(r * 0.08) + "\"/>" + "<circle cx=\"" + num(cx) + "\" cy=\"" +
         num(cy) + "\" r=\"" + num(r * 0.74) + "\" fill=\"none\" stroke=\"#b57a0c\" stroke-width=\"" + num(r * 0.07) +
         "\"/>" + "<path d=\"" + star + "Z\" fill=\"#d99a14\" stroke=\"#fff0a8\" stroke-width=\"" + num(r * 0.04) + "\"/>" +
         "<ellipse cx=\"" + num(cx - r * 0.3) + "\" cy=\"" + num(cy - r * 0.42) + "\" rx=\"" + num(r * 0.32) + "\" ry=\"" +
         num(r * 0.14) + "\" fill=\"#ffffff\" fill-opacity=\"0.55\" transform=\"rotate(-30 " + num(cx - r * 0.3) + " " +
         num(cy - r * 0.42) + ")\"/>";
}

// A stack of n coins seen from the side, the top one face up.
std::string coinStack(double cx, double bottom, double r, int n, const std::string& grad) {
  std::string out;
  double t = r * 0.28;
  for (int i = 0; i < n; ++i) {
    double y = bottom - i * t;
    out += "<ellipse cx=\"" + num(cx) + "\" cy=\"" + num(y) + "\" rx=\"" + num(r) + "\" ry=\"" + num(r * 0.34) +
           "\" fill=\"#c98a10\" stroke=\"#6e4200\" stroke-width=\"" + num(r * 0.05) + "\"/>";
  }
  double top = bottom - n * t;
  out += "<ellipse cx=\"" + num(cx) + "\" cy=\"" + num(top) + "\" rx=\"" + num(r) + "\" ry=\"" + num(r * 0.34) +
         "\" fill=\"url(#" + grad + ")\" stroke=\"#7a4a02\" stroke-width=\"" + num(r * 0.05) + "\"/>";
  return out;
}

std::string crown(double cx, double cy, double s) {
  auto P = [&](double x, double y) { return pt(cx + x * s, cy + y * s); };
  std::string d = "M" + P(-0.5, 0.3) + "L" + P(-0.58, -0.28) + P(-0.25, 0.02) + P(0, -0.42) + P(0.25, 0.02) +
                  P(0.58, -0.28) + P(0.5, 0.3) + "Z";
  std::string out = "<path d=\"" + d + "\" fill=\"url(#crown)\" stroke=\"#6e4200\" stroke-width=\"" + num(s * 0.035) +
                    "\" stroke-linejoin=\"round\"/>";
  out += "<rect x=\"" + num(cx - 0.5 * s) + "\" y=\"" + num(cy + 0.22 * s) + "\" width=\"" + num(s) + "\" height=\"" +
         num(0.14 * s) + "\" rx=\"" + num(0.04 * s) + "\" fill=\"#d99a14\" stroke=\"#6e4200\" stroke-width=\"" +
         num(s * 0.03) + "\"/>";
  const double tips[][2] = {{-0.58, -0.28}, {0, -0.42}, {0.58, -0.28}};
  for (auto& t : tips)
    out += "<circle cx=\"" + num(cx + t[0] * s) + "\" cy=\"" + num(cy + t[1] * s) + "\" r=\"" + num(0.07 * s) +
           "\" fill=\"#fff3b0\" stroke=\"#6e4200\" stroke-width=\"" + num(s * 0.02) + "\"/>";
  const char* stones[] = {"#e03131", "#1c7ed6", "#e03131"};
  for (int i = 0; i < 3; ++i)
    out += "<circle cx=\"" + num(cx + (i - 1) * 0.3 * s) + "\" cy=\"" + num(cy + 0.1 * s) + "\" r=\"" + num(0.07 * s) +
           "\" fill=\"" + stones[i] + "\" stroke=\"#ffffff\" stroke-opacity=\"0.6\" stroke-width=\"" + num(s * 0.015) + "\"/>";
  return out;
}

// A cut gem: a crown of facets over a pointed base, lit from the upper left.
std::string gem(double cx, double cy, double s, Color c) {
  auto P = [&](double x, double y) { return pt(cx + x * s, cy + y * s); };
  std::string light = svg::hex(shade(c, 1.6f)), mid = svg::hex(c), dark = svg::hex(shade(c, 0.55f));
  std::string out = "<path d=\"M" + P(-0.5, -0.15) + "L" + P(-0.28, -0.45) + P(0.28, -0.45) + P(0.5, -0.15) + P(0, 0.5) +
                    "Z\" fill=\"" + mid + "\" stroke=\"" + dark + "\" stroke-width=\"" + num(s * 0.04) +
                    "\" stroke-linejoin=\"round\"/>";
  out += "<path d=\"M" + P(-0.28, -0.45) + "L" + P(-0.1, -0.15) + P(-0.5, -0.15) + "Z\" fill=\"" + light + "\"/>";
  out += "<path d=\"M" + P(-0.1, -0.15) + "L" + P(0.1, -0.15) + P(0, 0.5) + "Z\" fill=\"" + light + "\" fill-opacity=\"0.6\"/>";
  out += "<path d=\"M" + P(0.28, -0.45) + "L" + P(0.1, -0.15) + P(0.5, -0.15) + "Z\" fill=\"" + dark + "\" fill-opacity=\"0.6\"/>";
  out += "<path d=\"M" + P(0.1, -0.15) + "L" + P(0.5, -0.15) + P(0, 0.5) + "Z\" fill=\"" + dark + "\" fill-opacity=\"0.5\"/>";
  return out;
}

// A reel drum turning under a curved arrow: the free spins' subject.
std::string spinArrow(double cx, double cy, double r) {
  std::string out = "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r * 0.62) +
                    "\" fill=\"url(#drum)\" stroke=\"#0b3a6e\" stroke-width=\"" + num(r * 0.06) + "\"/>";
  for (int k = 0; k < 6; ++k) {
    double a = k * M_PI / 3;
    out += "<line x1=\"" + num(cx) + "\" y1=\"" + num(cy) + "\" x2=\"" + num(cx + r * 0.6 * std::cos(a)) + "\" y2=\"" +
           num(cy + r * 0.6 * std::sin(a)) + "\" stroke=\"#0b3a6e\" stroke-opacity=\"0.5\" stroke-width=\"" + num(r * 0.05) + "\"/>";
  }
  out += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r * 0.16) + "\" fill=\"#ffe066\" stroke=\"#0b3a6e\" stroke-width=\"" +
         num(r * 0.04) + "\"/>";
  // The arrow: three quarters of a ring ending in a head.
  double a0 = -M_PI * 0.15, a1 = M_PI * 1.35, rr = r * 0.85;
  std::string arc = "M" + pt(cx + rr * std::cos(a0), cy + rr * std::sin(a0)) + "A" + num(rr) + "," + num(rr) + " 0 1 1 " +
                    pt(cx + rr * std::cos(a1), cy + rr * std::sin(a1));
  out += "<path d=\"" + arc + "\" fill=\"none\" stroke=\"#0b3a6e\" stroke-width=\"" + num(r * 0.26) + "\" stroke-linecap=\"round\"/>";
  out += "<path d=\"" + arc + "\" fill=\"none\" stroke=\"#ffe066\" stroke-width=\"" + num(r * 0.15) + "\" stroke-linecap=\"round\"/>";
  double hx = cx + rr * std::cos(a0), hy = cy + rr * std::sin(a0);
  double tx = -std::sin(a0), ty = std::cos(a0);  // the ring's direction at the start, pointing backwards
  double nx = std::cos(a0), ny = std::sin(a0);
  out += "<path d=\"M" + pt(hx - tx * r * 0.35, hy - ty * r * 0.35) + "L" + pt(hx + nx * r * 0.26, hy + ny * r * 0.26) +
         pt(hx - nx * r * 0.26, hy - ny * r * 0.26) + "Z\" fill=\"#ffe066\" stroke=\"#0b3a6e\" stroke-width=\"" +
         num(r * 0.05) + "\" stroke-linejoin=\"round\"/>";
  return out;
}

std::string starPath(double cx, double cy, double ro, double ri, int points) {
  std::string d;
  for (int k = 0; k < points * 2; ++k) {
    double a = k * M_PI / points, r = k % 2 ? ri : ro;
    d += (k ? "L" : "M") + pt(cx + r * std::sin(a), cy - r * std::cos(a));
  }
  return d + "Z";
}

}  // namespace

std::string bannerSvg(const std::string& name, int w, int h, const std::string& text, Color main) {
  double W = w, H = h;
  std::string defs = svg::vgrad("plaque", shade(main, 1.35f), shade(main, 0.55f)) +
                     svg::vgrad("tail", shade(main, 0.8f), shade(main, 0.35f)) +
                     "<linearGradient id=\"rim\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff3b0\"/>"
                     "<stop offset=\"0.5\" stop-color=\"#f0b92a\"/><stop offset=\"1\" stop-color=\"#8a5a04\"/></linearGradient>" +
                     "<linearGradient id=\"word\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fffbe0\"/>"
                     "<stop offset=\"0.55\" stop-color=\"#ffd43b\"/><stop offset=\"1\" stop-color=\"#e8890c\"/></linearGradient>" +
                     coinDefs("coin") + svg::vgrad("crown", Color{255, 236, 130, 255}, Color{200, 130, 10, 255}) +
                     svg::rgrad("drum", Color{120, 190, 255, 255}, Color{20, 90, 170, 255});
  // The ribbon's folded tails behind the plaque, then the plaque with a gold rim and a shine.
  double py = H * 0.34, ph = H * 0.56, px = W * 0.1, pw = W * 0.8, r = ph * 0.3;
  std::string body;
  for (int side = 0; side < 2; ++side) {
    double s = side ? -1 : 1, x0 = side ? W : 0;
    body += "<path d=\"M" + pt(x0, py + ph * 0.25) + "L" + pt(x0 + s * W * 0.16, py + ph * 0.25) + pt(x0 + s * W * 0.16, py + ph * 1.05) +
            pt(x0, py + ph * 1.05) + pt(x0 + s * W * 0.05, py + ph * 0.65) + "Z\" fill=\"url(#tail)\" stroke=\"#5c3a00\" stroke-width=\"" +
            num(H * 0.012) + "\" stroke-linejoin=\"round\"/>";
    body += "<path d=\"M" + pt(x0 + s * W * 0.16, py + ph * 1.05) + "L" + pt(px + (side ? pw : 0), py + ph * 0.85) +
            pt(px + (side ? pw : 0), py + ph * 1.05) + "Z\" fill=\"" + svg::hex(shade(main, 0.25f)) + "\"/>";
  }
  std::string subject;
  if (name.find("mega") != std::string::npos) {
    subject += coinStack(W * 0.17, H * 0.36, H * 0.11, 5, "coin") + coinStack(W * 0.83, H * 0.36, H * 0.11, 4, "coin");
    subject += coin(W * 0.27, H * 0.2, H * 0.1, "coin") + coin(W * 0.73, H * 0.22, H * 0.09, "coin");
    subject += crown(W / 2, H * 0.2, H * 0.36);
  } else if (name.find("kind") != std::string::npos) {
    const Color hues[] = {{230, 60, 70, 255}, {250, 170, 30, 255}, {60, 190, 90, 255}, {40, 130, 230, 255}, {170, 80, 220, 255}};
    for (int i = 0; i < 5; ++i) {
      double x = W / 2 + (i - 2) * H * 0.3, y = H * 0.2 + std::abs(i - 2) * H * 0.035;
      subject += gem(x, y, H * 0.28, hues[i]);
    }
  } else {
    subject += spinArrow(W * 0.16, H * 0.3, H * 0.2) + spinArrow(W * 0.84, H * 0.3, H * 0.2);
    for (int i = 0; i < 3; ++i)
      subject += "<path d=\"" + starPath(W / 2 + (i - 1) * H * 0.3, H * 0.18 + (i == 1 ? -H * 0.04 : 0), H * 0.1, H * 0.045, 5) +
                 "\" fill=\"url(#word)\" stroke=\"#6e4200\" stroke-width=\"" + num(H * 0.01) + "\"/>";
  }
  // Subjects behind the plaque's top edge sit under it; the crown and the drums stand in front.
  body += "<rect x=\"" + num(px) + "\" y=\"" + num(py) + "\" width=\"" + num(pw) + "\" height=\"" + num(ph) + "\" rx=\"" + num(r) +
          "\" fill=\"url(#plaque)\" stroke=\"url(#rim)\" stroke-width=\"" + num(H * 0.04) + "\"/>";
  body += "<rect x=\"" + num(px + H * 0.05) + "\" y=\"" + num(py + H * 0.04) + "\" width=\"" + num(pw - H * 0.1) + "\" height=\"" +
          num(ph * 0.38) + "\" rx=\"" + num(r * 0.7) + "\" fill=\"#ffffff\" fill-opacity=\"0.18\"/>";
  for (int i = 0; i < 14; ++i) {  // rivets along the rim
    double x = px + r + (pw - 2 * r) * i / 13.0;
    for (double y : {py + H * 0.012, py + ph - H * 0.012})
      body += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(H * 0.01) + "\" fill=\"#fff8d0\"/>";
  }
  body += subject;
  if (!text.empty())
    body += svg::text(text, W / 2, py + ph * 0.54, pw * 0.86, ph * 0.72, "url(#word)", "Bebas Neue",
                      "stroke=\"#3a1d00\" stroke-width=\"" + num(H * 0.018) + "\" paint-order=\"stroke\"");
  return svg::document(W, H, defs, body);
}

std::string bannerGlowSvg(int w, int h) {
  double W = w, H = h;
  std::string defs = "<radialGradient id=\"g\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"#fffbe0\" stop-opacity=\"0.95\"/>"
                     "<stop offset=\"0.4\" stop-color=\"#ffe27a\" stop-opacity=\"0.55\"/><stop offset=\"1\" stop-color=\"#ffb000\" stop-opacity=\"0\"/></radialGradient>"
                     "<radialGradient id=\"ray\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"#fff6c0\" stop-opacity=\"0.7\"/>"
                     "<stop offset=\"1\" stop-color=\"#fff6c0\" stop-opacity=\"0\"/></radialGradient>";
  std::string body, rays;
  double cx = W / 2, cy = H / 2;
  for (int k = 0; k < 16; ++k) {  // sun rays, wide and narrow in turn
    double a = k * M_PI / 8, spread = k % 2 ? 0.06 : 0.11;
    rays += "M" + pt(cx, cy) + "L" + pt(cx + W * 0.5 * std::cos(a - spread), cy + H * 0.5 * std::sin(a - spread)) +
            pt(cx + W * 0.5 * std::cos(a + spread), cy + H * 0.5 * std::sin(a + spread)) + "Z";
  }
  body += "<path d=\"" + rays + "\" fill=\"url(#ray)\"/>";
  body += "<ellipse cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" rx=\"" + num(W / 2) + "\" ry=\"" + num(H / 2) + "\" fill=\"url(#g)\"/>";
  return svg::document(W, H, defs, body);
}

std::string sparkSvg(int s, Color c) {
  double S = s, m = S / 2;
  std::string defs = svg::rgrad("s", Color{255, 255, 255, 255}, c, 1, 1) + svg::rgrad("h", c, c, 0.6, 0);
  std::string body = "<circle cx=\"" + num(m) + "\" cy=\"" + num(m) + "\" r=\"" + num(m) + "\" fill=\"url(#h)\"/>";
  body += "<path d=\"" + starPath(m, m, m * 0.95, m * 0.4, 5) + "\" fill=\"url(#s)\" stroke=\"" + svg::hex(shade(c, 0.55f)) +
          "\" stroke-width=\"" + num(std::max(0.8, S / 40)) + "\" stroke-linejoin=\"round\"/>";
  body += "<path d=\"" + starPath(m, m, m * 0.5, m * 0.08, 4) + "\" fill=\"#ffffff\" fill-opacity=\"0.9\"/>";
  return svg::document(S, S, defs, body);
}

std::string particleSvg(const std::string& shape, int s, Color tint) {
  double S = s, m = S / 2;
  if (shape == "coin") return svg::document(S, S, coinDefs("coin"), coin(m, m, m * 0.92, "coin"));
  if (shape == "star") {
    std::string defs = svg::rgrad("s", shade(tint, 1.8f), tint);
    return svg::document(S, S, defs,
                         "<path d=\"" + starPath(m, m, m * 0.97, m * 0.42, 5) + "\" fill=\"url(#s)\" stroke=\"" +
                             svg::hex(shade(tint, 0.6f)) + "\" stroke-width=\"" + num(S / 40) + "\" stroke-linejoin=\"round\"/>");
  }
  // A soft light: a bright core, a halo and a faint cross flare; white, the emitter tints it.
  std::string defs = "<radialGradient id=\"g\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"1\"/>"
                     "<stop offset=\"0.25\" stop-color=\"#ffffff\" stop-opacity=\"0.6\"/><stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0\"/></radialGradient>";
  std::string body = "<circle cx=\"" + num(m) + "\" cy=\"" + num(m) + "\" r=\"" + num(m) + "\" fill=\"url(#g)\"/>";
  body += "<path d=\"" + starPath(m, m, m * 0.95, m * 0.06, 4) + "\" fill=\"#ffffff\" fill-opacity=\"0.35\"/>";
  return svg::document(S, S, defs, body);
}

namespace {

// A framed plate: a body gradient in the picture's colour, a gold rim, a shine on its top half.
std::string plate(double x, double y, double w, double h, double r, double rim, const std::string& id, Color c) {
  std::string defs = "<defs>" + svg::vgrad(id, shade(c, 1.3f), shade(c, 0.45f)) + "</defs>";
  return defs + "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" rx=\"" + num(r) +
         "\" fill=\"url(#" + id + ")\" stroke=\"url(#rim)\" stroke-width=\"" + num(rim) + "\"/>" + "<rect x=\"" + num(x + rim) +
         "\" y=\"" + num(y + rim) + "\" width=\"" + num(w - 2 * rim) + "\" height=\"" + num(h * 0.42) + "\" rx=\"" + num(r * 0.8) +
         "\" fill=\"#ffffff\" fill-opacity=\"0.14\"/>";
}

std::string rimDefs() {
  return "<linearGradient id=\"rim\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff3b0\"/>"
         "<stop offset=\"0.5\" stop-color=\"#f0b92a\"/><stop offset=\"1\" stop-color=\"#8a5a04\"/></linearGradient>" +
         coinDefs("coin") + svg::vgrad("gold", Color{255, 240, 150, 255}, Color{210, 130, 10, 255});
}

std::string sunRays(double cx, double cy, double R, int n, const std::string& colour, double opacity) {
  std::string d;
  for (int k = 0; k < n; ++k) {
    double a = k * 2 * M_PI / n, sp = M_PI / n * 0.5;
    d += "M" + pt(cx, cy) + "L" + pt(cx + R * std::cos(a - sp), cy + R * std::sin(a - sp)) +
         pt(cx + R * std::cos(a + sp), cy + R * std::sin(a + sp)) + "Z";
  }
  return "<path d=\"" + d + "\" fill=\"" + colour + "\" fill-opacity=\"" + num(opacity) + "\"/>";
}

// A heap of coins with a few gems in it, its base on y.
std::string coinHeap(double cx, double base, double width, double r) {
  std::string out;
  int rows = 3;
  for (int row = rows - 1; row >= 0; --row) {  // the top row first: the rows below lie in front
    int n = static_cast<int>(width / (r * 1.5)) - row * 2;
    for (int i = 0; i < n; ++i) {
      double x = cx + (i - (n - 1) / 2.0) * r * 1.5 + (row % 2) * r * 0.3, y = base - r * 0.8 - row * r * 0.9;
      out += coin(x, y, r, "coin");
      if ((i * 7 + row * 3) % 5 == 2) out += gem(x + r * 0.6, y - r * 0.5, r * 1.1, Color{static_cast<uint8_t>(60 + 60 * (i % 3)), 120, 230, 255});
    }
  }
  return out;
}

// A trophy cup on a stand, for the level-up reward.
std::string trophy(double cx, double cy, double s) {
  auto P = [&](double x, double y) { return pt(cx + x * s, cy + y * s); };
  std::string out = "<path d=\"M" + P(-0.3, -0.4) + "C" + P(-0.62, -0.4) + P(-0.6, 0.05) + P(-0.22, 0.05) + "\" fill=\"none\" stroke=\"url(#gold)\" stroke-width=\"" +
                    num(s * 0.07) + "\"/>" + "<path d=\"M" + P(0.3, -0.4) + "C" + P(0.62, -0.4) + P(0.6, 0.05) + P(0.22, 0.05) +
                    "\" fill=\"none\" stroke=\"url(#gold)\" stroke-width=\"" + num(s * 0.07) + "\"/>";
  out += "<path d=\"M" + P(-0.35, -0.5) + "L" + P(0.35, -0.5) + "C" + P(0.35, 0.05) + P(0.15, 0.2) + P(0.06, 0.25) + "L" + P(0.06, 0.4) +
         P(0.22, 0.48) + P(-0.22, 0.48) + P(-0.06, 0.4) + P(-0.06, 0.25) + "C" + P(-0.15, 0.2) + P(-0.35, 0.05) + P(-0.35, -0.5) +
         "Z\" fill=\"url(#gold)\" stroke=\"#6e4200\" stroke-width=\"" + num(s * 0.02) + "\" stroke-linejoin=\"round\"/>";
  out += "<rect x=\"" + num(cx - 0.3 * s) + "\" y=\"" + num(cy + 0.48 * s) + "\" width=\"" + num(0.6 * s) + "\" height=\"" + num(0.14 * s) +
         "\" rx=\"" + num(0.03 * s) + "\" fill=\"#5c3a00\"/>";
  out += "<path d=\"" + starPath(cx, cy - 0.18 * s, 0.16 * s, 0.07 * s, 5) + "\" fill=\"#fff8d0\"/>";
  out += "<ellipse cx=\"" + num(cx - 0.18 * s) + "\" cy=\"" + num(cy - 0.3 * s) + "\" rx=\"" + num(0.05 * s) + "\" ry=\"" + num(0.14 * s) +
         "\" fill=\"#ffffff\" fill-opacity=\"0.5\"/>";
  return out;
}

// A flag on a pole over a checked box: the mission's mark.
std::string missionMark(double cx, double cy, double s) {
  auto P = [&](double x, double y) { return pt(cx + x * s, cy + y * s); };
  std::string out = "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(0.5 * s) +
                    "\" fill=\"#1b2a6b\" stroke=\"url(#rim)\" stroke-width=\"" + num(0.05 * s) + "\"/>";
  out += "<rect x=\"" + num(cx - 0.2 * s) + "\" y=\"" + num(cy - 0.34 * s) + "\" width=\"" + num(0.035 * s) + "\" height=\"" + num(0.66 * s) +
         "\" fill=\"#dee2e6\"/>";
  out += "<path d=\"M" + P(-0.165, -0.34) + "C" + P(0.0, -0.42) + P(0.1, -0.22) + P(0.3, -0.3) + "L" + P(0.3, -0.04) + "C" + P(0.1, 0.04) +
         P(0.0, -0.16) + P(-0.165, -0.08) + "Z\" fill=\"#e03131\" stroke=\"#7a1010\" stroke-width=\"" + num(0.015 * s) + "\"/>";
  out += "<path d=\"M" + P(-0.05, 0.12) + "L" + P(0.05, 0.24) + P(0.3, -0.0) + "\" fill=\"none\" stroke=\"#51cf66\" stroke-width=\"" +
         num(0.07 * s) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
  return out;
}

std::string lamps(double x0, double x1, double y, double r, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    double x = x0 + (x1 - x0) * i / (n - 1);
    out += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" fill=\"" + (i % 2 ? "#ffe066" : "#fff9db") +
           "\" stroke=\"#8a5a04\" stroke-width=\"" + num(r * 0.25) + "\"/>";
  }
  return out;
}

}  // namespace

std::string rolePanelSvg(const std::string& base, int w, int h, Color main) {
  double W = w, H = h;
  std::string defs = rimDefs(), body;
  if (base == "winbar_upper") {
    // The arch over "YOU WIN": a lit marquee with coins at its ends.
    body += plate(H * 0.1, H * 0.25, W - H * 0.2, H * 0.55, H * 0.27, H * 0.05, "p", Color{160, 30, 40, 255});
    body += lamps(H * 0.45, W - H * 0.45, H * 0.52, H * 0.08, 14);
    body += coin(H * 0.32, H * 0.52, H * 0.28, "coin") + coin(W - H * 0.32, H * 0.52, H * 0.28, "coin");
  } else if (base == "winbar_fontbg") {
    // The plate under the win amount: dark glass in gold, sparks at its ends, the middle left clear.
    body += plate(H * 0.06, H * 0.12, W - H * 0.12, H * 0.76, H * 0.3, H * 0.05, "p", Color{40, 20, 70, 255});
    body += "<rect x=\"" + num(H * 0.22) + "\" y=\"" + num(H * 0.26) + "\" width=\"" + num(W - H * 0.44) + "\" height=\"" + num(H * 0.48) +
            "\" rx=\"" + num(H * 0.2) + "\" fill=\"#000000\" fill-opacity=\"0.35\"/>";
    for (int side = 0; side < 2; ++side) {
      double x = side ? W - H * 0.16 : H * 0.16;
      body += "<path d=\"" + starPath(x, H * 0.14, H * 0.13, H * 0.04, 4) + "\" fill=\"#fff8d0\"/>";
      body += "<path d=\"" + starPath(x + (side ? -1 : 1) * H * 0.2, H * 0.88, H * 0.08, H * 0.025, 4) + "\" fill=\"#fff8d0\"/>";
    }
  } else if (base == "winbar_floor") {
    // The stage the win stands on: a gold ledge with a heap of coins and gems.
    body += plate(0 + H * 0.05, H * 0.55, W - H * 0.1, H * 0.4, H * 0.15, H * 0.04, "p", Color{120, 70, 10, 255});
    body += coinHeap(W / 2, H * 0.68, W * 0.8, H * 0.16);
  } else if (base == "img_reward_bg") {
    // The level-up reward: rays behind a trophy on the left; the right holds the reward plaque.
    body += plate(W * 0.02, H * 0.03, W * 0.96, H * 0.94, H * 0.08, H * 0.015, "p", main);
    body += "<clipPath id=\"in\"><rect x=\"" + num(W * 0.04) + "\" y=\"" + num(H * 0.05) + "\" width=\"" + num(W * 0.92) + "\" height=\"" +
            num(H * 0.9) + "\" rx=\"" + num(H * 0.07) + "\"/></clipPath>";
    body += "<g clip-path=\"url(#in)\">" + sunRays(W * 0.28, H * 0.5, W * 0.8, 24, "#fff3bf", 0.16) + "</g>";
    body += trophy(W * 0.28, H * 0.48, H * 0.62);
    body += coin(W * 0.12, H * 0.8, H * 0.06, "coin") + coin(W * 0.44, H * 0.82, H * 0.05, "coin");
  } else if (base == "img_reward_context") {
    // The reward's plaque: a coin on its left, the amount's room on its right.
    body += plate(H * 0.05, H * 0.12, W - H * 0.1, H * 0.76, H * 0.3, H * 0.04, "p", Color{30, 40, 90, 255});
    body += coin(H * 0.5, H / 2, H * 0.3, "coin");
  } else if (base == "mission_bg") {
    // The mission card: its mark on the left, the text row above the bar's groove on the right.
    body += plate(H * 0.04, H * 0.04, W - H * 0.08, H * 0.92, H * 0.14, H * 0.03, "p", main);
    body += missionMark(H * 0.55, H * 0.5, H * 0.78);
    body += "<rect x=\"" + num(W * 359 / 549 - 176) + "\" y=\"" + num(H * 151 / 177 - 16) + "\" width=\"352\" height=\"32\" rx=\"16\" fill=\"#000000\" fill-opacity=\"0.45\" stroke=\"#fff3b0\" stroke-opacity=\"0.5\" stroke-width=\"2\"/>";
  } else if (base == "img_bonus_game_win") {
    // The bonus game's win window: a lit frame over a heap of coins.
    body += plate(W * 0.02, H * 0.03, W * 0.96, H * 0.94, H * 0.1, H * 0.025, "p", Color{100, 30, 120, 255});
    body += lamps(W * 0.08, W * 0.92, H * 0.08, H * 0.02, 16) + lamps(W * 0.08, W * 0.92, H * 0.92, H * 0.02, 16);
    body += coinHeap(W / 2, H * 0.88, W * 0.7, H * 0.06);
  } else {
    return "";
  }
  return svg::document(W, H, defs, body);
}

}  // namespace mzo::assets::art
