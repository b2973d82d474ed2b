#include "report.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace slotmath {
namespace {

std::string fmt(const char* f, long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string num(long double v) {
  if (v != 0 && std::fabs(v) < 0.001L) return fmt("%.4Le", v);
  return fmt("%.6Lf", v);
}

const char* family_name(Family f) { return f == Family::roll_down ? "roll-down" : "drop-down"; }

std::string pad(std::string s, size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

std::string row(const std::string& name, const Figure& f) {
  std::string out = pad(name, 44);
  out += pad(f.exact ? num(f.value) : "-", 14);
  out += pad(num(f.sim), 14);
  out += pad("[" + num(f.sim_lo) + ", " + num(f.sim_hi) + "]", 30);
  out += f.exact ? (f.agrees() ? "yes" : "NO") : "";
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\n";
}

std::string figure_json(const Figure& f) {
  std::string o = "{\"value\":" + json_number(f.value) + ",\"exact\":" + (f.exact ? "true" : "false");
  o += ",\"ci95\":[" + json_number(f.lo) + "," + json_number(f.hi) + "]";
  if (f.exact && f.simulated) {
    o += ",\"simulated\":{\"value\":" + json_number(f.sim) + ",\"ci95\":[" + json_number(f.sim_lo) + "," +
         json_number(f.sim_hi) + "]},\"within_ci\":" + (f.agrees() ? "true" : "false");
  }
  return o + "}";
}

std::string per_band_json(const std::function<const Figure&(int)>& get) {
  std::string o = "{";
  for (int b = 0; b < 3; ++b) {
    if (b) o += ",";
    o += "\"" + std::string(kLevelBands[b].key) + "\":" + figure_json(get(b));
  }
  return o + "}";
}

long double bin_from(int bin) { return bin <= 1 ? 0 : kWinEdgesHalves[bin - 2] / 2.0L; }
long double bin_to(int bin) { return bin == 0 ? 0 : bin == kWinBins - 1 ? INFINITY : kWinEdgesHalves[bin - 1] / 2.0L; }

}  // namespace

std::string json_number(long double v) {
  if (!std::isfinite(v)) return "null";
  if (v == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12Lg", v);
  return buf;
}

std::string sheet_text(const MachineSheet& s) {
  std::string o;
  const int rows = s.family == Family::roll_down ? 3 : 4;
  o += "PAR sheet: machine " + std::to_string(s.machine) + " (" + family_name(s.family) + ", " + std::to_string(rows) +
       " rows x 5 reels, " + std::to_string(s.lines) + " paylines)\n";
  o += "Simulated " + std::to_string(s.spins) + " spins, seed " + std::to_string(s.seed) + "; " +
       std::to_string(s.free_spin_series) + " free-spin series, " + std::to_string(s.bonus_games) + " bonus games, " +
       std::to_string(s.wheel_games) + " wheel games on their own.\n";
  o += "Amounts are per total bet (" + std::to_string(s.lines) + " bets per line); intervals are 95 %.\n\n";
  o += pad("figure", 44) + pad("exact", 14) + pad("simulated", 14) + pad("95 % interval", 30) + "agrees\n";
  o += row("line RTP without specials", s.line_rtp_without_specials);
  o += row("line RTP with specials", s.line_rtp_with_specials);
  o += row("free-spin trigger rate (spin with specials)", s.free_spin_trigger_rate);
  o += row("bonus trigger rate (spin with specials)", s.bonus_trigger_rate);
  o += row("free-spin series value (10 spins)", s.free_spin_series_value);
  o += row("bonus wheel sum, left button", s.bonus_wheel_expected_sum[0]);
  o += row("bonus wheel sum, right button", s.bonus_wheel_expected_sum[1]);
  o += row("bonus wheel sum, random button", s.bonus_wheel_expected_sum[2]);
  // Drop-down machines place specials on every paid spin: their bands coincide, one is shown.
  const int bands = s.family == Family::drop_down ? 1 : 3;
  auto band_label = [&](int b) { return bands == 1 ? std::string("all levels") : std::string(kLevelBands[b].label); };
  for (int b = 0; b < bands; ++b) {
    const BandSheet& band = s.bands[b];
    o += "\n" + band_label(b) +
         (bands == 1 ? std::string(" (specials on every paid spin)")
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
  o += "\nWin distribution per paid spin (win in total bets, features included; simulated):\n";
  o += pad("  win", 16);
  for (int b = 0; b < bands; ++b) o += pad(band_label(b), 26);
  o += "\n";
  for (int i = 0; i < kWinBins; ++i) {
    std::string line = pad("  " + win_bin_label(i), 16);
    for (int b = 0; b < bands; ++b) {
      const Figure& f = s.bands[b].win_distribution[i];
      line += pad(num(f.sim) + " +- " + fmt("%.1Le", (f.sim_hi - f.sim_lo) / 2), 26);
    }
    while (line.back() == ' ') line.pop_back();
    o += line + "\n";
  }
  if (s.family == Family::drop_down) {
    o += "\nCascade depth per paid spin (steps, the last one paying nothing; simulated):\n";
    for (int i = 0; i < kDepthBins; ++i) {
      const Figure& f = s.bands[0].cascade_depth[i];
      o += pad("  " + std::to_string(i + 1) + (i == kDepthBins - 1 ? "+" : ""), 16) + num(f.sim) + " +- " +
           fmt("%.1Le", (f.sim_hi - f.sim_lo) / 2) + "\n";
    }
  }
  o += "\nCombinations (winning lines per 1000 paid spins and share of the band's RTP; exact where marked *):\n";
  o += pad("  symbol x count", 18) + pad("pays", 7);
  for (int b = 0; b < bands; ++b) o += pad("hits " + band_label(b), 25);
  for (int b = 0; b < bands; ++b) o += pad("share " + band_label(b), 25);
  o += "\n";
  for (const CombRow& c : s.combinations) {
    std::string line = pad("  " + std::to_string(c.code) + (c.type == 2 ? " (wild)" : "") + " x " + std::to_string(c.numb), 18) +
                       pad(std::to_string(c.multiple), 7);
    for (int b = 0; b < bands; ++b) {
      const Figure& f = c.hits_per_spin[b];
      line += pad(fmt("%.4Lf", f.value * 1000) + (f.exact ? "* (sim " + fmt("%.4Lf", f.sim * 1000) + ")" : ""), 25);
    }
    for (int b = 0; b < bands; ++b) {
      const Figure& f = c.rtp_share[b];
      line += pad(fmt("%.3Lf %%", f.value * 100) + (f.exact ? "* (sim " + fmt("%.3Lf", f.sim * 100) + ")" : ""), 25);
    }
    while (line.back() == ' ') line.pop_back();
    o += line + "\n";
  }
  o += "\nExact figures inside their simulated 95 % interval: " + std::to_string(s.exact_agreeing) + " of " +
       std::to_string(s.exact_figures);
  if (s.combination_figures > 0)
    o += "; combination figures: " + std::to_string(s.combination_agreeing) + " of " + std::to_string(s.combination_figures);
  o += " (about 1 in 20 may fall outside by chance)\n";
  return o;
}

std::string sheet_json(const MachineSheet& s) {
  std::string o = "{";
  o += "\"machine\":" + std::to_string(s.machine);
  o += ",\"family\":\"" + std::string(family_name(s.family)) + "\"";
  o += ",\"paylines\":" + std::to_string(s.lines);
  o += ",\"spins\":" + std::to_string(s.spins) + ",\"seed\":" + std::to_string(s.seed);
  o += ",\"chunk_spins\":" + std::to_string(kChunkSpins);
  o += ",\"free_spin_series_played\":" + std::to_string(s.free_spin_series);
  o += ",\"bonus_games_played\":" + std::to_string(s.bonus_games);
  o += ",\"wheel_games_played\":" + std::to_string(s.wheel_games);
  o += ",\"line_rtp_without_specials\":" + figure_json(s.line_rtp_without_specials);
  o += ",\"line_rtp_with_specials\":" + figure_json(s.line_rtp_with_specials);
  o += ",\"free_spin_trigger_rate\":" + figure_json(s.free_spin_trigger_rate);
  o += ",\"bonus_trigger_rate\":" + figure_json(s.bonus_trigger_rate);
  o += ",\"free_spin_series_value\":" + figure_json(s.free_spin_series_value);
  o += ",\"bonus_wheel_expected_sum\":{\"left\":" + figure_json(s.bonus_wheel_expected_sum[0]) +
       ",\"right\":" + figure_json(s.bonus_wheel_expected_sum[1]) +
       ",\"random\":" + figure_json(s.bonus_wheel_expected_sum[2]) + "}";
  o += ",\"specials_chance\":{";
  for (int b = 0; b < 3; ++b)
    o += std::string(b ? "," : "") + "\"" + kLevelBands[b].key + "\":" + json_number(s.bands[b].specials_chance);
  o += "}";
  auto band = [&](const char* key, Figure BandSheet::*m) {
    o += std::string(",\"") + key + "\":" + per_band_json([&](int b) -> const Figure& { return s.bands[b].*m; });
  };
  band("rtp", &BandSheet::rtp);
  band("free_spins_per_paid_spin", &BandSheet::free_spins_per_paid_spin);
  band("bonus_games_per_paid_spin", &BandSheet::bonus_games_per_paid_spin);
  band("hit_frequency", &BandSheet::hit_frequency);
  band("volatility", &BandSheet::volatility);
  band("mega_win_rate", &BandSheet::mega_win_rate);
  band("five_of_kind_rate", &BandSheet::five_of_kind_rate);
  o += ",\"largest_win\":" + json_number(s.largest_win);
  o += ",\"win_distribution\":[";
  for (int i = 0; i < kWinBins; ++i) {
    if (i) o += ",";
    o += "{\"bin\":\"" + win_bin_label(i) + "\",\"from\":" + json_number(bin_from(i)) + ",\"to\":" + json_number(bin_to(i)) +
         ",\"rate\":" + per_band_json([&](int b) -> const Figure& { return s.bands[b].win_distribution[i]; }) + "}";
  }
  o += "],\"cascade_depth\":[";
  if (s.family == Family::drop_down) {
    for (int i = 0; i < kDepthBins; ++i) {
      if (i) o += ",";
      o += "{\"steps\":" + std::to_string(i + 1) + ",\"or_more\":" + (i == kDepthBins - 1 ? "true" : "false") +
           ",\"rate\":" + per_band_json([&](int b) -> const Figure& { return s.bands[b].cascade_depth[i]; }) + "}";
    }
  }
  o += "],\"combinations\":[";
  for (size_t i = 0; i < s.combinations.size(); ++i) {
    const CombRow& c = s.combinations[i];
    if (i) o += ",";
    o += "{\"code\":" + std::to_string(c.code) + ",\"type\":" + std::to_string(c.type) + ",\"count\":" + std::to_string(c.numb) +
         ",\"multiple\":" + std::to_string(c.multiple);
    o += ",\"hits_per_spin\":" + per_band_json([&](int b) -> const Figure& { return c.hits_per_spin[b]; });
    o += ",\"rtp_contribution\":" + per_band_json([&](int b) -> const Figure& { return c.rtp_contribution[b]; });
    o += ",\"rtp_share\":" + per_band_json([&](int b) -> const Figure& { return c.rtp_share[b]; }) + "}";
  }
  o += "],\"exact_figures\":" + std::to_string(s.exact_figures) + ",\"exact_within_ci\":" + std::to_string(s.exact_agreeing);
  o += ",\"combination_figures\":" + std::to_string(s.combination_figures) +
       ",\"combination_within_ci\":" + std::to_string(s.combination_agreeing);
  return o + "}";
}

std::string sheets_json(const std::vector<MachineSheet>& sheets) {
  if (sheets.size() == 1) return sheet_json(sheets[0]) + "\n";
  std::string o = "{\"machines\":[";
  for (size_t i = 0; i < sheets.size(); ++i) o += (i ? "," : "") + sheet_json(sheets[i]);
  return o + "]}\n";
}

std::string sheets_csv(const std::vector<MachineSheet>& sheets) {
  std::string o = "machine,figure,band,detail,exact,value,ci95_low,ci95_high,simulated,sim_ci95_low,sim_ci95_high,within_ci\n";
  for (const MachineSheet& s : sheets) {
    auto put = [&](const std::string& name, const std::string& band, const std::string& detail, const Figure& f) {
      o += std::to_string(s.machine) + "," + name + "," + band + "," + detail + "," + (f.exact ? "true" : "false") + "," +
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
    Figure largest;
    largest.value = largest.lo = largest.hi = largest.sim = largest.sim_lo = largest.sim_hi = s.largest_win;
    put("largest_win", "", "", largest);
    for (int b = 0; b < 3; ++b) {
      const BandSheet& band = s.bands[b];
      const std::string key = kLevelBands[b].key;
      put("rtp", key, "", band.rtp);
      put("free_spins_per_paid_spin", key, "", band.free_spins_per_paid_spin);
      put("bonus_games_per_paid_spin", key, "", band.bonus_games_per_paid_spin);
      put("hit_frequency", key, "", band.hit_frequency);
      put("volatility", key, "", band.volatility);
      put("mega_win_rate", key, "", band.mega_win_rate);
      put("five_of_kind_rate", key, "", band.five_of_kind_rate);
      for (int i = 0; i < kWinBins; ++i) put("win_distribution", key, "\"" + win_bin_label(i) + "\"", band.win_distribution[i]);
      if (s.family == Family::drop_down)
        for (int i = 0; i < kDepthBins; ++i) put("cascade_depth", key, std::to_string(i + 1), band.cascade_depth[i]);
      for (const CombRow& c : s.combinations) {
        const std::string d = std::to_string(c.code) + "x" + std::to_string(c.numb);
        put("hits_per_spin", key, d, c.hits_per_spin[b]);
        put("rtp_contribution", key, d, c.rtp_contribution[b]);
        put("rtp_share", key, d, c.rtp_share[b]);
      }
    }
  }
  return o;
}

std::string win_distribution_svg(const std::vector<MachineSheet>& sheets) {
  const int width = 760, panel = 300, left = 70, top = 40, plot_h = 200;
  const int height = static_cast<int>(sheets.size()) * panel + 20;
  const char* colours[3] = {"#1f77b4", "#ff7f0e", "#2ca02c"};
  std::string o = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                  std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  for (size_t m = 0; m < sheets.size(); ++m) {
    const MachineSheet& s = sheets[m];
    const int y0 = static_cast<int>(m) * panel + top;
    o += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(y0 - 15) + "\" font-size=\"14\">Machine " +
         std::to_string(s.machine) + ": wins per paid spin, in total bets (log scale)</text>\n";
    // Decades from 1e-9 up to 1.
    const int decades = 9;
    for (int d = 0; d <= decades; ++d) {
      const int y = y0 + plot_h * d / decades;
      o += "<line x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(width - 20) + "\" y1=\"" + std::to_string(y) +
           "\" y2=\"" + std::to_string(y) + "\" stroke=\"#ddd\"/>\n";
      o += "<text x=\"" + std::to_string(left - 5) + "\" y=\"" + std::to_string(y + 4) + "\" text-anchor=\"end\">1e-" +
           std::to_string(d) + "</text>\n";
    }
    const int slot = (width - 20 - left) / kWinBins;
    for (int i = 0; i < kWinBins; ++i) {
      const int x = left + i * slot;
      for (int b = 0; b < 3; ++b) {
        const long double v = s.bands[b].win_distribution[i].sim;
        if (v <= 0) continue;
        const long double l = std::min<long double>(decades, std::max<long double>(0, -std::log10(v)));
        const int h = static_cast<int>(plot_h * (decades - l) / decades);
        o += "<rect x=\"" + std::to_string(x + 4 + b * (slot - 8) / 3) + "\" y=\"" + std::to_string(y0 + plot_h - h) +
             "\" width=\"" + std::to_string((slot - 8) / 3) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + colours[b] +
             "\"><title>" + win_bin_label(i) + " " + kLevelBands[b].label + ": " + num(v) + "</title></rect>\n";
      }
      o += "<text x=\"" + std::to_string(x + slot / 2) + "\" y=\"" + std::to_string(y0 + plot_h + 15) +
           "\" text-anchor=\"middle\" font-size=\"9\">" + win_bin_label(i) + "</text>\n";
    }
    for (int b = 0; b < 3; ++b)
      o += "<text x=\"" + std::to_string(left + b * 140) + "\" y=\"" + std::to_string(y0 + plot_h + 35) + "\" fill=\"" +
           colours[b] + "\">" + kLevelBands[b].label + "</text>\n";
  }
  return o + "</svg>\n";
}

}  // namespace slotmath
