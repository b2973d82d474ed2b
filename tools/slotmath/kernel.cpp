#include "kernel.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "slot/evaluation.h"

namespace slotmath {
namespace {

// A cell as the line match sees it: its code and type; {-1, -1} outside any reel.
struct Cell {
  int code = -1;
  int type = -1;
};

// The line rule: wilds are skipped by non-wild combinations; every other counted cell must carry
// the combination's code and type; at least one counted cell must not have been skipped.
bool line_matches(const Kernel::CombInfo& c, const std::vector<Cell>& line) {
  if (c.numb > static_cast<int>(line.size()) || c.numb <= 0) return false;
  bool real = false;
  for (int p = 0; p < c.numb; ++p) {
    const Cell& cell = line[p];
    if (cell.type == zanvik::kTypeWild && c.type != zanvik::kTypeWild) continue;
    if (cell.code != c.code || cell.type != c.type) return false;
    real = true;
  }
  // False when the counted cells were all wild: on wild, wild, 7 the combination of two 7s fails
  // here while that of three 7s matches.
  return real;
}

LinePay best_pay(const std::vector<Kernel::CombInfo>& combs, const std::vector<Cell>& line) {
  LinePay best;
  for (size_t i = 0; i < combs.size(); ++i) {
    if (!line_matches(combs[i], line)) continue;
    // The >= hands a tie to the later combination. The test for best.comb < 0 lets the first match
    // in whatever it pays.
    if (best.comb < 0 || combs[i].multiple >= best.multiple) {
      best.comb = static_cast<int16_t>(i);
      best.multiple = combs[i].multiple;
      best.numb = static_cast<uint8_t>(combs[i].numb);
    }
  }
  return best;
}

void fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

}  // namespace

bool Kernel::simd_supported() {
#if SLOTMATH_SIMD
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512ifma") && __builtin_cpu_supports("avx512vbmi");
  }();
  return supported;
#else
  return false;
#endif
}

int Kernel::index_of(int code) const {
  auto it = std::find(codes_.begin(), codes_.end(), code);
  return it == codes_.end() ? -1 : static_cast<int>(it - codes_.begin());
}

// The steps of Kernel::compile, in order; each fills one group of the kernel's tables.
struct KernelBuilder {
  using State = std::tuple<int, int, int, bool>;  // leading wilds, first other symbol (-1 none), run length, still running
  static constexpr int kNone = -1;

  const zanvik::spinner& sp;
  const zanvik::parser& pa;
  Kernel& k;
  std::string* error;
  std::map<int, int> type_of;  // code -> type as the reels carry it
  // ids and states grow together in id_of: a state's id is its position in states.
  std::map<State, int> ids;
  std::vector<State> states;

  bool refuse(const std::string& why) {
    fail(error, why);
    return false;
  }

  // Compact indices in the order of the symbol table; the last index stands for "outside".
  bool symbols() {
    k.rows_ = sp.rows;
    k.reels_ = sp.reels;
    k.cells_ = sp.rows * sp.reels;
    if (k.rows_ < 1 || k.rows_ > kMaxRows || k.reels_ < 1 || k.reels_ > kMaxReels) return refuse("unsupported window size");
    for (const zanvik::symbol& s : sp.symbols) {
      if (s.pc != 1) return refuse("symbols covering several cells are not supported");
      if (k.index_of(s.code) < 0) k.codes_.push_back(s.code);
      type_of[s.code] = s.type;
    }
    // The extra one is the outside index. The tables below pack an index into four bits, so
    // indices have to stay inside the stride.
    if (static_cast<int>(k.codes_.size()) + 1 > kCodeStride) return refuse("too many symbol codes");
    k.out_index_ = static_cast<int>(k.codes_.size());
    // by_code decides a code's record; its type is what the reels carry.
    for (const auto& [code, s] : sp.by_code) type_of[code] = s.type;
    int wilds = 0;
    for (int code : k.codes_)
      if (type_of[code] == zanvik::kTypeWild) {
        k.wild_index_ = k.index_of(code);
        ++wilds;
      }
    // step knows a single wild index, so a second wild code would be read as an ordinary symbol.
    if (wilds > 1) return refuse("several wild codes are not supported");
    return true;
  }

  bool pools_and_specials() {
    for (const zanvik::symbol& s : sp.pool) k.pool_.push_back(static_cast<uint8_t>(k.index_of(s.code)));
    for (const zanvik::symbol& s : sp.special_pool) k.special_pool_.push_back(static_cast<uint8_t>(k.index_of(s.code)));
    if (k.pool_.empty()) return refuse("the ordinary pool is empty");
    k.pool_mod_ = FastMod(static_cast<uint32_t>(k.pool_.size()));
    // An empty special pool is allowed; the divisor 1 avoids a modulus of zero.
    k.special_mod_ = FastMod(static_cast<uint32_t>(std::max<size_t>(1, k.special_pool_.size())));
    k.row_mod_ = FastMod(static_cast<uint32_t>(k.rows_));
    for (const auto& [code, v] : sp.specials_limits) {
      const int i = k.index_of(code);
      if (i >= 0) k.limit_[i] = v;
    }
    for (const auto& [code, v] : sp.specials_posibis) {
      const int i = k.index_of(code);
      if (i >= 0) k.chance_[i] = v;
    }
    // Taken from the engine's map and not from chance_, because exact_sheet treats each percent
    // draw as passed when nothing is configured.
    k.has_chances_ = !sp.specials_posibis.empty();
    for (int i = 0; i < kCodeStride; ++i) {
      k.chance_below_[i] = k.percent_mod_.below(k.chance_[i]);
      k.limit_lane_[i] = static_cast<uint64_t>(std::clamp(k.limit_[i], 0, 15));
    }
    k.special_in_lanes_ = k.special_pool_.size() <= kCodeStride;
    for (size_t i = 0; i < k.special_pool_.size() && k.special_in_lanes_; ++i) k.special_lane_[i] = k.special_pool_[i];
    return true;
  }

  void lines() {
    for (const zanvik::combination& c : pa.combs) k.combs_.push_back({c.code, c.type, c.numb, c.multiple});
    for (const std::vector<int>& pl : pa.paylines) {
      std::array<int8_t, kMaxReels> rows{};
      std::array<uint8_t, kMaxReels> at{}, bits{};
      for (int p = 0; p < k.reels_; ++p) {
        const int row = p < static_cast<int>(pl.size()) ? pl[p] : -1;
        // Missing entries and rows beyond the window both become outside: row -1, no bit, and the
        // cell number cells_, one past the last real cell. Cells are numbered reel by reel,
        // counting from 0: on 3 rows, reel 2, row 1 is cell 2 * 3 + 1 = 7 with bit value 2.
        const bool inside = row >= 0 && row < k.rows_;
        rows[p] = static_cast<int8_t>(inside ? row : -1);
        at[p] = static_cast<uint8_t>(inside ? p * k.rows_ + row : k.cells_);
        bits[p] = static_cast<uint8_t>(inside ? 1u << row : 0u);
      }
      k.line_rows_.push_back(rows);
      k.line_cells_.push_back(at);
      k.line_bits_.push_back(bits);
    }
  }

  int id_of(const State& s) {
    auto [it, fresh] = ids.emplace(s, static_cast<int>(states.size()));
    if (fresh) states.push_back(s);
    return it->second;
  }

  // Reading state after one more cell of compact index c (c beyond the symbols ends the run).
  State step(const State& from, int c, int symbols_and_out) const {
    // Traced on wild, 7, wild, 9: (0, none, 0) becomes (1, none, 1), (1, 7, 2), (1, 7, 3), and the
    // 9 stops the run there with the length still 3. A wild after the first other symbol lengthens
    // the run but not the leading wilds.
    auto [f, x, r, alive] = from;
    if (c >= symbols_and_out) return {f, x, r, false};
    if (!alive) return from;
    const bool wild = c == k.wild_index_;
    if (x == kNone) {
      if (wild) ++f;
      else x = c;
      ++r;
    } else if (wild || c == x) {
      ++r;
    } else {
      alive = false;
    }
    return {f, x, r, alive};
  }

  // Reading a line from the left only needs (leading wilds, first other symbol, run length,
  // still running); the pay of every final state comes from the line rule on a representative line.
  bool automaton() {
    k.start_state_ = id_of({0, kNone, 0, true});
    const int symbols_and_out = k.out_index_ + 1;
    // states grows while it is walked, so this goes by index, until no new state turns up.
    for (size_t i = 0; i < states.size(); ++i) {
      // Ids share a uint16_t with the kSettled flag and must stay below it.
      if (states.size() >= Kernel::kSettled) return refuse("line automaton too large");
      // A line has `reels` cells: a state that has read them all is final.
      if (std::get<2>(states[i]) >= k.reels_) continue;
      for (int c = 0; c < symbols_and_out; ++c) id_of(step(states[i], c, symbols_and_out));
    }
    k.trans_.assign(states.size() * kCodeStride, 0);
    k.state_pay_.resize(states.size());
    auto cell_of = [&](int index) {
      if (index < 0 || index >= k.out_index_) return Cell{};
      return Cell{k.codes_[index], type_of[k.codes_[index]]};
    };
    for (size_t i = 0; i < states.size(); ++i) {
      const auto [f, x, r, alive] = states[i];
      for (int c = 0; c < kCodeStride; ++c) {
        if (r >= k.reels_) {
          k.trans_[i * kCodeStride + c] = static_cast<uint16_t>(i);
          continue;
        }
        // Only columns beyond the outside index can miss here, since the walk above entered the
        // rest; they stay at state i.
        auto it = ids.find(step(states[i], c, symbols_and_out));
        k.trans_[i * kCodeStride + c] = static_cast<uint16_t>(it == ids.end() ? i : it->second);
      }
      // The state stands for many lines; this one has f wilds, then r - f times x, and nothing
      // behind. Wilds inside the run may be written as x because a combination of x accepts
      // either.
      std::vector<Cell> line;
      for (int p = 0; p < f; ++p) line.push_back(cell_of(k.wild_index_));
      for (int p = f; p < r; ++p) line.push_back(cell_of(x));
      while (static_cast<int>(line.size()) < k.reels_) line.push_back(Cell{});
      k.state_pay_[i] = best_pay(k.combs_, line);
    }
    return true;
  }

  // A line whose reading has ended without a pay needs no further cell.
  bool settled(int st) const { return !std::get<3>(states[st]) && k.state_pay_[st].comb < 0; }

  void head_tables() {
    k.head_cells_ = std::min(3, k.reels_);
    k.head_state_.assign(size_t{1} << (4 * k.head_cells_), static_cast<uint16_t>(k.start_state_));
    for (size_t key = 0; key < k.head_state_.size(); ++key) {
      int st = k.start_state_;
      // The first cell sits in the highest four bits: with three head cells, indices 2, 5, 1 make
      // key 0x251 = 593 of 4096.
      for (int p = 0; p < k.head_cells_; ++p) st = k.trans_[st * kCodeStride + ((key >> (4 * (k.head_cells_ - 1 - p))) & 15)];
      k.head_state_[key] = static_cast<uint16_t>(st | (settled(st) ? Kernel::kSettled : 0));
    }
    for (int l = 0; l < k.lines(); ++l) {
      uint32_t packed = 0;
      for (int p = 0; p < k.head_cells_; ++p) packed |= uint32_t{k.line_cells_[l][p]} << (8 * p);
      k.head_cells_of_line_.push_back(packed);
    }
  }

  // The line masks need: at most 64 lines; per paying code one combination per run length from
  // its shortest up to the full width, pays rising with the length; wild pays only as a full line.
  void masks() {
    k.masks_ok_ = k.lines() <= 64;
    std::map<int, std::map<int, int>> by_code;  // code -> numb -> comb index
    for (size_t i = 0; i < k.combs_.size() && k.masks_ok_; ++i) {
      const Kernel::CombInfo& c = k.combs_[i];
      const int index = k.index_of(c.code);
      if (c.type == zanvik::kTypeWild) {
        if (index < 0 || index != k.wild_index_ || c.numb != k.reels_ || k.wild_line_comb_ >= 0) k.masks_ok_ = false;
        k.wild_line_comb_ = static_cast<int16_t>(i);
        k.wild_line_multiple_ = c.multiple;
        continue;
      }
      if (index < 0 || index == k.wild_index_ || type_of[c.code] != c.type || c.numb < 1 || c.numb > k.reels_ ||
          by_code[c.code].count(c.numb))
        k.masks_ok_ = false;
      else
        by_code[c.code][c.numb] = static_cast<int>(i);
    }
    for (const auto& [code, runs] : by_code) {
      if (!k.masks_ok_) break;
      Kernel::RunPay rp{};
      rp.code = static_cast<uint8_t>(k.index_of(code));
      rp.min_run = static_cast<uint8_t>(runs.begin()->first);
      rp.comb.fill(-1);
      int expect = rp.min_run;
      int32_t last = 0;
      for (const auto& [numb, comb] : runs) {
        const int32_t m = k.combs_[comb].multiple;
        // The map yields run lengths in ascending order. Runs 3, 4, 5 on 5 reels leave expect at 6
        // and pass; 3 and 5 alone fail at 5, where 4 was expected. Pays must rise so that the
        // longest run is also the best paid.
        if (numb != expect || (numb > rp.min_run && m <= last)) k.masks_ok_ = false;
        rp.multiple[numb] = last = m;
        rp.comb[numb] = static_cast<int16_t>(comb);
        ++expect;
      }
      if (expect != k.reels_ + 1) k.masks_ok_ = false;
      k.run_pays_.push_back(rp);
    }
    if (!k.masks_ok_) {
      k.run_pays_.clear();
      k.wild_line_comb_ = -1;
    }
    for (int l = 0; l < k.lines() && k.masks_ok_; ++l)
      for (int p = 0; p < k.reels_; ++p)
        if (k.line_rows_[l][p] >= 0) k.line_mask_[p][k.line_rows_[l][p]] |= uint64_t{1} << l;
  }

  void pairs() {
    k.pairs_ok_ = k.lines() <= 64 && k.reels_ >= 2;
    for (int l = 0; l < k.lines() && k.pairs_ok_; ++l) {
      const int a = k.line_rows_[l][0], b = k.line_rows_[l][1];
      // A line whose first or second cell lies outside belongs to no pair of rows, so one such
      // line rules out this method for the whole machine.
      if (a < 0 || b < 0) k.pairs_ok_ = false;
      else k.pair_lines_[a * k.rows_ + b] |= uint64_t{1} << l;
    }
    if (k.pairs_ok_) {
      k.pair_state_.assign(256, 0);
      for (int key = 0; key < 256; ++key) {
        const int st = k.trans_[k.trans_[k.start_state_ * kCodeStride + (key >> 4)] * kCodeStride + (key & 15)];
        k.pair_state_[key] = static_cast<uint16_t>(st | (settled(st) ? Kernel::kSettled : 0));
        // Open means that the state still needs cells or already pays; per first symbol, the bits
        // mark the second symbols that leave it so.
        if (!settled(st)) k.pair_open_with_[key >> 4] |= static_cast<uint16_t>(1u << (key & 15));
      }
      if (k.rows_ == 3) {
        for (int first = 0; first < kCodeStride; ++first)
          for (int c = 0; c < kCodeStride; ++c)
            if (!(k.pair_state_[first << 4 | c] & Kernel::kSettled)) k.pair_word_[first] |= uint64_t{1} << (3 * c);
        // Each 9-bit pattern m gets the union of its pairs' lines. Bit order and table order
        // differ: row 1 on the first reel with row 2 on the second is bit 3 * 2 + 1 = 7, but entry
        // 1 * 3 + 2 = 5.
        for (int m = 0; m < 512; ++m)
          for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 3; ++a)
              if (m >> (3 * b + a) & 1) k.pair_open_[m] |= k.pair_lines_[a * 3 + b];
      }
    }
    k.absorbing_.assign(states.size(), 0);
    // Wider than settled: also covers ended runs that pay and lines read to the last reel.
    for (size_t i = 0; i < states.size(); ++i) k.absorbing_[i] = !std::get<3>(states[i]) || std::get<2>(states[i]) >= k.reels_;
    // pairs is preferred, then masks; reading line by line has no such conditions and is the
    // fallback.
    k.evaluator_ = k.pairs_ok_ ? Kernel::Evaluator::pairs : k.masks_ok_ ? Kernel::Evaluator::masks : Kernel::Evaluator::lines;
  }

  void lanes();

  void triggers() {
    k.scatter_index_ = k.index_of(kScatterCode);
    k.bonus_index_ = k.index_of(kBonusCode);
    for (uint8_t s : k.pool_)
      if (s == k.scatter_index_ || s == k.bonus_index_) k.trigger_in_pool_ = true;
    k.recount_triggers_ = k.trigger_in_pool_;
    // A cascade could take a trigger symbol away only if it takes part in line wins.
    for (const Kernel::CombInfo& c : k.combs_)
      if (c.code == kScatterCode || c.code == kBonusCode) k.recount_triggers_ = true;
    // Tabulates each possible count once, so that a trigger test is a lookup. A count of 0 never
    // triggers.
    for (int count = 0; count <= kMaxCells; ++count) {
      for (const zanvik::wicombination& w : pa.wicombs) {
        const bool hit = count > 0 && w.counts_match(count, k.reels_);
        if (hit && w.code == kScatterCode) k.scatter_trigger_[count] = true;
        if (hit && w.code == kBonusCode) k.bonus_trigger_[count] = true;
      }
    }
  }
};

// What the spins in lanes need: a run no paying line is shorter than, the pool in words for
// gathers, and the catalogue's shapes (every line within the 64 bits of a lane mask).
void KernelBuilder::lanes() {
  int shortest = k.reels_;
  for (size_t i = 0; i < states.size(); ++i)
    if (k.state_pay_[i].multiple != 0 || k.state_pay_[i].comb >= 0) shortest = std::min(shortest, std::get<2>(states[i]));
  k.lane_run_ = std::max(1, shortest);
  k.pool_words_.assign(k.pool_.begin(), k.pool_.end());
  k.limits_free_ = k.has_chances_;
  if (k.scatter_index_ >= 0) k.trigger_step_[k.scatter_index_] = 1;
  if (k.bonus_index_ >= 0) k.trigger_step_[k.bonus_index_] = 0x100;
  for (uint8_t s : k.special_pool_)
    if (k.limit_[s] < k.reels_) k.limits_free_ = false;
  // Every line and the outside cell within one 64-byte register.
  if (k.lines() <= 64 && k.cells_ < 64 && k.head_cells_ == 3) {
    for (int p = 0; p < kMaxReels; ++p) k.line_index_[p].fill(static_cast<uint8_t>(k.cells_));
    for (int l = 0; l < k.lines(); ++l)
      for (int p = 0; p < k.reels_; ++p) k.line_index_[p][l] = k.line_cells_[l][p];
    k.line_lanes_ = k.lines() == 64 ? ~uint64_t{0} : (uint64_t{1} << k.lines()) - 1;
  }
  k.lanes_ok_ = k.simd_shape() && k.lines() <= 64 && k.head_cells_ == 3 && !k.recount_triggers_;
}

std::optional<Kernel> Kernel::compile(const zanvik::engine& e, Family family, std::string* error) {
  Kernel k;
  k.family_ = family;
  KernelBuilder b{e.spinner, e.parser, k, error, {}, {}, {}};
  if (!b.symbols() || !b.pools_and_specials()) return std::nullopt;
  b.lines();
  if (!b.automaton()) return std::nullopt;
  b.head_tables();
  b.masks();
  b.pairs();
  b.triggers();
  b.lanes();
  k.use_simd(true);
  return k;
}

}  // namespace slotmath
