/*
 * Produces spin results in three stages: the spinner fills a window, the parser pays the lines and
 * lists the window-wide combinations, and in a cascade the winning cells are clipped and the
 * surviving symbols go back to the spinner for the next step. spin2 and spin_inc each have a form
 * that returns new results and one that rewrites results the caller keeps. The rewriting forms
 * recycle storage through scratch_, which is mutable, so even const helpers change the engine and
 * two threads cannot share one without a lock.
 */
#include "slot/evaluation.h"

#include <algorithm>

namespace zanvik {

// ---- window, outcome, result ----

std::vector<std::vector<usymbol>> window::get_window_usymobls() const {
  std::vector<std::vector<usymbol>> out;
  out.reserve(reels.size());
  for (const reel& r : reels) out.emplace_back(r.codes.begin(), r.codes.end());
  return out;
}

std::vector<std::vector<symbol>> window::get_window_symbols() const {
  std::vector<std::vector<symbol>> out;
  out.reserve(reels.size());
  for (const reel& r : reels) out.push_back(r.symbols);
  return out;
}

void window::reset() {
  reels.clear();
  new_reels.clear();
  clipping.clear();
}

// Appends without clearing: two calls with n = 5 leave ten zeros.
void outcome::reset_looks(int n) {
  for (int i = 0; i < n; ++i) lookline.push_back(0);
}

// An empty lookline also answers true, because there is no zero to find.
bool outcome::is_five_of_kind() const {
  return std::none_of(lookline.begin(), lookline.end(), [](int v) { return v == 0; });
}

void result::reset() {
  payout = 0;
  five_of_kind = false;
  outcomes.clear();
  wincombs.clear();
  window.reset();
}

// ---- engine ----

void engine::_evaluate(result& r, int64_t bet) const {
  // The parser adds to r.payout and r.outcomes rather than replacing them, so callers hand in a
  // result with both emptied. Window-wide combinations are only listed and leave the payout alone.
  parser._calc_outcomes_of(r, r.window, bet);
  parser._calc_wincombs_of(r, r.window);
}

result engine::spin(int64_t bet, int spin_type) {
  result r;
  r.window = spinner.spin(spin_type != 3);
  r.window.new_reels = r.window.reels;
  _evaluate(r, bet);
  return r;
}

result engine::spin2(const spin_conf& conf) {
  result r;
  spin2(conf, r);
  return r;
}

void engine::spin2(const spin_conf& conf, result& out) {
  // result::reset() would not do here: it also clears the window, destroying the reels whose
  // storage is to be reused.
  out.payout = 0;
  out.five_of_kind = false;
  out.outcomes.clear();
  out.wincombs.clear();
  // The spinner empties new_reels; held aside, the earlier copy keeps its storage, and
  // copy-assignment over reels of the same size allocates nothing.
  std::vector<reel> entered = std::move(out.window.new_reels);
  spinner.spin2(conf, out.window);
  entered = out.window.reels;
  out.window.new_reels = std::move(entered);
  _evaluate(out, conf.bet);
}

result engine::spin_debug(const std::vector<std::string>& codes_per_reel, int64_t bet) {
  result r;
  r.window = spinner.spin_debug(codes_per_reel);
  r.window.new_reels = r.window.reels;
  _evaluate(r, bet);
  return r;
}

// Needs the outcomes of the current window. Each winning line is followed from the left up to the
// first 0 in its lookline, so three of a kind on payline 0,1,2,1,0 clips row 0 of reel 0, row 1 of
// reel 1 and row 2 of reel 2. Cells shared by several lines are stored once.
void engine::_get_clipping_indexs(result& r) const {
  // The nodes of the map it held before are kept and used again: a cascade allocates nothing
  // for its clipping once the engine has seen one as large.
  std::map<int, std::set<int>>& clipping = r.window.clipping;
  while (!clipping.empty()) {
    auto reel_node = clipping.extract(clipping.begin());
    std::set<int>& rows = reel_node.mapped();
    while (!rows.empty()) scratch_.rows.push_back(rows.extract(rows.begin()));
    // The node is stored with its set already drained; when it is reused under another key below,
    // it has to start empty.
    scratch_.reels.push_back(std::move(reel_node));
  }
  for (const outcome& o : r.outcomes) {
    if (!o.is_win) continue;
    for (std::size_t p = 0; p < o.payline.size() && p < o.lookline.size() && o.lookline[p] != 0; ++p) {
      const int index = static_cast<int>(p);
      auto it = clipping.find(index);
      if (it == clipping.end()) {
        if (scratch_.reels.empty()) {
          it = clipping.emplace(index, std::set<int>{}).first;
        } else {
          auto node = std::move(scratch_.reels.back());
          scratch_.reels.pop_back();
          // A key may be changed only while the node is outside the map. The failed find above
          // guarantees that the insertion succeeds.
          node.key() = index;
          it = clipping.insert(std::move(node)).position;
        }
      }
      std::set<int>& rows = it->second;
      const int row = o.payline[p];
      // Tested before a spare is taken: inserting a duplicate would hand the node back unused and
      // it would be freed.
      if (rows.count(row)) continue;
      if (scratch_.rows.empty()) {
        rows.insert(row);
      } else {
        auto node = std::move(scratch_.rows.back());
        scratch_.rows.pop_back();
        node.value() = row;
        rows.insert(std::move(node));
      }
    }
  }
}

std::vector<reel> engine::_get_clipped_reels(const result& r) const {
  std::vector<reel> out;
  _clipped_into(r, out);
  return out;
}

void engine::_clipped_into(const result& r, std::vector<reel>& out) const {
  out.resize(r.window.reels.size());
  for (std::size_t i = 0; i < r.window.reels.size(); ++i) {
    const reel& source = r.window.reels[i];
    reel& kept = out[i];
    kept.index = source.index;
    // add() measures free space as rows minus the cells in codes, so rows must be set and codes
    // emptied before the first symbol is added.
    kept.rows = source.rows;
    kept.symbols.clear();
    kept.codes.clear();
    kept.symbols.reserve(source.symbols.size());
    const auto clipped = r.window.clipping.find(static_cast<int>(i));
    // The clipping holds rows: a symbol goes when one of the cells it covers is clipped, so a
    // symbol of several cells (or one before it covering none) cannot shift the rows.
    for (const symbol& s : source.symbols) {
      const bool gone = clipped != r.window.clipping.end() &&
                        std::any_of(s.pc_indexs.begin(), s.pc_indexs.end(), [&](int cell) { return clipped->second.count(cell) > 0; });
      // Adding at the bottom keeps the order and renumbers the cells: with one-cell symbols in
      // rows 0 to 3 and rows 1 and 2 clipped, the symbols of rows 0 and 3 end up in cells 0 and 1.
      if (!gone) kept.add(s, true);
    }
  }
}

// Takes the next result already in steps, then a spare kept by the engine, and only then a new
// one. Growing steps can move its elements, so references from earlier calls become invalid. The
// window still holds its old contents.
result& engine::_reuse_step(std::vector<result>& steps, std::size_t& used) {
  if (used == steps.size()) {
    if (scratch_.steps.empty()) {
      steps.emplace_back();
    } else {
      steps.push_back(std::move(scratch_.steps.back()));
      scratch_.steps.pop_back();
    }
  }
  result& r = steps[used++];
  r.payout = 0;
  r.five_of_kind = false;
  r.outcomes.clear();
  r.wincombs.clear();
  return r;
}

void engine::spin_inc(int64_t bet, int spin_type, std::vector<result>& steps) {
  std::size_t used = 0;
  {
    result& r = _reuse_step(steps, used);
    // Held aside while the spinner rewrites the window, so that their storage survives.
    auto clipping = std::move(r.window.clipping);
    std::vector<reel> entered = std::move(r.window.new_reels);
    spinner.spin(spin_type != 3, r.window);
    entered = r.window.reels;
    r.window.new_reels = std::move(entered);
    // Still holds the previous cascade's entries; _get_clipping_indexs moves their nodes to
    // scratch_ before it writes new ones.
    r.window.clipping = std::move(clipping);
    _evaluate(r, bet);
    _get_clipping_indexs(r);
  }
  // Payouts of 300, 50 and 0 give three steps: the last one pays nothing unless the step limit
  // ended the cascade. With a bet of 0 every payout is 0, so it stops after the first step even if
  // lines match.
  while (steps[used - 1].payout != 0 && static_cast<int>(used) < kMaxCascadeSteps) {
    // The survivors are copied out before _reuse_step, which may reallocate steps.
    _clipped_into(steps[used - 1], scratch_.survivors);
    result& next = _reuse_step(steps, used);
    auto clipping = std::move(next.window.clipping);
    spinner.spin_inc(scratch_.survivors, next.window);
    next.window.clipping = std::move(clipping);
    _evaluate(next, bet);
    _get_clipping_indexs(next);
  }
  // Steps a longer cascade needed wait in the engine with their storage.
  while (steps.size() > used) {
    scratch_.steps.push_back(std::move(steps.back()));
    steps.pop_back();
  }
}

std::vector<result> engine::spin_inc(int64_t bet, int spin_type) {
  std::vector<result> steps;
  steps.push_back(spin(bet, spin_type));
  // Must run before the loop, since the first refill is built from this step's clipping.
  _get_clipping_indexs(steps.back());
  while (steps.back().payout != 0 && static_cast<int>(steps.size()) < kMaxCascadeSteps) {
    result next;
    next.window = spinner.spin_inc(_get_clipped_reels(steps.back()));
    _evaluate(next, bet);
    _get_clipping_indexs(next);
    steps.push_back(std::move(next));
  }
  return steps;
}

}  // namespace zanvik
