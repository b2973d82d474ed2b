#include "assets/generator_detail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace mzo::assets::detail {

bool Worker::sheet(const Entry& e, std::string& error) {
  if (e.frames.empty()) return error = e.name + " has no frames", false;
  if (e.options.count("texture") && !plainFileName(e.option("texture")))
    return error = "texture= must be a plain file name", false;
  for (int s = 0; s < 2; ++s) {
    float sc = kSetScale[s];
    std::vector<PackItem> items;
    std::vector<Canvas> pictures;
    for (const auto& f : e.frames) {
      Canvas c(1, 1);
      if (!drawArt(f.name, f.width, f.height, f.options, sc, opts_, c, error)) return false;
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

}  // namespace mzo::assets::detail
