#include "assets/gallery.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "assets/art.h"
#include "assets/generator.h"
#include "assets/generator_detail.h"
#include "assets/sound_check.h"
#include "assets/svg.h"

namespace mzo::assets {

namespace fs = std::filesystem;

namespace {

struct Item {
  std::string name;
  std::string file;  // under root
};

// Thumbnails keep their proportions inside a cell; the sheet is cells in rows.
bool contactSheet(const std::vector<Item>& items, const fs::path& root, const fs::path& out, int cell) {
  const int columns = std::max(1, std::min<int>(8, static_cast<int>(items.size())));
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, columns * (cell + 8) + 8, rows * (cell + 8) + 8, 32,
                                                      SDL_PIXELFORMAT_RGBA32);
  if (!sheet) return false;
  SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 60, 60, 72, 255));
  for (size_t i = 0; i < items.size(); ++i) {
    SDL_Surface* pic = IMG_Load((root / items[i].file).string().c_str());
    if (!pic) continue;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(pic, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(pic);
    if (!rgba) continue;
    double k = std::min(1.0, std::min(static_cast<double>(cell) / rgba->w, static_cast<double>(cell) / rgba->h));
    int w = std::max(1, static_cast<int>(rgba->w * k)), h = std::max(1, static_cast<int>(rgba->h * k));
    int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    SDL_Rect dst{8 + col * (cell + 8) + (cell - w) / 2, 8 + row * (cell + 8) + (cell - h) / 2, w, h};
    SDL_SetSurfaceBlendMode(rgba, SDL_BLENDMODE_BLEND);
    SDL_BlitScaled(rgba, nullptr, sheet, &dst);
    SDL_FreeSurface(rgba);
  }
  bool ok = IMG_SavePNG(sheet, out.string().c_str()) == 0;
  SDL_FreeSurface(sheet);
  return ok;
}

std::string html(const std::string& s) { return detail::xmlEscape(s); }

}  // namespace

bool writeGallery(const Catalogue& catalogue, const std::string& rootDir, const std::string& dirName,
                  std::string& error) {
  fs::path root(rootDir), dir(dirName);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return error = "cannot create " + dirName + ": " + ec.message(), false;
  std::map<std::string, std::vector<Item>> families;
  std::vector<const Entry*> sounds;
  for (const auto& e : catalogue.entries) {
    if (e.kind == Kind::Picture) {
      families[art::familyOf(e.name, e.width, e.height, e.options)].push_back({e.name, "hd/" + e.name});
    } else if (e.kind == Kind::Sheet) {
      families["sheet " + e.name].push_back({e.name, "hd/" + outputsOf(e)[1].substr(3)});
    } else if (e.kind == Kind::Font || e.kind == Kind::Skeleton) {
      families[e.kind == Kind::Font ? "font" : "skeleton"].push_back({e.name, outputsOf(e)[1]});
    } else if (e.kind == Kind::Sound) {
      sounds.push_back(&e);
    }
  }
  std::ostringstream page;
  page << "<!doctype html><html><head><meta charset=\"utf-8\"><title>mzo art</title><style>body{background:#222;"
          "color:#eee;font-family:sans-serif}img{max-width:100%}td,th{padding:2px 8px;text-align:left}</style></head>"
          "<body><h1>mzo art</h1>\n";
  int n = 0;
  for (const auto& [family, items] : families) {
    std::string file = "family" + std::to_string(n++) + ".png";
    int cell = family.rfind("sheet", 0) == 0 ? 512 : family == "backdrop" || family == "panel" ? 320 : 200;
    if (!contactSheet(items, root, dir / file, cell)) return error = "cannot write " + (dir / file).string(), false;
    page << "<h2>" << html(family) << " (" << items.size() << ")</h2><p>";
    for (size_t i = 0; i < items.size(); ++i) page << (i ? ", " : "") << html(items[i].name);
    page << "</p><img src=\"" << file << "\">\n";
  }
  page << "<h2>Sounds</h2><table><tr><th>name</th><th>class</th><th>length s</th><th>peak dBFS</th>"
          "<th>loudness LUFS</th><th></th></tr>\n";
  for (const Entry* e : sounds) {
    fs::path mp3 = root / ("sfx/" + e->name + ".mp3");
    SoundStats st = measureSound(mp3.string());
    fs::path rel = fs::relative(mp3, dir, ec);
    char row[512];
    std::snprintf(row, sizeof row, "<tr><td>%s</td><td>%s</td><td>%.2f</td><td>%.1f</td><td>%.1f</td>", html(e->name).c_str(),
                  soundClass(*e).c_str(), st.seconds, st.peakDb, st.lufs);
    page << row << "<td><audio controls preload=\"none\" src=\"" << html(rel.string()) << "\"></audio></td></tr>\n";
  }
  page << "</table></body></html>\n";
  std::ofstream(dir / "index.html") << page.str();
  return true;
}

}  // namespace mzo::assets
