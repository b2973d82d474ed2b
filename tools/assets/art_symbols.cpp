// The ten machines' symbols: one theme and palette per machine.
#include <cmath>

#include "assets/art.h"
#include "assets/generator_detail.h"
#include "assets/raster.h"
#include "assets/svg.h"

namespace mzo::assets::art {

std::string symbolSvg(const std::string& name, int w, int h, const Options&) {
  Color c = colorFromName(name);
  return svg::document(w, h, svg::vgrad("g", shade(c, 1.3f), shade(c, 0.6f)),
                       "<rect x=\"4\" y=\"4\" width=\"" + svg::num(w - 8) + "\" height=\"" + svg::num(h - 8) +
                           "\" rx=\"20\" fill=\"url(#g)\"/>");
}

}  // namespace mzo::assets::art
