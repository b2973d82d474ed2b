#pragma once
// Pictures drawn from the game's tables, open to tests that hand in a changed table.
#include <string>

#include "slot/machines.h"

namespace mzo::assets::art {

// Pay-table page 1 or 2 of machine m (its symbols, their pays as multiples of the line bet,
// five wilds, its paylines), as SVG of w × h.
std::string payTablePage(const zanvik::machine_info& m, int page, int w, int h);
// Page 3, shared by machines k, k + 4, k + 8: what they have in common.
std::string payTableShared(int k, int w, int h);

}  // namespace mzo::assets::art
