#include "slot/spinner.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "slot/evaluation.h"

namespace zanvik {

namespace {

// Uniform draw of an index below n (n > 0) with the process-wide 48-bit generator.
inline std::size_t draw_index(std::size_t n) { return static_cast<std::size_t>(lrand48()) % n; }

// True when some symbol of the list covers at least one cell and fits `cells_left`.
bool any_fits(const std::vector<symbol>& list, int cells_left) {
  return std::any_of(list.begin(), list.end(), [&](const symbol& s) { return s.pc >= 1 && s.pc <= cells_left; });
}

// Adds weight copies of each symbol of `list` to `pool` by random insertion. The insertions are
// made on a list of pointers and the symbols copied once at the end: same order, same draws.
void insert_weighted(std::vector<symbol>& pool, const std::vector<symbol>& list, std::map<int, int>& weights) {
  const std::vector<symbol> earlier = std::move(pool);
  std::vector<const symbol*> order;
  order.reserve(earlier.size());
  for (const symbol& s : earlier) order.push_back(&s);
  for (const symbol& s : list) {
    const int copies = weights[s.code];
    for (int k = 0; k < copies; ++k) {
      if (order.size() < 2) {
        order.push_back(&s);
      } else {
        const std::size_t at = draw_index(order.size());
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), &s);
      }
    }
  }
  pool.clear();
  pool.reserve(order.size());
  for (const symbol* s : order) pool.push_back(*s);
}

}  // namespace

void spinner::prepare(spinner& s, std::string_view codes, std::string_view types, std::string_view pcs,
                      std::string_view weights, int rows, int reels) {
  const auto vcodes = utils2::str_2_vint(codes, ",");
  const auto vtypes = utils2::str_2_vint(types, ",");
  const auto vpcs = utils2::str_2_vint(pcs, ",");
  const auto vweights = utils2::str_2_vint(weights, ",");
  const std::size_t n = std::min({vcodes.size(), vtypes.size(), vpcs.size(), vweights.size()});
  for (std::size_t i = 0; i < n; ++i) {
    symbol sym(vcodes[i], vtypes[i], vpcs[i]);
    s.weights[sym.code] = vweights[i];
    if (sym.type == kTypeSpecial) {
      s.specials.push_back(sym);
    } else {
      s.normals.push_back(sym);
    }
    s.symbols.push_back(sym);
    s.by_code[sym.code] = sym;
  }
  s.rows = rows;
  s.reels = reels;
  _prepare__symbol_pool(s);
}

void spinner::prepare_specials_limits(spinner& s, std::string_view codes, std::string_view limits) {
  const auto vcodes = utils2::str_2_vint(codes, ",");
  const auto vlimits = utils2::str_2_vint(limits, ",");
  for (std::size_t i = 0; i < vcodes.size() && i < vlimits.size(); ++i) s.specials_limits[vcodes[i]] = vlimits[i];
}

void spinner::prepare_specials_posibis(spinner& s, std::string_view codes, std::string_view chances) {
  const auto vcodes = utils2::str_2_vint(codes, ",");
  const auto vchances = utils2::str_2_vint(chances, ",");
  for (std::size_t i = 0; i < vcodes.size() && i < vchances.size(); ++i) s.specials_posibis[vcodes[i]] = vchances[i];
}

void spinner::_prepare__symbol_pool(spinner& s) {
  insert_weighted(s.pool, s.normals, s.weights);
  insert_weighted(s.special_pool, s.specials, s.weights);
}

void spinner::_fill_from_pool(reel& r) const {
  if (pool.empty()) return;
  while (!r.is_full()) {
    const int before = static_cast<int>(r.codes.size());
    const int left = r.cells_left();
    const int added = r.add(pool[draw_index(pool.size())], true);
    // Only odd pools (symbols too large for the cells left, or covering no cell) get here.
    if ((added != 0 || static_cast<int>(r.codes.size()) == before) && !any_fits(pool, left)) return;
  }
}

// Per-code draw counters of one spin; a code not seen yet counts from 0.
class draw_counters {
 public:
  int add(int code) {
    for (std::size_t i = 0; i < used_; ++i) {
      if (codes_[i] == code) return ++counts_[i];
    }
    if (used_ < codes_.size()) {
      codes_[used_] = code;
      counts_[used_] = 1;
      return counts_[used_++];
    }
    return ++overflow_[code];
  }

 private:
  std::array<int, 8> codes_{};
  std::array<int, 8> counts_{};
  std::size_t used_ = 0;
  std::map<int, int> overflow_;
};

void spinner::_place_specials(window& w) {
  draw_counters counters;
  for (reel& r : w.reels) {
    if (special_pool.empty()) return;
    const symbol& special = special_pool[draw_index(special_pool.size())];
    const int count = counters.add(special.code);
    if (count > specials_limits[special.code]) continue;
    if (!specials_posibis.empty()) {
      const int d = static_cast<int>(lrand48() % 100);
      if (d > specials_posibis[special.code]) continue;
    }
    if (r.symbols.empty()) continue;  // nothing to replace: no position is drawn
    r.replace(static_cast<int>(draw_index(r.symbols.size())), special);
  }
}

void spinner::_spin_into(bool with_specials, window& w) {
  // Reels left from an earlier spin keep their storage: a steady stream of spins allocates nothing.
  w.reels.resize(static_cast<std::size_t>(std::max(reels, 0)));
  w.new_reels.clear();
  w.clipping.clear();
  for (int i = 0; i < reels; ++i) {
    reel& r = w.reels[static_cast<std::size_t>(i)];
    r.index = i;
    r.rows = rows;
    r.symbols.clear();
    r.codes.clear();
    r.symbols.reserve(static_cast<std::size_t>(std::max(rows, 0)));
    r.codes.reserve(static_cast<std::size_t>(std::max(rows, 0)));
    _fill_from_pool(r);
  }
  if (with_specials) _place_specials(w);
}

window spinner::spin(bool with_specials) {
  window w;
  _spin_into(with_specials, w);
  return w;
}

void spinner::spin(bool with_specials, window& out) { _spin_into(with_specials, out); }

void spinner::spin_inc(const std::vector<reel>& survivors, window& out) {
  out.reels = survivors;  // copy-assignment over reels of the same size allocates nothing
  out.clipping.clear();
  _top_up(out);
}

void spinner::_apply_forced(reel& r, std::string_view forced) const {
  const auto list = utils2::str_2_vint(forced, ",");
  const auto first = std::find_if(list.begin(), list.end(), [](int v) { return v > 0; });
  if (first == list.end()) return;
  // An unknown first code, or one covering no cell, gives no size a refill could complete
  // with: the reel keeps its drawn symbols and the known codes are still placed.
  if (const auto known = by_code.find(*first); known != by_code.end() && known->second.pc >= 1) {
    const int pc = known->second.pc;
    const bool mixed = std::any_of(r.symbols.begin(), r.symbols.end(), [&](const symbol& s) { return s.pc != pc; });
    if (mixed) {
      r.clear();
      const bool refillable = std::any_of(symbols.begin(), symbols.end(), [&](const symbol& s) { return s.pc == pc; });
      while (refillable && r.cells_left() >= pc) {
        const symbol& s = symbols[draw_index(symbols.size())];
        if (s.pc == pc) r.add(s, true);
      }
    }
  }
  for (std::size_t k = 0; k < list.size(); ++k) {
    const auto it = by_code.find(list[k]);
    if (it != by_code.end()) r.replace(static_cast<int>(k), it->second);
  }
}

window spinner::spin2(const spin_conf& conf) {
  window w;
  spin2(conf, w);
  return w;
}

void spinner::spin2(const spin_conf& conf, window& w) {
  _spin_into(conf.with_specials, w);
  // Reels without an entry stay as drawn; entries beyond the last reel are ignored.
  const std::size_t n = std::min(w.reels.size(), conf.forced.size());
  for (std::size_t i = 0; i < n; ++i) _apply_forced(w.reels[i], conf.forced[i]);
}

window spinner::spin_inc(const std::vector<reel>& survivors) { return spin_inc(std::vector<reel>(survivors)); }

window spinner::spin_inc(std::vector<reel>&& survivors) {
  window w;
  w.reels = std::move(survivors);
  _top_up(w);
  return w;
}

void spinner::_top_up(window& w) const {
  // new_reels left from an earlier window keep their storage.
  w.new_reels.resize(w.reels.size());
  for (std::size_t i = 0; i < w.reels.size(); ++i) {
    reel& fresh = w.new_reels[i];
    fresh.index = w.reels[i].index;
    fresh.rows = w.reels[i].rows;
    fresh.symbols.clear();
    fresh.codes.clear();
  }
  // Every survivor is topped up, however many there are.
  for (std::size_t i = 0; i < w.reels.size(); ++i) {
    reel& r = w.reels[i];
    reel& fresh = w.new_reels[i];
    if (pool.empty()) continue;
    while (!r.is_full()) {
      const int before = static_cast<int>(r.codes.size());
      const int left = r.cells_left();
      const symbol& s = pool[draw_index(pool.size())];
      const int added = r.add(s, false);
      fresh.add(s, false);
      if ((added != 0 || static_cast<int>(r.codes.size()) == before) && !any_fits(pool, left)) break;
    }
  }
}

window spinner::spin_debug(const std::vector<std::string>& codes_per_reel) const {
  window w;
  for (std::size_t i = 0; i < codes_per_reel.size(); ++i) {
    reel r(static_cast<int>(i), rows);
    for (int code : utils2::str_2_vint(codes_per_reel[i], ",")) {
      const auto it = std::find_if(symbols.begin(), symbols.end(), [&](const symbol& s) { return s.code == code; });
      if (it != symbols.end()) r.add(*it, true);
    }
    w.reels.push_back(std::move(r));
  }
  return w;
}

}  // namespace zanvik
