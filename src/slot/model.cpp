#include "slot/model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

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
  piece.remove_prefix(i);
#if defined(__cpp_lib_to_chars)
  float value = 0.0f;
  auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  (void)ptr;
  return ec == std::errc() ? value : 0.0f;
#else
  // Standard libraries without floating from_chars: strtof on a bounded, terminated copy.
  const std::string copy(piece.substr(0, 64));
  return std::strtof(copy.c_str(), nullptr);
#endif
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
  if (s.pc > rows - n) return 2;  // n < rows here, so no overflow whatever pc holds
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
  // Same size, so every cell keeps its place: only the replaced symbol's cells change.
  cell_list cells = std::move(old.pc_indexs);
  old = s;
  const bool in_place = static_cast<int>(cells.size()) == std::max(old.pc, 0) &&
                        std::all_of(cells.begin(), cells.end(), [&](int c) {
                          return c >= 0 && c < static_cast<int>(codes.size());
                        });
  if (!in_place) {
    _update_codes();  // a reel edited by hand: rebuild it whole
    return 0;
  }
  old.pc_indexs = std::move(cells);
  for (int cell : old.pc_indexs) codes[static_cast<std::size_t>(cell)] = usymbol{old.type, old.code};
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

namespace {

// Where a codeline's first non-wild cell lies and how far the cells stay wild or equal to it:
// only that cell can name the symbol of an ordinary or special combination.
struct line_shape {
  int first;  // n when every cell is wild
  int run;
};

line_shape shape_of(const usymbol* line, int n) {
  int first = 0;
  while (first < n && line[first].type == kTypeWild) ++first;
  int run = first;
  if (first < n) {
    const usymbol lead = line[first];
    run = first + 1;
    while (run < n && (line[run].type == kTypeWild || line[run] == lead)) ++run;
  }
  return {first, run};
}

// The same decision as combination::match, from the line's shape.
bool matches(const combination& c, const usymbol* line, int n, line_shape shape) {
  if (c.numb <= 0 || c.numb > n) return false;
  if (c.type != kTypeWild) {
    return shape.first < n && c.numb > shape.first && c.numb <= shape.run && line[shape.first].code == c.code &&
           line[shape.first].type == c.type;
  }
  for (int p = 0; p < c.numb; ++p) {
    if (line[p].type != kTypeWild || line[p].code != c.code) return false;
  }
  return true;
}

// Combinations grouped by code for one evaluation, so a line tries only the few it can match.
// Chooses as trying all in configuration order would: the highest multiple, the later on a tie.
class comb_lookup {
 public:
  explicit comb_lookup(const std::vector<combination>& combs) : combs_(combs) {
    if (combs.size() > kSlots) return;
    std::array<uint16_t, kCodes + 1> counts{};
    for (const combination& c : combs) {
      if (c.type == kTypeWild) continue;
      if (c.code < 0 || c.code >= kCodes) return;
      ++counts[static_cast<std::size_t>(c.code) + 1];
      codes_ = std::max(codes_, c.code + 1);
    }
    start_[0] = 0;
    for (int k = 0; k < codes_; ++k) start_[k + 1] = static_cast<uint16_t>(start_[k] + counts[k + 1]);
    std::array<uint16_t, kCodes> fill{};
    for (std::size_t i = 0; i < combs.size(); ++i) {
      const combination& c = combs[i];
      if (c.type == kTypeWild) {
        wilds_[wild_count_++] = static_cast<uint16_t>(i);
      } else {
        const auto code = static_cast<std::size_t>(c.code);
        order_[start_[code] + fill[code]++] = static_cast<uint16_t>(i);
      }
    }
    indexed_ = true;
  }

  const combination* best(const usymbol* line, int n) const {
    const line_shape shape = shape_of(line, n);
    const combination* chosen = nullptr;
    std::size_t chosen_at = 0;
    auto consider = [&](std::size_t i) {
      const combination& c = combs_[i];
      if (!matches(c, line, n, shape)) return;
      if (chosen == nullptr || c.multiple > chosen->multiple || (c.multiple == chosen->multiple && i > chosen_at)) {
        chosen = &c;
        chosen_at = i;
      }
    };
    if (!indexed_) {
      for (std::size_t i = 0; i < combs_.size(); ++i) consider(i);
      return chosen;
    }
    if (shape.first < n && line[shape.first].code >= 0 && line[shape.first].code < codes_) {
      const auto code = static_cast<std::size_t>(line[shape.first].code);
      for (int k = start_[code]; k < start_[code + 1]; ++k) consider(order_[static_cast<std::size_t>(k)]);
    }
    for (int k = 0; k < wild_count_; ++k) consider(wilds_[static_cast<std::size_t>(k)]);
    return chosen;
  }

 private:
  static constexpr int kCodes = 64;
  static constexpr std::size_t kSlots = 256;
  const std::vector<combination>& combs_;
  bool indexed_ = false;
  int codes_ = 0;  // codes below this have a bucket
  int wild_count_ = 0;
  std::array<uint16_t, kCodes + 1> start_;
  std::array<uint16_t, kSlots> order_;
  std::array<uint16_t, kSlots> wilds_;
};

// A small scratch array on the stack, on the heap only past its inline size. Entries start
// unset (no constructor runs over the inline block); every user writes before it reads.
template <typename T, std::size_t N>
class scratch {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit scratch(std::size_t n) {
    if (n > N) {
      heap_.resize(n);
      data_ = heap_.data();
    }
  }
  T& operator[](std::size_t i) { return data_[i]; }
  T* data() { return data_; }

 private:
  alignas(T) unsigned char inline_[N * sizeof(T)];
  std::vector<T> heap_;
  T* data_ = reinterpret_cast<T*>(inline_);
};

}  // namespace

namespace {

constexpr std::size_t kLookWidth = 16;
constexpr auto kLooks = [] {
  std::array<int, 2 * kLookWidth> looks{};
  for (std::size_t i = 0; i < kLookWidth; ++i) looks[i] = 1;
  return looks;
}();

}  // namespace

template <typename Columns>
void parser::_calc_outcomes(result& r, const Columns& columns, int n, int64_t bet) const {
  const comb_lookup lookup(combs);
  const std::size_t count = paylines.size();
  const std::size_t width = static_cast<std::size_t>(n);
  const std::size_t earlier = r.outcomes.size();
  scratch<const usymbol*, 16> column_cells(width);
  scratch<int, 16> column_size(width);
  for (std::size_t p = 0; p < width; ++p) {
    const auto& column = columns(static_cast<int>(p));
    column_cells[p] = column.data();
    column_size[p] = static_cast<int>(column.size());
  }

  // Pay every line first, then build the outcomes already in payout order: equal payouts keep
  // configuration order, one of the orders the unstable sort allows, and no outcome is moved.
  scratch<usymbol, 512> cells(count * width);
  scratch<const combination*, 64> best(count);
  scratch<int64_t, 64> pay(count);
  scratch<uint32_t, 64> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<int>& payline = paylines[i];
    usymbol* line = cells.data() + i * width;
    for (std::size_t p = 0; p < width; ++p) {
      const int row = p < payline.size() ? payline[p] : -1;
      line[p] = (row >= 0 && row < column_size[p]) ? column_cells[p][row] : usymbol{-1, -1};
    }
    best[i] = lookup.best(line, n);
    pay[i] = best[i] != nullptr ? saturating_mul(bet, static_cast<int64_t>(best[i]->multiple)) : 0;
    if (best[i] != nullptr) r.payout = saturating_add(r.payout, pay[i]);
    std::size_t k = i;
    while (k > 0 && pay[order[k - 1]] < pay[i]) {
      order[k] = order[k - 1];
      --k;
    }
    order[k] = static_cast<uint32_t>(i);
  }

  r.outcomes.reserve(earlier + count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = order[k];
    const usymbol* line = cells.data() + i * width;
    outcome& o = r.outcomes.emplace_back();
    o.payline = paylines[i];
    o.codeline.assign(line, line + width);
    // n zeros, then the winner's set_looks: 1 on the reels it counts (combs holds plain combinations).
    const int counted = best[i] != nullptr ? best[i]->numb : 0;
    if (width <= kLookWidth) {
      // A window of ones followed by zeros, copied once instead of zeroed and then marked.
      const int* looks = kLooks.data() + (kLookWidth - static_cast<std::size_t>(counted));
      o.lookline.assign(looks, looks + width);
    } else {
      o.lookline.resize(width);
      for (std::size_t p = 0; p < width; ++p) o.lookline[p] = static_cast<int>(p) < counted ? 1 : 0;
    }
    if (best[i] != nullptr) {
      o.payout = pay[i];
      o.is_win = true;
    }
    if (counted >= n) r.five_of_kind = true;  // no zero in the lookline
  }
  if (earlier > 0) {
    std::stable_sort(r.outcomes.begin(), r.outcomes.end(),
                     [](const outcome& a, const outcome& b) { return a.payout > b.payout; });
  }
}

void parser::calc_outcomes(result& r, const std::vector<std::vector<usymbol>>& cells, int64_t bet) const {
  _calc_outcomes(r, [&](int p) -> const std::vector<usymbol>& { return cells[static_cast<std::size_t>(p)]; },
                 static_cast<int>(cells.size()), bet);
}

void parser::_calc_outcomes_of(result& r, const window& w, int64_t bet) const {
  _calc_outcomes(r, [&](int p) -> const reel_cells& { return w.reels[static_cast<std::size_t>(p)].codes; },
                 static_cast<int>(w.reels.size()), bet);
}

void parser::calc_wincombs(result& r, const std::vector<std::vector<symbol>>& symbols) const {
  for (const wicombination& w : wicombs) {
    wicombination copy = w;
    if (copy.match(symbols)) r.wincombs.push_back(std::move(copy));
  }
}

void parser::_calc_wincombs_of(result& r, const window& w) const {
  // How often each small code appears, counted once for every combination.
  constexpr int kCounted = 64;
  std::array<int, kCounted> histogram{};
  for (const reel& column : w.reels) {
    for (const symbol& s : column.symbols) {
      if (s.code >= 0 && s.code < kCounted) ++histogram[static_cast<std::size_t>(s.code)];
    }
  }
  std::vector<std::vector<symbol>> copies;  // made only for combinations with a matcher
  for (const wicombination& comb : wicombs) {
    if (comb.matcher) {
      if (copies.empty()) copies = w.get_window_symbols();
      wicombination copy = comb;
      if (copy.match(copies)) r.wincombs.push_back(std::move(copy));
      continue;
    }
    int count = 0;
    if (comb.code >= 0 && comb.code < kCounted) {
      count = histogram[static_cast<std::size_t>(comb.code)];
    } else {
      for (const reel& column : w.reels) {
        for (const symbol& s : column.symbols) count += s.code == comb.code;
      }
    }
    if (!comb.counts_match(count, static_cast<int>(w.reels.size()))) continue;
    wicombination& copy = r.wincombs.emplace_back(comb);
    copy.cells.clear();
    copy.cells.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < w.reels.size(); ++i) {
      const auto& list = w.reels[i].symbols;
      for (std::size_t j = 0; j < list.size(); ++j) {
        if (list[j].code == comb.code) copy.cells.push_back(wicombcell{static_cast<int>(j), static_cast<int>(i)});
      }
    }
  }
}

}  // namespace zanvik
