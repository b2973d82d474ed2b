#pragma once
// Machine model: symbols, reels, combinations, the pay configuration and the view configuration.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "slot/small_list.h"

namespace zanvik {

struct outcome;
struct result;
struct wwResultConf;
struct symbol;
struct window;

// Symbol types: 1 ordinary, 2 wild, 3 special (scatter, bonus).
inline constexpr int kTypeOrdinary = 1;
inline constexpr int kTypeWild = 2;
inline constexpr int kTypeSpecial = 3;

// One covered cell; {-1, -1} is a cell outside any reel.
struct usymbol {
  int type = -1;
  int code = -1;
  bool operator==(const usymbol&) const = default;
};

// Short lists held inline (see small_list.h): a symbol's cells; a line's rows, cells and marks.
using cell_list = small_list<int, 4>;
using line_ints = small_list<int, 8>;
using line_cells = small_list<usymbol, 8>;
using reel_cells = small_list<usymbol, 8>;

struct symbol {
  int code = 0;
  int type = kTypeOrdinary;
  int pc = 1;
  int row = -1;
  int col = -1;
  cell_list pc_indexs;

  symbol() = default;
  symbol(int code_, int type_, int pc_) : code(code_), type(type_), pc(pc_) {}
  symbol(const symbol&) = default;
  symbol(symbol&&) noexcept = default;
  symbol& operator=(const symbol&) = default;
  symbol& operator=(symbol&&) noexcept = default;
  virtual ~symbol() = default;

  // pc copies of {type, code}.
  std::vector<usymbol> codes() const;
};

struct reel {
  std::vector<symbol> symbols;  // top to bottom
  reel_cells codes;             // covered cells, top to bottom
  int index = 0;
  int rows = 0;

  reel() = default;
  reel(int index_, int rows_) : index(index_), rows(rows_) {}
  reel(const reel&) = default;
  reel(reel&&) noexcept = default;
  reel& operator=(const reel&) = default;
  reel& operator=(reel&&) noexcept = default;
  virtual ~reel() = default;

  // 0 added, 1 the reel is full, 2 the symbol does not fit the cells left.
  int add(const symbol& s, bool at_bottom);
  // 0 replaced, 1 the new symbol is smaller, 2 larger; -1 when position holds no symbol.
  int replace(int position, const symbol& s);
  void clear();
  void _update_codes();

  bool is_full() const { return static_cast<int>(codes.size()) >= rows; }
  int cells_left() const { return rows - static_cast<int>(codes.size()); }
};

// Replaces the counting rule of a window-wide combination: (symbols per reel, the combination).
using wicomb_matcher_fn = std::function<bool(const std::vector<std::vector<symbol>>&, void*)>;

struct combination {
  int type = kTypeOrdinary;
  int code = 0;
  int numb = 0;      // reels from the left it needs
  int multiple = 0;  // pay multiple of the bet per line

  combination() = default;
  combination(int type_, int code_, int numb_, int multiple_)
      : type(type_), code(code_), numb(numb_), multiple(multiple_) {}
  combination(const combination&) = default;
  combination(combination&&) noexcept = default;
  combination& operator=(const combination&) = default;
  combination& operator=(combination&&) noexcept = default;

  virtual bool match(const std::vector<usymbol>& codeline) const;
  virtual void set_looks(outcome& o) const;
  virtual ~combination() = default;

  bool operator<(const combination& other) const { return multiple < other.multiple; }
  bool operator>(const combination& other) const { return multiple > other.multiple; }
};

struct wicombcell {
  int index = 0;   // symbol position in its reel, from the top
  int column = 0;  // the reel's index
  bool operator==(const wicombcell&) const = default;
};

struct wicombination : combination {
  std::vector<wicombcell> cells;  // of the last successful count
  wicomb_matcher_fn matcher;      // empty: the counting rule

  using combination::combination;
  wicombination() = default;

  using combination::match;
  virtual bool match(const std::vector<std::vector<symbol>>& symbols);

  // The counting rule without recording cells (what `match` decides when no matcher is set).
  bool counts_match(int count, int reel_count) const {
    return count == numb || (count == reel_count && count < numb);
  }
};

// Text codecs for the comma lists of a machine's configuration.
struct utils2 {
  static std::vector<int> str_2_vint(std::string_view text, std::string_view separator);
  static std::vector<float> str_2_vfloat(std::string_view text, std::string_view separator);
  static std::string vint_2_str(const std::vector<int>& values);
  static std::string sint_2_str(const std::set<int>& values);
};

// Pay configuration: line combinations, paylines (one row per reel, row 0 on top), window-wide combinations.
struct parser {
  std::vector<combination> combs;
  std::vector<std::vector<int>> paylines;
  std::vector<wicombination> wicombs;

  static void prepare_combs(parser& p, int code, int type, std::string_view counts, std::string_view multiples);
  static void prepare_wicombs(parser& p, int code, int type, std::string_view counts, std::string_view multiples);
  static void prepare_paylines(parser& p, std::string_view payline);
  static void clear_paylines(parser& p);

  // Fills payout, five_of_kind and outcomes (sorted by payout, highest first).
  void calc_outcomes(result& r, const std::vector<std::vector<usymbol>>& cells, int64_t bet) const;
  // Appends a copy of every matching window-wide combination to r.wincombs.
  void calc_wincombs(result& r, const std::vector<std::vector<symbol>>& symbols) const;

  // The same two evaluations read straight from a window's reels, without copying its cells.
  void _calc_outcomes_of(result& r, const window& w, int64_t bet) const;
  void _calc_wincombs_of(result& r, const window& w) const;

 private:
  template <typename Columns>
  void _calc_outcomes(result& r, const Columns& columns, int n, int64_t bet) const;
};

struct wwColor3B {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const wwColor3B&) const = default;
};

struct wwSize {
  float width = 0.0f;
  float height = 0.0f;
};

struct wwPoint {
  float x = 0.0f;
  float y = 0.0f;
};

struct wwPayline {
  std::vector<int> rows;
  wwColor3B color;
};

struct wwBusterConf {
  std::string piecePrefix;
  std::string smokePrefix;
  int pieceCount = 0;
  int smokeCount = 0;
  bool withSound = false;
  std::string sound;
};

// Configuration of a machine view. Untyped pointers stand for the view's scene-graph nodes.
struct wwMachineConf {
  float x = 0.0f;
  float y = 0.0f;
  wwSize reel_size;
  float gap = 0.0f;
  int rows = 0;
  int reel_count = 0;
  std::vector<symbol> symbols;
  std::map<int, wwColor3B> payline_colors;
  std::map<int, std::string> pictures;
  std::map<int, std::string> anchors;
  std::function<void(const wwResultConf&)> on_spin_over;
  std::map<int, std::function<void(const std::vector<void*>&)>> wicomb_callbacks;
  std::map<int, std::function<void(void*)>> symbol_callbacks;
  std::function<void(const std::vector<wwPoint>&, void*, int)> on_circle;
  std::function<void(int, const result&)> on_round_over;
  bool debug_symbol_rect = false;
  bool debug_symbol_code = false;
  bool debug_reel_rect = false;
  bool debug = false;
  std::vector<std::string> remove_frames;
  std::vector<int> special_codes;
  std::string sound_stop;
  std::string sound_stop_special;
  std::string sound_speed_up;
  wwBusterConf buster;
  bool orbit_wild = false;
  int orbit_wild_code = 0;
  float start_delay = 0.3f;
  float spin_time = 3.0f;
  float stop_delay = 0.0f;
  int wild_code = 10;
};

}  // namespace zanvik
