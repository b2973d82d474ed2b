/*
 * Computes exact probabilities by stepping through the reels with a table of state probabilities
 * instead of sampling spins. exact_sheet turns the kernel's pools, chances and rows into per-draw
 * probabilities once, then fills one stratum without and one with the special step.
 * line_distribution carries automaton state and special-draw counters along each line;
 * trigger_distribution carries the counters with the scatter and bonus counts over the window.
 * Both share special_step, so limits and percent draws are treated alike, and both rely on reels
 * being independent once the counters are known.
 */
#include "exact.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

namespace slotmath {
namespace {

struct Inputs {
  std::vector<long double> normal;    // per compact index, chance of one ordinary draw
  std::vector<long double> special;   // per compact index, chance of one special-pool draw
  std::vector<long double> chance;    // per compact index, chance that its percent draw passes
  std::vector<long double> position;  // per row, chance that the placement picks it
};

Inputs inputs_of(const Kernel& k) {
  Inputs in;
  const int n = k.symbol_count() + 1;
  in.normal.assign(n, 0);
  in.special.assign(n, 0);
  in.chance.assign(n, 1);
  const auto& pool = k.pool();
  for (size_t i = 0; i < pool.size(); ++i)
    in.normal[pool[i]] += residue_probability(static_cast<uint32_t>(pool.size()), static_cast<uint32_t>(i));
  const auto& sp = k.special_pool();
  for (size_t i = 0; i < sp.size(); ++i)
    in.special[sp[i]] += residue_probability(static_cast<uint32_t>(sp.size()), static_cast<uint32_t>(i));
  if (k.chances_configured()) {
    // Without configured chances the value stays 1. Otherwise draws from 0 up to and including
    // chance_of pass: a chance of 30 lets 31 of the 100 residues through, 99 or more lets all
    // through, a negative one none.
    for (int c = 0; c < n - 1; ++c) {
      long double pass = 0;
      for (int d = 0; d < 100 && d <= k.chance_of(static_cast<uint8_t>(c)); ++d)
        pass += residue_probability(100, static_cast<uint32_t>(d));
      in.chance[c] = pass;
    }
  }
  for (int r = 0; r < k.rows(); ++r)
    in.position.push_back(residue_probability(static_cast<uint32_t>(k.rows()), static_cast<uint32_t>(r)));
  return in;
}

// The counters of special draws, one per code of the special pool, each capped just above its
// limit (beyond that nothing changes), packed into one index.
struct CounterSpace {
  std::vector<int> codes;  // compact indices of the special pool's codes
  std::vector<int> caps;   // highest counter value kept per code
  std::vector<int> radix;  // place value of each counter in the index
  int size = 1;
  // Mixed-radix digit i of the index. With caps 3 and 1 the radices are 1 and 4 and size is 8;
  // index 6 then holds the counters 2 and 1.
  int value(int index, int i) const { return index / radix[i] % (caps[i] + 1); }
};

CounterSpace counter_space(const Kernel& k, const Inputs& in) {
  CounterSpace cs;
  for (size_t s = 0; s < in.special.size(); ++s) {
    if (in.special[s] == 0) continue;
    cs.codes.push_back(static_cast<int>(s));
    // One special draw per reel bounds a counter by reels; limit + 1 marks a code past its limit.
    // A limit of 2 on 5 reels gives cap 3, thus four values. A negative limit counts as 0.
    cs.caps.push_back(std::min(std::max(k.limit_of(static_cast<uint8_t>(s)), 0) + 1, k.reels()));
    cs.radix.push_back(cs.size);
    cs.size *= cs.caps.back() + 1;
  }
  return cs;
}

// Calls visit(probability, placed index or -1, counter index after) for the special step of a reel.
template <class Visit>
void special_step(const Kernel& k, const Inputs& in, const CounterSpace& cs, int before, long double p, Visit&& visit) {
  for (size_t i = 0; i < cs.codes.size(); ++i) {
    const int s = cs.codes[i];
    const int count = cs.value(before, static_cast<int>(i));
    // A draw counts even when nothing is placed, so both visits get the same index after. At the
    // cap next equals count and the index stays put.
    const int next = std::min(count + 1, cs.caps[i]);
    const int after = before + (next - count) * cs.radix[i];
    // The draw being made is included: with limit 2 the first two draws of a code may be placed,
    // the third may not.
    const bool eligible = count + 1 <= k.limit_of(static_cast<uint8_t>(s));
    const long double place = eligible ? in.chance[s] : 0;
    const long double ps = p * in.special[s];
    if (place > 0) visit(ps * place, s, after);
    if (place < 1) visit(ps * (1 - place), -1, after);
  }
}

// Expects a fresh stratum: the five-of-a-kind sum is added onto what is there.
void line_distribution(const Kernel& k, const Inputs& in, bool specials, ExactStratum& out) {
  const int n_index = k.symbol_count() + 1;
  const bool place = specials && !k.special_pool().empty();
  const CounterSpace cs = place ? counter_space(k, in) : CounterSpace{};
  const int states = k.state_count();
  out.comb_hits.assign(k.combs().size(), 0);
  long double total = 0;
  for (int l = 0; l < k.lines(); ++l) {
    // dp[state * cs.size + counters]
    std::vector<long double> dp(static_cast<size_t>(states) * cs.size, 0), next(dp.size());
    dp[static_cast<size_t>(k.start_state()) * cs.size] = 1;
    for (int p = 0; p < k.reels(); ++p) {
      const int row = k.line_row(l, p);
      std::fill(next.begin(), next.end(), 0.0L);
      // Moves probability on by one cell. forced is the index of a special lying on this line's
      // cell, or -1 when the cell shows an ordinary draw.
      auto read = [&](int state, int c, long double prob, int forced) {
        if (row < 0) {
          next[static_cast<size_t>(k.next_state(state, k.out_index())) * cs.size + c] += prob;
        } else if (forced >= 0) {
          next[static_cast<size_t>(k.next_state(state, forced)) * cs.size + c] += prob;
        } else {
          for (int x = 0; x < n_index; ++x)
            if (in.normal[x] > 0) next[static_cast<size_t>(k.next_state(state, x)) * cs.size + c] += prob * in.normal[x];
        }
      };
      for (int state = 0; state < states; ++state)
        for (int c = 0; c < cs.size; ++c) {
          const long double prob = dp[static_cast<size_t>(state) * cs.size + c];
          if (prob == 0) continue;
          if (!place) {
            read(state, c, prob, -1);
            continue;
          }
          special_step(k, in, cs, c, prob, [&](long double q, int s, int after) {
            if (s < 0 || row < 0) {
              read(state, after, q, -1);
              return;
            }
            // The line meets the placed symbol only if it landed on the line's row: on 3 rows
            // about a third of q is forced to s, and the rest reads an ordinary cell.
            const long double here = in.position[row];
            read(state, after, q * here, s);
            if (here < 1) read(state, after, q * (1 - here), -1);
          });
        }
      dp.swap(next);
    }
    for (int state = 0; state < states; ++state) {
      long double prob = 0;
      for (int c = 0; c < cs.size; ++c) prob += dp[static_cast<size_t>(state) * cs.size + c];
      const LinePay& pay = k.state_pay(state);
      if (prob == 0 || pay.comb < 0) continue;
      total += prob * pay.multiple;
      out.comb_hits[pay.comb] += prob;
      if (pay.numb >= k.reels()) out.five_of_kind_line += prob;
    }
  }
  out.line_exact = true;
  // The total bet is split over the lines: 20 lines that each return 0.9 of a line bet sum to 18,
  // and 18 / 20 = 0.9.
  out.line_rtp = k.lines() > 0 ? total / k.lines() : 0;
}

// Trigger symbols per window: ordinary draws of the trigger codes and placed specials.
void trigger_distribution(const Kernel& k, const Inputs& in, bool specials, ExactStratum& out) {
  const int sc = k.index_of(kScatterCode), bo = k.index_of(kBonusCode);
  const long double ps = sc >= 0 ? in.normal[sc] : 0, pb = bo >= 0 ? in.normal[bo] : 0;
  const bool place = specials && !k.special_pool().empty();
  const CounterSpace cs = place ? counter_space(k, in) : CounterSpace{};
  const int cells = k.cells() + 1;
  auto at = [&](int c, int a, int b) { return (static_cast<size_t>(c) * cells + a) * cells + b; };
  std::vector<long double> dp(static_cast<size_t>(cs.size) * cells * cells, 0), next(dp.size());
  dp[at(0, 0, 0)] = 1;
  // Trinomial spread of m ordinary cells over (scatter, bonus, other).
  auto ordinary = [&](int m, auto&& add) {
    // Pascal's triangle; choose[m][a] * choose[m - a][b] counts the ways to lay a scatters and b
    // bonuses on m cells. For m = 3, a = 1, b = 1 that is 3 * 2 = 6.
    std::vector<std::vector<long double>> choose(m + 1, std::vector<long double>(m + 1, 0));
    for (int a = 0; a <= m; ++a) {
      choose[a][0] = 1;
      for (int b = 1; b <= a; ++b) choose[a][b] = choose[a - 1][b - 1] + (b < a ? choose[a - 1][b] : 0);
    }
    for (int a = 0; a <= m; ++a)
      for (int b = 0; a + b <= m; ++b) {
        long double q = choose[m][a] * choose[m - a][b];
        for (int i = 0; i < a; ++i) q *= ps;
        for (int i = 0; i < b; ++i) q *= pb;
        for (int i = 0; i < m - a - b; ++i) q *= (1 - ps - pb);
        if (q > 0) add(a, b, q);
      }
  };
  for (int p = 0; p < k.reels(); ++p) {
    std::fill(next.begin(), next.end(), 0.0L);
    for (int c = 0; c < cs.size; ++c)
      for (int nsc = 0; nsc < cells; ++nsc)
        for (int nbo = 0; nbo < cells; ++nbo) {
          const long double prob = dp[at(c, nsc, nbo)];
          if (prob == 0) continue;
          auto spread = [&](int after, int placed, long double q) {
            // A placed symbol covers one of the reel's cells, leaving rows - 1 ordinary ones. Its
            // row is irrelevant to a window-wide count, so position is not used.
            const int m = placed >= 0 ? k.rows() - 1 : k.rows();
            // Without placed >= 0 an unplaced draw (-1) would match a trigger code that the
            // machine lacks, whose index is also -1.
            const int extra_sc = placed >= 0 && placed == sc, extra_bo = placed >= 0 && placed == bo;
            ordinary(m, [&](int a, int b, long double r) {
              next[at(after, std::min(nsc + a + extra_sc, cells - 1), std::min(nbo + b + extra_bo, cells - 1))] += q * r;
            });
          };
          if (!place) {
            spread(c, -1, prob);
            continue;
          }
          special_step(k, in, cs, c, prob, [&](long double q, int s, int after) { spread(after, s, q); });
        }
    dp.swap(next);
  }
  for (int c = 0; c < cs.size; ++c)
    for (int nsc = 0; nsc < cells; ++nsc)
      for (int nbo = 0; nbo < cells; ++nbo) {
        const long double prob = dp[at(c, nsc, nbo)];
        if (prob == 0) continue;
        const bool fs = k.scatter_triggers(nsc), bn = k.bonus_triggers(nbo);
        if (fs) out.free_spin_trigger += prob;
        if (bn) out.bonus_trigger += prob;
        if (fs && bn) out.both_trigger += prob;
      }
  // Cascades keep placed specials (they never take part in a line win), so the count holds only
  // while the ordinary pool cannot bring trigger symbols in or take them out.
  bool trigger_pays_on_lines = false;
  for (const auto& c : k.combs()) trigger_pays_on_lines |= c.code == kScatterCode || c.code == kBonusCode;
  // The figures above are filled in either way; with the flag false they describe the window
  // before a cascade changes it.
  out.triggers_exact = k.family() == Family::roll_down || (!k.trigger_in_pool() && !trigger_pays_on_lines);
}

}  // namespace

ExactSheet exact_sheet(const Kernel& k) {
  ExactSheet sheet;
  const Inputs in = inputs_of(k);
  for (int s = 0; s < 2; ++s) {
    ExactStratum& st = s ? sheet.with_specials : sheet.without_specials;
    // Drop-down machines skip this and keep line_exact false with comb_hits empty.
    if (k.family() == Family::roll_down) line_distribution(k, in, s == 1, st);
    trigger_distribution(k, in, s == 1, st);
  }
  return sheet;
}

}  // namespace slotmath
