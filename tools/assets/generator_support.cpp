/*
 * Helpers shared by the generators: splitting entry names, formatting numbers and XML text, and
 * writing files. The name functions work on plain strings with forward slashes and never touch the
 * disk.
 */
#include "assets/generator_detail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace mzo::assets::detail {

// Drops the folder and the last extension only: ui/a.b.png gives a.b.
std::string stem(const std::string& name) {
  auto slash = name.rfind('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  auto dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string withoutExtension(const std::string& name) {
  auto dot = name.rfind('.');
  auto slash = name.rfind('/');
  // A dot before the last slash belongs to a folder, so v1.2/list is returned unchanged.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

std::string folderOf(const std::string& name) {
  auto slash = name.rfind('/');
  // Keeps the trailing slash, so callers can append a file name directly.
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

uint64_t fnv(const std::string& text, uint64_t h) {
  // The product wraps at 64 bits by design. Passing an earlier result as h continues the hash over
  // more text.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string hex(uint64_t v) {
  // Sixteen digits and the closing null.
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

std::string fmt(double v) {
  if (std::fabs(v) < 1e-9) v = 0;  // no "-0" in the files
  char buf[32];
  // Four significant digits: 0.123456 becomes 0.1235, and 123456 becomes 1.235e+05.
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// Writes beside the target and renames at the end, so a failed write leaves the old file whole.
// The inner block closes the stream before the rename.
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

// Never returns less than 1, so a tiny picture keeps a pixel; halves round up, as 5 at 0.5 gives
// 3.
int scaled(int v, float s) { return std::max(1, static_cast<int>(std::lround(v * s))); }

std::string rectText(int x, int y, int w, int h) {
  return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," + std::to_string(h) +
         "}}";
}

// The atlas of a sheet: "texture=" names it (next to the plist), else "<sheet>_sheet.png".
std::string sheetTexture(const Entry& sheet) {
  std::string texture = sheet.option("texture");
  // ui/menu.plist gives ui/menu_sheet.png.
  if (texture.empty()) return withoutExtension(sheet.name) + "_sheet.png";
  return folderOf(sheet.name) + texture;
}

bool plainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}
// fonts/big.fnt gives fonts/big_0.png.
std::string fontPage(const std::string& fontName) { return withoutExtension(fontName) + "_0.png"; }

}  // namespace mzo::assets::detail
