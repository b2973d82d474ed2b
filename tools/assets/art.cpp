#include "assets/art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include "assets/generator_detail.h"
#include "assets/raster.h"
#include "assets/svg.h"

namespace mzo::assets::art {

using detail::stem;
using svg::num;

std::string fill(const std::string& text, const std::map<std::string, std::string>& values) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find("{{", i);
    if (open == std::string::npos) break;
    size_t close = text.find("}}", open);
    if (close == std::string::npos) break;
    out.append(text, i, open - i);
    auto it = values.find(text.substr(open + 2, close - open - 2));
    if (it != values.end()) out += it->second;
    i = close + 2;
  }
  out.append(text, i, std::string::npos);
  return out;
}

std::string source(const std::string& artDir, const std::string& file, std::string& error) {
  static std::mutex lock;
  static std::map<std::string, std::string> read;
  std::string path = artDir + "/" + file;
  std::lock_guard<std::mutex> g(lock);
  auto it = read.find(path);
  if (it != read.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the art source " + path;
    return "";
  }
  std::ostringstream text;
  text << in.rdbuf();
  return read[path] = text.str();
}

namespace {

std::string opt(const Options& o, const char* key, const std::string& fallback = "") {
  auto it = o.find(key);
  return it == o.end() ? fallback : it->second;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "\n" in a text= value breaks the line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'N')) out.emplace_back(), ++i;
    else out.back() += text[i];
  }
  return out;
}

std::string label(const std::string& text, double cx, double cy, double maxW, double maxH, const std::string& fillColor,
                  const std::string& family, const std::string& outline) {
  auto ls = lines(text);
  std::string out;
  double size = maxH / static_cast<double>(ls.size());
  for (size_t i = 0; i < ls.size(); ++i) {
    double y = cy + (static_cast<double>(i) - (ls.size() - 1) / 2.0) * size;
    std::string extra = outline.empty() ? "" : "stroke=\"" + outline + "\" stroke-width=\"" + num(size * 0.06) +
                                                   "\" paint-order=\"stroke\"";
    out += svg::text(ls[i], cx, y, maxW, size * 0.92, fillColor, family, extra);
  }
  return out;
}

std::map<std::string, std::string> colours(Color c) {
  return {{"C", svg::hex(c)}, {"CL", svg::hex(shade(c, 1.45f))}, {"CD", svg::hex(shade(c, 0.5f))}};
}

std::string fromTemplate(const std::string& file, std::map<std::string, std::string> v, const std::string& artDir,
                         std::string& error) {
  std::string t = source(artDir, file, error);
  if (t.empty()) return "";
  return fill(t, v);
}

int frameNumber(const std::string& base) {
  size_t end = base.size(), start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(base[start - 1]))) --start;
  if (start < end && start > 0 && end - start <= 3) return std::stoi(base.substr(start));
  return -1;
}

}  // namespace

std::string familyOf(const std::string& name, int w, int h, const Options& options) {
  std::string shape = opt(options, "shape");
  if (!shape.empty()) return shape;
  std::string base = stem(name);
  if (endsWith(name, ".jpg")) return "backdrop";
  if (base.size() >= 4 && base[0] == 's' && std::isdigit(static_cast<unsigned char>(base[1])) &&
      base.find('-') != std::string::npos && name.find('/') == std::string::npos)
    return "symbol";
  if (!rolePanelSvg(base, 8, 8, Color{}).empty()) return "role";
  if (base.size() == 1 && std::isdigit(static_cast<unsigned char>(base[0]))) return "digit";
  if (base.rfind("btn_", 0) == 0 || base.find("_btn") != std::string::npos || base.find("toggle") != std::string::npos)
    return "button";
  if (base.find("title") != std::string::npos && w > 2 * h) return "title";
  if (base.find("circle") != std::string::npos || base.find("dot") != std::string::npos) return "circle";
  if (w * h >= 900 * 500 || base.find("bg") != std::string::npos) return "panel";
  return "round";
}

std::vector<std::string> sourcesOf(const std::string& name, int w, int h, const Options& options) {
  std::string f = familyOf(name, w, h, options);
  std::string base = stem(name);
  std::vector<std::string> out;
  if (f == "button") out.push_back("button.svg");
  if (f == "panel" || f == "round") out.push_back("panel.svg");
  if (f == "title") out.push_back("title.svg");
  if (f == "circle") out.push_back("badge.svg");
  if (base == "img_coins_bg" || base == "img_gems_bg" || base == "img_bigsales_content") out.push_back("prices.txt");
  return out;
}

std::string pictureSvg(const std::string& name, int w, int h, const Options& options, const std::string& artDir,
                       std::string& error) {
  std::string numbers = numbersSvg(name, w, h, options, artDir, error);
  if (!numbers.empty() || !error.empty()) return numbers;
  std::string family = familyOf(name, w, h, options);
  if (family == "symbol") return symbolSvg(name, w, h, options);
  std::string scene = sceneSvg(name, w, h, options);
  if (!scene.empty()) return scene;
  std::string role = rolePanelSvg(stem(name), w, h, parseColor(opt(options, "color"), colorFromName(name)));
  if (!role.empty()) return role;

  Color main = parseColor(opt(options, "color"), colorFromName(name));
  std::string text = opt(options, "text");
  double W = w, H = h, m = std::min(W, H);
  std::map<std::string, std::string> v = colours(main);
  v["W"] = num(W), v["H"] = num(H);
  std::string base = stem(name);

  if (family == "button") {
    double b = std::max(1.5, m / 30);
    v["B"] = num(b), v["B2"] = num(b * 2.5), v["IW"] = num(W - 2 * b), v["IH"] = num(H - 3.5 * b);
    v["R"] = num(std::min(H * 0.45, W * 0.2));
    v["G"] = num(b * 3), v["GW"] = num(W - 6 * b), v["GH"] = num((H - 6 * b) * 0.45), v["GR"] = num(H * 0.22);
    v["TEXT"] = label(upper(text), W / 2, H * 0.46, W * 0.82, H * 0.62, "#ffffff", "Bebas Neue", svg::hex(shade(main, 0.35f)));
    return fromTemplate("button.svg", v, artDir, error);
  }
  if (family == "title") {
    double e = std::min(W * 0.1, H * 0.9);
    v["Y1"] = num(H * 0.22), v["Y3"] = num(H * 0.86), v["YM"] = num(H * 0.54), v["E"] = num(e), v["E2"] = num(e * 0.35);
    v["WE"] = num(W - e), v["WE2"] = num(W - e * 0.35), v["E3"] = num(e * 0.6), v["B"] = num(H * 0.06);
    v["BW"] = num(W - e * 1.2), v["BH"] = num(H * 0.78), v["R"] = num(H * 0.16), v["S"] = num(std::max(2.0, H * 0.04));
    v["TEXT"] = label(upper(text), W / 2, H * 0.45, W - e * 2.6, H * 0.62, "#fff6d5", "Bebas Neue", svg::hex(shade(main, 0.3f)));
    return fromTemplate("title.svg", v, artDir, error);
  }
  if (family == "circle") {
    v["CX"] = num(W / 2), v["CY"] = num(H / 2), v["RX"] = num(W / 2 - m / 20), v["RY"] = num(H / 2 - m / 20);
    v["RX2"] = num(W / 2 - m / 7), v["RY2"] = num(H / 2 - m / 7), v["B"] = num(std::max(1.0, m / 28));
    v["ICON"] = "";
    v["TEXT"] = text.empty() ? "" : label(upper(text), W / 2, H / 2, W * 0.62, H * 0.46, "#ffffff", "Bebas Neue", svg::hex(shade(main, 0.3f)));
    return fromTemplate("badge.svg", v, artDir, error);
  }
  if (family == "panel" || family == "round") {
    double b = std::max(1.5, m / (family == "panel" ? 60 : 30));
    v["B"] = num(b), v["B2"] = num(b * 2), v["IW"] = num(W - 2 * b), v["IH"] = num(H - 2 * b);
    v["R"] = num(m / (family == "panel" ? 14 : 6));
    v["G"] = num(b * 4), v["GW"] = num(W - 8 * b), v["GH"] = num(H - 8 * b), v["GR"] = num(m / 18);
    v["CL"] = svg::hex(shade(main, family == "panel" ? 0.8f : 1.3f)), v["CD"] = svg::hex(shade(main, family == "panel" ? 0.3f : 0.6f));
    v["TEXT"] = text.empty() ? "" : label(upper(text), W / 2, H / 2, W * 0.86, std::min(H * 0.6, 140.0), "#ffffff", "Bebas Neue", "#000000");
    return fromTemplate("panel.svg", v, artDir, error);
  }

  // Regular families written here: rings, stars, glows, digits, wheels and pointers, backdrops.
  std::string defs, body;
  if (family == "ring") {
    double t = std::max(2.0, m / 14);
    defs = svg::rgrad("g", shade(main, 1.4f), main, 0, 0.9);
    body = "<ellipse cx=\"" + num(W / 2) + "\" cy=\"" + num(H / 2) + "\" rx=\"" + num(W / 2 - t) + "\" ry=\"" + num(H / 2 - t) +
           "\" fill=\"url(#g)\" fill-opacity=\"0.35\" stroke=\"" + svg::hex(main) + "\" stroke-width=\"" + num(t) + "\"/>";
    int f = frameNumber(base);
    if (f >= 0) {
      // A spark runs round the ring, one step per frame.
      for (int k = 0; k < 3; ++k) {
        double a = (f - k * 0.6) * M_PI / 6;
        double x = W / 2 + (W / 2 - t) * std::sin(a), y = H / 2 - (H / 2 - t) * std::cos(a);
        body += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(t * (1.4 - 0.35 * k)) +
                "\" fill=\"#ffffff\" fill-opacity=\"" + num(0.9 - 0.25 * k) + "\"/>";
      }
    }
  } else if (family == "star") {
    double cx = W / 2, cy = H / 2, ro = m / 2 - 1, ri = ro * 0.45;
    std::string d;
    for (int k = 0; k < 10; ++k) {
      double a = k * M_PI / 5, r = k % 2 ? ri : ro;
      d += (k ? "L" : "M") + num(cx + r * std::sin(a)) + "," + num(cy - r * std::cos(a));
    }
    defs = svg::rgrad("g", shade(main, 1.6f), shade(main, 0.8f));
    body = "<path d=\"" + d + "Z\" fill=\"url(#g)\" stroke=\"" + svg::hex(shade(main, 0.5f)) + "\" stroke-width=\"" +
           num(std::max(1.0, m / 40)) + "\" stroke-linejoin=\"round\"/>";
  } else if (family == "soft") {
    defs = svg::rgrad("g", main, main, 1, 0);
    body = "<ellipse cx=\"" + num(W / 2) + "\" cy=\"" + num(H / 2) + "\" rx=\"" + num(W / 2) + "\" ry=\"" + num(H / 2) +
           "\" fill=\"url(#g)\"/>";
  } else if (family == "digit") {
    defs = svg::vgrad("g", Color{255, 236, 140, 255}, Color{214, 130, 20, 255});
    body = svg::text(text.empty() ? base : text, W / 2, H / 2, W * 0.9, H * 0.95, "url(#g)", "Bebas Neue",
                     "stroke=\"#3a1d00\" stroke-width=\"" + num(H / 22) + "\" paint-order=\"stroke\"");
  } else {
    defs = svg::vgrad("g", shade(main, 1.3f), shade(main, 0.5f));
    body = "<rect width=\"" + num(W) + "\" height=\"" + num(H) + "\" fill=\"url(#g)\"/>";
  }
  return svg::document(W, H, defs, body);
}

std::map<std::pair<std::string, int>, std::string> prices(const std::string& artDir, std::string& error) {
  std::map<std::pair<std::string, int>, std::string> out;
  std::istringstream in(source(artDir, "prices.txt", error));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string page, price;
    int row = -1;
    if (words >> page >> row >> price) out[{page, row}] = price;
  }
  return out;
}

}  // namespace mzo::assets::art
