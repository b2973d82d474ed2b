#pragma once
// The daily bonus: coins of day 1 … 7 (index 0 … 6), kept apart so the tile pictures draw the
// same numbers.
#include <array>
#include <cstdint>

inline constexpr std::array<int64_t, 7> kDailyBonusCoins{5000, 10000, 15000, 20000, 30000, 40000, 50000};
