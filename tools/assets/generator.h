#pragma once
// Turns catalogue entries into files under the output folder.
#include <string>
#include <vector>

#include "assets/catalogue.h"

namespace mzo::assets {

struct GeneratorOptions {
  std::string outDir;
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The display face of the bitmap fonts and the skeletons' banners (Debian fonts-bebas-neue).
  std::string boldFontPath = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf";
  std::string lame = "lame";
  std::string artDir = "assets/art";
  std::string musicDir = "assets/music";  // scores of the music  // SVG templates and tables the pictures are drawn from
  std::string generatorId;  // changes whenever the generator program changes; part of the cache key
  int jobs = 0;             // 0: one per core
  bool force = false;       // ignore the cache
  bool progress = false;    // a progress line on the terminal
  bool names = false;       // debugging: print each picture's file name on it
};

struct GeneratorReport {
  int generated = 0;
  int cached = 0;
  int removed = 0;
  std::vector<std::string> errors;
};

// Files an entry produces, relative to the output folder.
std::vector<std::string> outputsOf(const Entry& entry);

GeneratorReport generate(const Catalogue& catalogue, const GeneratorOptions& options);

// Shelf packing of rectangles (sizes already including rotation) into the smallest
// power-of-two square-ish page; returns the page size and fills the positions.
struct PackItem {
  int w = 0, h = 0;
  int x = 0, y = 0;
};
void pack(std::vector<PackItem>& items, int padding, int& pageW, int& pageH);

}  // namespace mzo::assets
