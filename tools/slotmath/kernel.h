#pragma once
// The simulation kernel: a machine compiled into small arrays and tables, spun with a per-thread
// 48-bit generator. It consumes the random stream in exactly the engine's order, so one seed gives
// the engine's windows and pays spin by spin, at a small fraction of the cost.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rand48.h"

// The wide path: the draws of a whole spin at once in 512-bit lanes (52-bit multiply-add for the
// generator jumps, exact modulo by a multiply and one correction). Built for every x86-64
// target, by function attributes, and taken only where the processor has it (simd_supported).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12 reports its own _mm512_undefined_* placeholders as uninitialized once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define SLOTMATH_SIMD 1
#define SLOTMATH_SIMD_TARGET __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx512ifma")))
#else
#define SLOTMATH_SIMD 0
#endif

namespace zanvik {
struct engine;
}

namespace slotmath {

inline constexpr int kMaxReels = 6;
inline constexpr int kMaxRows = 6;
inline constexpr int kMaxCells = kMaxReels * kMaxRows;
inline constexpr int kCodeStride = 16;  // compact symbol indices per automaton row
inline constexpr int kMaxCascadeSteps = 1000;

inline constexpr int kScatterCode = 11;  // window-wide combination that awards free spins
inline constexpr int kBonusCode = 12;    // window-wide combination that opens the bonus wheel

enum class Family { roll_down = 1, drop_down = 2 };

// What one line pays once its cells have been read: the best combination's multiple and length.
struct LinePay {
  int32_t multiple = 0;
  int16_t comb = -1;  // index into the parser's combinations, -1 for no win
  uint8_t numb = 0;
};

struct SpinResult {
  int64_t pay = 0;     // in bets per line, all cascade steps included
  int steps = 1;       // cascade steps (1 for roll-down machines and for losing drops)
  bool five_of_kind = false;
  uint8_t scatters = 0;  // symbols of kScatterCode on the final window
  uint8_t bonuses = 0;
};

// Observer hooks; the defaults cost nothing.
// An observer that declares kNeedsWindow = false never gets on_window calls; roll-down spins then
// draw the cells of the last reels only where a line needs them.
struct NoObserver {
  static constexpr bool kNeedsWindow = false;
  // `count` lines won by combination `comb` (each paying `multiple`) in one window.
  void on_line_wins(int /*comb*/, int32_t /*multiple*/, int /*count*/) {}
  void on_window(const uint8_t* /*cells*/, int64_t /*step_pay*/) {}
};

template <class Obs>
constexpr bool needs_window() {
  if constexpr (requires { Obs::kNeedsWindow; })
    return Obs::kNeedsWindow;
  else
    return true;
}

class Kernel {
 public:
  // Compiles a configured engine; nullopt (with a reason in *error) for a machine the kernel
  // cannot represent (symbols of more than one cell, several wild codes, too many codes or reels).
  static std::optional<Kernel> compile(const zanvik::engine& e, Family family, std::string* error = nullptr);

  Family family() const { return family_; }
  int rows() const { return rows_; }
  int reels() const { return reels_; }
  int cells() const { return cells_; }
  int lines() const { return static_cast<int>(line_cells_.size()); }
  int symbol_count() const { return static_cast<int>(codes_.size()); }
  int code_of(uint8_t index) const { return index < codes_.size() ? codes_[index] : -1; }
  // Compact index of a code, -1 when the machine has no such symbol.
  int index_of(int code) const;
  const std::vector<uint8_t>& pool() const { return pool_; }
  const std::vector<uint8_t>& special_pool() const { return special_pool_; }
  int limit_of(uint8_t index) const { return limit_[index]; }
  int chance_of(uint8_t index) const { return chance_[index]; }
  bool chances_configured() const { return has_chances_; }
  // Row of reel p on line l, or -1 outside the reel.
  int line_row(int line, int reel) const { return line_rows_[line][reel]; }
  // The pay of a line from its reading state; the automaton of the line evaluation.
  int start_state() const { return start_state_; }
  int next_state(int state, int index) const { return trans_[state * kCodeStride + index]; }
  const LinePay& state_pay(int state) const { return state_pay_[state]; }
  int state_count() const { return static_cast<int>(state_pay_.size()); }
  int out_index() const { return out_index_; }  // the cell outside any reel
  int wild_index() const { return wild_index_; }
  // Combination `comb` as (code, numb, multiple).
  struct CombInfo {
    int code, type, numb, multiple;
  };
  const std::vector<CombInfo>& combs() const { return combs_; }
  bool scatter_triggers(int count) const { return count < kMaxCells + 1 && scatter_trigger_[count]; }
  bool bonus_triggers(int count) const { return count < kMaxCells + 1 && bonus_trigger_[count]; }
  // True when a trigger symbol can also come from the ordinary pool (then only placement is not enough).
  bool trigger_in_pool() const { return trigger_in_pool_; }
  // How windows are evaluated; all give the same results. compile() picks the quickest that the
  // machine allows: `pairs` (only lines whose first two cells can still pay are read on),
  // `masks` (all lines at once, one bit per line), or `lines` (line by line, always possible).
  enum class Evaluator { lines, masks, pairs };
  Evaluator evaluator() const { return evaluator_; }
  bool can_use(Evaluator e) const {
    return e == Evaluator::lines || (e == Evaluator::masks && masks_ok_) || (e == Evaluator::pairs && pairs_ok_);
  }
  // False (and nothing changed) when the machine does not allow it.
  bool use(Evaluator e) {
    if (!can_use(e)) return false;
    evaluator_ = e;
    return true;
  }

  // One roll-down spin (engine::spin2 with empty forced list).
  template <class Obs = NoObserver>
  SpinResult spin_roll(Rand48& rng, bool with_specials, Obs& obs) const;
  SpinResult spin_roll(Rand48& rng, bool with_specials) const {
    NoObserver o;
    return spin_roll(rng, with_specials, o);
  }
  // One drop-down spin (engine::spin_inc): specials unless spin_type is 3.
  template <class Obs = NoObserver>
  SpinResult spin_drop(Rand48& rng, int spin_type, Obs& obs) const;
  SpinResult spin_drop(Rand48& rng, int spin_type) const {
    NoObserver o;
    return spin_drop(rng, spin_type, o);
  }
  SpinResult spin(Rand48& rng, bool paid_with_specials, int spin_type) const {
    return family_ == Family::roll_down ? spin_roll(rng, paid_with_specials && spin_type != 3)
                                        : spin_drop(rng, spin_type);
  }

  // n spins in a row, the same draws as n calls of spin_roll / spin_drop: plan(i) says whether
  // spin i places specials (roll-down) or its spin type (drop-down); each(i, result) sees every
  // spin and may itself spin the same generator (free spins) before the next one starts. The
  // machine's shape, evaluation and tables are looked up once for the whole run.
  template <class Obs, class Plan, class Each>
  void roll_run(Rand48& rng, uint64_t n, Plan&& plan, Obs& obs, Each&& each) const;
  template <class Obs, class Plan, class Each>
  void drop_run(Rand48& rng, uint64_t n, Plan&& plan, Obs& obs, Each&& each) const;

  // Whether this processor runs the wide path, and whether this kernel takes it (by default
  // where supported); use_simd(false) keeps to the portable path, e.g. to compare the two.
  static bool simd_supported();
  bool simd() const { return simd_; }
  bool use_simd(bool on) {
    simd_ = on && simd_supported() && simd_shape();
    return simd_;
  }

 private:
  friend struct KernelBuilder;
  Kernel() = default;

  // Hot paths take the window shape as template arguments (0: read it at run time), so that the
  // catalogue's 3 x 5 and 4 x 5 windows get fully unrolled loops.
  template <int R, int P>
  void fill(Rand48& rng, uint8_t* cells) const;
  // Returns true when a special was placed; counts the trigger symbols placed into r.
  // With `known`, the placed cell is written into `known_cells` and marked known instead.
  template <int R, int P>
  bool place_specials(Rand48& rng, uint8_t* cells, SpinResult& r, uint32_t* known = nullptr,
                      uint8_t* known_cells = nullptr) const;
  template <int R, int P, bool kClip, class Obs>
  int64_t evaluate(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const;
  template <int R, int P, bool kClip, class Obs>
  int64_t evaluate_other(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const;
  template <int R, int P, bool kClip, class Obs>
  int64_t evaluate_lines(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const;
  template <int R, int P, bool kClip, class Obs>
  int64_t evaluate_masks(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const;
  template <int R, int P, bool kClip, class Obs>
  int64_t evaluate_pairs(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const;
  // The rest of line l from reading state s after `from` cells: its pay, clipping and flags.
  template <int P, bool kClip, class Obs>
  void finish_line(const uint8_t* cells, int l, int s, int from, int64_t& pay, bool& five, uint8_t (&clip)[kMaxReels],
                   Obs& obs) const;
  template <int R, int P, class Obs>
  SpinResult roll(Rand48& rng, bool with_specials, Obs& obs) const;
  template <int R, int P, class Obs>
  SpinResult roll_lazy(Rand48& rng, bool with_specials, Obs& obs) const;
  // The open lines of a window whose first three reels are drawn; draw(k) gives cell k when a
  // line first reaches it (known: the cells drawn already).
  template <int R, int P, class Draw, class Obs>
  void pay_lazy_lines(uint8_t* cells, uint32_t known, Draw draw, SpinResult& r, Obs& obs) const;
  template <int R, int P, class Obs>
  SpinResult drop(Rand48& rng, int spin_type, Obs& obs) const;
  // The cascade of a drop-down spin from its first window.
  template <int R, int P, class Obs>
  void cascade(Rand48& rng, uint8_t* cells, SpinResult& r, Obs& obs) const;
  void count_triggers(const uint8_t* cells, SpinResult& r) const;

  // The wide path: every draw a spin can take (its cells, then three per reel for the specials)
  // computed at once from the state before the spin. Per draw k of the placement, one word: the special symbol it picks (bits 0-7), that
  // symbol's limit (8-15), whether draw k + 1 passes that symbol's chance (16), the row it
  // picks (24-31). Reading a reel's draws then takes one load per step of the chain.
  static constexpr int kSpecialDraws = 3 * kMaxReels + 6;  // rounded up to whole lanes of eight
  struct SpecialDraws {
    alignas(64) uint32_t word[kSpecialDraws];
  };
  bool simd_shape() const { return reels_ == 5 && (rows_ == 3 || rows_ == 4); }
  // Places the specials from precomputed draws; returns how many draws it took.
  template <int R, int P>
  int place_drawn(const SpecialDraws& d, uint8_t* cells, SpinResult& r, uint32_t* known = nullptr) const;
  // Tables of the wide placement, 16 lanes each: the special pool (when it has at most 16
  // entries), each symbol's limit clamped to 0-15, and chance_below_.
  std::array<uint64_t, kCodeStride> special_lane_{};
  std::array<uint64_t, kCodeStride> limit_lane_{};
  bool special_in_lanes_ = false;
#if SLOTMATH_SIMD
  template <int R, int P>
  SLOTMATH_SIMD_TARGET void draw_wide(uint64_t x, bool specials, uint8_t* cells, SpecialDraws& d) const;
  template <int R, int P>
  SLOTMATH_SIMD_TARGET void draw_wide_specials(uint64_t x, SpecialDraws& d) const;
  template <int R, int P, class Obs>
  SLOTMATH_SIMD_TARGET SpinResult roll_wide_lazy(Rand48& rng, bool with_specials, Obs& obs) const;
  template <int R, int P, class Obs>
  SLOTMATH_SIMD_TARGET SpinResult roll_wide(Rand48& rng, bool with_specials, Obs& obs) const;
  template <int R, int P, class Obs>
  SLOTMATH_SIMD_TARGET SpinResult drop_wide(Rand48& rng, int spin_type, Obs& obs) const;
  // One spin through the wide path for callers outside it (never inlined into them).
  template <int R, int P, class Obs>
  SLOTMATH_SIMD_TARGET SpinResult roll_one_wide(Rand48& rng, bool with_specials, Obs& obs) const;
  template <int R, int P, class Obs>
  SLOTMATH_SIMD_TARGET SpinResult drop_one_wide(Rand48& rng, int spin_type, Obs& obs) const;
  template <int R, int P, class Obs, class Plan, class Each>
  SLOTMATH_SIMD_TARGET void roll_run_wide(Rand48& rng, uint64_t n, Plan& plan, Obs& obs, Each& each) const;
  template <int R, int P, class Obs, class Plan, class Each>
  SLOTMATH_SIMD_TARGET void drop_run_wide(Rand48& rng, uint64_t n, Plan& plan, Obs& obs, Each& each) const;
#endif
  template <int R, int P, class Obs, class Plan, class Each>
  void roll_run_portable(Rand48& rng, uint64_t n, Plan& plan, Obs& obs, Each& each) const;

  Family family_ = Family::roll_down;
  int rows_ = 0, reels_ = 0, cells_ = 0;
  std::vector<int> codes_;                 // compact index -> code
  std::vector<uint8_t> pool_, special_pool_;
  FastMod pool_mod_, special_mod_, row_mod_, percent_mod_{100};
  std::array<int, kCodeStride> limit_{}, chance_{};
  // Per symbol: percent_mod_.low(v) < chance_below_ exactly when v % 100 <= its chance.
  std::array<uint64_t, kCodeStride> chance_below_{};
  bool simd_ = false;
  bool has_chances_ = false;
  std::vector<std::array<int8_t, kMaxReels>> line_rows_;
  // Per line, per reel: the cell read (index into the window array; cells_ is the outside cell).
  std::vector<std::array<uint8_t, kMaxReels>> line_cells_;
  std::vector<std::array<uint8_t, kMaxReels>> line_bits_;  // row bit per reel (for clipping)
  std::vector<uint16_t> trans_;
  int head_cells_ = 0;                 // cells read through head_state_ (up to 3)
  // State after the first head_cells_ cells (4 bits per cell), with kSettled set when the line
  // has already ended without a pay.
  static constexpr int kSettled = 0x8000;
  std::vector<uint16_t> head_state_;
  std::vector<uint32_t> head_cells_of_line_;  // per line: its first three cells, a byte each
  std::vector<LinePay> state_pay_;
  int start_state_ = 0;
  int out_index_ = 0, wild_index_ = -1, scatter_index_ = -1, bonus_index_ = -1;
  std::vector<CombInfo> combs_;
  std::array<bool, kMaxCells + 1> scatter_trigger_{}, bonus_trigger_{};
  bool trigger_in_pool_ = false;
  bool recount_triggers_ = false;  // count trigger symbols on the final window, not at placement

  // Line masks: for pay tables where each paying code has one combination per run length from
  // its shortest to the full width, with pays rising with the length, and wilds pay only as a
  // full line, a window is evaluated for all lines at once with one bit per line.
  Evaluator evaluator_ = Evaluator::lines;
  bool masks_ok_ = false;
  bool pairs_ok_ = false;
  std::array<uint64_t, kMaxRows * kMaxRows> pair_lines_{};  // lines per (row on reel 0, row on reel 1)
  std::vector<uint16_t> pair_state_;                        // state after two cells (4 bits each), kSettled flag
  // Three rows: reel 0's cells make a word of 3-bit masks, one per code on reel 1, of the reel-0
  // rows it leaves open (per code a bit at 3 x the reel-1 code, shifted by the row); reel 1's
  // three masks then index the open lines. Small tables: they stay in the first-level cache.
  std::array<uint64_t, kCodeStride> pair_word_{};
  std::array<uint64_t, 512> pair_open_{};
  std::array<uint16_t, kCodeStride> pair_open_with_{};
  template <int R>
  uint64_t open_lines(const uint8_t* cells) const;
  std::vector<uint8_t> absorbing_;                          // per state: further cells change nothing
  std::array<std::array<uint64_t, kMaxRows>, kMaxReels> line_mask_{};  // lines through (reel, row)
  struct RunPay {
    uint8_t code;
    uint8_t min_run;
    std::array<int32_t, kMaxReels + 1> multiple;
    std::array<int16_t, kMaxReels + 1> comb;
  };
  std::vector<RunPay> run_pays_;
  int16_t wild_line_comb_ = -1;
  int32_t wild_line_multiple_ = 0;
};

// ---- hot paths -------------------------------------------------------------------------------

template <int R, int P>
__attribute__((always_inline)) inline void Kernel::fill(Rand48& rng, uint8_t* cells) const {
  static constexpr Rand48Jump<kMaxCells> jump{};
  const uint64_t x = rng.state();
  const int n = R && P ? R * P : cells_;
  for (int k = 0; k < n; ++k) {
    const uint64_t xk = (jump.mul[k] * x + jump.add[k]) & Rand48::kMask;
    cells[k] = pool_[pool_mod_(static_cast<uint32_t>(xk >> 17))];
  }
  rng.set_state(jump.mul[n - 1] * x + jump.add[n - 1]);
}

template <int R, int P>
__attribute__((always_inline)) inline bool Kernel::place_specials(Rand48& rng, uint8_t* cells, SpinResult& r, uint32_t* known,
                                   uint8_t* known_cells) const {
  if (special_pool_.empty()) return false;
  const int rows = R ? R : rows_, reels = P ? P : reels_;
  // At most three draws per reel: compute them all from one state, then take what is used.
  static constexpr Rand48Jump<3 * kMaxReels> jump{};
  const uint64_t x = rng.state();
  // Each draw straight from the state (no chain from one to the next), computed when taken.
  auto draw = [&](int k) { return static_cast<uint32_t>(((jump.mul[k] * x + jump.add[k]) & Rand48::kMask) >> 17); };
  // Without branches: whether a reel takes a further draw is data, not control flow (the chance
  // draw passes about one time in three, which no predictor guesses).
  int used = 0;
  std::array<uint8_t, kCodeStride> counter{};
  bool placed = false;
  uint8_t* target = known ? known_cells : cells;
  for (int j = 0; j < reels; ++j) {
    const uint8_t s = special_pool_[special_mod_(draw(used++))];
    const bool within = ++counter[s] <= limit_[s];
    bool pass = within;
    if (has_chances_) {
      pass = within & (percent_mod_.low(draw(used)) < chance_below_[s]);
      used += within;
    }
    const uint32_t v = draw(used);
    used += pass;
    const int at = j * rows + static_cast<int>(R ? v % static_cast<uint32_t>(R) : row_mod_(v));
    const uint8_t keep = static_cast<uint8_t>(pass ? 0 : 0xFF);  // as arithmetic: no branch
    target[at] = static_cast<uint8_t>((target[at] & keep) | (s & ~keep));
    if (known) *known |= static_cast<uint32_t>(pass) << at;
    r.scatters += static_cast<uint8_t>(static_cast<int>(pass) & static_cast<int>(s == scatter_index_));
    r.bonuses += static_cast<uint8_t>(static_cast<int>(pass) & static_cast<int>(s == bonus_index_));
    placed |= pass;
  }
  rng.set_state(jump.mul[used - 1] * x + jump.add[used - 1]);
  return placed;
}

template <int R, int P, bool kClip, class Obs>
__attribute__((always_inline)) inline int64_t Kernel::evaluate(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels],
                                                               Obs& obs) const {
  // The catalogue's evaluation inlined; the others are called.
  if (evaluator_ == Evaluator::pairs) return evaluate_pairs<R, P, kClip>(cells, five, clip, obs);
  return evaluate_other<R, P, kClip>(cells, five, clip, obs);
}

template <int R, int P, bool kClip, class Obs>
inline int64_t Kernel::evaluate_other(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const {
  if (evaluator_ == Evaluator::masks) return evaluate_masks<R, P, kClip>(cells, five, clip, obs);
  return evaluate_lines<R, P, kClip>(cells, five, clip, obs);
}

template <int P, bool kClip, class Obs>
inline void Kernel::finish_line(const uint8_t* cells, int l, int s, int from, int64_t& pay, bool& five,
                                uint8_t (&clip)[kMaxReels], Obs& obs) const {
  const int reels = P ? P : reels_;
  const uint8_t* at = line_cells_[l].data();
  const uint16_t* trans = trans_.data();
  for (int p = from; p < reels; ++p) s = trans[s * kCodeStride + cells[at[p]]];
  const LinePay& lp = state_pay_[s];
  if (lp.multiple != 0 || lp.comb >= 0) {
    pay += lp.multiple;
    if (lp.numb >= reels) five = true;
    if constexpr (kClip) {
      const uint8_t* bits = line_bits_[l].data();
      for (int p = 0; p < kMaxReels; ++p) clip[p] |= p < lp.numb ? bits[p] : 0;
    }
    obs.on_line_wins(lp.comb, lp.multiple, 1);
  }
}

template <int R>
__attribute__((always_inline)) inline uint64_t Kernel::open_lines(const uint8_t* cells) const {
  if constexpr (R == 3) {
    const uint64_t word = pair_word_[cells[0]] | pair_word_[cells[1]] << 1 | pair_word_[cells[2]] << 2;
    const unsigned m = static_cast<unsigned>((word >> (3 * cells[3])) & 7) | static_cast<unsigned>((word >> (3 * cells[4])) & 7) << 3 |
                       static_cast<unsigned>((word >> (3 * cells[5])) & 7) << 6;
    return pair_open_[m];
  }
  const int rows = R ? R : rows_;
  // Per code on reel 0: the codes on reel 1 that leave a line through both open.
  const uint16_t* const open_with = pair_open_with_.data();
  const uint64_t* const lines = pair_lines_.data();
  uint64_t open = 0;
  for (int a = 0; a < rows; ++a) {
    const unsigned with = open_with[cells[a]];
    for (int b = 0; b < rows; ++b)
      open |= lines[a * rows + b] & (uint64_t{0} - static_cast<uint64_t>((with >> cells[rows + b]) & 1));
  }
  return open;
}

template <int R, int P, bool kClip, class Obs>
__attribute__((always_inline)) inline int64_t Kernel::evaluate_pairs(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const {
  // Most lines cannot pay after their first two cells: find, per pair of rows, whether the
  // window's cells there leave a line open, and read on only the lines through open pairs.
  const uint64_t open = R == 3 || (R == 0 && rows_ == 3) ? open_lines<3>(cells) : open_lines<R>(cells);
  int64_t pay = 0;
  const int reels = P ? P : reels_;
  if (reels < 3) {
    for (uint64_t m = open; m; m &= m - 1) {
      const int l = __builtin_ctzll(m);
      const uint8_t* at = line_cells_[l].data();
      finish_line<P, kClip>(cells, l, pair_state_[cells[at[0]] << 4 | cells[at[1]]], 2, pay, five, clip, obs);
    }
    return pay;
  }
  // The first three cells of an open line in one read; most lines end there, the others stop
  // reading once their state can no longer change.
  const uint16_t* const head = head_state_.data();
  const uint16_t* const trans = trans_.data();
  const uint8_t* const absorbing = absorbing_.data();
  for (uint64_t m = open; m; m &= m - 1) {
    const int l = __builtin_ctzll(m);
    const uint8_t* at = line_cells_[l].data();
    int st = head[cells[at[0]] << 8 | cells[at[1]] << 4 | cells[at[2]]];
    if (st & kSettled) continue;
    for (int p = 3; p < reels && !absorbing[st]; ++p) st = trans[st * kCodeStride + cells[at[p]]];
    const LinePay& lp = state_pay_[st];
    if (lp.multiple != 0 || lp.comb >= 0) {
      pay += lp.multiple;
      if (lp.numb >= reels) five = true;
      if constexpr (kClip) {
        const uint8_t* bits = line_bits_[l].data();
        for (int p = 0; p < kMaxReels; ++p) clip[p] |= p < lp.numb ? bits[p] : 0;
      }
      obs.on_line_wins(lp.comb, lp.multiple, 1);
    }
  }
  return pay;
}

template <int R, int P, bool kClip, class Obs>
inline int64_t Kernel::evaluate_masks(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const {
  const int reels = P ? P : reels_, rows = R ? R : rows_;
  // Per reel and code: the lines whose cell shows it. Kept all zero between calls, so that a
  // window only writes (and afterwards clears) the entries of its own cells.
  static thread_local uint64_t on[kMaxReels][kCodeStride] __attribute__((tls_model("initial-exec"))) = {};
  uint32_t shown[kMaxReels];  // per reel: the codes it shows, one bit each
  for (int p = 0; p < reels; ++p) {
    uint32_t bits = 0;
    for (int r = 0; r < rows; ++r) {
      const uint8_t c = cells[p * rows + r];
      on[p][c] |= line_mask_[p][r];
      bits |= 1u << c;
    }
    shown[p] = bits;
  }
  uint64_t wild[kMaxReels] = {};
  if (wild_index_ >= 0)
    for (int p = 0; p < reels; ++p) wild[p] = on[p][wild_index_];
  // A line pays a code only if its first cell that is not wild shows it, so only codes on the
  // first reel (and behind wilds, on the next ones) can pay.
  uint32_t candidates = 0;
  for (int p = 0; p < reels; ++p) {
    candidates |= shown[p];
    if (wild_index_ < 0 || !(shown[p] >> wild_index_ & 1)) break;
  }
  int64_t pay = 0;
  auto paid = [&](uint64_t lines, int run, int16_t comb, int32_t multiple) {
    int count = 0;  // winning lines are few: cheaper than a portable popcount
    for (uint64_t m = lines; m; m &= m - 1) ++count;
    pay += static_cast<int64_t>(count) * multiple;
    if (run >= reels) five = true;
    if constexpr (kClip) {
      for (uint64_t m = lines; m; m &= m - 1) {
        const uint8_t* bits = line_bits_[__builtin_ctzll(m)].data();
        for (int p = 0; p < kMaxReels; ++p) clip[p] |= p < run ? bits[p] : 0;
      }
    }
    obs.on_line_wins(comb, multiple, count);
  };
  for (const RunPay& rp : run_pays_) {
    const int x = rp.code;
    if (!(candidates >> x & 1)) continue;
    // run: lines whose first k cells all show the code or a wild; seen: a real one among them.
    uint64_t run = ~uint64_t{0}, seen = 0;
    int k = 0;
    for (; k < rp.min_run; ++k) {
      run &= on[k][x] | wild[k];
      seen |= on[k][x];
    }
    for (; run; ++k) {
      const uint64_t longer = k < reels ? run & (on[k][x] | wild[k]) : 0;
      const uint64_t exactly = run & ~longer & seen;
      if (exactly) paid(exactly, k, rp.comb[k], rp.multiple[k]);
      if (k < reels) seen |= on[k][x];
      run = longer;
    }
  }
  if (wild_line_comb_ >= 0) {
    uint64_t all = ~uint64_t{0};
    for (int p = 0; p < reels; ++p) all &= wild[p];
    if (all) paid(all, reels, wild_line_comb_, wild_line_multiple_);
  }
  for (int p = 0; p < reels; ++p)
    for (int r = 0; r < rows; ++r) on[p][cells[p * rows + r]] = 0;
  return pay;
}

template <int R, int P, bool kClip, class Obs>
inline int64_t Kernel::evaluate_lines(const uint8_t* cells, bool& five, uint8_t (&clip)[kMaxReels], Obs& obs) const {
  int64_t pay = 0;
  const int n = lines();
  const uint16_t* trans = trans_.data();
  const int reels = P ? P : reels_;
  const int head = head_cells_;
  auto finish = [&](int l, int s) {
    const uint8_t* at = line_cells_[l].data();
    for (int p = head; p < reels; ++p) s = trans[s * kCodeStride + cells[at[p]]];
    const LinePay& lp = state_pay_[s];
    if (lp.multiple != 0 || lp.comb >= 0) {
      pay += lp.multiple;
      if (lp.numb >= reels) five = true;
      if constexpr (kClip) {
        const uint8_t* bits = line_bits_[l].data();
        for (int p = 0; p < kMaxReels; ++p) clip[p] |= p < lp.numb ? bits[p] : 0;
      }
      obs.on_line_wins(lp.comb, lp.multiple, 1);
    }
  };
  if (head == 3) {
    const uint32_t* packed = head_cells_of_line_.data();
    const uint16_t* table = head_state_.data();
    for (int l = 0; l < n; ++l) {
      const uint32_t o = packed[l];
      const int s = table[cells[o & 0xFF] << 8 | cells[(o >> 8) & 0xFF] << 4 | cells[o >> 16]];
      if (!(s & kSettled)) finish(l, s);
    }
    return pay;
  }
  for (int l = 0; l < n; ++l) {
    const uint8_t* at = line_cells_[l].data();
    int key = 0;
    for (int p = 0; p < head; ++p) key = key << 4 | cells[at[p]];
    const int s = head_state_[key];
    if (!(s & kSettled)) finish(l, s);
  }
  return pay;
}

inline void Kernel::count_triggers(const uint8_t* cells, SpinResult& r) const {
  int sc = 0, bo = 0;
  for (int k = 0; k < cells_; ++k) {
    sc += cells[k] == scatter_index_;
    bo += cells[k] == bonus_index_;
  }
  r.scatters = static_cast<uint8_t>(sc);
  r.bonuses = static_cast<uint8_t>(bo);
}

template <int R, int P, class Obs>
__attribute__((always_inline)) inline SpinResult Kernel::roll_lazy(Rand48& rng, bool with_specials, Obs& obs) const {
  // The first three reels are drawn at once, the others cell by cell when a line reaches them
  // (a line seldom gets past its third cell); the generator still moves past every cell.
  static constexpr Rand48Jump<kMaxCells> jump{};
  constexpr int kEager = 3 * R, kCells = R * P;
  // Members read once into locals: stores to the byte array of cells may alias anything, so the
  // compiler would otherwise reload every table pointer after each cell.
  const uint8_t* const pool = pool_.data();
  const FastMod mod = pool_mod_;
  const uint64_t x = rng.state();
  alignas(64) uint8_t cells[kCells] = {};
  for (int k = 0; k < kEager; ++k)
    cells[k] = pool[mod(static_cast<uint32_t>(((jump.mul[k] * x + jump.add[k]) & Rand48::kMask) >> 17))];
  uint32_t known = (1u << kEager) - 1;
  rng.set_state(jump.mul[kCells - 1] * x + jump.add[kCells - 1]);
  SpinResult r;
  if (with_specials) place_specials<R, P>(rng, cells, r, &known, cells);
  pay_lazy_lines<R, P>(cells, known, [&](int k) {
    return pool[mod(static_cast<uint32_t>(((jump.mul[k] * x + jump.add[k]) & Rand48::kMask) >> 17))];
  }, r, obs);
  return r;
}

template <int R, int P, class Draw, class Obs>
__attribute__((always_inline)) inline void Kernel::pay_lazy_lines(uint8_t* cells, uint32_t known, Draw draw, SpinResult& r,
                                                                  Obs& obs) const {
  // Members read once into locals: the stores of lazily drawn cells may alias anything, so the
  // compiler would otherwise reload every table pointer after each cell.
  const uint16_t* const trans = trans_.data();
  const uint16_t* const head = head_state_.data();
  const uint8_t* const absorbing = absorbing_.data();
  const LinePay* const pays = state_pay_.data();
  const std::array<uint8_t, kMaxReels>* const line_cells = line_cells_.data();
  auto cell = [&](int k) {
    if (!(known >> k & 1)) {
      cells[k] = draw(k);
      known |= 1u << k;
    }
    return cells[k];
  };
  const uint64_t open = open_lines<R>(cells);
  int64_t pay = 0;
  bool five = false;
  for (uint64_t m = open; m; m &= m - 1) {
    const int l = __builtin_ctzll(m);
    const uint8_t* at = line_cells[l].data();
    // Reel 2 is drawn already: the first three cells in one read, most lines end there.
    int st = head[cells[at[0]] << 8 | cells[at[1]] << 4 | cells[at[2]]];
    if (st & kSettled) continue;
    for (int p = 3; p < P && !absorbing[st]; ++p) st = trans[st * kCodeStride + cell(at[p])];
    const LinePay& lp = pays[st];
    if (lp.multiple != 0 || lp.comb >= 0) {
      pay += lp.multiple;
      five |= lp.numb >= P;
      obs.on_line_wins(lp.comb, lp.multiple, 1);
    }
  }
  r.pay = pay;
  r.five_of_kind = five;
}

template <int R, int P, class Obs>
__attribute__((always_inline)) inline SpinResult Kernel::roll(Rand48& rng, bool with_specials, Obs& obs) const {
  if constexpr (!needs_window<Obs>() && R > 0 && P > 3 && R * P <= 32) {
    if (evaluator_ == Evaluator::pairs && !recount_triggers_) return roll_lazy<R, P>(rng, with_specials, obs);
  }
  alignas(64) uint8_t cells[kMaxCells + 1];
  cells[cells_] = static_cast<uint8_t>(out_index_);
  fill<R, P>(rng, cells);
  SpinResult r;
  // Placed specials are the only trigger symbols unless the ordinary pool holds some too.
  if (with_specials) place_specials<R, P>(rng, cells, r);
  uint8_t unused[kMaxReels];
  r.pay = evaluate<R, P, false>(cells, r.five_of_kind, unused, obs);
  if (recount_triggers_) count_triggers(cells, r);
  obs.on_window(cells, r.pay);
  return r;
}

template <int R, int P, class Obs>
inline SpinResult Kernel::drop(Rand48& rng, int spin_type, Obs& obs) const {
  alignas(64) uint8_t cells[kMaxCells + 1];
  cells[cells_] = static_cast<uint8_t>(out_index_);
  fill<R, P>(rng, cells);
  SpinResult r;
  if (spin_type != 3) place_specials<R, P>(rng, cells, r);
  cascade<R, P>(rng, cells, r, obs);
  return r;
}

template <int R, int P, class Obs>
__attribute__((always_inline)) inline void Kernel::cascade(Rand48& rng, uint8_t* cells, SpinResult& r, Obs& obs) const {
  const int rows = R ? R : rows_, reels = P ? P : reels_;
  r.steps = 0;
  for (;;) {
    uint8_t clip[kMaxReels] = {};
    const int64_t step_pay = evaluate<R, P, true>(cells, r.five_of_kind, clip, obs);
    obs.on_window(cells, step_pay);
    ++r.steps;
    r.pay += step_pay;
    if (step_pay == 0 || r.steps >= kMaxCascadeSteps) break;
    // Survivors fall to the bottom; the refill of each reel is drawn top-down in reverse.
    for (int p = 0; p < reels; ++p) {
      if (!clip[p]) continue;
      uint8_t* reel = cells + p * rows;
      int keep = rows;
      for (int row = rows - 1; row >= 0; --row)
        if (!(clip[p] >> row & 1)) reel[--keep] = reel[row];
      while (keep > 0) reel[--keep] = pool_[pool_mod_(rng.next())];
    }
  }
  if (recount_triggers_) count_triggers(cells, r);
}

template <class Obs>
__attribute__((always_inline)) inline SpinResult Kernel::spin_roll(Rand48& rng, bool with_specials, Obs& obs) const {
#if SLOTMATH_SIMD
  if (simd_) return rows_ == 3 ? roll_one_wide<3, 5>(rng, with_specials, obs) : roll_one_wide<4, 5>(rng, with_specials, obs);
#endif
  if (rows_ == 3 && reels_ == 5) return roll<3, 5>(rng, with_specials, obs);
  if (rows_ == 4 && reels_ == 5) return roll<4, 5>(rng, with_specials, obs);
  return roll<0, 0>(rng, with_specials, obs);
}

template <class Obs>
inline SpinResult Kernel::spin_drop(Rand48& rng, int spin_type, Obs& obs) const {
#if SLOTMATH_SIMD
  if (simd_) return rows_ == 4 ? drop_one_wide<4, 5>(rng, spin_type, obs) : drop_one_wide<3, 5>(rng, spin_type, obs);
#endif
  if (rows_ == 4 && reels_ == 5) return drop<4, 5>(rng, spin_type, obs);
  if (rows_ == 3 && reels_ == 5) return drop<3, 5>(rng, spin_type, obs);
  return drop<0, 0>(rng, spin_type, obs);
}

template <int R, int P>
__attribute__((always_inline)) inline int Kernel::place_drawn(const SpecialDraws& d, uint8_t* cells, SpinResult& r,
                                                             uint32_t* known) const {
  // The draws of place_specials, read from the words instead of computed; the counters
  // of the symbols placed so far live in one register, four bits each (at most P per symbol).
  int used = 0;
  uint64_t counter = 0;
  const bool chances = has_chances_;
  const int scatter = scatter_index_, bonus = bonus_index_;
  for (int j = 0; j < P; ++j) {
    const uint32_t w = d.word[used++];
    const uint8_t s = static_cast<uint8_t>(w);
    counter += uint64_t{1} << (4 * s);
    const bool within = ((counter >> (4 * s)) & 15) <= ((w >> 8) & 0xFF);
    bool pass = within;
    if (chances) {
      pass = within & ((w >> 16) & 1);
      used += within;
    }
    const int at = j * R + static_cast<int>(d.word[used] >> 24);
    used += pass;
    const uint8_t keep = static_cast<uint8_t>(pass ? 0 : 0xFF);
    cells[at] = static_cast<uint8_t>((cells[at] & keep) | (s & ~keep));
    if (known) *known |= static_cast<uint32_t>(pass) << at;
    r.scatters += static_cast<uint8_t>(static_cast<int>(pass) & static_cast<int>(s == scatter));
    r.bonuses += static_cast<uint8_t>(static_cast<int>(pass) & static_cast<int>(s == bonus));
  }
  return used;
}

template <class Obs, class Plan, class Each>
inline void Kernel::roll_run(Rand48& rng, uint64_t n, Plan&& plan, Obs& obs, Each&& each) const {
#if SLOTMATH_SIMD
  if (simd_) {
    if (rows_ == 3) roll_run_wide<3, 5>(rng, n, plan, obs, each);
    else roll_run_wide<4, 5>(rng, n, plan, obs, each);
    return;
  }
#endif
  if (rows_ == 3 && reels_ == 5) roll_run_portable<3, 5>(rng, n, plan, obs, each);
  else if (rows_ == 4 && reels_ == 5) roll_run_portable<4, 5>(rng, n, plan, obs, each);
  else roll_run_portable<0, 0>(rng, n, plan, obs, each);
}

template <int R, int P, class Obs, class Plan, class Each>
inline void Kernel::roll_run_portable(Rand48& rng, uint64_t n, Plan& plan, Obs& obs, Each& each) const {
  if constexpr (!needs_window<Obs>() && R > 0 && P > 3 && R * P <= 32) {
    if (evaluator_ == Evaluator::pairs && !recount_triggers_) {
      for (uint64_t i = 0; i < n; ++i) {
        const SpinResult r = roll_lazy<R, P>(rng, plan(i), obs);
        each(i, r);
      }
      return;
    }
  }
  for (uint64_t i = 0; i < n; ++i) {
    const SpinResult r = roll<R, P>(rng, plan(i), obs);
    each(i, r);
  }
}

template <class Obs, class Plan, class Each>
inline void Kernel::drop_run(Rand48& rng, uint64_t n, Plan&& plan, Obs& obs, Each&& each) const {
#if SLOTMATH_SIMD
  if (simd_) {
    if (rows_ == 4) drop_run_wide<4, 5>(rng, n, plan, obs, each);
    else drop_run_wide<3, 5>(rng, n, plan, obs, each);
    return;
  }
#endif
  for (uint64_t i = 0; i < n; ++i) {
    const SpinResult r = spin_drop(rng, plan(i), obs);
    each(i, r);
  }
}

#if SLOTMATH_SIMD
namespace wide {

// Eight draws k ... k + 7 ahead of state x: bits 47..17 of A_k x + C_k, by 52-bit multiply-add
// (x and A_k have 48 bits, so the low 52 bits of the product hold the 48 the generator keeps).
SLOTMATH_SIMD_TARGET __attribute__((always_inline)) inline __m512i draws(__m512i x, const uint64_t* mul, const uint64_t* add) {
  const __m512i s = _mm512_madd52lo_epu64(_mm512_loadu_si512(add), _mm512_loadu_si512(mul), x);
  return _mm512_srli_epi64(_mm512_and_si512(s, _mm512_set1_epi64(static_cast<long long>(Rand48::kMask))), 17);
}

// v mod d for v < 2^31: the quotient by the 32-bit reciprocal is exact or one short.
SLOTMATH_SIMD_TARGET __attribute__((always_inline)) inline __m512i mod(__m512i v, __m512i d, __m512i recip) {
  const __m512i q = _mm512_srli_epi64(_mm512_mul_epu32(v, recip), 32);
  const __m512i r = _mm512_sub_epi64(v, _mm512_mul_epu32(q, d));
  return _mm512_min_epu64(r, _mm512_sub_epi64(r, d));
}

// table[index] for eight indices into eight bytes at out. Scalar reads: on the processors at
// hand a gather of eight took longer than the eight reads.
SLOTMATH_SIMD_TARGET __attribute__((always_inline)) inline void pick(__m512i index, const uint8_t* table, uint8_t* out) {
  alignas(64) uint64_t at[8];
  _mm512_store_si512(at, index);
  for (int i = 0; i < 8; ++i) out[i] = table[at[i]];
}

}  // namespace wide

template <int R, int P>
SLOTMATH_SIMD_TARGET __attribute__((always_inline)) inline void Kernel::draw_wide(uint64_t x, bool specials, uint8_t* cells,
                                                                                  SpecialDraws& d) const {
  static constexpr Rand48Jump<64> jump{};
  constexpr int kCells = R * P;
  static_assert(kCells + kSpecialDraws <= 64);
  const __m512i xv = _mm512_set1_epi64(static_cast<long long>(x));
  {
    const __m512i dv = _mm512_set1_epi64(pool_mod_.divisor()), rv = _mm512_set1_epi64(pool_mod_.reciprocal32());
    const uint8_t* pool = pool_.data();
    for (int g = 0; g < kCells; g += 8) wide::pick(wide::mod(wide::draws(xv, jump.mul + g, jump.add + g), dv, rv), pool, cells + g);
  }
  if (specials) draw_wide_specials<R, P>(x, d);
}

template <int R, int P>
SLOTMATH_SIMD_TARGET __attribute__((always_inline)) inline void Kernel::draw_wide_specials(uint64_t x, SpecialDraws& d) const {
  static constexpr Rand48Jump<64> jump{};
  constexpr int kCells = R * P;
  const __m512i xv = _mm512_set1_epi64(static_cast<long long>(x));
  const __m512i sd = _mm512_set1_epi64(special_mod_.divisor()), sr = _mm512_set1_epi64(special_mod_.reciprocal32());
  const __m512i rd = _mm512_set1_epi64(R), rr = _mm512_set1_epi64(FastMod(R).reciprocal32());
  const __m512i pm = _mm512_set1_epi64(static_cast<long long>(percent_mod_.multiplier()));
  const __m512i st0 = _mm512_loadu_si512(special_lane_.data()), st1 = _mm512_loadu_si512(special_lane_.data() + 8);
  const __m512i lt0 = _mm512_loadu_si512(limit_lane_.data()), lt1 = _mm512_loadu_si512(limit_lane_.data() + 8);
  const __m512i bt0 = _mm512_loadu_si512(chance_below_.data()), bt1 = _mm512_loadu_si512(chance_below_.data() + 8);
  const __m512i ok_bit = _mm512_set1_epi64(1 << 16);
  for (int h = 0; h < 3 * P; h += 8) {
    const __m512i v = wide::draws(xv, jump.mul + kCells + h, jump.add + kCells + h);
    const __m512i next = wide::draws(xv, jump.mul + kCells + h + 1, jump.add + kCells + h + 1);
    const __m512i at = wide::mod(v, sd, sr);
    __m512i sym;
    if (special_in_lanes_) {
      sym = _mm512_permutex2var_epi64(st0, at, st1);
    } else {
      alignas(16) uint8_t b[16];
      wide::pick(at, special_pool_.data(), b);
      sym = _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    }
    const __m512i lim = _mm512_permutex2var_epi64(lt0, sym, lt1);
    const __mmask8 ok = _mm512_cmplt_epu64_mask(_mm512_mullo_epi64(next, pm), _mm512_permutex2var_epi64(bt0, sym, bt1));
    __m512i w = _mm512_or_si512(_mm512_or_si512(sym, _mm512_slli_epi64(lim, 8)), _mm512_slli_epi64(wide::mod(v, rd, rr), 24));
    w = _mm512_mask_or_epi64(w, ok, w, ok_bit);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d.word + h), _mm512_cvtepi64_epi32(w));
  }
}

template <int R, int P, class Obs>
SLOTMATH_SIMD_TARGET __attribute__((always_inline)) inline SpinResult Kernel::roll_wide_lazy(Rand48& rng, bool with_specials,
                                                                                             Obs& obs) const {
  // As roll_lazy: the pool indices of all cells come at once, the cells of the last reels are
  // read only where a line needs them.
  static constexpr Rand48Jump<64> jump{};
  constexpr int kEager = 3 * R, kCells = R * P;
  const uint8_t* const pool = pool_.data();
  const uint64_t x = rng.state();
  alignas(64) uint64_t index[(kCells + 7) / 8 * 8];
  {
    const __m512i xv = _mm512_set1_epi64(static_cast<long long>(x));
    const __m512i dv = _mm512_set1_epi64(pool_mod_.divisor()), rv = _mm512_set1_epi64(pool_mod_.reciprocal32());
    for (int g = 0; g < kCells; g += 8)
      _mm512_store_si512(index + g, wide::mod(wide::draws(xv, jump.mul + g, jump.add + g), dv, rv));
  }
  alignas(64) uint8_t cells[kCells] = {};
  for (int k = 0; k < kEager; ++k) cells[k] = pool[index[k]];
  uint32_t known = (1u << kEager) - 1;
  SpinResult r;
  int used = 0;
  if (with_specials && !special_pool_.empty()) {
    SpecialDraws d;
    draw_wide_specials<R, P>(x, d);
    used = place_drawn<R, P>(d, cells, r, &known);
  }
  rng.set_state(jump.mul[kCells + used - 1] * x + jump.add[kCells + used - 1]);
  pay_lazy_lines<R, P>(cells, known, [&](int k) { return pool[index[k]]; }, r, obs);
  return r;
}

template <int R, int P, class Obs>
SLOTMATH_SIMD_TARGET __attribute__((always_inline)) inline SpinResult Kernel::roll_wide(Rand48& rng, bool with_specials,
                                                                                        Obs& obs) const {
  if constexpr (!needs_window<Obs>()) {
    // A spin without specials draws only its first three reels eagerly: nine scalar draws
    // beat the wide ones there, which only pay off with the special draws.
    if (evaluator_ == Evaluator::pairs && !recount_triggers_)
      return with_specials ? roll_wide_lazy<R, P>(rng, true, obs) : roll_lazy<R, P>(rng, false, obs);
  }
  static constexpr Rand48Jump<64> jump{};
  constexpr int kCells = R * P;
  alignas(64) uint8_t cells[64];
  SpecialDraws d;
  const uint64_t x = rng.state();
  const bool specials = with_specials && !special_pool_.empty();
  draw_wide<R, P>(x, specials, cells, d);
  cells[kCells] = static_cast<uint8_t>(out_index_);
  SpinResult r;
  const int used = specials ? place_drawn<R, P>(d, cells, r) : 0;
  rng.set_state(jump.mul[kCells + used - 1] * x + jump.add[kCells + used - 1]);
  uint8_t unused[kMaxReels];
  r.pay = evaluate<R, P, false>(cells, r.five_of_kind, unused, obs);
  if (recount_triggers_) count_triggers(cells, r);
  obs.on_window(cells, r.pay);
  return r;
}

template <int R, int P, class Obs>
SLOTMATH_SIMD_TARGET __attribute__((always_inline)) inline SpinResult Kernel::drop_wide(Rand48& rng, int spin_type,
                                                                                        Obs& obs) const {
  static constexpr Rand48Jump<64> jump{};
  constexpr int kCells = R * P;
  alignas(64) uint8_t cells[64];
  SpecialDraws d;
  const uint64_t x = rng.state();
  const bool specials = spin_type != 3 && !special_pool_.empty();
  draw_wide<R, P>(x, specials, cells, d);
  cells[kCells] = static_cast<uint8_t>(out_index_);
  SpinResult r;
  const int used = specials ? place_drawn<R, P>(d, cells, r) : 0;
  rng.set_state(jump.mul[kCells + used - 1] * x + jump.add[kCells + used - 1]);
  cascade<R, P>(rng, cells, r, obs);
  return r;
}

template <int R, int P, class Obs>
SLOTMATH_SIMD_TARGET SpinResult Kernel::roll_one_wide(Rand48& rng, bool with_specials, Obs& obs) const {
  return roll_wide<R, P>(rng, with_specials, obs);
}

template <int R, int P, class Obs>
SLOTMATH_SIMD_TARGET SpinResult Kernel::drop_one_wide(Rand48& rng, int spin_type, Obs& obs) const {
  return drop_wide<R, P>(rng, spin_type, obs);
}

template <int R, int P, class Obs, class Plan, class Each>
SLOTMATH_SIMD_TARGET void Kernel::roll_run_wide(Rand48& rng, uint64_t n, Plan& plan, Obs& obs, Each& each) const {
  if constexpr (!needs_window<Obs>()) {
    if (evaluator_ == Evaluator::pairs && !recount_triggers_) {
      for (uint64_t i = 0; i < n; ++i) {
        const bool specials = plan(i);
        const SpinResult r = specials ? roll_wide_lazy<R, P>(rng, true, obs) : roll_lazy<R, P>(rng, false, obs);
        each(i, r);
      }
      return;
    }
  }
  for (uint64_t i = 0; i < n; ++i) {
    const SpinResult r = roll_wide<R, P>(rng, plan(i), obs);
    each(i, r);
  }
}

template <int R, int P, class Obs, class Plan, class Each>
SLOTMATH_SIMD_TARGET void Kernel::drop_run_wide(Rand48& rng, uint64_t n, Plan& plan, Obs& obs, Each& each) const {
  for (uint64_t i = 0; i < n; ++i) {
    const SpinResult r = drop_wide<R, P>(rng, plan(i), obs);
    each(i, r);
  }
}
#endif

}  // namespace slotmath
