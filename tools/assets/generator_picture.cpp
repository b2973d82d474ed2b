#include "assets/generator_detail.h"

#include "assets/art.h"
#include "assets/svg.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace mzo::assets::detail {

namespace {

// "s<machine>-<rank>" (s1-7, s10-wild) names a slot symbol.
bool symbolName(const std::string& base, std::string& machine, std::string& rank) {
  // Length 4 is the shortest match, as in s1-7, where the dash is at 2, the machine is 1 and the
  // rank is 7. The tests on the dash make sure both parts are non-empty, which matters because
  // all_of is true for an empty string.
  auto dash = base.find('-');
  if (base.size() < 4 || base[0] != 's' || dash == std::string::npos || dash < 2 || dash + 1 >= base.size())
    return false;
  std::string m = base.substr(1, dash - 1), r = base.substr(dash + 1);
  auto digits = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  auto alnum = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isalnum(c); });
  };
  if (!digits(m) || !alnum(r)) return false;
  // Set only on success; on failure the caller's strings are left as they were.
  machine = m, rank = r;
  return true;
}

// The first match wins, so the order of the tests counts: btn_circle is a button, not a circle.
// The styles wheel, pointer, ring, star and soft are never derived from a name and need shape=.
std::string pictureStyle(const std::string& name, const std::map<std::string, std::string>& options, int w, int h) {
  auto it = options.find("shape");
  // Returned unchecked; a word drawPicture doesn't know falls through to its round style.
  if (it != options.end()) return it->second;
  std::string base = stem(name);
  std::string machine, rank;
  if (symbolName(base, machine, rank)) return "symbol";
  if (base.size() == 1 && std::isdigit(static_cast<unsigned char>(base[0]))) return "digit";
  if (base.rfind("btn_", 0) == 0 || base.find("_btn") != std::string::npos || base.find("toggle") != std::string::npos)
    return "button";
  if (base.find("circle") != std::string::npos || base.find("dot") != std::string::npos) return "circle";
  // Goes by area alone, so a tall 500 by 900 picture is a panel as much as a wide one.
  if (w * h >= 900 * 500 || base.find("bg") != std::string::npos) return "panel";
  return "round";
}

}  // namespace

Canvas drawPicture(const std::string& name, int w, int h, const std::map<std::string, std::string>& options,
                   float scale, bool names) {
  Canvas c(w, h);
  auto opt = [&](const char* k, const std::string& d = "") {
    auto it = options.find(k);
    return it == options.end() ? d : it->second;
  };
  std::string style = pictureStyle(name, options, static_cast<int>(w / scale), static_cast<int>(h / scale));
  std::string base = stem(name);
  Color main = parseColor(opt("color"), colorFromName(name));
  bool opaque = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
  float border = std::max(1.0f, std::min(w, h) / 40.0f);
  // Default label: the name as a reader looks for it; buttons drop "btn_" and shout.
  // Only the debugging switch prints file names; a picture shows its own text= or nothing.
  std::string label = names ? folderOf(name) + base : std::string();
  label = opt("text", label);
  // Frames of an animation ("effect07", "idlespin12") carry their number: a marker moves with it.
  int frameNumber = -1;
  {
    size_t end = base.size(), start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(base[start - 1]))) --start;
    if (start < end && start > 0 && end - start <= 3) frameNumber = std::stoi(base.substr(start));
  }
  Color ink{255, 255, 255, 255};

  if (opaque) c.verticalGradient(shade(main, 1.2f), shade(main, 0.55f));
  if (style == "wheel") return drawWheel(w, h, opt("text"), main);
  if (style == "pointer") return drawPointer(w, h, main);
  if (style == "symbol") {
    // Slot symbols: one big rank or word, with the name small underneath.
    std::string rank = base, machine;
    if (!symbolName(base, machine, rank)) rank = base;
    std::string word = rank;
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char ch) { return std::toupper(ch); });
    if (!machine.empty()) main = colorFromName("machine" + machine);
    Color fill = main;
    if (word == "WILD") fill = Color{250, 200, 40, 255};
    if (word == "SCATTER") fill = Color{60, 200, 230, 255};
    if (word == "BONUS") fill = Color{230, 70, 150, 255};
    c.roundRect(border, border, w - 2 * border, h - 2 * border, std::min(w, h) / 6.0f, shade(fill, 0.9f),
                shade(fill, 0.45f), border * 1.5f);
    c.roundRect(border * 3, border * 3, w - 6 * border, (h - 6 * border) * 0.45f, std::min(w, h) / 8.0f,
                Color{255, 255, 255, 50}, {}, 0);
    c.text(opt("text", word), w / 2.0f, h * 0.44f, w * 0.82f, h * 0.62f, Color{255, 255, 255, 255}, true);
    if (names) c.text(base, w / 2.0f, h * 0.86f, w * 0.8f, h * 0.16f, Color{255, 255, 240, 255}, false, false);
    return c;
  }
  if (style == "digit") {
    c.roundRect(border, border, w - 2 * border, h - 2 * border, std::min(w, h) / 5.0f, shade(main, 0.5f),
                shade(main, 1.3f), border);
    c.text(opt("text", base), w / 2.0f, h / 2.0f, w * 0.8f, h * 0.9f, Color{255, 240, 180, 255}, true);
    return c;
  }
  if (style == "circle") {
    c.ellipse(w / 2.0f, h / 2.0f, w / 2.0f - 1, h / 2.0f - 1, main, shade(main, 0.5f), border);
    c.text(label, w / 2.0f, h / 2.0f, w * 0.7f, h * 0.5f, ink, true);
    return c;
  }
  if (style == "ring") {
    float thick = std::max(2.0f, std::min(w, h) / 12.0f);
    c.ellipse(w / 2.0f, h / 2.0f, w / 2.0f - 1, h / 2.0f - 1, Color{0, 0, 0, 0}, main, thick);
    if (frameNumber >= 0) {
      float a = static_cast<float>(frameNumber) * static_cast<float>(M_PI) / 6;
      float rx = w / 2.0f - 1 - thick / 2, ry = h / 2.0f - 1 - thick / 2;
      c.ellipse(w / 2.0f + rx * std::sin(a), h / 2.0f - ry * std::cos(a), thick * 1.3f, thick * 1.3f,
                shade(main, 1.5f), shade(main, 0.5f), 1);
    }
    c.text(label, w / 2.0f, h / 2.0f, w * 0.6f, h * 0.3f, main, true);
    return c;
  }
  if (style == "panel") {
    if (!opaque) {
      c.roundRect(0, 0, static_cast<float>(w), static_cast<float>(h), std::min(w, h) / 16.0f, shade(main, 0.55f),
                  shade(main, 1.35f), border * 2);
    } else {
      c.roundRect(border, border, w - 2 * border, h - 2 * border, 0, Color{0, 0, 0, 0}, shade(main, 1.4f), border);
    }
    c.text(label, w / 2.0f, h / 2.0f, w * 0.8f, std::min(h * 0.3f, 120.0f * scale), ink, true);
    return c;
  }
  if (style == "button") {
    c.roundRect(0, 0, static_cast<float>(w), static_cast<float>(h), std::min(w, h) / 3.0f, main, shade(main, 0.45f),
                border * 1.5f);
    c.roundRect(border * 2, border * 2, w - 4 * border, h * 0.42f, std::min(w, h) / 4.0f, Color{255, 255, 255, 70},
                {}, 0);
    c.text(label, w / 2.0f, h / 2.0f, w * 0.85f, h * 0.6f, ink, true);
    return c;
  }
  if (style == "star") {
    c.star(w / 2.0f, h / 2.0f, std::min(w, h) / 2.0f - 1, std::min(w, h) / 4.5f, main);
    return c;
  }
  if (style == "soft") {  // a round glow, for particles and light sweeps
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float dx = (x + 0.5f) / w * 2 - 1, dy = (y + 0.5f) / h * 2 - 1;
        float d = std::sqrt(dx * dx + dy * dy);
        if (d < 1) c.blend(x, y, main, (1 - d) * (1 - d));
      }
    return c;
  }
  // "round": the default stand-in
  c.roundRect(0, 0, static_cast<float>(w), static_cast<float>(h), std::min(w, h) / 8.0f, main, shade(main, 0.5f),
              border);
  c.text(label, w / 2.0f, h / 2.0f, w * 0.88f, h * 0.7f, ink, true);
  return c;
}


bool drawArt(const std::string& name, int w, int h, const std::map<std::string, std::string>& options, float scale,
             const GeneratorOptions& opts, Canvas& out, std::string& error) {
  std::string svgText = art::pictureSvg(name, w, h, options, opts.artDir, error);
  if (svgText.empty()) {
    if (error.empty()) error = "no art for " + name;
    return false;
  }
  if (!renderSvg(svgText, scaled(w, scale), scaled(h, scale), out, error)) return false;
  if (opts.names) {
    std::string label = folderOf(name) + stem(name);
    out.text(label, out.width() / 2.0f, out.height() / 2.0f, out.width() * 0.9f, out.height() * 0.3f,
             Color{255, 255, 255, 255}, true);
  }
  return true;
}

bool Worker::picture(const Entry& e, std::string& error) {
  for (int s = 0; s < 2; ++s) {
    Canvas c(1, 1);
    if (!drawArt(e.name, e.width, e.height, e.options, kSetScale[s], opts_, c, error)) return false;
    if (!savePicture(c, out_ / kSets[s] / e.name)) return error = "cannot write " + e.name, false;
  }
  return true;
}

}  // namespace mzo::assets::detail
