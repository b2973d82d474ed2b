#include "slot/model.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>

#include "slot/evaluation.h"

namespace zanvik {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Pieces between separators; a trailing separator adds no piece, an empty separator none at all.
template <typename Fn>
void split(std::string_view text, std::string_view separator, Fn&& on_piece) {
  if (separator.empty()) {
    if (!text.empty()) on_piece(text);
    return;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = text.find(separator, pos);
    if (next == std::string_view::npos) {
      on_piece(text.substr(pos));
      return;
    }
    on_piece(text.substr(pos, next - pos));
    pos = next + separator.size();
  }
}

// Leading white space, an optional sign, decimal digits; the rest is ignored. No digits read as 0.
int read_int(std::string_view piece) {
  std::size_t i = 0;
  while (i < piece.size() && is_space(piece[i])) ++i;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
    negative = piece[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
    value = value * 10 + (piece[i] - '0');
    if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

float read_float(std::string_view piece) {
  std::size_t i = 0;
  while (i < piece.size() && is_space(piece[i])) ++i;
  if (i < piece.size() && piece[i] == '+') ++i;
  float value = 0.0f;
  auto [ptr, ec] = std::from_chars(piece.data() + i, piece.data() + piece.size(), value);
  (void)ptr;
  if (ec != std::errc()) return 0.0f;
  return value;
}

}  // namespace

// ---- utils2 ----

std::vector<int> utils2::str_2_vint(std::string_view text, std::string_view separator) {
  std::vector<int> out;
  split(text, separator, [&](std::string_view piece) { out.push_back(read_int(piece)); });
  return out;
}

std::vector<float> utils2::str_2_vfloat(std::string_view text, std::string_view separator) {
  std::vector<float> out;
  split(text, separator, [&](std::string_view piece) { out.push_back(read_float(piece)); });
  return out;
}

std::string utils2::vint_2_str(const std::vector<int>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(values[i]);
  }
  return out;
}

std::string utils2::sint_2_str(const std::set<int>& values) {
  std::string out;
  for (int v : values) {
    out += std::to_string(v);
    out += ',';
  }
  return out;
}

// ---- symbol, reel ----

std::vector<usymbol> symbol::codes() const {
  return std::vector<usymbol>(static_cast<std::size_t>(std::max(pc, 0)), usymbol{type, code});
}

int reel::add(const symbol& s, bool at_bottom) {
  const int n = static_cast<int>(codes.size());
  if (n >= rows) return 1;
  if (n + s.pc > rows) return 2;
  if (at_bottom) {
    // Cells of the symbols above do not move, so only the new one needs its positions.
    symbols.push_back(s);
    symbol& added = symbols.back();
    added.pc_indexs.clear();
    for (int k = 0; k < added.pc; ++k) {
      added.pc_indexs.push_back(static_cast<int>(codes.size()));
      codes.push_back(usymbol{added.type, added.code});
    }
  } else {
    symbols.insert(symbols.begin(), s);
    _update_codes();
  }
  return 0;
}

int reel::replace(int position, const symbol& s) {
  if (position < 0 || position >= static_cast<int>(symbols.size())) return -1;
  symbol& old = symbols[static_cast<std::size_t>(position)];
  if (s.pc < old.pc) return 1;
  if (s.pc > old.pc) return 2;
  old = s;
  _update_codes();
  return 0;
}

void reel::clear() {
  symbols.clear();
  _update_codes();
}

void reel::_update_codes() {
  codes.clear();
  for (symbol& s : symbols) {
    s.pc_indexs.clear();
    for (int k = 0; k < s.pc; ++k) {
      s.pc_indexs.push_back(static_cast<int>(codes.size()));
      codes.push_back(usymbol{s.type, s.code});
    }
  }
}

// ---- combinations ----

bool combination::match(const std::vector<usymbol>& codeline) const {
  if (numb <= 0 || static_cast<std::size_t>(numb) > codeline.size()) return false;
  bool counted = false;
  for (int p = 0; p < numb; ++p) {
    const usymbol& cell = codeline[static_cast<std::size_t>(p)];
    if (cell.type == kTypeWild && type != kTypeWild) continue;
    if (cell.code != code || cell.type != type) return false;
    counted = true;
  }
  return counted;
}

void combination::set_looks(outcome& o) const {
  for (std::size_t p = 0; p < o.lookline.size(); ++p) o.lookline[p] = static_cast<int>(p) < numb ? 1 : 0;
}

bool wicombination::match(const std::vector<std::vector<symbol>>& symbols) {
  if (matcher) return matcher(symbols, this);
  cells.clear();
  int count = 0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const auto& column = symbols[i];
    for (std::size_t j = 0; j < column.size(); ++j) {
      if (column[j].code == code) {
        ++count;
        cells.push_back(wicombcell{static_cast<int>(j), static_cast<int>(i)});
      }
    }
  }
  return counts_match(count, static_cast<int>(symbols.size()));
}

// ---- parser ----

namespace {

void build_combs(std::vector<int> counts, std::vector<int> multiples, auto&& emit) {
  // A multiples list shorter than its counts is a configuration fault: the unmatched counts are dropped.
  const std::size_t n = std::min(counts.size(), multiples.size());
  for (std::size_t i = 0; i < n; ++i) emit(counts[i], multiples[i]);
}

}  // namespace

void parser::prepare_combs(parser& p, int code, int type, std::string_view counts, std::string_view multiples) {
  build_combs(utils2::str_2_vint(counts, ","), utils2::str_2_vint(multiples, ","),
              [&](int numb, int multiple) { p.combs.emplace_back(type, code, numb, multiple); });
}

void parser::prepare_wicombs(parser& p, int code, int type, std::string_view counts, std::string_view multiples) {
  build_combs(utils2::str_2_vint(counts, ","), utils2::str_2_vint(multiples, ","),
              [&](int numb, int multiple) { p.wicombs.emplace_back(type, code, numb, multiple); });
}

void parser::prepare_paylines(parser& p, std::string_view payline) {
  p.paylines.push_back(utils2::str_2_vint(payline, ","));
}

void parser::clear_paylines(parser& p) { p.paylines.clear(); }

namespace {

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
  return out;
}

int64_t saturating_mul(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return ((a < 0) != (b < 0)) ? INT64_MIN : INT64_MAX;
  return out;
}

}  // namespace

void parser::calc_outcomes(result& r, const std::vector<std::vector<usymbol>>& cells, int64_t bet) const {
  const int n = static_cast<int>(cells.size());
  r.outcomes.reserve(r.outcomes.size() + paylines.size());
  for (const auto& line : paylines) {
    outcome o;
    o.payline = line;
    o.lookline.assign(static_cast<std::size_t>(n), 0);
    o.codeline.reserve(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p) {
      const auto& column = cells[static_cast<std::size_t>(p)];
      const int row = p < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(p)] : -1;
      if (row >= 0 && row < static_cast<int>(column.size())) {
        o.codeline.push_back(column[static_cast<std::size_t>(row)]);
      } else {
        o.codeline.push_back(usymbol{-1, -1});
      }
    }
    const combination* best = nullptr;
    for (const combination& c : combs) {
      if (c.match(o.codeline) && (best == nullptr || c.multiple >= best->multiple)) best = &c;
    }
    if (best != nullptr) {
      o.payout = saturating_mul(bet, static_cast<int64_t>(best->multiple));
      r.payout = saturating_add(r.payout, o.payout);
      best->set_looks(o);
      o.is_win = true;
    }
    if (o.is_five_of_kind()) r.five_of_kind = true;
    r.outcomes.push_back(std::move(o));
  }
  std::sort(r.outcomes.begin(), r.outcomes.end(),
            [](const outcome& a, const outcome& b) { return a.payout > b.payout; });
}

void parser::calc_wincombs(result& r, const std::vector<std::vector<symbol>>& symbols) const {
  for (const wicombination& w : wicombs) {
    wicombination copy = w;
    if (copy.match(symbols)) r.wincombs.push_back(std::move(copy));
  }
}

}  // namespace zanvik
