// Scene art written by code: backdrops, the lobby's landscape tiles, characters, avatars, map
// nodes, the wheel and its pointer.
#include <cmath>

#include "assets/art.h"
#include "assets/generator_detail.h"
#include "assets/raster.h"
#include "assets/svg.h"

namespace mzo::assets::art {

std::string sceneSvg(const std::string&, int, int, const Options&) { return ""; }

}  // namespace mzo::assets::art
