/*
 * Renders finished machine sheets as JSON, a plain-text table, CSV rows and an SVG bar chart,
 * returning each as a string. The statistics arrive ready in MachineSheet, so the work here is
 * choosing, scaling and formatting figures. All four outputs ask bands_of which level bands apply
 * and then index the sheet's per-band arrays with the result. In JSON a figure passes through
 * figure_value and per_band into sheet_value, and compact writes the finished tree. CSV cells go
 * through json_number, so both formats carry the same digits, while the text sheet and the chart
 * use fixed-point num. No state is kept between calls.
 */
#include "report.h"

#include <json/writer.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

namespace slotmath {
namespace {

// The format must hold exactly one conversion with the L modifier, because the argument is passed
// as long double. Results longer than 63 characters are cut to fit the buffer.
std::string fmt(const char* f, long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Every figure column of the text sheet uses this one format: fixed point, nine decimals, so a
// column of rates and a column of sums line up and compare at a glance.
std::string num(long double v) { return fmt("%.9Lf", v); }

// The same word appears in the JSON "family" member and in the heading of the text sheet, so
// changing it changes both outputs.
const char* family_name(Family f) { return f == Family::roll_down ? "roll-down" : "drop-down"; }

// Pads on the right and never shortens: text wider than its column pushes the rest of the line
// along. The longest label given to row(), "free-spin trigger rate (spin with specials)", has 43
// characters and so just leaves a gap in its column of 44.
std::string pad(std::string s, size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

// One line of the figure table. The widths 44, 16, 16 and 32 must match the heading in sheet_text.
// The simulated columns are read from sim, sim_lo and sim_hi for every figure, exact or not, while
// value is shown only for exact ones.
std::string row(const std::string& name, const Figure& f) {
  std::string out = pad(name, 44);
  out += pad(f.exact ? num(f.value) : "-", 16);
  out += pad(num(f.sim), 16);
  out += pad("[" + num(f.sim_lo) + ", " + num(f.sim_hi) + "]", 32);
  // agrees() also returns true for a figure that is not exact, so exactness is tested first and
  // the cell stays blank where there is nothing to compare.
  out += f.exact ? (f.agrees() ? "yes" : "NO") : "";
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\n";
}

// A number as the JSON and CSV write it: twelve significant digits, null when not finite.
Json::Value number(long double v) {
  // JSON has no notation for infinity or NaN. The open upper end of the last win bin depends on
  // this to come out as null.
  if (!std::isfinite(v)) return Json::Value();
  return Json::Value(static_cast<double>(v));
}

// With empty indentation the writer puts everything on one line and adds no final newline, so
// callers that want one append it. Precision counts significant digits, not decimals: one third
// becomes 0.333333333333.
std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["precision"] = 12;
  w["precisionType"] = "significant";
  return Json::writeString(w, v);
}

// The shape depends on the figure: "simulated" and "within_ci" exist only when an exact value has
// a simulation beside it, so a reader must test for them. Both ci95 arrays hold the low end first,
// then the high end.
Json::Value figure_value(const Figure& f) {
  Json::Value o;
  o["value"] = number(f.value);
  o["exact"] = f.exact;
  o["ci95"].append(number(f.lo));
  o["ci95"].append(number(f.hi));
  if (f.exact && f.simulated) {
    o["simulated"]["value"] = number(f.sim);
    o["simulated"]["ci95"].append(number(f.sim_lo));
    o["simulated"]["ci95"].append(number(f.sim_hi));
    o["within_ci"] = f.agrees();
  }
  return o;
}

// The level bands a sheet shows: drop-down machines place specials whatever the level, so
// they have one band, "all levels".
struct Band {
  // Position in MachineSheet::bands and in the three-element figure arrays of CombRow. The key
  // goes into JSON and CSV, the label into the text sheet and the chart.
  int index;
  std::string key, label;
};

// For a drop-down machine only index 0 is returned, so none of the outputs reads the second and
// third band of such a sheet. For roll-down machines the order is that of kLevelBands, which fixes
// the column order of the text sheet and the bar order of the chart.
std::vector<Band> bands_of(const MachineSheet& s) {
  if (s.family == Family::drop_down) return {{0, "all_levels", "all levels"}};
  std::vector<Band> out;
  for (int b = 0; b < 3; ++b) out.push_back({b, kLevelBands[b].key, kLevelBands[b].label});
  return out;
}

// Builds an object with one figure per band key. The getter returns a reference, so lambdas passed
// here must spell out "-> const Figure&"; without it they would return a copy, and the reference
// would point to a destroyed temporary.
Json::Value per_band(const std::function<const Figure&(int)>& get, const std::vector<Band>& bands) {
  Json::Value o;
  for (const Band& b : bands) o[b.key] = figure_value(get(b.index));
  return o;
}

// The edges are stored in half bets, hence the division by two. Bin 0 is the zero win and bin 1
// runs from 0 to 0.5, so the edges are shifted: bin 4 starts at edge 2, which is 4 halves or 2
// bets, and ends at edge 3, which is 6 halves or 3 bets. The last bin, 11, starts at 500 halves or
// 250 bets and has no upper end.
long double bin_from(int bin) { return bin <= 1 ? 0 : kWinEdgesHalves[bin - 2] / 2.0L; }
long double bin_to(int bin) { return bin == 0 ? 0 : bin == kWinBins - 1 ? INFINITY : kWinEdgesHalves[bin - 1] / 2.0L; }

// Joins with commas and a final "and": 1, 2, 3 becomes "1, 2 and 3". One number stands alone, and
// an empty list gives an empty string.
std::string machine_list(const std::vector<int>& ms) {
  std::string o;
  for (size_t i = 0; i < ms.size(); ++i)
    o += (i == 0 ? "" : i + 1 == ms.size() ? " and " : ", ") + std::to_string(ms[i]);
  return o;
}

// A list of several machines takes precedence over the sheet's own number, and a single list entry
// is the fallback when that number is absent. The result is never empty, which
// win_distribution_svg needs when it capitalises the first letter.
std::string title(const MachineSheet& s) {
  if (s.machines.size() > 1) return "machines " + machine_list(s.machines);
  if (s.machine) return "machine " + std::to_string(*s.machine);
  if (!s.machines.empty()) return "machine " + std::to_string(s.machines[0]);
  return "machine from file";
}

}  // namespace

// Writes one number with the digits the JSON output would give it. The CSV uses it for its cells,
// so a value that is not finite appears there as the word null.
std::string json_number(long double v) {
  if (!std::isfinite(v)) return "null";
  return compact(number(v));
}

// Builds the tree for one sheet, shared by the single and the multi-sheet output. JsonCpp keeps
// object members sorted by key, so the order of the assignments below does not decide the order in
// the text.
Json::Value sheet_value(const MachineSheet& s) {
  Json::Value o;
  if (s.machine) o["machine"] = *s.machine;
  // Created as an array at once, because a value that is never appended to would be written as
  // null instead of an empty list. The other lists below are set up the same way.
  o["machines"] = Json::Value(Json::arrayValue);
  for (int m : s.machines) o["machines"].append(m);
  o["family"] = family_name(s.family);
  o["paylines"] = s.lines;
  // The 64-bit integer type keeps large counts and seeds whole; a double would lose digits above
  // 2^53.
  o["spins"] = Json::UInt64{s.spins};
  o["seed"] = Json::UInt64{s.seed};
  o["chunk_spins"] = Json::UInt64{kChunkSpins};
  o["free_spin_series_played"] = Json::UInt64{s.free_spin_series};
  o["bonus_games_played"] = Json::UInt64{s.bonus_games};
  o["wheel_games_played"] = Json::UInt64{s.wheel_games};
  o["line_rtp_without_specials"] = figure_value(s.line_rtp_without_specials);
  o["line_rtp_with_specials"] = figure_value(s.line_rtp_with_specials);
  o["free_spin_trigger_rate"] = figure_value(s.free_spin_trigger_rate);
  o["bonus_trigger_rate"] = figure_value(s.bonus_trigger_rate);
  o["free_spin_series_value"] = figure_value(s.free_spin_series_value);
  o["bonus_wheel_expected_sum"]["left"] = figure_value(s.bonus_wheel_expected_sum[0]);
  o["bonus_wheel_expected_sum"]["right"] = figure_value(s.bonus_wheel_expected_sum[1]);
  o["bonus_wheel_expected_sum"]["random"] = figure_value(s.bonus_wheel_expected_sum[2]);
  const std::vector<Band> bands = bands_of(s);
  for (const Band& b : bands) o["specials_chance"][b.key] = number(s.bands[b.index].specials_chance);
  // Adds one BandSheet member under the given key for each band shown. The pointer to member
  // selects the figure, so a new per-band figure needs only one more call below.
  auto band = [&](const char* key, Figure BandSheet::*m) {
    o[key] = per_band([&](int b) -> const Figure& { return s.bands[b].*m; }, bands);
  };
  band("rtp", &BandSheet::rtp);
  band("free_spins_per_paid_spin", &BandSheet::free_spins_per_paid_spin);
  band("bonus_games_per_paid_spin", &BandSheet::bonus_games_per_paid_spin);
  band("hit_frequency", &BandSheet::hit_frequency);
  band("volatility", &BandSheet::volatility);
  band("mega_win_rate", &BandSheet::mega_win_rate);
  band("five_of_kind_rate", &BandSheet::five_of_kind_rate);
  o["largest_win"] = number(s.largest_win);
  o["win_distribution"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < kWinBins; ++i) {
    Json::Value bin;
    bin["bin"] = win_bin_label(i);
    bin["from"] = number(bin_from(i));
    bin["to"] = number(bin_to(i));
    bin["rate"] = per_band([&](int b) -> const Figure& { return s.bands[b].win_distribution[i]; }, bands);
    o["win_distribution"].append(bin);
  }
  o["cascade_depth"] = Json::Value(Json::arrayValue);
  // The key is present for both families, but a roll-down sheet leaves the array empty.
  if (s.family == Family::drop_down) {
    for (int i = 0; i < kDepthBins; ++i) {
      Json::Value d;
      d["steps"] = i + 1;
      // Marks the last entry as open-ended: index 11 stands for 12 steps or more, while the
      // entries before it are exact step counts.
      d["or_more"] = i == kDepthBins - 1;
      d["rate"] = per_band([&](int b) -> const Figure& { return s.bands[b].cascade_depth[i]; }, bands);
      o["cascade_depth"].append(d);
    }
  }
  o["combinations"] = Json::Value(Json::arrayValue);
  for (const CombRow& c : s.combinations) {
    Json::Value r;
    r["code"] = c.code;
    r["type"] = c.type;
    r["count"] = c.numb;
    r["multiple"] = c.multiple;
    r["hits_per_spin"] = per_band([&](int b) -> const Figure& { return c.hits_per_spin[b]; }, bands);
    r["rtp_contribution"] = per_band([&](int b) -> const Figure& { return c.rtp_contribution[b]; }, bands);
    r["rtp_share"] = per_band([&](int b) -> const Figure& { return c.rtp_share[b]; }, bands);
    o["combinations"].append(r);
  }
  o["exact_figures"] = s.exact_figures;
  o["exact_within_ci"] = s.exact_agreeing;
  o["combination_figures"] = s.combination_figures;
  o["combination_within_ci"] = s.combination_agreeing;
  return o;
}

std::string sheet_json(const MachineSheet& s) { return compact(sheet_value(s)); }

// The top level depends on the count. One sheet is written as the bare sheet object; any other
// number, zero included, is wrapped in an object whose "machines" array holds whole sheets. Inside
// a sheet the same key holds plain machine numbers.
std::string sheets_json(const std::vector<MachineSheet>& sheets) {
  if (sheets.size() == 1) return sheet_json(sheets[0]) + "\n";
  Json::Value o;
  o["machines"] = Json::Value(Json::arrayValue);
  for (const MachineSheet& s : sheets) o["machines"].append(sheet_value(s));
  return compact(o) + "\n";
}

// Lays out the sheet for reading in a fixed-width font: run summary, general figures, one block
// per band, win distribution, cascade depth for drop-down machines, combinations, and the tally of
// agreement. Trailing spaces are stripped from the padded table rows.
std::string sheet_text(const MachineSheet& s) {
  std::string o;
  o += "PAR sheet: " + title(s) + " (" + family_name(s.family) + ", " + std::to_string(s.rows) + " rows x " +
       std::to_string(s.reels) + " reels, " + std::to_string(s.lines) + " paylines)\n";
  if (s.machines.size() > 1)
    o += "Machines " + machine_list(s.machines) + " share their mathematics (symbols, weights, pays, lines, specials): "
         "this sheet holds for each of them.\n";
  o += "Simulated " + std::to_string(s.spins) + " spins, seed " + std::to_string(s.seed) + "; " +
       std::to_string(s.free_spin_series) + " free-spin series, " + std::to_string(s.bonus_games) + " bonus games, " +
       std::to_string(s.wheel_games) + " wheel games on their own.\n";
  o += "Amounts are per total bet (" + std::to_string(s.lines) + " bets per line); intervals are 95 %.\n\n";
  // These widths repeat the ones in row(); change them together or the headings drift away from
  // their columns.
  o += pad("figure", 44) + pad("exact", 16) + pad("simulated", 16) + pad("95 % interval", 32) + "agrees\n";
  o += row("line RTP without specials", s.line_rtp_without_specials);
  o += row("line RTP with specials", s.line_rtp_with_specials);
  o += row("free-spin trigger rate (spin with specials)", s.free_spin_trigger_rate);
  o += row("bonus trigger rate (spin with specials)", s.bonus_trigger_rate);
  // The 10 is written out in the label and equals kFreeSpinsAwarded, so the label must be edited
  // when that constant changes.
  o += row("free-spin series value (10 spins)", s.free_spin_series_value);
  o += row("bonus wheel sum, left button", s.bonus_wheel_expected_sum[0]);
  o += row("bonus wheel sum, right button", s.bonus_wheel_expected_sum[1]);
  o += row("bonus wheel sum, random button", s.bonus_wheel_expected_sum[2]);
  const std::vector<Band> bands = bands_of(s);
  for (const Band& b : bands) {
    // The band's index, not its place in the list, selects the data, here and in the tables below.
    const BandSheet& band = s.bands[b.index];
    o += "\n" + b.label +
         (bands.size() == 1 ? std::string(" (specials on every paid spin, whatever the level)")
                            : " (specials on a paid spin with chance " + num(band.specials_chance) + ")") +
         "\n";
    o += row("  total RTP", band.rtp);
    o += row("  free-spin series per paid spin", band.free_spins_per_paid_spin);
    o += row("  bonus games per paid spin", band.bonus_games_per_paid_spin);
    o += row("  hit frequency", band.hit_frequency);
    o += row("  volatility (sigma per total bet)", band.volatility);
    o += row("  mega-win rate (>= 3 x total bet)", band.mega_win_rate);
    o += row("  five-of-a-kind rate", band.five_of_kind_rate);
  }
  o += "\nLargest win seen: " + num(s.largest_win) + " x total bet\n";
  o += "\nWin distribution per paid spin (win in total bets, features included; simulated rate +- half the 95 % interval):\n";
  o += pad("  win", 16);
  for (const Band& b : bands) o += pad(b.label, 30);
  o += "\n";
  // Shows the simulated rate with half the width of its interval: limits of 0.10 and 0.14 print as
  // +- 0.02. A rate below 10 takes 26 characters, which fits the column of 30.
  auto rate = [](const Figure& f) { return num(f.sim) + " +- " + num((f.sim_hi - f.sim_lo) / 2); };
  for (int i = 0; i < kWinBins; ++i) {
    std::string line = pad("  " + win_bin_label(i), 16);
    for (const Band& b : bands) line += pad(rate(s.bands[b.index].win_distribution[i]), 30);
    while (line.back() == ' ') line.pop_back();
    o += line + "\n";
  }
  // Only drop-down machines get this table, and they have a single band, so index 0 is read
  // directly.
  if (s.family == Family::drop_down) {
    o += "\nCascade depth per paid spin (steps, the last one paying nothing; simulated):\n";
    for (int i = 0; i < kDepthBins; ++i)
      o += pad("  " + std::to_string(i + 1) + (i == kDepthBins - 1 ? "+" : ""), 16) + rate(s.bands[0].cascade_depth[i]) + "\n";
  }
  o += "\nCombinations (winning lines per 1000 paid spins and share of the band's RTP in %; exact where marked *):\n";
  o += pad("  symbol x count", 18) + pad("pays", 7);
  for (const Band& b : bands) o += pad("hits " + b.label, 28);
  for (const Band& b : bands) o += pad("share " + b.label, 28);
  o += "\n";
  for (const CombRow& c : s.combinations) {
    std::string line = pad("  " + std::to_string(c.code) + (c.type == 2 ? " (wild)" : "") + " x " + std::to_string(c.numb), 18) +
                       pad(std::to_string(c.multiple), 7);
    for (const Band& b : bands) {
      const Figure& f = c.hits_per_spin[b.index];
      // Scaled to winning lines per 1000 paid spins, so 0.0125 prints as 12.5000. The asterisk
      // marks an exact value and is followed by the simulated one on the same scale; without it
      // the value stands alone.
      line += pad(fmt("%.4Lf", f.value * 1000) + (f.exact ? "* (sim " + fmt("%.4Lf", f.sim * 1000) + ")" : ""), 28);
    }
    for (const Band& b : bands) {
      const Figure& f = c.rtp_share[b.index];
      // The share is a fraction of the band's RTP and is scaled to percent: 0.031 prints as
      // 3.1000.
      line += pad(fmt("%.4Lf", f.value * 100) + (f.exact ? "* (sim " + fmt("%.4Lf", f.sim * 100) + ")" : ""), 28);
    }
    while (line.back() == ' ') line.pop_back();
    o += line + "\n";
  }
  o += "\nExact figures inside their simulated 95 % interval: " + std::to_string(s.exact_agreeing) + " of " +
       std::to_string(s.exact_figures);
  // The combination tally is left out when no combination has an exact figure, which avoids
  // printing "0 of 0".
  if (s.combination_figures > 0)
    o += "; combination figures: " + std::to_string(s.combination_agreeing) + " of " + std::to_string(s.combination_figures);
  o += " (about 1 in 20 may fall outside by chance)\n";
  return o;
}

// Long format: one row per figure, with band and detail left empty where they do not apply. The
// twelve column names must stay in the order in which put() writes its cells.
std::string sheets_csv(const std::vector<MachineSheet>& sheets) {
  std::string o = "machines,figure,band,detail,exact,value,ci95_low,ci95_high,simulated,sim_ci95_low,sim_ci95_high,within_ci\n";
  for (const MachineSheet& s : sheets) {
    // Machine numbers are joined with spaces, since a comma would split the cell. The sheet's own
    // number serves only when the list is empty, and with neither the cell stays blank.
    std::string label;
    for (int m : s.machines) label += (label.empty() ? "" : " ") + std::to_string(m);
    if (label.empty() && s.machine) label = std::to_string(*s.machine);
    // Fields are written as given, so a caller must quote a text that may contain a comma.
    // within_ci is filled on every row and reads true for figures that are not exact, whereas the
    // JSON omits the member for them.
    auto put = [&](const std::string& name, const std::string& band, const std::string& detail, const Figure& f) {
      o += label + "," + name + "," + band + "," + detail + "," + (f.exact ? "true" : "false") + "," +
           json_number(f.value) + "," + json_number(f.lo) + "," + json_number(f.hi) + "," + json_number(f.sim) + "," +
           json_number(f.sim_lo) + "," + json_number(f.sim_hi) + "," + (f.agrees() ? "true" : "false") + "\n";
    };
    put("line_rtp_without_specials", "", "", s.line_rtp_without_specials);
    put("line_rtp_with_specials", "", "", s.line_rtp_with_specials);
    put("free_spin_trigger_rate", "", "", s.free_spin_trigger_rate);
    put("bonus_trigger_rate", "", "", s.bonus_trigger_rate);
    put("free_spin_series_value", "", "", s.free_spin_series_value);
    put("bonus_wheel_expected_sum", "", "left", s.bonus_wheel_expected_sum[0]);
    put("bonus_wheel_expected_sum", "", "right", s.bonus_wheel_expected_sum[1]);
    put("bonus_wheel_expected_sum", "", "random", s.bonus_wheel_expected_sum[2]);
    // The largest win is a plain number in the sheet, so it is wrapped in a Figure to fit put().
    // Being one observed value it has no spread: both intervals collapse to the value, and exact
    // stays false.
    Figure largest;
    largest.value = largest.lo = largest.hi = largest.sim = largest.sim_lo = largest.sim_hi = s.largest_win;
    put("largest_win", "", "", largest);
    for (const Band& b : bands_of(s)) {
      const BandSheet& band = s.bands[b.index];
      put("rtp", b.key, "", band.rtp);
      put("free_spins_per_paid_spin", b.key, "", band.free_spins_per_paid_spin);
      put("bonus_games_per_paid_spin", b.key, "", band.bonus_games_per_paid_spin);
      put("hit_frequency", b.key, "", band.hit_frequency);
      put("volatility", b.key, "", band.volatility);
      put("mega_win_rate", b.key, "", band.mega_win_rate);
      put("five_of_kind_rate", b.key, "", band.five_of_kind_rate);
      // The quotes keep the bin label in one cell even if it contains a comma.
      for (int i = 0; i < kWinBins; ++i) put("win_distribution", b.key, "\"" + win_bin_label(i) + "\"", band.win_distribution[i]);
      if (s.family == Family::drop_down)
        for (int i = 0; i < kDepthBins; ++i) put("cascade_depth", b.key, std::to_string(i + 1), band.cascade_depth[i]);
      for (const CombRow& c : s.combinations) {
        // Symbol code and count form the detail: code 7 with count 5 gives "7x5".
        const std::string d = std::to_string(c.code) + "x" + std::to_string(c.numb);
        put("hits_per_spin", b.key, d, c.hits_per_spin[b.index]);
        put("rtp_contribution", b.key, d, c.rtp_contribution[b.index]);
        put("rtp_share", b.key, d, c.rtp_share[b.index]);
      }
    }
  }
  return o;
}

namespace {

// Escapes the characters that matter in element content. Quotation marks pass through unchanged,
// so the result belongs between tags and not inside an attribute value.
std::string xml(const std::string& t) {
  std::string o;
  for (char c : t) o += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  return o;
}

// The commas go in from right to left, so each insertion leaves the positions still to come valid.
// For decade 6, "1000000" gets commas at 4 and then at 1, giving "1 in 1,000,000".
std::string tick_label(int decade) {  // 10^-decade as a designer reads it
  if (decade == 0) return "1";
  std::string n = "1" + std::string(static_cast<size_t>(decade), '0');
  for (int at = static_cast<int>(n.size()) - 3; at > 0; at -= 3) n.insert(static_cast<size_t>(at), ",");
  return "1 in " + n;
}

}  // namespace

// Draws one panel per sheet, stacked downwards, with win bins across and a logarithmic rate scale
// upwards. A panel is 340 high; its lowest element, the legend text, sits at 40 + 220 + 55 = 315,
// so anything added below must fit in the remaining space or panel must grow.
std::string win_distribution_svg(const std::vector<MachineSheet>& sheets) {
  const int width = 820, panel = 340, left = 150, top = 40, plot_h = 220, right = 20;
  const int height = static_cast<int>(sheets.size()) * panel + 20;
  // One colour per band, indexed by the band's place in the list. bands_of returns at most three
  // bands; a fourth would need another colour here.
  const char* colours[3] = {"#1f77b4", "#ff7f0e", "#2ca02c"};
  auto I = [](long v) { return std::to_string(v); };
  std::string o = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + I(width) + "\" height=\"" + I(height) +
                  "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  for (size_t m = 0; m < sheets.size(); ++m) {
    const MachineSheet& s = sheets[m];
    const std::vector<Band> bands = bands_of(s);
    const int y0 = static_cast<int>(m) * panel + top;
    const int x1 = width - right;
    std::string name = title(s);
    // toupper is defined only for values of unsigned char and EOF, hence the cast before the call.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    o += "<text x=\"" + I(left) + "\" y=\"" + I(y0 - 15) + "\" font-size=\"14\">" + xml(name) +
         ": how often a paid spin wins how much</text>\n";
    // Decades from 1 down to 1 in a billion.
    const int decades = 9;
    for (int d = 0; d <= decades; ++d) {
      // Line d marks a rate of 10^-d. Multiplying before dividing keeps the integer rounding below
      // one pixel: d = 3 gives 220 * 3 / 9 = 73, and d = 9 lands exactly on the bottom axis.
      const int y = y0 + plot_h * d / decades;
      o += "<line x1=\"" + I(left) + "\" x2=\"" + I(x1) + "\" y1=\"" + I(y) + "\" y2=\"" + I(y) + "\" stroke=\"#ddd\"/>\n";
      o += "<text x=\"" + I(left - 6) + "\" y=\"" + I(y + 4) + "\" text-anchor=\"end\">" + tick_label(d) + "</text>\n";
    }
    o += "<line x1=\"" + I(left) + "\" x2=\"" + I(left) + "\" y1=\"" + I(y0) + "\" y2=\"" + I(y0 + plot_h) + "\" stroke=\"#444\"/>\n";
    o += "<line x1=\"" + I(left) + "\" x2=\"" + I(x1) + "\" y1=\"" + I(y0 + plot_h) + "\" y2=\"" + I(y0 + plot_h) +
         "\" stroke=\"#444\"/>\n";
    // The label is both placed at and rotated about this point, which keeps it centred on the plot
    // height.
    const int ymid = y0 + plot_h / 2;
    o += "<text x=\"16\" y=\"" + I(ymid) + "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " + I(ymid) +
         ")\">share of paid spins (log scale)</text>\n";
    // Whole pixels per bin: (800 - 150) / 12 = 54, which leaves 2 pixels unused at the right end.
    const int slot = (x1 - left) / kWinBins;
    const int nb = static_cast<int>(bands.size());
    for (int i = 0; i < kWinBins; ++i) {
      const int x = left + i * slot;
      for (int k = 0; k < nb; ++k) {
        const long double v = s.bands[bands[k].index].win_distribution[i].sim;
        // A bin that was never hit has no logarithm, so it gets no bar; its label below the axis
        // is still drawn.
        if (v <= 0) continue;
        // The number of decades below 1, limited to the scale. A rate of 0.01 gives l = 2 and a
        // bar of 220 * 7 / 9 = 171 pixels. Rates of one in a billion or less are held at 9 and get
        // height 0, so no bar leaves the plot.
        const long double l = std::min<long double>(decades, std::max<long double>(0, -std::log10(v)));
        const int h = static_cast<int>(plot_h * (decades - l) / decades);
        // The bars of a bin share its slot less 4 pixels on either side. With three bands that is
        // 46 / 3 = 15 pixels each, at offsets 4, 19 and 34; a single band takes all 46. SVG y
        // grows downwards, so a bar starts at the axis minus its height. The title element lets a
        // viewer show the plain rate on hover.
        o += "<rect x=\"" + I(x + 4 + k * (slot - 8) / nb) + "\" y=\"" + I(y0 + plot_h - h) + "\" width=\"" +
             I((slot - 8) / nb) + "\" height=\"" + I(h) + "\" fill=\"" + colours[k] + "\"><title>" + xml(win_bin_label(i)) +
             " x total bet, " + bands[k].label + ": " + num(v) + "</title></rect>\n";
      }
      o += "<text x=\"" + I(x + slot / 2) + "\" y=\"" + I(y0 + plot_h + 15) + "\" text-anchor=\"middle\" font-size=\"10\">" +
           xml(win_bin_label(i)) + "</text>\n";
    }
    o += "<text x=\"" + I((left + x1) / 2) + "\" y=\"" + I(y0 + plot_h + 34) +
         "\" text-anchor=\"middle\">win of a paid spin, in total bets (free spins and bonus game included)</text>\n";
    // The legend uses the same index for label and colour as the bars do, so the two must keep
    // following the order of bands.
    for (int k = 0; k < nb; ++k)
      o += "<rect x=\"" + I(left + k * 160) + "\" y=\"" + I(y0 + plot_h + 46) + "\" width=\"10\" height=\"10\" fill=\"" +
           colours[k] + "\"/><text x=\"" + I(left + k * 160 + 14) + "\" y=\"" + I(y0 + plot_h + 55) + "\">" + bands[k].label +
           "</text>\n";
  }
  return o + "</svg>\n";
}

}  // namespace slotmath
