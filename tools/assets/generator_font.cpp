#include "assets/generator_detail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace mzo::assets::detail {

bool Worker::font(const Entry& e, std::string& error) {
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
    fnt << "info face=\"" << (bold ? "Bebas Neue Bold" : "DejaVu Sans") << "\" size=" << size << " bold=" << bold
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

// TrueType names ("arial.ttf") get the TrueType font the generator draws with.
bool Worker::trueType(const Entry& e, std::string& error) {
  std::error_code ec;
  fs::path target = out_ / e.name;
  fs::create_directories(target.parent_path(), ec);
  // Overwriting lets a repeated run replace an earlier copy. ec is reused, so the copy decides the
  // result.
  fs::copy_file(opts_.fontPath, target, fs::copy_options::overwrite_existing, ec);
  return !ec || (error = "cannot copy " + opts_.fontPath + ": " + ec.message(), false);
}

}  // namespace mzo::assets::detail
