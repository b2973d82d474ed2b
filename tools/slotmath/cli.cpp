#include "cli.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "kernel.h"
#include "par.h"
#include "report.h"
#include "slot/evaluation.h"
#include "slot/machines.h"

namespace slotmath {
namespace {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --name value or --name=value; flags without a value map to "".
struct Options {
  std::string command;
  std::map<std::string, std::string> values;
  bool has(const std::string& k) const { return values.count(k) > 0; }
};

Options parse(const std::vector<std::string>& args, const std::map<std::string, bool>& known) {
  Options o;
  if (args.empty()) throw UsageError("no command given");
  o.command = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    std::string a = args[i];
    if (a.rfind("--", 0) != 0) throw UsageError("unexpected argument '" + a + "'");
    std::string name = a.substr(2), value;
    const auto eq = name.find('=');
    bool inline_value = eq != std::string::npos;
    if (inline_value) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto it = known.find(name);
    if (it == known.end()) throw UsageError("unknown option '--" + name + "' for '" + o.command + "'");
    if (it->second && !inline_value) {
      if (i + 1 >= args.size()) throw UsageError("option '--" + name + "' needs a value");
      value = args[++i];
    } else if (!it->second && inline_value) {
      throw UsageError("option '--" + name + "' takes no value");
    }
    if (o.values.count(name)) throw UsageError("option '--" + name + "' given twice");
    o.values[name] = value;
  }
  return o;
}

int64_t to_int(const std::string& text, const std::string& what, int64_t lo, int64_t hi) {
  int64_t v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto [p, ec] = std::from_chars(b, e, v);
  if (text.empty() || ec != std::errc() || p != e) throw UsageError(what + " must be an integer, got '" + text + "'");
  if (v < lo || v > hi)
    throw UsageError(what + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", got " + text);
  return v;
}

int machine_arg(const Options& o) {
  if (!o.has("machine")) throw UsageError("--machine is required");
  return static_cast<int>(to_int(o.values.at("machine"), "--machine", 1, zanvik::kMachineCount));
}

Family family_of(int machine) {
  const zanvik::machine_info* m = zanvik::find_machine(machine);
  return m && m->style == zanvik::kStyleDropDown ? Family::drop_down : Family::roll_down;
}

void write(std::FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

// --window "c,c,c;c,c,c;..." : one comma list per reel, each with exactly one code per row.
std::vector<std::string> parse_window(const std::string& text, const zanvik::engine& e) {
  std::vector<std::string> reels;
  size_t start = 0;
  for (;;) {
    const size_t semi = text.find(';', start);
    reels.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (static_cast<int>(reels.size()) != e.spinner.reels)
    throw UsageError("--window needs " + std::to_string(e.spinner.reels) + " reels separated by ';', got " +
                     std::to_string(reels.size()));
  for (size_t i = 0; i < reels.size(); ++i) {
    int count = 0;
    size_t s = 0;
    const std::string& r = reels[i];
    for (;;) {
      const size_t comma = r.find(',', s);
      std::string piece = r.substr(s, comma == std::string::npos ? std::string::npos : comma - s);
      while (!piece.empty() && piece.front() == ' ') piece.erase(piece.begin());
      while (!piece.empty() && piece.back() == ' ') piece.pop_back();
      const int code = static_cast<int>(to_int(piece, "symbol code '" + piece + "' on reel " + std::to_string(i), 0, 1 << 30));
      if (!e.spinner.by_code.count(code))
        throw UsageError("reel " + std::to_string(i) + ": the machine has no symbol " + std::to_string(code));
      ++count;
      if (comma == std::string::npos) break;
      s = comma + 1;
    }
    if (count != e.spinner.rows)
      throw UsageError("reel " + std::to_string(i) + " of --window needs " + std::to_string(e.spinner.rows) +
                       " codes, got " + std::to_string(count));
  }
  return reels;
}

std::string window_json(const zanvik::window& w) {
  std::string o = "[";
  for (size_t i = 0; i < w.reels.size(); ++i) {
    o += i ? ",[" : "[";
    const auto& syms = w.reels[i].symbols;
    for (size_t j = 0; j < syms.size(); ++j) o += (j ? "," : "") + std::to_string(syms[j].code);
    o += "]";
  }
  return o + "]";
}

std::string cells_json(const std::vector<zanvik::usymbol>& cells) {
  std::string o = "[";
  for (size_t i = 0; i < cells.size(); ++i)
    o += (i ? ",[" : "[") + std::to_string(cells[i].type) + "," + std::to_string(cells[i].code) + "]";
  return o + "]";
}

std::string ints_json(const std::vector<int>& v) {
  std::string o = "[";
  for (size_t i = 0; i < v.size(); ++i) o += (i ? "," : "") + std::to_string(v[i]);
  return o + "]";
}

int cmd_eval(const Options& o, std::FILE* out) {
  const int machine = machine_arg(o);
  if (!o.has("window")) throw UsageError("--window is required");
  const int64_t bet = o.has("bet") ? to_int(o.values.at("bet"), "--bet", 0, INT64_MAX) : 1;
  std::optional<int> collect;
  if (o.has("collect")) collect = static_cast<int>(to_int(o.values.at("collect"), "--collect", 1, 1 << 30));
  zanvik::engine e;
  zanvik::prepare_machine(e, machine, collect);
  const std::vector<std::string> reels = parse_window(o.values.at("window"), e);
  const zanvik::result r = e.spin_debug(reels, bet);
  std::vector<bool> used(e.parser.paylines.size(), false);
  std::string s = "{\"payout\":" + std::to_string(r.payout) + ",\"five_of_kind\":" + (r.five_of_kind ? "true" : "false");
  s += ",\"outcomes\":[";
  for (size_t i = 0; i < r.outcomes.size(); ++i) {
    const zanvik::outcome& oc = r.outcomes[i];
    int number = -1;
    for (size_t l = 0; l < e.parser.paylines.size(); ++l)
      if (!used[l] && e.parser.paylines[l] == oc.payline) {
        used[l] = true;
        number = static_cast<int>(l);
        break;
      }
    s += (i ? ",{" : "{") + std::string("\"payline\":") + std::to_string(number) + ",\"payout\":" + std::to_string(oc.payout) +
         ",\"is_win\":" + (oc.is_win ? "true" : "false") + ",\"codeline\":" + cells_json(oc.codeline) +
         ",\"lookline\":" + ints_json(oc.lookline) + "}";
  }
  s += "],\"wincombs\":[";
  for (size_t i = 0; i < r.wincombs.size(); ++i) {
    const zanvik::wicombination& w = r.wincombs[i];
    s += (i ? ",{" : "{") + std::string("\"code\":") + std::to_string(w.code) + ",\"numb\":" + std::to_string(w.numb) + ",\"cells\":[";
    for (size_t c = 0; c < w.cells.size(); ++c)
      s += (c ? ",[" : "[") + std::to_string(w.cells[c].index) + "," + std::to_string(w.cells[c].column) + "]";
    s += "]}";
  }
  s += "]}\n";
  write(out, s);
  return 0;
}

int cmd_spin(const Options& o, std::FILE* out) {
  const int machine = machine_arg(o);
  if (!o.has("seed")) throw UsageError("--seed is required");
  if (!o.has("count")) throw UsageError("--count is required");
  const long seed = static_cast<long>(to_int(o.values.at("seed"), "--seed", INT32_MIN, UINT32_MAX));
  const int64_t count = to_int(o.values.at("count"), "--count", 0, INT64_MAX);
  const int type = o.has("type") ? static_cast<int>(to_int(o.values.at("type"), "--type", 1, 3)) : 1;
  const int64_t bet = o.has("bet") ? to_int(o.values.at("bet"), "--bet", 0, INT64_MAX) : 1;
  const bool specials = o.has("specials");
  srand48(seed);
  zanvik::engine e;
  zanvik::prepare_machine(e, machine);
  const bool drop = family_of(machine) == Family::drop_down;
  std::string buf;
  for (int64_t i = 0; i < count; ++i) {
    if (drop) {
      const std::vector<zanvik::result> steps = e.spin_inc(bet, type);
      int64_t total = 0;
      buf += "{\"steps\":[";
      for (size_t k = 0; k < steps.size(); ++k) {
        total += steps[k].payout;
        buf += (k ? ",{" : "{") + std::string("\"window\":") + window_json(steps[k].window) +
               ",\"payout\":" + std::to_string(steps[k].payout) + "}";
      }
      buf += "],\"payout\":" + std::to_string(total) + "}\n";
    } else {
      zanvik::spin_conf conf;
      conf.bet = bet;
      conf.spin_type = type;
      conf.family = 1;
      conf.with_specials = specials;
      const zanvik::result r = e.spin2(conf);
      buf += "{\"window\":" + window_json(r.window) + ",\"payout\":" + std::to_string(r.payout) + "}\n";
    }
    if (buf.size() > (1 << 16)) {
      write(out, buf);
      buf.clear();
    }
  }
  write(out, buf);
  return 0;
}

int cmd_par(const Options& o, std::FILE* out, std::FILE* err) {
  if (!o.has("machine")) throw UsageError("--machine is required (1 to 10, or all)");
  std::vector<int> machines;
  if (o.values.at("machine") == "all") {
    for (int m = 1; m <= zanvik::kMachineCount; ++m) machines.push_back(m);
  } else {
    machines.push_back(machine_arg(o));
  }
  SimOptions opt;
  if (o.has("spins")) opt.spins = static_cast<uint64_t>(to_int(o.values.at("spins"), "--spins", 1, INT64_MAX));
  const int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  opt.threads = o.has("threads") ? static_cast<int>(to_int(o.values.at("threads"), "--threads", 1, 1024)) : hw;
  if (o.has("seed")) opt.seed = static_cast<uint64_t>(to_int(o.values.at("seed"), "--seed", 0, INT64_MAX));
  const std::string format = o.has("format") ? o.values.at("format") : "text";
  if (format != "text" && format != "json" && format != "csv")
    throw UsageError("--format must be text, json or csv, got '" + format + "'");
  std::string plot = o.has("plot") ? o.values.at("plot") : "";
  if (o.has("plot") && plot.empty()) throw UsageError("--plot needs a file name");
  opt.progress = isatty(fileno(err)) != 0;

  std::vector<MachineSheet> sheets;
  for (int m : machines) {
    // The pools are shuffled as the game shuffles them after srand48(seed).
    srand48(static_cast<long>(opt.seed));
    zanvik::engine e;
    zanvik::prepare_machine(e, m);
    std::string why;
    std::optional<Kernel> k = Kernel::compile(e, family_of(m), &why);
    if (!k) {
      std::fprintf(err, "mzo-slot: machine %d cannot be simulated: %s\n", m, why.c_str());
      return 1;
    }
    if (opt.progress) std::fprintf(err, "machine %d\n", m);
    const SimAcc acc = simulate(*k, opt);
    sheets.push_back(build_sheet(m, *k, acc, opt));
  }
  if (format == "json") {
    write(out, sheets_json(sheets));
  } else if (format == "csv") {
    write(out, sheets_csv(sheets));
  } else {
    for (size_t i = 0; i < sheets.size(); ++i) write(out, (i ? "\n" : "") + sheet_text(sheets[i]));
  }
  if (!plot.empty()) {
    std::FILE* f = std::fopen(plot.c_str(), "w");
    if (!f) {
      std::fprintf(err, "mzo-slot: cannot write %s\n", plot.c_str());
      return 1;
    }
    const std::string svg = win_distribution_svg(sheets);
    const bool ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    if (std::fclose(f) != 0 || !ok) {
      std::fprintf(err, "mzo-slot: cannot write %s\n", plot.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

std::string usage_text() {
  return R"(mzo-slot: the machine designers' tool for the ten slot machines.

Usage:
  mzo-slot eval --machine N --window "c,c,c;c,c,c;c,c,c;c,c,c;c,c,c" [--bet B] [--collect CODE]
  mzo-slot spin --machine N --seed S --count K [--type 1|2|3] [--specials] [--bet B]
  mzo-slot par  --machine N|all [--spins K] [--threads T] [--seed S] [--format text|json|csv] [--plot FILE.svg]
  mzo-slot --help

Machines 1, 3, 5 and 7 are drop-down (4 rows, 50 paylines); 2, 4, 6, 8, 9 and 10 roll-down
(3 rows, 20 paylines). Symbols: 1-9 ordinary, 10 wild, 11 scatter, 12 bonus.

eval   Evaluates one window with engine::spin_debug. --window holds one comma list of codes per
       reel (top to bottom), reels separated by ';', exactly one code per row. --bet is the bet
       per line (default 1); --collect adds the mission collection combination for CODE.
       Prints {"payout","five_of_kind","outcomes":[{"payline","payout","is_win","codeline",
       "lookline"}],"wincombs":[{"code","numb","cells":[[index,column]]}]}; "payline" is the
       line's number in the machine's payline list, outcomes come in the engine's order.

spin   srand48(S), sets the machine up as the play scene does (the pool shuffle draws), then K
       spins, one JSON line each. Roll-down: engine::spin2 with {bet, type, family 1,
       --specials, no forced symbols}: {"window":[[reel 0 top to bottom],...],"payout":P}.
       Drop-down: engine::spin_inc(bet, type), which places specials unless type is 3 and
       ignores --specials: {"steps":[{"window":...,"payout":P},...],"payout":TOTAL}.

par    A PAR sheet per machine, as the game plays it: a paid spin places specials with chance
       1/4 (levels 1-3), 1/5 (4-9) or 1/6 (10-45) on roll-down machines and always on drop-down
       machines; 3+ scatters award 10 free spins at the same bet without specials; 3+ bonus
       symbols open the bonus wheel, which pays its final sum times the total bet (the player
       picks a button at random per press). Defaults: --spins 10000000, --threads all cores,
       --seed 1, --format text. Spins run in chunks of 65536 with a seed of their own per chunk,
       so a seed gives the same sheet whatever the thread count. --plot writes an SVG chart of
       the win distribution. Progress goes to standard error when it is a terminal.

       Figures (JSON keys; each figure is {"value","exact","ci95":[lo,hi]}, exact ones add
       "simulated":{"value","ci95"} and "within_ci"; amounts are per total bet):
         line_rtp_without_specials, line_rtp_with_specials   line pays of one spin
         free_spin_trigger_rate, bonus_trigger_rate          per spin with specials
         free_spin_series_value                              value of one 10-spin series
         bonus_wheel_expected_sum {left,right,random}        final wheel sum per button policy
         specials_chance {band}                              chance of specials per paid spin
         rtp {band}                                          total RTP, features included
         free_spins_per_paid_spin, bonus_games_per_paid_spin {band}
         hit_frequency, volatility, mega_win_rate, five_of_kind_rate {band}
         largest_win                                         in total bets
         win_distribution [{bin,from,to,rate{band}}]         return of a paid spin, total bets
         cascade_depth [{steps,or_more,rate{band}}]          drop-down machines
         combinations [{code,type,count,multiple,hits_per_spin{band},rtp_contribution{band},
                        rtp_share{band}}]
         exact_figures, exact_within_ci, combination_figures, combination_within_ci
       Bands: levels_1_3, levels_4_9, levels_10_45. With --machine all the JSON is
       {"machines":[...]}. Exact: roll-down line pays, trigger rates, the bonus wheel, and what
       follows from them (series value, total RTP, combinations on roll-down machines).

Exit codes: 0 success, 1 failure (e.g. a file that cannot be written), 2 bad arguments.
)";
}

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  try {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
      write(out, usage_text());
      return 0;
    }
    for (const std::string& a : args)
      if (a == "--help" || a == "-h") {
        write(out, usage_text());
        return 0;
      }
    if (args.empty()) throw UsageError("no command given");
    const std::string& cmd = args[0];
    if (cmd == "eval") return cmd_eval(parse(args, {{"machine", true}, {"window", true}, {"bet", true}, {"collect", true}}), out);
    if (cmd == "spin")
      return cmd_spin(parse(args, {{"machine", true}, {"seed", true}, {"count", true}, {"type", true}, {"specials", false}, {"bet", true}}),
                      out);
    if (cmd == "par")
      return cmd_par(parse(args, {{"machine", true}, {"spins", true}, {"threads", true}, {"seed", true}, {"format", true}, {"plot", true}}),
                     out, err);
    throw UsageError("unknown command '" + cmd + "'");
  } catch (const UsageError& e) {
    std::fprintf(err, "mzo-slot: %s\nTry 'mzo-slot --help'.\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(err, "mzo-slot: %s\n", e.what());
    return 1;
  }
}

}  // namespace slotmath
