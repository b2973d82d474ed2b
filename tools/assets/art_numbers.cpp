// Pictures that carry the game's numbers, read from the game's own tables: the store's packs
// (data/products.h) with the prices of the art folder, the daily bonus (dialogs), the wheel,
// the chest milestones and the slot-bonus prizes (minigames/steering.h), the boosters
// (dialogs/boost_table.h), the pay tables (slot/machines.h).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "assets/art.h"
#include "assets/art_tables.h"
#include "assets/generator_detail.h"
#include "assets/raster.h"
#include "assets/svg.h"
#include "data/products.h"
#include "dialogs/boost_table.h"
#include "dialogs/daily_bonus_table.h"
#include "minigames/steering.h"
#include "play/soh.h"

namespace mzo::assets::art {

using svg::num;
using svg::thousands;

namespace {

std::string opt(const Options& o, const char* key, const std::string& fallback = "") {
  auto it = o.find(key);
  return it == o.end() ? fallback : it->second;
}

std::string t(const std::string& s, double x, double y, double maxW, double size, const std::string& fillColor,
              const std::string& family = "Bebas Neue", const std::string& outline = "#2b1400") {
  return svg::text(s, x, y, maxW, size, fillColor, family,
                   outline.empty() ? "" : "stroke=\"" + outline + "\" stroke-width=\"" + num(size * 0.08) + "\" paint-order=\"stroke\"");
}

std::string coinIcon(double cx, double cy, double r) {
  return "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"url(#coin)\" stroke=\"#8a5a00\" stroke-width=\"" +
         num(r * 0.12) + "\"/><circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r * 0.68) +
         "\" fill=\"none\" stroke=\"#fff3bf\" stroke-opacity=\"0.7\" stroke-width=\"" + num(r * 0.1) + "\"/>" +
         svg::text("$", cx, cy, r, r * 1.1, "#8a5a00");
}
std::string gemIcon(double cx, double cy, double r) {
  auto p = [&](double dx, double dy) { return num(cx + dx * r) + "," + num(cy + dy * r) + " "; };
  return "<polygon points=\"" + p(-0.9, -0.35) + p(-0.45, -0.85) + p(0.45, -0.85) + p(0.9, -0.35) + p(0, 0.95) +
         "\" fill=\"url(#gem)\" stroke=\"#0b4f6c\" stroke-width=\"" + num(r * 0.1) + "\"/><polygon points=\"" +
         p(-0.9, -0.35) + p(0.9, -0.35) + p(0, 0.95) + "\" fill=\"#ffffff\" fill-opacity=\"0.18\"/><polygon points=\"" +
         p(-0.45, -0.85) + p(0, -0.35) + p(0.45, -0.85) + "\" fill=\"#ffffff\" fill-opacity=\"0.45\"/>";
}
const std::string kIconDefs = svg::rgrad("coin", Color{255, 240, 150, 255}, Color{230, 160, 20, 255}) +
                              svg::vgrad("gem", Color{140, 240, 255, 255}, Color{20, 120, 200, 255});

std::string panelBody(double w, double h, Color c, double r) {
  return "<rect x=\"3\" y=\"3\" width=\"" + num(w - 6) + "\" height=\"" + num(h - 6) + "\" rx=\"" + num(r) +
         "\" fill=\"url(#pbody)\" stroke=\"#e0a82e\" stroke-width=\"5\"/>";
}
std::string panelDefs(Color c) { return svg::vgrad("pbody", shade(c, 0.9f), shade(c, 0.35f)); }

// Store page: tabs at the top, six packs on the rows the dialog's hot areas cover.
std::string storePage(bool coins, int w, int h, const std::string& artDir, std::string& error) {
  auto price = prices(artDir, error);
  if (!error.empty()) return "";
  std::string body, defs = kIconDefs + panelDefs(Color{70, 40, 120, 255}) +
                            svg::vgrad("row", Color{120, 80, 190, 255}, Color{60, 30, 110, 255}) +
                            svg::vgrad("tag", Color{110, 220, 90, 255}, Color{30, 130, 40, 255});
  body += panelBody(w, h, {}, 30);
  // The picture is centred at (966, H − 530); the dialog's tab areas sit at H − 280.5 and its
  // rows at H − 788 + 78·i, 1126 wide at x 967; the highlight column is at x 451.5.
  // Design y is measured up from the bottom here: the picture's top edge is at H − 530 + h/2,
  // so a design height H − d is d − (530 − h/2) below it.
  const double left = 966 - w / 2.0, top = 530 - h / 2.0;
  auto rowY = [&](int i) { return (788 - 78.0 * i) - top; };  // picture y of row i's centre (y down)
  auto px = [&](double designX) { return designX - left; };
  for (int tab = 0; tab < 2; ++tab) {
    double cx = px(tab ? 1238.5 : 693.5), cy = 280.5 - top;
    bool on = (tab == 0) == coins;
    body += "<rect x=\"" + num(cx - 255) + "\" y=\"" + num(cy - 42) + "\" width=\"510\" height=\"84\" rx=\"24\" fill=\"" +
            (on ? "#ffb700" : "#3d2466") + "\" stroke=\"#e0a82e\" stroke-width=\"4\"/>";
    body += t(tab ? "GEMS" : "COINS", cx, cy, 400, 64, on ? "#fff8e0" : "#b9a6d9", "Bebas Neue", on ? "#7a4a00" : "");
  }
  for (int i = 0; i < 6; ++i) {
    const auto& [suffix, amount] = products::kProductAmounts[static_cast<size_t>(coins ? i : 6 + i)];
    double cy = rowY(i), x0 = px(967 - 563), x1 = px(967 + 563);
    body += "<rect x=\"" + num(x0) + "\" y=\"" + num(cy - 33) + "\" width=\"" + num(x1 - x0) +
            "\" height=\"66\" rx=\"18\" fill=\"url(#row)\" stroke=\"#9a7fd1\" stroke-width=\"2\"/>";
    double ix = px(451.5) + 110;  // icons start right of the highlight's column
    for (int k = 0; k <= std::min(i, 3); ++k)
      body += coins ? coinIcon(ix + k * 16, cy + 4 - k * 4, 24) : gemIcon(ix + k * 18, cy - k * 3, 24);
    body += t(thousands(amount) + (coins ? " COINS" : " GEMS"), px(880), cy, 440, 54, "#ffe27a");
    // The price tag stops short of the right end: the video offer's bubble opens there.
    auto it = price.find({coins ? "coins" : "gems", i});
    std::string p = it == price.end() ? "" : "$" + it->second;
    body += "<rect x=\"" + num(px(1190)) + "\" y=\"" + num(cy - 27) + "\" width=\"200\" height=\"54\" rx=\"27\" fill=\"url(#tag)\" stroke=\"#14551b\" stroke-width=\"3\"/>";
    body += t(p, px(1290), cy, 180, 46, "#ffffff", "Bebas Neue", "#14551b");
  }
  return svg::document(w, h, defs, body);
}

std::string bigSale(int w, int h, const std::string& artDir, std::string& error) {
  auto price = prices(artDir, error);
  if (!error.empty()) return "";
  int64_t coins = 0;
  for (const auto& [suffix, amount] : products::kProductAmounts)
    if (suffix == ".ss001") coins = amount;
  std::string defs = kIconDefs + panelDefs(Color{150, 30, 60, 255}) +
                     svg::vgrad("tag", Color{110, 220, 90, 255}, Color{30, 130, 40, 255});
  std::string body = panelBody(w, h, {}, 36);
  body += t("BIG SALE", w / 2.0, h * 0.14, w * 0.8, h * 0.17, "#fff1b8");
  for (int k = 0; k < 5; ++k) body += coinIcon(w / 2.0 - 140 + k * 70, h * 0.36 - (k % 2) * 14, 44);
  body += t(thousands(coins) + " COINS", w / 2.0, h * 0.56, w * 0.85, h * 0.15, "#ffe27a");
  auto it = price.find({"sale", 0});
  body += "<rect x=\"" + num(w / 2.0 - 150) + "\" y=\"" + num(h * 0.66) + "\" width=\"300\" height=\"80\" rx=\"40\" fill=\"url(#tag)\" stroke=\"#14551b\" stroke-width=\"4\"/>";
  body += t(it == price.end() ? "" : "ONLY $" + it->second, w / 2.0, h * 0.66 + 40, 270, 60, "#ffffff", "Bebas Neue", "#14551b");
  // The bottom strip stays plain: the dialog draws its countdown there.
  return svg::document(w, h, defs, body);
}

// Daily bonus tile of day d (1 … 7) in state 0 (to come), 1 (today) or 2 (collected).
std::string dailyTile(int day, int state, int w, int h) {
  Color c = state == 1 ? Color{240, 150, 20, 255} : state == 2 ? Color{110, 110, 120, 255} : Color{50, 90, 170, 255};
  std::string defs = kIconDefs + panelDefs(c) + svg::rgrad("glow", Color{255, 240, 160, 255}, Color{255, 200, 60, 255}, 0.9, 0);
  std::string body;
  if (state == 1) body += "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" rx=\"30\" fill=\"url(#glow)\"/>";
  body += "<rect x=\"8\" y=\"8\" width=\"" + num(w - 16) + "\" height=\"" + num(h - 16) + "\" rx=\"22\" fill=\"url(#pbody)\" stroke=\"" +
          (state == 1 ? "#fff1b8" : "#e0a82e") + "\" stroke-width=\"5\"/>";
  body += t("DAY " + std::to_string(day), w / 2.0, h * 0.17, w * 0.8, h * 0.17, "#ffffff");
  int n = 1 + (day - 1) / 2;
  for (int k = 0; k < n; ++k) body += coinIcon(w / 2.0 + (k - (n - 1) / 2.0) * 26, h * 0.45 - k % 2 * 6, 34);
  body += t(thousands(kDailyBonusCoins[static_cast<size_t>(day - 1)]), w / 2.0, h * 0.74, w * 0.84, h * 0.2, "#ffe27a");
  if (state == 2) {
    body += "<rect x=\"8\" y=\"8\" width=\"" + num(w - 16) + "\" height=\"" + num(h - 16) + "\" rx=\"22\" fill=\"#000000\" fill-opacity=\"0.35\"/>";
    body += "<path d=\"M" + num(w * 0.28) + "," + num(h * 0.5) + " L" + num(w * 0.44) + "," + num(h * 0.66) + " L" + num(w * 0.74) + "," +
            num(h * 0.32) + "\" fill=\"none\" stroke=\"#51cf66\" stroke-width=\"" + num(w * 0.08) +
            "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
  }
  return svg::document(w, h, defs, body);
}

// Segment b of the wheel lies 45·b° anticlockwise from the top (the arrow); a clockwise turn
// by that angle brings it under the arrow. Even segments wear the left button's colour.
std::string wheel(int w, int h, const Options& o) {
  Color even = parseColor(opt(o, "even"), Color{224, 49, 49, 255}), odd = parseColor(opt(o, "odd"), Color{25, 113, 194, 255});
  const size_t n = minigames::kSegmentValues.size();
  double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) / 2.0 - 4, step = 2 * M_PI / n;
  std::string defs = svg::rgrad("hub", Color{255, 240, 160, 255}, Color{200, 130, 20, 255}) +
                     svg::rgrad("shine", Color{255, 255, 255, 255}, Color{255, 255, 255, 255}, 0.25, 0);
  std::string body = "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"#e0a82e\"/>";
  double ri = r * 0.93;
  for (size_t b = 0; b < n; ++b) {
    // Image y grows downwards: anticlockwise on screen is a negative angle from the top here.
    double a0 = -(b - 0.5) * step, a1 = -(b + 0.5) * step;
    auto px = [&](double a) { return num(cx + ri * std::sin(a)) + "," + num(cy - ri * std::cos(a)); };
    Color c = b % 2 ? odd : even;
    body += "<path d=\"M" + num(cx) + "," + num(cy) + " L" + px(a0) + " A" + num(ri) + "," + num(ri) + " 0 0 0 " + px(a1) +
            " Z\" fill=\"" + svg::hex(c) + "\" stroke=\"#fff1b8\" stroke-width=\"" + num(r * 0.015) + "\"/>";
    double a = -static_cast<double>(b) * step, deg = -static_cast<double>(b) * 45;
    double tx = cx + r * 0.66 * std::sin(a), ty = cy - r * 0.66 * std::cos(a);
    body += "<g transform=\"rotate(" + num(deg) + " " + num(tx) + " " + num(ty) + ")\">" +
            t(std::to_string(minigames::kSegmentValues[b]), tx, ty, r * 0.4, r * 0.26, "#ffffff", "Bebas Neue",
              svg::hex(shade(c, 0.35f))) +
            "</g>";
  }
  for (size_t b = 0; b < n; ++b) {
    double a = -(b + 0.5) * step;
    body += "<circle cx=\"" + num(cx + r * 0.965 * std::sin(a)) + "\" cy=\"" + num(cy - r * 0.965 * std::cos(a)) + "\" r=\"" +
            num(r * 0.025) + "\" fill=\"#fffbe6\"/>";
  }
  body += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"url(#shine)\"/>";
  body += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r * 0.16) + "\" fill=\"url(#hub)\" stroke=\"#8a5a00\" stroke-width=\"" + num(r * 0.02) + "\"/>";
  return svg::document(w, h, defs, body);
}

std::string pointer(int w, int h, const Options& o) {
  // A needle from the centre (where it turns) to its tip at the top, with a hub.
  Color c = parseColor(opt(o, "color"), Color{250, 82, 82, 255});
  double cx = w / 2.0, tip = std::min(h / 4.0, w * 2.0), shaft = w * 0.22;
  std::string defs = svg::vgrad("p", shade(c, 1.4f), shade(c, 0.6f)) + svg::rgrad("hub", Color{255, 240, 160, 255}, Color{200, 130, 20, 255});
  std::string stroke = "\" stroke=\"" + svg::hex(shade(c, 0.4f)) + "\" stroke-width=\"2\"/>";
  std::string body = "<path d=\"M" + num(cx) + ",2 L" + num(w - 3) + "," + num(tip) + " L" + num(cx + shaft) + "," + num(tip) + " L" +
                     num(cx + shaft) + "," + num(h / 2.0) + " L" + num(cx - shaft) + "," + num(h / 2.0) + " L" + num(cx - shaft) + "," +
                     num(tip) + " L3," + num(tip) + " Z\" fill=\"url(#p)" + stroke;
  body += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(h / 2.0) + "\" r=\"" + num(w / 2.0 - 2) + "\" fill=\"url(#hub)" + stroke;
  return svg::document(w, h, defs, body);
}

std::string boosterButton(int multiplier, int w, int h) {
  std::string defs = svg::vgrad("b", Color{255, 200, 60, 255}, Color{200, 90, 10, 255});
  std::string body = "<rect x=\"3\" y=\"3\" width=\"" + num(w - 6) + "\" height=\"" + num(h - 6) + "\" rx=\"" + num(h * 0.4) +
                     "\" fill=\"url(#b)\" stroke=\"#7a3a00\" stroke-width=\"3\"/>";
  body += t("WIN \xC3\x97" + std::to_string(multiplier), w / 2.0, h / 2.0, w * 0.8, h * 0.7, "#ffffff", "Bebas Neue", "#7a3a00");
  return svg::document(w, h, defs, body);
}

std::string compact(int64_t v) {
  if (v >= 1000000 && v % 1000000 == 0) return std::to_string(v / 1000000) + "M";
  if (v >= 1000 && v % 1000 == 0) return std::to_string(v / 1000) + "K";
  return thousands(v);
}

// The chest game's title: the price of a chest and the star milestones' prizes.
std::string chestTitle(int w, int h) {
  std::string defs = kIconDefs + panelDefs(Color{120, 60, 20, 255});
  std::string body = panelBody(w, h, {}, h * 0.3);
  body += t("OPEN A CHEST FOR " + std::to_string(minigames::kChestPrice) + " GEMS", w / 2.0, h * 0.32, w * 0.9, h * 0.36, "#fff1b8");
  std::string line;
  for (int stars = 1; stars <= 20; ++stars) {
    auto m = minigames::starMilestone(stars);
    if (!m.any()) continue;
    if (!line.empty()) line += "   ";
    line += "\xE2\x98\x85" + std::to_string(stars) + " " + (m.coins ? compact(m.coins) : std::to_string(m.gems) + " GEMS");
  }
  body += t(line, w / 2.0, h * 0.72, w * 0.92, h * 0.3, "#ffe27a", "Bebas Neue", "");
  return svg::document(w, h, defs, body);
}

// The star bar's back: a mark at every milestone, its star count beside it; the bar fills
// from the bottom, 20 stars at the top.
std::string chestBar(int w, int h) {
  std::string defs = svg::vgrad("bb", Color{70, 70, 80, 255}, Color{30, 30, 36, 255});
  std::string body = "<rect x=\"2\" y=\"2\" width=\"" + num(w - 4) + "\" height=\"" + num(h - 4) + "\" rx=\"" + num(w / 2.0 - 2) +
                     "\" fill=\"url(#bb)\" stroke=\"#e0a82e\" stroke-width=\"3\"/>";
  double top = w * 0.5, bottom = h - w * 0.5;
  for (int stars = 1; stars <= 20; ++stars) {
    if (!minigames::starMilestone(stars).any()) continue;
    double y = bottom - (bottom - top) * stars / 20.0;
    body += "<rect x=\"4\" y=\"" + num(y - 2) + "\" width=\"" + num(w - 8) + "\" height=\"4\" fill=\"#ffd43b\"/>";
    body += t(std::to_string(stars), w / 2.0, y - w * 0.3, w * 0.8, w * 0.42, "#ffffff", "Bebas Neue", "#000000");
  }
  return svg::document(w, h, defs, body);
}

// The slot bonus names its triples: 000 and the run 111 … 999.
std::string slotBonusBoard(int w, int h, Color c) {
  std::string defs = kIconDefs + panelDefs(c);
  std::string body = panelBody(w, h, {}, 24);
  auto zero = minigames::slotPrize({0, 0, 0});
  auto one = minigames::slotPrize({1, 1, 1}), nine = minigames::slotPrize({9, 9, 9});
  int gmin = 1000, gmax = 0;
  for (int d = 1; d <= 9; ++d) {
    int g = minigames::slotPrize({d, d, d}).gems;
    gmin = std::min(gmin, g), gmax = std::max(gmax, g);
  }
  body += t("000 = " + thousands(zero.coins) + " + " + std::to_string(zero.gems) + " GEMS", w / 2.0, h * 0.3, w * 0.9, h * 0.26, "#ffe27a");
  body += t("111 \xE2\x80\xA6 999 = " + thousands(one.coins) + " \xE2\x80\xA6 " + thousands(nine.coins), w / 2.0, h * 0.58, w * 0.9,
            h * 0.2, "#ffffff");
  body += t("+ " + std::to_string(gmin) + " TO " + std::to_string(gmax) + " GEMS", w / 2.0, h * 0.8, w * 0.9, h * 0.18, "#ffffff");
  return svg::document(w, h, defs, body);
}

bool parseTwo(const std::string& base, const std::string& prefix, int& a, int& b) {
  if (base.rfind(prefix, 0) != 0) return false;
  return std::sscanf(base.c_str() + prefix.size(), "%d_%d", &a, &b) == 2;
}

std::vector<int> ints(std::string_view text) {
  std::vector<int> out;
  int v = 0;
  bool any = false;
  for (char ch : text) {
    if (std::isdigit(static_cast<unsigned char>(ch))) v = v * 10 + (ch - '0'), any = true;
    else if (any) out.push_back(v), v = 0, any = false;
  }
  if (any) out.push_back(v);
  return out;
}

// A symbol picture of machine m placed in a box (nested SVG).
std::string symbolIn(int m, const std::string& rank, double x, double y, double w, double h) {
  std::string doc = symbolSvg("s" + std::to_string(m) + "-" + rank + ".png", 230, 226, {});
  auto open = doc.find("viewBox=");
  if (open == std::string::npos) return "";
  return "<svg x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" " + doc.substr(open);
}

std::string ptDefs() { return svg::vgrad("ptbg", Color{40, 30, 80, 255}, Color{12, 8, 30, 255}); }

}  // namespace

std::string payTablePage(const zanvik::machine_info& m, int page, int w, int h) {
  std::string body = "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"url(#ptbg)\"/>";
  body += "<rect x=\"10\" y=\"10\" width=\"" + num(w - 20) + "\" height=\"" + num(h - 20) + "\" rx=\"24\" fill=\"none\" stroke=\"#e0a82e\" stroke-width=\"5\"/>";
  auto pays = [&](int code) { return ints(m.combs[static_cast<size_t>(code - 1)].multiples); };
  if (page == 1) {
    body += t("PAYS \xC3\x97 LINE BET", w / 2.0, 60, w * 0.8, 64, "#ffe27a");
    // The high and middle symbols, three a row.
    const int codes[] = {9, 8, 7, 6, 5, 4};
    for (int i = 0; i < 6; ++i) {
      double cx = 60 + (i % 3) * 400.0, cy = 130 + (i / 3) * 270.0;
      body += symbolIn(m.id, std::to_string(codes[i]), cx, cy, 170, 170);
      auto p = pays(codes[i]);
      for (size_t k = 0; k < p.size() && k < 3; ++k)
        body += t(std::to_string(5 - k) + "  \xC3\x97" + std::to_string(p[p.size() - 1 - k]), cx + 270, cy + 40 + k * 50.0, 180, 50, "#ffffff");
    }
    // Five wilds on a line.
    auto wild = ints(m.combs[9].multiples);
    body += symbolIn(m.id, "wild", 420, 585, 100, 100);
    body += t("5 WILDS ON A LINE \xC3\x97" + (wild.empty() ? std::string("?") : std::to_string(wild.front())), 800, 635, 560, 56, "#ffe27a");
  } else {
    body += t("PAYS \xC3\x97 LINE BET  \xC2\xB7  " + std::to_string(m.paylines.size()) + " LINES", w / 2.0, 60, w * 0.85, 64, "#ffe27a");
    const int codes[] = {3, 2, 1};
    for (int i = 0; i < 3; ++i) {
      double cx = 40, cy = 110 + i * 190.0;
      body += symbolIn(m.id, std::to_string(codes[i]), cx, cy, 150, 150);
      auto p = pays(codes[i]);
      for (size_t k = 0; k < p.size() && k < 3; ++k)
        body += t(std::to_string(5 - k) + " \xC3\x97" + std::to_string(p[p.size() - 1 - k]), cx + 225, cy + 30 + k * 45.0, 150, 44, "#ffffff");
    }
    // The paylines: one small grid per line, in order.
    size_t n = m.paylines.size();
    int cols = n > 20 ? 10 : 5, rowsOfCells = static_cast<int>((n + cols - 1) / cols);
    double gx = 430, gy = 110, cw = (w - gx - 30) / cols, ch = std::min(110.0, (h - gy - 110) / rowsOfCells);
    for (size_t i = 0; i < n; ++i) {
      double x = gx + (i % cols) * cw, y = gy + (i / cols) * ch;
      auto rowsOf = ints(m.paylines[i]);
      double bw = cw - 12, bh = ch - 26, cellW = bw / 5, cellH = bh / m.rows;
      body += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(bw) + "\" height=\"" + num(bh) + "\" fill=\"#1c1540\" stroke=\"#6f5cc2\" stroke-width=\"1\"/>";
      for (size_t r = 0; r < rowsOf.size() && r < 5; ++r)
        body += "<rect x=\"" + num(x + r * cellW + 1) + "\" y=\"" + num(y + rowsOf[r] * cellH + 1) + "\" width=\"" + num(cellW - 2) +
                "\" height=\"" + num(cellH - 2) + "\" fill=\"#ffd43b\"/>";
      body += t(std::to_string(i + 1), x + bw / 2, y + bh + 11, bw, 20, "#ffffff", "Bebas Neue", "");
    }
  }
  return svg::document(w, h, ptDefs(), body);
}

std::string payTableShared(int k, int w, int h) {
  std::string body = "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"url(#ptbg)\"/>";
  body += "<rect x=\"10\" y=\"10\" width=\"" + num(w - 20) + "\" height=\"" + num(h - 20) + "\" rx=\"24\" fill=\"none\" stroke=\"#e0a82e\" stroke-width=\"5\"/>";
  body += t("SPECIAL SYMBOLS", w / 2.0, 60, w * 0.8, 64, "#ffe27a");
  auto window = [&](int code) {
    for (const auto& c : zanvik::kWindowCombs)
      if (c.code == code) {
        auto counts = ints(c.counts), mult = ints(c.multiples);
        std::string s;
        for (size_t i = 0; i < counts.size() && i < mult.size(); ++i)
          s += (i ? "   " : "") + std::to_string(counts[i]) + " \xC3\x97" + std::to_string(mult[i]);
        return s + "  TOTAL BET";
      }
    return std::string();
  };
  wwSOHConf conf;
  const std::string rows[3][2] = {
      {"wild", "WILD STANDS FOR EVERY SYMBOL BUT SCATTER AND BONUS"},
      {"scatter", "3 OR MORE ANYWHERE: " + std::to_string(conf.freeSpinsAwarded) + " FREE SPINS"},
      {"bonus", "3 OR MORE ANYWHERE: THE BONUS WHEEL"}};
  for (int i = 0; i < 3; ++i) {
    double y = 120 + i * 185.0;
    body += symbolIn(k, rows[i][0], 60, y, 160, 160);
    body += t(rows[i][1], 760, y + 50, 980, 46, "#ffffff", "Quicksand", "");
    if (i > 0) body += t(window(i == 1 ? 11 : 12), 760, y + 112, 980, 44, "#ffe27a");
  }
  return svg::document(w, h, ptDefs(), body);
}

std::string numbersSvg(const std::string& name, int w, int h, const Options& o, const std::string& artDir,
                       std::string& error) {
  std::string base = detail::stem(name);
  if (base == "img_coins_bg" || base == "img_gems_bg") return storePage(base == "img_coins_bg", w, h, artDir, error);
  if (base == "img_bigsales_content") return bigSale(w, h, artDir, error);
  int a = 0, b = 0;
  if (parseTwo(base, "img_db", a, b) && a >= 1 && a <= 7 && b >= 0 && b <= 2) return dailyTile(a, b, w, h);
  if (opt(o, "shape") == "wheel") return wheel(w, h, o);
  if (opt(o, "shape") == "pointer") return pointer(w, h, o);
  if (base.rfind("btn_boost", 0) == 0 && base.size() > 9 && std::isdigit(static_cast<unsigned char>(base[9]))) {
    // The picture draws the dialog's number; a frame the dialog never asks for is a catalogue fault.
    for (int m : kBoostMultipliers)
      if (base == "btn_boost" + std::to_string(m)) return boosterButton(m, w, h);
    error = name + ": the boost dialog has no multiplier " + base.substr(9);
    return "";
  }
  if (base == "cg_title") return chestTitle(w, h);
  if (base == "cg_bar_bg") return chestBar(w, h);
  if (base == "sb_bg") return slotBonusBoard(w, h, parseColor(opt(o, "color"), Color{92, 148, 13, 255}));
  if (parseTwo(base, "img_pt", a, b)) {
    if ((a == 1 || a == 2) && zanvik::find_machine(b)) return payTablePage(*zanvik::find_machine(b), a, w, h);
    if (a == 3 && b >= 1 && b <= 4) return payTableShared(b, w, h);
  }
  return "";
}

}  // namespace mzo::assets::art
