#pragma once
// Readers for the generated formats, as a loader would see them (test-side only).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mzo::assets::testing {

std::string readFile(const std::string& path);

// A picture's pixels as RGBA rows (w = h = 0 when it does not load).
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  uint8_t alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * w + x) * 4 + 3]; }
};
Pixels pixelsOf(const std::string& path);

struct SheetFrame {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
  bool rotated = false;
  int sourceW = 0, sourceH = 0;
};
struct Sheet {
  std::vector<SheetFrame> frames;
  std::string texture;
  int format = 0;
};
std::optional<Sheet> parseSheet(const std::string& plistText);

// Top-level <key>/<value> pairs of a flat plist (particles): value as text.
std::map<std::string, std::string> parseFlatPlist(const std::string& plistText);

struct FntChar {
  int id = 0, x = 0, y = 0, w = 0, h = 0, xadvance = 0, yoffset = 0;
};
struct Fnt {
  int lineHeight = 0, base = 0, scaleW = 0, scaleH = 0;
  std::string page;
  std::map<int, FntChar> chars;
};
std::optional<Fnt> parseFnt(const std::string& text);

struct AtlasRegion {
  int x = 0, y = 0, w = 0, h = 0;
};
struct Atlas {
  std::string page;
  int w = 0, h = 0;
  std::map<std::string, AtlasRegion> regions;
};
std::optional<Atlas> parseAtlas(const std::string& text);

}  // namespace mzo::assets::testing
