#pragma once
// Vector art: SVG text rendered through librsvg and cairo into a canvas, and a small writer
// for the SVG that code composes.
#include <string>

#include "assets/raster.h"

namespace mzo::assets {

// Renders svg (any viewBox) stretched to width × height pixels. False with a one-line reason.
bool renderSvg(const std::string& svg, int width, int height, Canvas& out, std::string& error);

namespace svg {

std::string hex(Color c);
std::string num(double v);
// A document of w × h user units (the catalogue size) holding body; defs go first.
std::string document(double w, double h, const std::string& defs, const std::string& body);
// Text centred on (cx, cy), its size shrunk to fit maxW (an estimate from the font's width).
std::string text(const std::string& t, double cx, double cy, double maxW, double size, const std::string& fill,
                 const std::string& family = "Bebas Neue", const std::string& extra = "");
// Linear gradient top to bottom (id), two or three stops.
std::string vgrad(const std::string& id, Color top, Color bottom);
std::string rgrad(const std::string& id, Color inner, Color outer, double innerOpacity = 1, double outerOpacity = 1);
// "1,250,000"
std::string thousands(long long v);

}  // namespace svg
}  // namespace mzo::assets
