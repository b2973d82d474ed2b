#pragma once
// PAR sheets: exact figures from the tables, simulated figures from seeded chunks of spins.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "exact.h"
#include "int128.h"
#include "kernel.h"
#include "wheel.h"

namespace slotmath {

inline constexpr int kFreeSpinsAwarded = 10;
inline constexpr uint64_t kChunkSpins = uint64_t{1} << 16;
inline constexpr int kWheelGamesPerChunk = 256;  // per button policy
inline constexpr long double kZ95 = 1.959963984540054L;

// Player level bands by their special-symbol chance per paid spin (lrand48() % divisor == 1).
struct LevelBand {
  const char* key;    // "levels_1_3"
  const char* label;  // "levels 1-3"
  int divisor;
};
inline constexpr std::array<LevelBand, 3> kLevelBands{{
    {"levels_1_3", "levels 1-3", 4}, {"levels_4_9", "levels 4-9", 5}, {"levels_10_45", "levels 10-45", 6}}};
long double specials_chance(int divisor);

// Win bins in multiples of the total bet: 0, then below 0.5, 1, 2, 3, 5, 10, 20, 50, 100, 250, above.
inline constexpr std::array<int, 10> kWinEdgesHalves{1, 2, 4, 6, 10, 20, 40, 100, 200, 500};
inline constexpr int kWinBins = static_cast<int>(kWinEdgesHalves.size()) + 2;
std::string win_bin_label(int bin);
inline constexpr int kDepthBins = 12;  // 1 ... 11 steps, then 12 or more

// Exact integer power sums, so that merging chunks in any grouping gives the same totals.
// kHigh adds the third and fourth powers (for the interval of the volatility).
template <bool kHigh>
struct PowerSums {
  uint64_t n = 0;
  i128 s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  void add(int64_t x) {
    ++n;
    if (x == 0) return;  // most spins pay nothing
    s1 += x;
    const i128 x2 = (x > -3037000499LL && x < 3037000499LL) ? i128{x * x} : i128{x} * x;
    s2 += x2;
    if constexpr (kHigh) {
      s3 += x2 * x;
      s4 += x2 * x2;
    }
  }
  void merge(const PowerSums& o) {
    n += o.n;
    s1 += o.s1;
    s2 += o.s2;
    s3 += o.s3;
    s4 += o.s4;
  }
  long double raw(int k) const {  // k-th raw moment
    if (n == 0) return 0;
    const i128 v = k == 1 ? s1 : k == 2 ? s2 : k == 3 ? s3 : s4;
    return static_cast<long double>(v) / static_cast<long double>(n);
  }
};
using Moments = PowerSums<true>;
using Sums = PowerSums<false>;

// One kind of spin: 0 without specials (roll-down paid spins and free-spin-like draws), 1 with.
struct StratumAcc {
  uint64_t spins = 0;
  Moments total;  // what a paid spin returns with its free spins and bonus game, in bets per line
  Sums line;      // the paid spin's own line pays (all its cascade steps)
  uint64_t hits = 0, mega = 0, five = 0;
  uint64_t fs_triggers = 0, bonus_triggers = 0;
  Sums fs_series;  // value of each free-spin series played, in bets per line
  Sums bonus_sum;  // final sum of each bonus game played
  std::array<uint64_t, kWinBins> win_bins{};
  std::array<uint64_t, kDepthBins> depth{};
  std::vector<Sums> comb_hits, comb_pay;  // per paid spin, free spins included
  int64_t max_total = 0;
  void merge(const StratumAcc& o);
};

// Aligned so that the accumulators of two threads never share a cache line.
struct alignas(128) SimAcc {
  std::array<StratumAcc, 2> strata;
  std::array<Sums, 3> wheel;  // sums of games played per policy (left, right, random)
  void init(size_t combs);
  void merge(const SimAcc& o);
};

struct SimOptions {
  uint64_t spins = 10'000'000;
  int threads = 1;
  uint64_t seed = 1;
  bool progress = false;
  // Only chunks first_chunk ... last_chunk (inclusive) of the run of `spins` are played.
  uint64_t first_chunk = 0, last_chunk = UINT64_MAX;
};

inline uint64_t chunk_count(uint64_t spins) { return spins / kChunkSpins + (spins % kChunkSpins != 0); }

// Generator state of chunk c: the low 48 bits of splitmix64(splitmix64(seed) ^ c).
uint64_t chunk_state(uint64_t seed, uint64_t chunk);
// Spin index i of the whole run goes to stratum (i & 1); chunk c covers [c * kChunkSpins, ...).
void simulate_chunk(const Kernel& k, uint64_t seed, uint64_t chunk, uint64_t spins, SimAcc& acc);
SimAcc simulate(const Kernel& k, const SimOptions& opt);

// The raw sums as JSON (128-bit sums as decimal text) and back; false with a reason naming the
// member when the value is not such a record for `combs` combinations.
Json::Value acc_json(const SimAcc& acc);
bool acc_from_json(const Json::Value& v, size_t combs, SimAcc& acc, std::string* error);

// A figure of the sheet. Exact figures carry their simulated counterpart for comparison.
struct Figure {
  long double value = 0;
  bool exact = false;
  long double lo = 0, hi = 0;  // 95 % interval of the simulation (exact: the value itself)
  bool simulated = false;
  long double sim = 0, sim_lo = 0, sim_hi = 0;
  bool agrees() const { return !exact || !simulated || (value >= sim_lo && value <= sim_hi); }
};

struct CombRow {
  int code = 0, type = 0, numb = 0, multiple = 0;
  std::array<Figure, 3> hits_per_spin;     // winning lines of this combination per paid spin, per band
  std::array<Figure, 3> rtp_contribution;  // its pays per total bet per paid spin, per band
  std::array<Figure, 3> rtp_share;         // its part of the band's RTP
};

struct BandSheet {
  Figure rtp, hit_frequency, volatility, mega_win_rate, five_of_kind_rate;
  Figure free_spins_per_paid_spin, bonus_games_per_paid_spin;
  long double specials_chance = 0;
  std::array<Figure, kWinBins> win_distribution;
  std::array<Figure, kDepthBins> cascade_depth;
};

struct MachineSheet {
  std::optional<int> machine;  // the machine's number, or the label of its file
  std::vector<int> machines;   // the built-in machines of this mathematics (one sheet serves them all)
  Family family = Family::roll_down;
  int lines = 0, rows = 0, reels = 0;
  uint64_t spins = 0, seed = 0;
  uint64_t free_spin_series = 0, bonus_games = 0, wheel_games = 0;
  Figure line_rtp_without_specials, line_rtp_with_specials;
  Figure free_spin_trigger_rate, bonus_trigger_rate, free_spin_series_value;
  std::array<Figure, 3> bonus_wheel_expected_sum;  // left, right, random
  std::array<BandSheet, 3> bands;
  long double largest_win = 0;
  std::vector<CombRow> combinations;
  // Every exact figure inside its simulated interval.
  int exact_figures = 0, exact_agreeing = 0;
  // The same for the exact per-combination figures (hits and RTP contributions).
  int combination_figures = 0, combination_agreeing = 0;
};

MachineSheet build_sheet(std::optional<int> machine, const Kernel& k, const SimAcc& acc, const SimOptions& opt);

}  // namespace slotmath
