#pragma once
// The store's products: identifier suffix (after the package identifier) and the amount the
// ledger credits. Coins for "cp"/"ss" products, gems for "bt". Row i of a store page is pack i.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace products {

inline constexpr std::array<std::pair<std::string_view, int64_t>, 13> kProductAmounts{{
    {".cp001", 33000}, {".cp002", 60000}, {".cp003", 140000}, {".cp004", 450000}, {".cp005", 1250000},
    {".cp006", 4000000}, {".bt001", 20}, {".bt002", 55}, {".bt003", 110}, {".bt004", 325},
    {".bt005", 700}, {".bt006", 1500}, {".ss001", 100000}}};

}  // namespace products
