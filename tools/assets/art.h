#pragma once
// The game's art as SVG: templates from the art folder (assets/art) filled per catalogue line,
// and the regular families (rings, glows, digits, symbols, tiles, tables) written by code.
#include <map>
#include <string>
#include <vector>

#include "assets/raster.h"

namespace mzo::assets::art {

using Options = std::map<std::string, std::string>;

// The SVG of one picture at its catalogue size w × h (user units; the renderer scales it to a
// set). Empty with error set when a template is missing or unreadable.
std::string pictureSvg(const std::string& name, int w, int h, const Options& options, const std::string& artDir,
                       std::string& error);

// The art-folder files a picture reads, so the cache redraws it when one of them changes.
std::vector<std::string> sourcesOf(const std::string& name, int w, int h, const Options& options);

// The family a picture belongs to ("button", "panel", "symbol", ...), as the gallery groups them.
std::string familyOf(const std::string& name, int w, int h, const Options& options);

// Filled template text: {{KEY}} replaced from values.
std::string fill(const std::string& text, const std::map<std::string, std::string>& values);
// A file of the art folder, read once per run (thread-safe); empty with error when missing.
std::string source(const std::string& artDir, const std::string& file, std::string& error);

// Families written by code (art_symbols.cpp, art_scenes.cpp, art_numbers.cpp). Each returns the
// whole SVG document, or "" when the name is not of its family.
std::string symbolSvg(const std::string& name, int w, int h, const Options& options);
std::string sceneSvg(const std::string& name, int w, int h, const Options& options);
std::string numbersSvg(const std::string& name, int w, int h, const Options& options, const std::string& artDir,
                       std::string& error);

// The subject of machine m's symbol code (1 … 9) as SVG in a 100 × 100 box, its gradients
// (ids starting with prefix) appended to defs; the characters hold their machine's subject.
std::string themeSubject(int machine, int code, const std::string& prefix, std::string& defs);

// Win banners and their parts (art_banners.cpp): the banner of a skeleton named name with its
// words, the glow behind it, the spark that circles it; particle textures ("coin", "star", else
// a soft light).
std::string bannerSvg(const std::string& name, int w, int h, const std::string& text, Color main);
std::string bannerGlowSvg(int w, int h);
std::string sparkSvg(int size, Color c);
std::string particleSvg(const std::string& shape, int size, Color tint);

// The win bars, reward and mission panels and the bonus game's win window (art_banners.cpp), by
// file stem; "" for any other name.
std::string rolePanelSvg(const std::string& base, int w, int h, Color main);

// The store's price table from the art folder: page ("coins", "gems", "sale") and row -> price text.
std::map<std::pair<std::string, int>, std::string> prices(const std::string& artDir, std::string& error);

}  // namespace mzo::assets::art
