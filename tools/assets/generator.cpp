#include "assets/generator.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "assets/raster.h"

extern char** environ;

namespace mzo::assets {

namespace fs = std::filesystem;

namespace {

const char* const kSets[] = {"hd", "sd"};
const float kSetScale[] = {1.0f, 0.5f};
const char* const kCacheFile = ".mzo-assets.cache";

std::string stem(const std::string& name) {
  auto slash = name.rfind('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  auto dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string withoutExtension(const std::string& name) {
  auto dot = name.rfind('.');
  auto slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

std::string folderOf(const std::string& name) {
  auto slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

uint64_t fnv(const std::string& text, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string jsonEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string fmt(double v) {
  if (std::fabs(v) < 1e-9) v = 0;  // no "-0" in the files
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// Writes through a temporary name so a reader never sees half a file.
bool writeText(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    if (!out) return false;
    out << text;
    if (!out) return false;
  }
  fs::rename(tmp, path, ec);
  return !ec;
}

bool savePicture(const Canvas& c, const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  return c.save(path.string());
}

int scaled(int v, float s) { return std::max(1, static_cast<int>(std::lround(v * s))); }

// ---------------------------------------------------------------------------------------------
// Pictures

// "s<machine>-<rank>" (s1-7, s10-wild) names a slot symbol.
bool symbolName(const std::string& base, std::string& machine, std::string& rank) {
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
  machine = m, rank = r;
  return true;
}

std::string pictureStyle(const std::string& name, const std::map<std::string, std::string>& options, int w, int h) {
  auto it = options.find("shape");
  if (it != options.end()) return it->second;
  std::string base = stem(name);
  std::string machine, rank;
  if (symbolName(base, machine, rank)) return "symbol";
  if (base.size() == 1 && std::isdigit(static_cast<unsigned char>(base[0]))) return "digit";
  if (base.rfind("btn_", 0) == 0 || base.find("_btn") != std::string::npos || base.find("toggle") != std::string::npos)
    return "button";
  if (base.find("circle") != std::string::npos || base.find("dot") != std::string::npos) return "circle";
  if (w * h >= 900 * 500 || base.find("bg") != std::string::npos) return "panel";
  return "round";
}

Canvas drawPicture(const std::string& name, int w, int h, const std::map<std::string, std::string>& options,
                   float scale) {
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
  std::string label = base;
  if (style == "button" && label.rfind("btn_", 0) == 0) {
    label = label.substr(4);
    for (auto& ch : label) ch = ch == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  std::string folder = folderOf(name);
  if (!folder.empty()) label = folder.substr(0, folder.size() - 1) + "\n" + label;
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
    c.text(base, w / 2.0f, h * 0.86f, w * 0.8f, h * 0.16f, Color{255, 255, 240, 255}, false, false);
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

// ---------------------------------------------------------------------------------------------
// Property lists

struct Plist {
  std::string body;
  int depth = 1;
  void indent() { body.append(depth * 2, ' '); }
  void key(const std::string& k) { indent(), body += "<key>" + xmlEscape(k) + "</key>\n"; }
  void string(const std::string& k, const std::string& v) {
    key(k), indent(), body += "<string>" + xmlEscape(v) + "</string>\n";
  }
  void integer(const std::string& k, long v) {
    key(k), indent(), body += "<integer>" + std::to_string(v) + "</integer>\n";
  }
  void real(const std::string& k, double v) { key(k), indent(), body += "<real>" + fmt(v) + "</real>\n"; }
  void boolean(const std::string& k, bool v) { key(k), indent(), body += v ? "<true/>\n" : "<false/>\n"; }
  void open(const std::string& k) { key(k), indent(), body += "<dict>\n", ++depth; }
  void close() { --depth, indent(), body += "</dict>\n"; }
  std::string text() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
  }
};

std::string rectText(int x, int y, int w, int h) {
  return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," + std::to_string(h) +
         "}}";
}

// The atlas of a sheet: "texture=" names it (next to the plist), else "<sheet>_sheet.png".
std::string sheetTexture(const Entry& sheet) {
  std::string texture = sheet.option("texture");
  if (texture.empty()) return withoutExtension(sheet.name) + "_sheet.png";
  return folderOf(sheet.name) + texture;
}

bool plainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}
std::string fontPage(const std::string& fontName) { return withoutExtension(fontName) + "_0.png"; }

// ---------------------------------------------------------------------------------------------
// Generation of one entry

struct Job {
  size_t index;  // place in the catalogue, for reporting in catalogue order
  const Entry* entry;
  std::string key;
  std::string hash;
};

class Worker {
 public:
  explicit Worker(const GeneratorOptions& o) : opts_(o), out_(o.outDir) {}

  bool run(const Entry& e, std::string& error) {
    switch (e.kind) {
      case Kind::Picture: return picture(e, error);
      case Kind::Sheet: return sheet(e, error);
      case Kind::Font: return font(e, error);
      case Kind::Particle: return particle(e, error);
      case Kind::Skeleton: return skeleton(e, error);
      case Kind::Sound: return sound(e, error);
      case Kind::TrueType: return trueType(e, error);
    }
    return false;
  }

 private:
  bool picture(const Entry& e, std::string& error) {
    for (int s = 0; s < 2; ++s) {
      Canvas c = drawPicture(e.name, scaled(e.width, kSetScale[s]), scaled(e.height, kSetScale[s]), e.options,
                             kSetScale[s]);
      if (!savePicture(c, out_ / kSets[s] / e.name)) return error = "cannot write " + e.name, false;
    }
    return true;
  }

  bool sheet(const Entry& e, std::string& error) {
    if (e.frames.empty()) return error = e.name + " has no frames", false;
    if (e.options.count("texture") && !plainFileName(e.option("texture")))
      return error = "texture= must be a plain file name", false;
    for (int s = 0; s < 2; ++s) {
      float sc = kSetScale[s];
      std::vector<PackItem> items;
      std::vector<Canvas> pictures;
      for (const auto& f : e.frames) {
        Canvas c = drawPicture(f.name, scaled(f.width, sc), scaled(f.height, sc), f.options, sc);
        if (f.rotated) c = c.rotatedClockwise();
        items.push_back(PackItem{c.width(), c.height()});
        pictures.push_back(std::move(c));
      }
      int pw = 0, ph = 0;
      pack(items, 2, pw, ph);
      Canvas page(pw, ph);
      for (size_t i = 0; i < items.size(); ++i) page.copy(pictures[i], items[i].x, items[i].y);
      std::string texture = sheetTexture(e);
      if (!savePicture(page, out_ / kSets[s] / texture)) return error = "cannot write " + texture, false;

      Plist p;
      p.open("frames");
      for (size_t i = 0; i < e.frames.size(); ++i) {
        const Frame& f = e.frames[i];
        int w = scaled(f.width, sc), h = scaled(f.height, sc);
        p.open(f.name);
        p.string("frame", rectText(items[i].x, items[i].y, w, h));
        p.string("offset", "{0,0}");
        p.boolean("rotated", f.rotated);
        p.string("sourceColorRect", rectText(0, 0, w, h));
        p.string("sourceSize", "{" + std::to_string(w) + "," + std::to_string(h) + "}");
        p.close();
      }
      p.close();
      p.open("metadata");
      p.integer("format", 2);
      p.string("realTextureFileName", fs::path(texture).filename().string());
      p.string("size", "{" + std::to_string(pw) + "," + std::to_string(ph) + "}");
      p.string("textureFileName", fs::path(texture).filename().string());
      p.close();
      if (!writeText(out_ / kSets[s] / e.name, p.text())) return error = "cannot write " + e.name, false;
    }
    return true;
  }

  bool font(const Entry& e, std::string& error) {
    static const std::string kChars = [] {
      std::string s;
      for (int c = 32; c < 127; ++c) s += static_cast<char>(c);
      return s;
    }();
    Color top = parseColor(e.option("color"), Color{255, 226, 90, 255});
    Color bottom = shade(top, 0.62f);
    bool bold = e.option("bold", "1") != "0";
    for (int s = 0; s < 2; ++s) {
      int size = scaled(e.size, kSetScale[s]);
      FontMetrics m = fontMetrics(size, bold);
      if (m.lineHeight <= 0) return error = "cannot open the TrueType font", false;
      int ring = std::max(1, size / 16);
      struct Cell {
        char ch;
        Glyph g;
        Canvas art{0, 0};
      };
      std::vector<Cell> cells;
      std::vector<PackItem> items;
      for (char ch : kChars) {
        Cell cell{ch, renderGlyph(static_cast<uint8_t>(ch), size, bold)};
        const Canvas& b = cell.g.bitmap;
        if (b.width() > 0) {
          // Dark outline under a vertical gradient, so digits read on any background.
          Canvas art(b.width() + 2 * ring, b.height() + 2 * ring);
          auto grown = b.dilatedAlpha(ring);
          for (int y = 0; y < art.height(); ++y)
            for (int x = 0; x < art.width(); ++x) {
              uint8_t a = grown[y * art.width() + x];
              if (a) art.blend(x, y, Color{40, 20, 0, 255}, a / 255.0f * 0.85f);
            }
          for (int y = 0; y < b.height(); ++y) {
            float t = static_cast<float>(cell.g.offsetY + y) / std::max(1, m.lineHeight);
            Color c{static_cast<uint8_t>(top.r + (bottom.r - top.r) * t), static_cast<uint8_t>(top.g + (bottom.g - top.g) * t),
                    static_cast<uint8_t>(top.b + (bottom.b - top.b) * t), 255};
            for (int x = 0; x < b.width(); ++x) {
              uint8_t a = b.data()[(y * b.width() + x) * 4 + 3];
              if (a) art.blend(x + ring, y + ring, c, a / 255.0f);
            }
          }
          cell.art = std::move(art);
        }
        items.push_back(PackItem{cell.art.width(), cell.art.height()});
        cells.push_back(std::move(cell));
      }
      int pw = 0, ph = 0;
      pack(items, 1, pw, ph);
      Canvas page(pw, ph);
      for (size_t i = 0; i < cells.size(); ++i) page.copy(cells[i].art, items[i].x, items[i].y);
      std::string pageName = fontPage(e.name);
      if (!savePicture(page, out_ / kSets[s] / pageName)) return error = "cannot write " + pageName, false;

      std::ostringstream fnt;
      fnt << "info face=\"DejaVu Sans" << (bold ? " Bold" : "") << "\" size=" << size << " bold=" << bold
          << " italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1\n";
      fnt << "common lineHeight=" << m.lineHeight << " base=" << m.ascent << " scaleW=" << pw << " scaleH=" << ph
          << " pages=1 packed=0\n";
      fnt << "page id=0 file=\"" << fs::path(pageName).filename().string() << "\"\n";
      fnt << "chars count=" << cells.size() << "\n";
      for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        bool ink = c.art.width() > 0;
        fnt << "char id=" << static_cast<int>(c.ch) << " x=" << (ink ? items[i].x : 0) << " y="
            << (ink ? items[i].y : 0) << " width=" << c.art.width() << " height=" << c.art.height()
            << " xoffset=" << (ink ? c.g.offsetX - ring : 0) << " yoffset=" << (ink ? c.g.offsetY - ring : 0)
            << " xadvance=" << c.g.advance << " page=0 chnl=15\n";
      }
      std::vector<std::string> kern;
      for (char a : kChars)
        for (char b : kChars) {
          int k = kerning(static_cast<uint8_t>(a), static_cast<uint8_t>(b), size, bold);
          if (k) kern.push_back("kerning first=" + std::to_string(a) + " second=" + std::to_string(b) +
                                " amount=" + std::to_string(k) + "\n");
        }
      if (!kern.empty()) {
        fnt << "kernings count=" << kern.size() << "\n";
        for (const auto& k : kern) fnt << k;
      }
      if (!writeText(out_ / kSets[s] / e.name, fnt.str())) return error = "cannot write " + e.name, false;
    }
    return true;
  }

  bool particle(const Entry& e, std::string& error) {
    // Every emitter writes the same keys; a preset gives the values, key=value options override.
    std::map<std::string, double> v = {
        {"emitterType", 0}, {"duration", -1}, {"maxParticles", 100}, {"angle", 90}, {"angleVariance", 30},
        {"speed", 200}, {"speedVariance", 50}, {"gravityx", 0}, {"gravityy", 0}, {"radialAcceleration", 0},
        {"radialAccelVariance", 0}, {"tangentialAcceleration", 0}, {"tangentialAccelVariance", 0},
        {"particleLifespan", 1.0}, {"particleLifespanVariance", 0.3}, {"startParticleSize", 32},
        {"startParticleSizeVariance", 8}, {"finishParticleSize", 8}, {"finishParticleSizeVariance", 0},
        {"rotationStart", 0}, {"rotationStartVariance", 0}, {"rotationEnd", 0}, {"rotationEndVariance", 0},
        {"sourcePositionx", 0}, {"sourcePositiony", 0}, {"sourcePositionVariancex", 0},
        {"sourcePositionVariancey", 0}, {"startColorRed", 1}, {"startColorGreen", 1}, {"startColorBlue", 1},
        {"startColorAlpha", 1}, {"startColorVarianceRed", 0}, {"startColorVarianceGreen", 0},
        {"startColorVarianceBlue", 0}, {"startColorVarianceAlpha", 0}, {"finishColorRed", 1},
        {"finishColorGreen", 1}, {"finishColorBlue", 1}, {"finishColorAlpha", 0}, {"finishColorVarianceRed", 0},
        {"finishColorVarianceGreen", 0}, {"finishColorVarianceBlue", 0}, {"finishColorVarianceAlpha", 0},
        {"maxRadius", 100}, {"maxRadiusVariance", 0}, {"minRadius", 0}, {"rotatePerSecond", 0},
        {"rotatePerSecondVariance", 0}, {"blendFuncSource", 770}, {"blendFuncDestination", 1}};
    std::string shape = "soft";
    Color tint{255, 255, 255, 255};
    const std::string& p = e.preset;
    auto set = [&](std::initializer_list<std::pair<const char*, double>> list) {
      for (auto& [k, val] : list) v[k] = val;
    };
    if (p == "fireworks") {
      set({{"duration", 0.15}, {"maxParticles", 200}, {"angle", 0}, {"angleVariance", 360}, {"speed", 320},
           {"speedVariance", 80}, {"gravityy", -300}, {"particleLifespan", 1.2}, {"startParticleSize", 24},
           {"finishParticleSize", 4}, {"startColorRed", 1}, {"startColorGreen", 0.8}, {"startColorBlue", 0.3},
           {"startColorVarianceRed", 0.3}, {"startColorVarianceGreen", 0.5}, {"startColorVarianceBlue", 0.7}});
      shape = "star";
    } else if (p == "rain") {
      set({{"duration", 3}, {"maxParticles", 300}, {"angle", 270}, {"angleVariance", 10}, {"speed", 300},
           {"gravityy", -3000}, {"particleLifespan", 2.0}, {"startParticleSize", 128},
           {"startParticleSizeVariance", 32}, {"finishParticleSize", 200}, {"finishColorAlpha", 1},
           {"rotationEnd", 360}, {"rotationEndVariance", 180}, {"blendFuncDestination", 771}});
      shape = "coin";
    } else if (p == "coins") {
      set({{"duration", 3}, {"maxParticles", 80}, {"angle", 90}, {"angleVariance", 40}, {"speed", 420},
           {"speedVariance", 120}, {"gravityy", -900}, {"particleLifespan", 1.4}, {"startParticleSize", 30},
           {"finishParticleSize", 30}, {"finishColorAlpha", 0.6}, {"blendFuncDestination", 771}});
      shape = "coin";
    } else if (p == "firefly") {
      set({{"maxParticles", 40}, {"angleVariance", 360}, {"speed", 30}, {"speedVariance", 20},
           {"particleLifespan", 3}, {"particleLifespanVariance", 1}, {"startParticleSize", 24},
           {"startParticleSizeVariance", 12}, {"finishParticleSize", 6}, {"startColorRed", 1},
           {"startColorGreen", 0.95}, {"startColorBlue", 0.5}, {"startColorAlpha", 0.9},
           {"sourcePositionVariancex", 200}, {"sourcePositionVariancey", 300}});
    } else if (p == "blood") {
      set({{"duration", 0.5}, {"maxParticles", 120}, {"angleVariance", 360}, {"speed", 180}, {"gravityy", -400},
           {"particleLifespan", 0.8}, {"startParticleSize", 26}, {"finishParticleSize", 10}, {"startColorRed", 0.8},
           {"startColorGreen", 0.05}, {"startColorBlue", 0.1}, {"finishColorRed", 0.4}, {"finishColorGreen", 0},
           {"finishColorBlue", 0}, {"blendFuncDestination", 771}});
    } else if (p == "stars") {
      set({{"emitterType", 1}, {"maxParticles", 60}, {"angleVariance", 360}, {"particleLifespan", 2},
           {"maxRadius", 160}, {"maxRadiusVariance", 40}, {"minRadius", 10}, {"rotatePerSecond", 90},
           {"rotatePerSecondVariance", 30}, {"startParticleSize", 28}, {"finishParticleSize", 4},
           {"startColorGreen", 0.85}, {"startColorBlue", 0.4}});
      shape = "star";
    } else {  // "burst"
      set({{"duration", 0.3}, {"maxParticles", 60}, {"angleVariance", 360}, {"speed", 250}, {"particleLifespan", 0.7}});
    }
    std::string texture = stem(e.name) + ".png";
    std::vector<std::string> unknown;
    for (const auto& [k, val] : e.options) {
      if (k == "texture") {
        if (!plainFileName(val)) return error = "texture= must be a plain file name", false;
        texture = val;
        continue;
      }
      if (k == "color") { tint = parseColor(val, tint); continue; }
      if (k == "shape") { shape = val; continue; }
      auto it = v.find(k);
      double num = 0;
      try {
        size_t used = 0;
        num = std::stod(val, &used);
        if (used != val.size()) throw std::invalid_argument(val);
      } catch (...) {
        return error = e.origin + ": particle option " + k + " needs a number", false;
      }
      if (it == v.end()) return error = e.origin + ": unknown particle key " + k, false;
      it->second = num;
    }
    Canvas tex(64, 64);
    if (shape == "coin") {
      tex.ellipse(32, 32, 30, 30, Color{245, 195, 40, 255}, Color{150, 100, 10, 255}, 4);
      tex.text("$", 32, 33, 40, 44, Color{255, 245, 200, 255}, true, false);
    } else if (shape == "star") {
      tex.star(32, 32, 31, 13, tint);
    } else {
      tex = drawPicture("particle", 64, 64, {{"shape", "soft"}, {"color", "#ffffff"}}, 1.0f);
    }
    if (!savePicture(tex, out_ / "psx" / folderOf(e.name) / texture)) return error = "cannot write " + texture, false;
    Plist pl;
    static const std::set<std::string> integers = {"emitterType", "maxParticles", "blendFuncSource",
                                                   "blendFuncDestination"};
    for (const auto& [k, val] : v) {
      if (integers.count(k)) pl.integer(k, static_cast<long>(val));
      else pl.real(k, val);
    }
    pl.string("textureFileName", texture);
    if (!writeText(out_ / "psx" / e.name, pl.text())) return error = "cannot write " + e.name, false;
    return true;
  }

  bool skeleton(const Entry& e, std::string& error) {
    std::string label = e.option("text", stem(e.name));
    Color main = parseColor(e.option("color"), colorFromName(e.name));
    for (int s = 0; s < 2; ++s) {
      float sc = kSetScale[s];
      int w = scaled(e.width, sc), h = scaled(e.height, sc);
      struct Region {
        std::string name;
        Canvas art;
      };
      std::vector<Region> regions;
      {
        Canvas panel(w, h);
        panel.roundRect(0, 0, static_cast<float>(w), static_cast<float>(h), h / 4.0f, shade(main, 0.8f),
                        Color{255, 230, 120, 255}, std::max(2.0f, h / 24.0f));
        panel.text(label, w / 2.0f, h / 2.0f, w * 0.88f, h * 0.7f, Color{255, 240, 160, 255}, true);
        regions.push_back({"banner", std::move(panel)});
      }
      int star = scaled(std::max(16, e.height / 3), sc);
      Canvas starArt(star, star);
      starArt.star(star / 2.0f, star / 2.0f, star / 2.0f - 1, star / 4.5f, Color{255, 220, 60, 255});
      regions.push_back({"star", std::move(starArt)});
      Canvas glow = drawPicture("glow", w + w / 4, h + h / 2, {{"shape", "soft"}, {"color", "#fff2b0"}}, sc);
      regions.push_back({"glow", std::move(glow)});

      std::vector<PackItem> items;
      for (auto& r : regions) items.push_back(PackItem{r.art.width(), r.art.height()});
      int pw = 0, ph = 0;
      pack(items, 2, pw, ph);
      Canvas page(pw, ph);
      for (size_t i = 0; i < regions.size(); ++i) page.copy(regions[i].art, items[i].x, items[i].y);
      std::string base = e.name;
      if (!savePicture(page, out_ / kSets[s] / (base + ".png"))) return error = "cannot write " + base + ".png", false;

      std::ostringstream atlas;
      atlas << "mzo-atlas 1\npage " << fs::path(base + ".png").filename().string() << " " << pw << " " << ph << "\n";
      for (size_t i = 0; i < regions.size(); ++i)
        atlas << "region " << regions[i].name << " " << items[i].x << " " << items[i].y << " " << items[i].w << " "
              << items[i].h << "\n";
      if (!writeText(out_ / kSets[s] / (base + ".atlas"), atlas.str())) return error = "cannot write atlas", false;

      // "animation": the banner pops in with a glow while two stars circle it; "idle": a slow pulse.
      std::ostringstream js;
      js << "{\n  \"format\": \"mzo-skeleton\",\n  \"version\": 1,\n  \"atlas\": \""
         << jsonEscape(fs::path(base + ".atlas").filename().string()) << "\",\n  \"width\": " << w
         << ",\n  \"height\": " << h << ",\n  \"animations\": {\n";
      auto sprite = [&](const char* region, double x, double y, double rot, double scale, double opacity) {
        return std::string("{\"region\": \"") + region + "\", \"x\": " + fmt(x) + ", \"y\": " + fmt(y) +
               ", \"rotation\": " + fmt(rot) + ", \"scale\": " + fmt(scale) + ", \"opacity\": " + fmt(opacity) + "}";
      };
      const int popFrames = 12;
      js << "    \"animation\": {\"frames\": [\n";
      for (int f = 0; f < popFrames; ++f) {
        double t = static_cast<double>(f) / (popFrames - 1);
        double pop = t < 0.5 ? 0.2 + 1.8 * t : 1.1 - 0.2 * (t - 0.5);
        double a = t * 2 * M_PI;
        double r = w * 0.45;
        js << "      {\"duration\": 0.08, \"sprites\": [" << sprite("glow", 0, 0, 0, pop, t) << ", "
           << sprite("banner", 0, 0, (1 - t) * -12, pop, std::min(1.0, t * 3)) << ", "
           << sprite("star", r * std::cos(a), h * 0.5 * std::sin(a), t * 360, 1, 1) << ", "
           << sprite("star", -r * std::cos(a), -h * 0.5 * std::sin(a), -t * 360, 0.8, 1) << "]}"
           << (f + 1 < popFrames ? ",\n" : "\n");
      }
      js << "    ]},\n    \"idle\": {\"frames\": [\n";
      const int idleFrames = 8;
      for (int f = 0; f < idleFrames; ++f) {
        double t = static_cast<double>(f) / idleFrames;
        double pulse = 1.0 + 0.05 * std::sin(t * 2 * M_PI);
        js << "      {\"duration\": 0.1, \"sprites\": [" << sprite("glow", 0, 0, 0, pulse, 0.6) << ", "
           << sprite("banner", 0, 0, 0, pulse, 1) << "]}" << (f + 1 < idleFrames ? ",\n" : "\n");
      }
      js << "    ]}\n  }\n}\n";
      if (!writeText(out_ / kSets[s] / (base + ".json"), js.str())) return error = "cannot write json", false;
    }
    return true;
  }

  // TrueType names ("arial.ttf") get the TrueType font the generator draws with.
  bool trueType(const Entry& e, std::string& error) {
    std::error_code ec;
    fs::path target = out_ / e.name;
    fs::create_directories(target.parent_path(), ec);
    fs::copy_file(opts_.fontPath, target, fs::copy_options::overwrite_existing, ec);
    return !ec || (error = "cannot copy " + opts_.fontPath + ": " + ec.message(), false);
  }

  bool sound(const Entry& e, std::string& error) {
    const int rate = 22050;
    int count = static_cast<int>(e.seconds * rate);
    uint64_t h = fnv(e.name);
    double base = 220.0 * std::pow(2.0, (h % 36) / 12.0);  // 220 Hz .. 1.7 kHz, semitone steps
    std::vector<int16_t> pcm(count);
    // Music: a four-note arpeggio; effects: one tone with a falling pitch for a click-like feel.
    for (int i = 0; i < count; ++i) {
      double t = static_cast<double>(i) / rate;
      double f = base;
      if (e.music) {
        static const double steps[] = {1.0, 1.25, 1.5, 2.0};
        f = base * steps[std::min(3, i * 4 / std::max(1, count))];
      } else {
        f = base * (1.0 - 0.3 * t / e.seconds);
      }
      double attack = std::min(1.0, t / 0.01), release = std::min(1.0, (e.seconds - t) / 0.05);
      double env = std::max(0.0, std::min(attack, release));
      double sample = std::sin(2 * M_PI * f * t) * 0.8 + std::sin(4 * M_PI * f * t) * 0.2;
      pcm[i] = static_cast<int16_t>(sample * env * 0.5 * 32767);
    }
    fs::path mp3 = out_ / "sfx" / (e.name + ".mp3");
    fs::path wav = mp3;
    wav += ".wav";
    std::error_code ec;
    fs::create_directories(mp3.parent_path(), ec);
    {
      std::ofstream out(wav, std::ios::binary);
      auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
      auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
      uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
      out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate),
          u32(rate * 2), u16(2), u16(16), out.write("data", 4), u32(bytes);
      out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
      if (!out) return error = "cannot write " + wav.string(), false;
    }
    fs::path tmp = mp3;
    tmp += ".tmp";
    std::vector<std::string> args = {opts_.lame, "--quiet", "-m", "m", "-b", "32", wav.string(), tmp.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, opts_.lame.c_str(), nullptr, nullptr, argv.data(), environ);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    fs::remove(wav, ec);
    if (rc != 0) return error = "cannot run " + opts_.lame + " (install the lame package)", false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fs::remove(tmp, ec);
      return error = opts_.lame + " failed on " + e.name, false;
    }
    fs::rename(tmp, mp3, ec);
    return !ec || (error = ec.message(), false);
  }

  const GeneratorOptions& opts_;
  fs::path out_;
};

std::string entryKey(const Entry& e) { return std::string(kindName(e.kind)) + ":" + e.name; }

std::map<std::string, std::string> readCache(const fs::path& file) {
  std::map<std::string, std::string> cache;
  std::ifstream in(file);
  std::string hash, key;
  while (in >> hash >> key) cache[key] = hash;
  return cache;
}

}  // namespace

void pack(std::vector<PackItem>& items, int padding, int& pageW, int& pageH) {
  long area = 0;
  int widest = 1;
  for (const auto& it : items) {
    area += static_cast<long>(it.w + padding) * (it.h + padding);
    widest = std::max(widest, it.w + 2 * padding);
  }
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].h > items[b].h; });
  for (pageW = 64; pageW < widest || static_cast<long>(pageW) * pageW < area; pageW *= 2) {
  }
  for (;; pageW *= 2) {
    int x = padding, y = padding, shelf = 0;
    for (size_t i : order) {
      if (x + items[i].w + padding > pageW) x = padding, y += shelf + padding, shelf = 0;
      items[i].x = x, items[i].y = y;
      x += items[i].w + padding;
      shelf = std::max(shelf, items[i].h);
    }
    int used = y + shelf + padding;
    if (used <= pageW || pageW >= 4096) {
      for (pageH = 1; pageH < used; pageH *= 2) {
      }
      return;
    }
  }
}

std::vector<std::string> outputsOf(const Entry& e) {
  std::vector<std::string> out;
  switch (e.kind) {
    case Kind::Picture:
      for (const char* s : kSets) out.push_back(std::string(s) + "/" + e.name);
      break;
    case Kind::Sheet:
      for (const char* s : kSets) out.push_back(std::string(s) + "/" + e.name), out.push_back(std::string(s) + "/" + sheetTexture(e));
      break;
    case Kind::Font:
      for (const char* s : kSets) out.push_back(std::string(s) + "/" + e.name), out.push_back(std::string(s) + "/" + fontPage(e.name));
      break;
    case Kind::Particle:
      out.push_back("psx/" + e.name);
      out.push_back("psx/" + folderOf(e.name) + e.option("texture", stem(e.name) + ".png"));
      break;
    case Kind::Skeleton:
      for (const char* s : kSets)
        for (const char* ext : {".json", ".atlas", ".png"}) out.push_back(std::string(s) + "/" + e.name + ext);
      break;
    case Kind::Sound:
      out.push_back("sfx/" + e.name + ".mp3");
      break;
    case Kind::TrueType:
      out.push_back(e.name);
      break;
  }
  return out;
}

GeneratorReport generate(const Catalogue& catalogue, const GeneratorOptions& options) {
  GeneratorReport report;
  fs::path out(options.outDir);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    report.errors.push_back("cannot create " + options.outDir + ": " + ec.message());
    return report;
  }
  if (!fontsInit(options.fontPath, options.boldFontPath)) {
    report.errors.push_back("cannot open the font " + options.fontPath);
    return report;
  }
  auto cache = options.force ? std::map<std::string, std::string>{} : readCache(out / kCacheFile);
  auto oldCache = readCache(out / kCacheFile);

  std::vector<Job> jobs, all;
  for (const auto& e : catalogue.entries) {
    Job j{all.size(), &e, entryKey(e), hex(fnv(options.generatorId + "\n" + e.fingerprint()))};
    all.push_back(j);
    auto it = cache.find(j.key);
    bool present = true;
    for (const auto& o : outputsOf(e)) present = present && fs::exists(out / o, ec);
    if (it != cache.end() && it->second == j.hash && present) {
      ++report.cached;
      continue;
    }
    jobs.push_back(j);
  }
  // Sounds first: each waits on an encoder process, so they overlap with the drawing.
  std::stable_partition(jobs.begin(), jobs.end(), [](const Job& j) { return j.entry->kind == Kind::Sound; });

  std::atomic<size_t> next{0}, done{0};
  std::mutex lock;
  std::set<std::string> failed;
  std::vector<std::pair<size_t, std::string>> errors;
  int threads = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::max(1, std::min<int>(threads, static_cast<int>(jobs.size())));
  auto work = [&] {
    Worker worker(options);
    for (size_t i; (i = next++) < jobs.size();) {
      std::string error;
      bool ok = false;
      try {
        ok = worker.run(*jobs[i].entry, error);
      } catch (const std::exception& ex) {
        error = ex.what();
      }
      std::lock_guard<std::mutex> g(lock);
      if (!ok) {
        failed.insert(jobs[i].key);
        errors.emplace_back(jobs[i].index, jobs[i].entry->origin + ": " + jobs[i].key + ": " + error);
      }
      size_t n = ++done;
      if (options.progress) {
        std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", n, jobs.size(), jobs[i].entry->name.c_str());
        std::fflush(stderr);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  if (!jobs.empty()) work();
  for (auto& t : pool) t.join();
  if (options.progress && !jobs.empty()) std::fprintf(stderr, "\r\033[K");
  report.generated = static_cast<int>(jobs.size() - failed.size());
  std::sort(errors.begin(), errors.end());
  for (auto& [index, text] : errors) report.errors.push_back(std::move(text));

  // Outputs of entries that left the catalogue go away with them.
  std::set<std::string> keep;
  for (const auto& j : all)
    for (const auto& o : outputsOf(*j.entry)) keep.insert(o);
  for (const auto& [key, hash] : oldCache) {
    auto colon = key.find(':');
    if (colon == std::string::npos) continue;
    if (std::any_of(all.begin(), all.end(), [&](const Job& j) { return j.key == key; })) continue;
    Entry gone;
    std::string kind = key.substr(0, colon);
    gone.name = key.substr(colon + 1);
    for (Kind k : {Kind::Picture, Kind::Sheet, Kind::Font, Kind::Particle, Kind::Skeleton, Kind::Sound, Kind::TrueType})
      if (kind == kindName(k)) gone.kind = k;
    for (const auto& o : outputsOf(gone)) {
      if (keep.count(o) || o.find("..") != std::string::npos) continue;
      if (fs::remove(out / o, ec)) ++report.removed;
    }
  }

  std::ostringstream text;
  for (const auto& j : all) {
    if (!failed.count(j.key)) text << j.hash << ' ' << j.key << '\n';
  }
  if (!writeText(out / kCacheFile, text.str())) report.errors.push_back("cannot write the cache file");
  fontsQuit();
  return report;
}

}  // namespace mzo::assets
