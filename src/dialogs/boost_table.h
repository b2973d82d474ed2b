#pragma once
// The boost picker's multipliers, top to bottom: the dialog names its buttons after them
// ("btn_boost10.png" …), and the button pictures draw the same numbers.
#include <array>

inline constexpr std::array<int, 4> kBoostMultipliers{10, 5, 3, 2};
