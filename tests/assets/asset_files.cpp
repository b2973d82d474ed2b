#include "asset_files.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace mzo::assets::testing {

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Pixels pixelsOf(const std::string& path) {
  Pixels p;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return p;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!s) return p;
  p.w = s->w, p.h = s->h;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    p.rgba.insert(p.rgba.end(), row, row + s->w * 4);
  }
  SDL_FreeSurface(s);
  return p;
}

std::optional<Sheet> parseSheet(const std::string& text) {
  Sheet sheet;
  // The keys must come in just this order for an entry to match. For {{2,3},{40,50}} the frame
  // gets x 2, y 3, w 40 and h 50.
  static const std::regex frame(
      R"(<key>([^<]+)</key>\s*<dict>\s*<key>frame</key>\s*<string>\{\{(\d+),(\d+)\},\{(\d+),(\d+)\}\}</string>\s*)"
      R"(<key>offset</key>\s*<string>\{-?\d+,-?\d+\}</string>\s*<key>rotated</key>\s*<(true|false)/>\s*)"
      R"(<key>sourceColorRect</key>\s*<string>[^<]*</string>\s*<key>sourceSize</key>\s*<string>\{(\d+),(\d+)\}</string>)");
  for (std::sregex_iterator it(text.begin(), text.end(), frame), end; it != end; ++it) {
    const auto& m = *it;
    sheet.frames.push_back(SheetFrame{m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                                      m[6] == "true", std::stoi(m[7]), std::stoi(m[8])});
  }
  std::smatch m;
  static const std::regex texture(R"(<key>textureFileName</key>\s*<string>([^<]+)</string>)");
  static const std::regex format(R"(<key>format</key>\s*<integer>(\d+)</integer>)");
  if (!std::regex_search(text, m, texture)) return std::nullopt;
  sheet.texture = m[1];
  if (std::regex_search(text, m, format)) sheet.format = std::stoi(m[1]);
  return sheet;
}

std::map<std::string, std::string> parseFlatPlist(const std::string& text) {
  std::map<std::string, std::string> out;
  // The \2 makes the closing tag repeat the opening one. If a key occurs twice, the later value
  // wins.
  static const std::regex pair(R"(<key>([^<]+)</key>\s*<(real|integer|string)>([^<]*)</\2>)");
  for (std::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it) out[(*it)[1]] = (*it)[3];
  return out;
}

namespace {
std::map<std::string, std::string> fields(const std::string& line) {
  std::map<std::string, std::string> f;
  // The quoted form is tried first, so file="a b.png" keeps its space; the quotes are cut off
  // below.
  static const std::regex kv(R"((\w+)=("[^"]*"|\S+))");
  for (std::sregex_iterator it(line.begin(), line.end(), kv), end; it != end; ++it) {
    std::string v = (*it)[2];
    if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
    f[(*it)[1]] = v;
  }
  return f;
}
// A missing key reads as an empty string, on which stoi throws, so missing and non-numeric fields
// both give -1.
int num(std::map<std::string, std::string>& f, const char* k) {
  try {
    return std::stoi(f[k]);
  } catch (...) {
    return -1;
  }
}
}  // namespace

std::optional<Fnt> parseFnt(const std::string& text) {
  Fnt fnt;
  std::istringstream in(text);
  bool sawCommon = false;
  for (std::string line; std::getline(in, line);) {
    auto f = fields(line);
    // rfind at position 0 tests for a prefix. The space in each prefix matters: without it a line
    // starting with "chars" would be taken as a char line.
    if (line.rfind("common ", 0) == 0) {
      fnt.lineHeight = num(f, "lineHeight"), fnt.base = num(f, "base");
      fnt.scaleW = num(f, "scaleW"), fnt.scaleH = num(f, "scaleH");
      sawCommon = true;
    } else if (line.rfind("page ", 0) == 0) {
      fnt.page = f["file"];
    } else if (line.rfind("char ", 0) == 0) {
      FntChar c{num(f, "id"), num(f, "x"), num(f, "y"), num(f, "width"), num(f, "height"), num(f, "xadvance"),
                num(f, "yoffset")};
      fnt.chars[c.id] = c;
    }
  }
  if (!sawCommon || fnt.page.empty()) return std::nullopt;
  return fnt;
}

std::optional<Atlas> parseAtlas(const std::string& text) {
  Atlas atlas;
  std::istringstream in(text);
  std::string magic;
  int version = 0;
  if (!(in >> magic >> version) || magic != "mzo-atlas" || version != 1) return std::nullopt;
  // Tokens are split at white space, so line breaks carry no meaning, and an unknown word fails
  // the whole atlas.
  for (std::string word; in >> word;) {
    if (word == "page") {
      in >> atlas.page >> atlas.w >> atlas.h;
    } else if (word == "region") {
      std::string name;
      AtlasRegion r;
      in >> name >> r.x >> r.y >> r.w >> r.h;
      atlas.regions[name] = r;
    } else {
      return std::nullopt;
    }
  }
  if (atlas.page.empty()) return std::nullopt;
  return atlas;
}

}  // namespace mzo::assets::testing
