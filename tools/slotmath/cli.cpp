/*
 * Turns a command line into one of five jobs on a slot machine: value one window, replay seeded
 * spins, simulate or tune a machine, join partial sums, or write a machine file. run_cli lets
 * CLI11 bind option texts to small argument structs, and the cmd_ functions check those texts and
 * do the work. A machine comes from a number or a file, is set up as an engine and, for
 * simulation, compiled into a Kernel. Bad input is thrown as UsageError and a failed action as
 * Failure, which run_cli turns into messages and exit codes 2 and 1.
 */
#include "cli.h"

#include <json/reader.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "config.h"
#include "kernel.h"
#include "par.h"
#include "report.h"
#include "slot/evaluation.h"
#include "slot/machines.h"
#include "tune.h"

namespace slotmath {
namespace {

// Exit code 2, with a hint to the help: wrong arguments, or an input file that cannot be used.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Exit code 1: the request was well formed but could not be carried out, such as an output that
// cannot be written.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Written by par and compared literally by merge, so a change in the layout of partials needs a
// new text here to have older ones refused.
constexpr const char* kPartialFormat = "mzo-slot partial 1";

// Takes the whole text or nothing: from_chars skips no blanks and accepts no plus sign, so " 5",
// "+5" and "5x" are refused, and so is an empty text. The limits lo and hi are themselves allowed
// values.
int64_t to_int(const std::string& text, const std::string& what, int64_t lo, int64_t hi) {
  int64_t v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto [p, ec] = std::from_chars(b, e, v);
  const std::string range = "between " + std::to_string(lo) + " and " + std::to_string(hi);
  // from_chars reports overflow after passing over the digits, so p == e means a well-formed
  // number that is too large, and the message gives the range. With trailing text it falls through
  // to the message below.
  if (ec == std::errc::result_out_of_range && p == e)
    throw UsageError(what + " must be " + range + "; " + text + " is beyond the 64-bit range");
  if (text.empty() || ec != std::errc() || p != e) throw UsageError(what + " must be an integer, got '" + text + "'");
  if (v < lo || v > hi) throw UsageError(what + " must be " + range + ", got " + text);
  return v;
}

void write(std::FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

// One line of JSON, since an empty indentation makes jsoncpp drop the line breaks. Members come
// out sorted by name, so equal values give equal texts; merge relies on this to compare machines.
std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// The folder of `path` exists and a file can be written there (checked before a long run).
void check_writable(const std::string& path, const std::string& option) {
  if (path.empty()) throw UsageError(option + " needs a file name");
  struct stat st {};
  // An existing target must itself be a writable file; the folder is looked at only for a new one.
  // An empty name is a usage error, the rest are failures.
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw Failure(option + ": " + path + " is a folder, not a file");
    if (access(path.c_str(), W_OK) != 0) throw Failure(option + ": " + path + " is not writable");
    return;
  }
  // The folder of m2.svg is ".", that of /m2.svg is "/" and that of out/m2.svg is out.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw Failure(option + ": folder " + dir + " does not exist");
  if (access(dir.c_str(), W_OK) != 0) throw Failure(option + ": folder " + dir + " is not writable");
}

void write_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw Failure("cannot write " + path);
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose flushes the buffer, so a full disk may show up only here. It stands first so that the
  // file is closed even after a short write.
  if (std::fclose(f) != 0 || !ok) throw Failure("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A machine to work on: built in, or from a machine file.
struct Machine {
  MachineConfig config;
  // Empty for a machine file, even when its label names a built-in one; set_up and compile_kernel
  // choose their path by this field.
  std::optional<int> builtin;
  std::optional<int> label;   // the sheet's "machine"
  std::vector<int> machines;  // built-in machines of the same mathematics
  std::string name;           // for messages
};

std::vector<int> sharing_of(const MachineConfig& c) {
  std::vector<int> out;
  for (int m = 1; m <= zanvik::kMachineCount; ++m)
    if (same_mathematics(c, builtin_config(m))) out.push_back(m);
  return out;
}

Machine builtin_machine(int m) {
  Machine x;
  x.config = builtin_config(m);
  x.builtin = m;
  x.label = m;
  x.machines = machines_sharing(m);
  x.name = "machine " + std::to_string(m);
  return x;
}

Machine file_machine(const std::string& path) {
  std::string why;
  std::optional<MachineConfig> c = load_config(path, &why);
  if (!c) throw UsageError(why);
  Machine x;
  x.config = *c;
  x.label = c->machine;
  x.machines = sharing_of(*c);
  x.name = path;
  return x;
}

struct MachineArgs {
  std::string machine, config;
};

// allow_all only changes the wording of a message. The word all never gets a machine here: to_int
// refuses it, and cmd_par deals with it before calling.
Machine machine_of(const MachineArgs& a, bool allow_all = false) {
  if (!a.machine.empty() && !a.config.empty()) throw UsageError("give --machine or --config, not both");
  if (!a.config.empty()) return file_machine(a.config);
  if (a.machine.empty()) throw UsageError(std::string("--machine is required (1 to 10") + (allow_all ? ", or all" : "") + ") unless --config names a machine file");
  return builtin_machine(static_cast<int>(to_int(a.machine, "--machine", 1, zanvik::kMachineCount)));
}

// Sets the engine up as the game does (built-in machines through the game's own set-up).
void set_up(zanvik::engine& e, const Machine& m, std::optional<int> collect = std::nullopt) {
  // A built-in machine takes its collection symbol through prepare_machine, while a machine from a
  // file is configured first and then given the collection combinations.
  if (m.builtin) {
    zanvik::prepare_machine(e, *m.builtin, collect);
    return;
  }
  configure(e, m.config);
  if (collect)
    zanvik::parser::prepare_wicombs(e.parser, *collect, zanvik::kCollectionType, zanvik::kCollectionCounts,
                                    zanvik::kCollectionMultiples);
}

Kernel compile_kernel(const zanvik::engine& e, const Machine& m) {
  std::string why;
  std::optional<Kernel> k = Kernel::compile(e, m.config.family, &why);
  // The same refusal has two exit codes: a built-in machine that cannot be compiled is a failure,
  // while a machine file is the user's input and so a usage error.
  if (!k) {
    if (m.builtin) throw Failure(m.name + " cannot be simulated: " + why);
    throw UsageError(m.name + ": the machine cannot be simulated: " + why);
  }
  return std::move(*k);
}

// Pools shuffled as the game shuffles them after srand48(seed).
Kernel kernel_for(const Machine& m, uint64_t seed) {
  // The seed has to be set before set_up, which draws from this generator to shuffle the pools.
  // par and merge both come through here, so the same machine and seed give them the same kernel.
  srand48(static_cast<long>(seed));
  zanvik::engine e;
  set_up(e, m);
  return compile_kernel(e, m);
}

// ---- eval ------------------------------------------------------------------------------------

// --window "c,c,c;c,c,c;..." : one comma list per reel, each with exactly one code per row.
std::vector<std::string> parse_window(const std::string& text, const zanvik::engine& e) {
  // The strings are returned as written, blanks included; the codes are only checked here. The
  // engine must already be set up, because its reel count, row count and symbols are the limits.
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
      size_t b = s, end = comma == std::string::npos ? r.size() : comma;
      // Trim by moving the ends, not by erasing one character at a time.
      while (b < end && r[b] == ' ') ++b;
      while (end > b && r[end - 1] == ' ') --end;
      const std::string piece = r.substr(b, end - b);
      // An empty piece, as in "1,,2", reaches to_int and is refused there. Reels are numbered from
      // 0 in the messages.
      const int code = static_cast<int>(to_int(piece, "symbol code '" + piece + "' on reel " + std::to_string(i), 0, 1 << 30));
      if (!e.spinner.by_code.count(code))
        throw UsageError("reel " + std::to_string(i) + ": the machine has no symbol " + std::to_string(code));
      ++count;
      // One code too many is enough to refuse the reel, so the rest is not read and the message
      // says "more" instead of a number.
      if (count > e.spinner.rows) break;
      if (comma == std::string::npos) break;
      s = comma + 1;
    }
    if (count != e.spinner.rows)
      throw UsageError("reel " + std::to_string(i) + " of --window needs " + std::to_string(e.spinner.rows) +
                       " codes, got " + (count > e.spinner.rows ? "more" : std::to_string(count)));
  }
  return reels;
}

Json::Value window_value(const zanvik::window& w) {
  Json::Value o(Json::arrayValue);
  for (const zanvik::reel& r : w.reels) {
    Json::Value reel(Json::arrayValue);
    for (const zanvik::symbol& s : r.symbols) reel.append(s.code);
    o.append(reel);
  }
  return o;
}

struct EvalArgs {
  MachineArgs m;
  std::string window, bet, collect;
  // Tells --window with an empty text from no --window at all; the first goes on to parse_window.
  bool window_given = false;
};

int cmd_eval(const EvalArgs& a, std::FILE* out) {
  const Machine m = machine_of(a.m);
  if (!a.window_given) throw UsageError("--window is required");
  const int64_t bet = a.bet.empty() ? 1 : to_int(a.bet, "--bet", 0, INT64_MAX);
  std::optional<int> collect;
  if (!a.collect.empty()) collect = static_cast<int>(to_int(a.collect, "--collect", 1, 1 << 30));
  zanvik::engine e;
  set_up(e, m, collect);
  const std::vector<std::string> reels = parse_window(a.window, e);
  const zanvik::result r = e.spin_debug(reels, bet);
  std::vector<bool> used(e.parser.paylines.size(), false);
  Json::Value o;
  o["payout"] = Json::Int64{r.payout};
  o["five_of_kind"] = r.five_of_kind;
  o["outcomes"] = Json::Value(Json::arrayValue);
  for (const zanvik::outcome& oc : r.outcomes) {
    int number = -1;
    for (size_t l = 0; l < e.parser.paylines.size(); ++l)
      if (!used[l] && e.parser.paylines[l] == oc.payline) {
        used[l] = true;
        number = static_cast<int>(l);
        break;
      }
    Json::Value j;
    j["payline"] = number;
    j["payout"] = Json::Int64{oc.payout};
    j["is_win"] = oc.is_win;
    j["codeline"] = Json::Value(Json::arrayValue);
    for (const zanvik::usymbol& c : oc.codeline) {
      Json::Value cell(Json::arrayValue);
      cell.append(c.type);
      cell.append(c.code);
      j["codeline"].append(cell);
    }
    j["lookline"] = Json::Value(Json::arrayValue);
    for (int v : oc.lookline) j["lookline"].append(v);
    o["outcomes"].append(j);
  }
  o["wincombs"] = Json::Value(Json::arrayValue);
  for (const zanvik::wicombination& w : r.wincombs) {
    Json::Value j;
    j["code"] = w.code;
    j["numb"] = w.numb;
    j["cells"] = Json::Value(Json::arrayValue);
    for (const auto& c : w.cells) {
      Json::Value cell(Json::arrayValue);
      cell.append(c.index);
      cell.append(c.column);
      j["cells"].append(cell);
    }
    o["wincombs"].append(j);
  }
  write(out, compact(o) + "\n");
  return 0;
}

// ---- spin ------------------------------------------------------------------------------------

struct SpinArgs {
  MachineArgs m;
  std::string seed, count, type, bet;
  bool specials = false;
};

int cmd_spin(const SpinArgs& a, std::FILE* out) {
  const Machine m = machine_of(a.m);
  if (a.seed.empty()) throw UsageError("--seed is required");
  if (a.count.empty()) throw UsageError("--count is required");
  // srand48 uses 32 bits of the seed, so the range takes both signed and unsigned spellings: -1
  // and 4294967295 start the same sequence.
  const long seed = static_cast<long>(to_int(a.seed, "--seed", INT32_MIN, UINT32_MAX));
  const int64_t count = to_int(a.count, "--count", 0, INT64_MAX);
  const int type = a.type.empty() ? 1 : static_cast<int>(to_int(a.type, "--type", 1, 3));
  const int64_t bet = a.bet.empty() ? 1 : to_int(a.bet, "--bet", 0, INT64_MAX);
  // Seeded before set_up, because the set-up draws from the same generator; in the other order the
  // spins would not follow from the seed.
  srand48(seed);
  zanvik::engine e;
  set_up(e, m);
  const bool drop = m.config.family == Family::drop_down;
  std::string buf;
  for (int64_t i = 0; i < count; ++i) {
    Json::Value o;
    if (drop) {
      int64_t total = 0;
      o["steps"] = Json::Value(Json::arrayValue);
      // A drop-down spin is a cascade: each result is one step with its own window, and the payout
      // of the whole spin is the sum over the steps.
      for (const zanvik::result& r : e.spin_inc(bet, type)) {
        total += r.payout;
        Json::Value step;
        step["window"] = window_value(r.window);
        step["payout"] = Json::Int64{r.payout};
        o["steps"].append(step);
      }
      o["payout"] = Json::Int64{total};
    } else {
      zanvik::spin_conf conf;
      conf.bet = bet;
      conf.spin_type = type;
      conf.family = 1;
      conf.with_specials = a.specials;
      const zanvik::result r = e.spin2(conf);
      o["window"] = window_value(r.window);
      o["payout"] = Json::Int64{r.payout};
    }
    buf += compact(o) + "\n";
    // Output goes out in blocks of a little over 65536 bytes, so a huge count neither writes line
    // by line nor holds the whole replay in memory. The write after the loop sends the rest.
    if (buf.size() > (1 << 16)) {
      write(out, buf);
      buf.clear();
    }
  }
  write(out, buf);
  return 0;
}

// ---- export ----------------------------------------------------------------------------------

int cmd_export(const MachineArgs& a, std::FILE* out) {
  if (!a.config.empty()) throw UsageError("export writes a built-in machine: give --machine N");
  write(out, config_text(machine_of(a).config));
  return 0;
}

// ---- par and merge ---------------------------------------------------------------------------

struct ParArgs {
  MachineArgs m;
  std::string spins, threads, seed, format = "text", plot, chunks, partial;
  // format has a default, so its text cannot show whether the option was given; --partial needs to
  // know.
  bool format_given = false;
  std::string target_rtp, vary, symbol;
  bool line_rtp = false;
};

struct Output {
  std::string format = "text", plot;
};

Output output_of(const std::string& format, const std::string& plot, bool plot_given) {
  // Called before any simulation, so that a mistyped format or an unwritable plot does not cost a
  // long run. plot_given lets --plot with an empty name be refused instead of ignored.
  if (format != "text" && format != "json" && format != "csv")
    throw UsageError("--format must be text, json or csv, got '" + format + "'");
  if (plot_given) check_writable(plot, "--plot");
  return {format, plot};
}

void print_sheets(const std::vector<MachineSheet>& sheets, const Output& o, std::FILE* out) {
  if (o.format == "json") {
    write(out, sheets_json(sheets));
  } else if (o.format == "csv") {
    write(out, sheets_csv(sheets));
  } else {
    for (size_t i = 0; i < sheets.size(); ++i) write(out, (i ? "\n" : "") + sheet_text(sheets[i]));
  }
  if (!o.plot.empty()) write_file(o.plot, win_distribution_svg(sheets));
}

MachineSheet sheet_of(const Machine& m, const Kernel& k, const SimAcc& acc, const SimOptions& opt) {
  MachineSheet s = build_sheet(m.label, k, acc, opt);
  s.machines = m.machines;
  return s;
}

// Checks the options up front, so that a long run does not end in a bad argument, and then takes
// one of three ways: tuning prints its result, a partial run writes its sums to a file, and
// otherwise a sheet is made for each machine and printed.
int cmd_par(const ParArgs& a, bool plot_given, std::FILE* out, std::FILE* err) {
  const bool all = a.m.machine == "all";
  std::vector<Machine> machines;
  if (all) {
    if (!a.m.config.empty()) throw UsageError("give --machine or --config, not both");
    // Machines of the same mathematics share one sheet.
    for (int m = 1; m <= zanvik::kMachineCount; ++m) {
      // Skips a machine that is already in the list of one taken before. The help says that 1 and
      // 5 share their mathematics, so 5 is left out once 1 is in.
      if (std::any_of(machines.begin(), machines.end(), [&](const Machine& x) {
            return std::find(x.machines.begin(), x.machines.end(), m) != x.machines.end();
          }))
        continue;
      machines.push_back(builtin_machine(m));
    }
  } else {
    machines.push_back(machine_of(a.m, true));
  }
  SimOptions opt;
  if (!a.spins.empty()) opt.spins = static_cast<uint64_t>(to_int(a.spins, "--spins", 1, INT64_MAX));
  const int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  opt.threads = a.threads.empty() ? hw : static_cast<int>(to_int(a.threads, "--threads", 1, 1024));
  if (!a.seed.empty()) opt.seed = static_cast<uint64_t>(to_int(a.seed, "--seed", 0, INT64_MAX));
  const bool partial = !a.partial.empty() || !a.chunks.empty();
  if (partial) {
    if (a.partial.empty()) throw UsageError("--chunks needs --partial FILE for the sums");
    if (a.chunks.empty()) throw UsageError("--partial needs --chunks A:B");
    if (all) throw UsageError("--partial takes one machine, not all");
    if (a.format_given || plot_given) throw UsageError("--partial writes sums only: --format and --plot belong to merge");
    const size_t colon = a.chunks.find(':');
    if (colon == std::string::npos) throw UsageError("--chunks must be A:B (first and last chunk), got '" + a.chunks + "'");
    // Chunks are numbered from 0 and both ends are included, so the highest is count - 1. A is the
    // lower limit for B, which refuses a reversed range; A equal to B plays one chunk.
    const uint64_t count = chunk_count(opt.spins);
    opt.first_chunk = static_cast<uint64_t>(to_int(a.chunks.substr(0, colon), "--chunks A", 0, static_cast<int64_t>(count - 1)));
    opt.last_chunk =
        static_cast<uint64_t>(to_int(a.chunks.substr(colon + 1), "--chunks B", static_cast<int64_t>(opt.first_chunk), static_cast<int64_t>(count - 1)));
    check_writable(a.partial, "--partial");
  }
  // One tuning option is enough to ask for tuning, so that a forgotten partner is reported rather
  // than the given one being ignored.
  const bool tuning = !a.target_rtp.empty() || !a.vary.empty() || !a.symbol.empty() || a.line_rtp;
  TuneRequest tune;
  if (tuning) {
    if (a.target_rtp.empty() || a.vary.empty() || a.symbol.empty())
      throw UsageError("tuning needs --target-rtp R, --vary weights|pays and --symbol S together");
    if (all || partial) throw UsageError("--target-rtp tunes one machine, without --partial");
    char* end = nullptr;
    // end shows what strtod took: end at the start means no number, and *end means text left over.
    // Writing !(target > 0) refuses NaN as well, and the limit of 100 refuses infinity.
    tune.target = std::strtod(a.target_rtp.c_str(), &end);
    if (end == a.target_rtp.c_str() || *end || !(tune.target > 0) || tune.target > 100)
      throw UsageError("--target-rtp must be a return above 0 (0.95 for 95 %), got '" + a.target_rtp + "'");
    if (a.vary != "weights" && a.vary != "pays") throw UsageError("--vary must be weights or pays, got '" + a.vary + "'");
    tune.vary = a.vary == "weights" ? TuneRequest::Vary::weight : TuneRequest::Vary::pays;
    tune.symbol = static_cast<int>(to_int(a.symbol, "--symbol", 0, 1 << 30));
    tune.line_rtp = a.line_rtp;
  }
  const Output o = partial ? Output{} : output_of(a.format, a.plot, plot_given);
  opt.progress = isatty(fileno(err)) != 0;

  if (tuning) {
    std::string why;
    const std::optional<TuneResult> t = tune_machine(machines[0].config, tune, opt, &why);
    if (!t) throw UsageError(why);
    write(out, tune_text(*t, tune));
    return 0;
  }

  std::vector<MachineSheet> sheets;
  for (const Machine& m : machines) {
    // kernel_for sets the seed again for each machine, so a machine gets the same pools whether it
    // runs alone or among all.
    const Kernel k = kernel_for(m, opt.seed);
    if (opt.progress) std::fprintf(err, "%s\n", m.name.c_str());
    const SimAcc acc = simulate(k, opt);
    if (partial) {
      // The whole configuration goes into the partial, not a machine number, so merge can rebuild
      // the kernel from the partials alone. Seed and spins are those of the full run; chunks tells
      // which share of it the sums hold.
      Json::Value p;
      p["format"] = kPartialFormat;
      p["config"] = config_json(m.config);
      p["seed"] = Json::UInt64{opt.seed};
      p["spins"] = Json::UInt64{opt.spins};
      p["chunks"].append(Json::UInt64{opt.first_chunk});
      p["chunks"].append(Json::UInt64{std::min(opt.last_chunk, chunk_count(opt.spins) - 1)});
      p["sums"] = acc_json(acc);
      write_file(a.partial, compact(p) + "\n");
      // Ends inside the loop: a partial run has one machine, since all was refused.
      return 0;
    }
    sheets.push_back(sheet_of(m, k, acc, opt));
  }
  print_sheets(sheets, o, out);
  return 0;
}

// One partial read back and checked, apart from its sums: those stay as JSON until a kernel tells
// how many combinations they must have.
struct PartialFile {
  std::string path;
  MachineConfig config;
  std::string config_key;
  uint64_t seed = 0, spins = 0, first = 0, last = 0;
  Json::Value sums;
};

PartialFile read_partial(const std::string& path) {
  const std::string text = read_file(path);
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value root;
  std::string errs;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errs) || !root.isObject())
    throw UsageError(path + ": not a partial written by mzo-slot par --partial");
  if (root["format"] != kPartialFormat) throw UsageError(path + ": format must be \"" + std::string(kPartialFormat) + "\"");
  PartialFile p;
  p.path = path;
  std::string why;
  // parse_config takes text, so the member is written out again. The same text is kept as
  // config_key, and partials of one run must have equal keys.
  std::optional<MachineConfig> c = parse_config(compact(root["config"]), &why);
  if (!c) throw UsageError(path + ": config." + why);
  p.config = *c;
  p.config_key = compact(root["config"]);
  if (!root["seed"].isUInt64() || !root["spins"].isUInt64() || root["spins"].asUInt64() == 0)
    throw UsageError(path + ": seed and spins must be whole numbers");
  p.seed = root["seed"].asUInt64();
  p.spins = root["spins"].asUInt64();
  const Json::Value& ch = root["chunks"];
  // Type and size are tested before the elements are read. cmd_merge counts on first <= last, and
  // on last lying inside the run, when it works out gaps and spins.
  if (!ch.isArray() || ch.size() != 2 || !ch[0].isUInt64() || !ch[1].isUInt64() || ch[0].asUInt64() > ch[1].asUInt64() ||
      ch[1].asUInt64() >= chunk_count(p.spins))
    throw UsageError(path + ": chunks must be [first, last] within the run");
  p.first = ch[0].asUInt64();
  p.last = ch[1].asUInt64();
  p.sums = root["sums"];
  return p;
}

std::string range_text(uint64_t a, uint64_t b) { return std::to_string(a) + ":" + std::to_string(b); }

struct MergeArgs {
  std::vector<std::string> files;
  std::string format = "text", plot;
};

// Makes sure that the partials are of one run and cover each chunk once before any sum is added,
// since totals cannot show afterwards what was doubled or left out. Then it rebuilds the kernel,
// adds the sums and prints the sheet.
int cmd_merge(const MergeArgs& a, bool plot_given, std::FILE* out) {
  if (a.files.empty()) throw UsageError("merge needs the partial files");
  const Output o = output_of(a.format, a.plot, plot_given);
  std::vector<PartialFile> parts;
  for (const std::string& f : a.files) parts.push_back(read_partial(f));
  for (const PartialFile& p : parts)
    if (p.config_key != parts[0].config_key || p.seed != parts[0].seed || p.spins != parts[0].spins)
      throw UsageError(p.path + " belongs to another run than " + parts[0].path + " (machine, seed or spins differ)");
  // Sorts pointers by first chunk, so the partials can be given in any order while parts keeps the
  // order of the command line. parts must not grow after this, or the pointers would dangle.
  std::vector<const PartialFile*> order;
  for (const PartialFile& p : parts) order.push_back(&p);
  std::sort(order.begin(), order.end(), [](const PartialFile* x, const PartialFile* y) { return x->first < y->first; });
  // next is the first chunk not yet covered. With 12 chunks and partials 0:3 and 6:9, next goes to
  // 4 and then to 10, and the gaps noted are 4:5 and 10:11.
  uint64_t next = 0;
  std::vector<std::string> missing;
  for (size_t i = 0; i < order.size(); ++i) {
    const PartialFile& p = *order[i];
    // Comparing with the neighbour is enough, because the list is sorted and an earlier overlap
    // has already thrown.
    if (i > 0 && p.first <= order[i - 1]->last)
      throw UsageError("chunks " + range_text(p.first, p.last) + " (" + p.path + ") overlap chunks " +
                       range_text(order[i - 1]->first, order[i - 1]->last) + " (" + order[i - 1]->path + ")");
    if (p.first > next) missing.push_back(range_text(next, p.first - 1));
    next = p.last + 1;
  }
  const uint64_t count = chunk_count(parts[0].spins);
  if (next < count) missing.push_back(range_text(next, count - 1));
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    throw UsageError("chunks " + list + " of the run's 0:" + std::to_string(count - 1) + " are missing");
  }
  // builtin is not set, so the kernel comes from the configuration in the partial, even when it
  // equals a built-in machine.
  Machine m;
  m.config = parts[0].config;
  m.label = m.config.machine;
  m.machines = sharing_of(m.config);
  m.name = parts[0].path;
  const Kernel k = kernel_for(m, parts[0].seed);
  SimAcc total;
  total.init(k.combs().size());
  if (parts.size() > 10000) throw UsageError("merge takes at most 10000 partial files");
  for (const PartialFile& p : parts) {
    SimAcc acc;
    std::string why;
    if (!acc_from_json(p.sums, k.combs().size(), acc, &why)) throw UsageError(p.path + ": " + why);
    // Its spins must be exactly those of its chunks.
    const uint64_t expected = std::min(p.spins, (p.last + 1) * kChunkSpins) - p.first * kChunkSpins;
    const uint64_t counted = acc.strata[0].spins + acc.strata[1].spins;
    // Stratum 0 is tested by itself because the sum of two 64-bit counts can wrap round to the
    // expected number; once it is at most expected, no wrapped sum can match.
    if (acc.strata[0].spins > expected || counted != expected)
      throw UsageError(p.path + ": holds " + std::to_string(counted) + " spins, its chunks " + range_text(p.first, p.last) +
                       " have " + std::to_string(expected));
    total.merge(acc);
  }
  SimOptions opt;
  opt.seed = parts[0].seed;
  opt.spins = parts[0].spins;
  print_sheets({sheet_of(m, k, total, opt)}, o, out);
  return 0;
}

// CLI11's messages, in the words of the rest of the tool.
std::string parse_message(const CLI::ParseError& e, const CLI::App& sub, const std::vector<std::string>& args) {
  // CLI11's wording is matched by fragments, and when none fits, its own message is passed on.
  // Other wording from the library therefore still gives a message, only a plainer one.
  const std::string what = e.what();
  // Cuts out the first option name: "--bet: 1 required" gives "--bet", and a text without one
  // gives an empty string.
  auto option_in = [](const std::string& text) {
    const size_t at = text.find("--");
    if (at == std::string::npos) return std::string();
    size_t end = at;
    while (end < text.size() && text[end] != ':' && text[end] != ' ' && text[end] != ',') ++end;
    return text.substr(at, end - at);
  };
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    // Unknown options go first, because the value after one could look like a stray word. args[0]
    // is the command, so the search starts at 1, and "--foo=3" is looked up as "--foo".
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string name = args[i].substr(0, args[i].find('='));
      if (name.rfind("--", 0) == 0 && sub.get_option_no_throw(name) == nullptr)
        return "unknown option '" + name + "' for '" + sub.get_name() + "'";
    }
    // A word counts as stray when it is the first argument, or when what stands before it is not
    // an option waiting for a value. In "--bet 5 x" the 5 is passed over and x is named; in
    // "--bet=2 5" the 5 is named.
    for (size_t i = 1; i < args.size(); ++i)
      if (args[i].rfind("-", 0) != 0 && (i == 1 || args[i - 1].rfind("--", 0) != 0 || args[i - 1].find('=') != std::string::npos))
        return "unexpected argument '" + args[i] + "'";
    return what;
  }
  const std::string option = option_in(what);
  if (what.find("required") != std::string::npos && what.find("missing") != std::string::npos && !option.empty())
    return "option '" + option + "' needs a value";
  if (what.find("At Most 1") != std::string::npos && !option.empty()) return "option '" + option + "' given twice";
  return what;
}

// Options are bound to the strings in m by reference, so m must live until the command has run.
// They stay text here and machine_of checks their range, which keeps the messages in one style.
void add_machine_options(CLI::App* sub, MachineArgs& m, bool allow_all, bool allow_file = true) {
  sub->add_option("--machine", m.machine, allow_all ? "built-in machine 1 to 10, or all" : "built-in machine 1 to 10")
      ->type_name(allow_all ? "N|all" : "N");
  if (allow_file) sub->add_option("--config", m.config, "machine file (JSON; write one with mzo-slot export)")->type_name("FILE");
}

}  // namespace

// A fixed text that no code fills in: the defaults, the chunk size and the groups of equal
// machines have to be kept in step by hand with SimOptions, kChunkSpins and the built-in machines.
std::string usage_text() {
  return R"(mzo-slot: the machine designers' tool for the ten slot machines and for machine files.

Usage:
  mzo-slot eval   --machine N | --config FILE  --window "c,c,c;c,c,c;..." [--bet B] [--collect CODE]
  mzo-slot spin   --machine N | --config FILE  --seed S --count K [--type 1|2|3] [--specials] [--bet B]
  mzo-slot par    --machine N|all | --config FILE  [--spins K] [--threads T] [--seed S]
                  [--format text|json|csv] [--plot FILE.svg] [--chunks A:B --partial FILE]
                  [--target-rtp R --vary weights|pays --symbol S [--line-rtp]]
  mzo-slot merge  FILE... [--format text|json|csv] [--plot FILE.svg]
  mzo-slot export --machine N
  mzo-slot COMMAND --help        the options of one command

Machines 1, 3, 5 and 7 drop down (4 rows, 50 paylines, winning symbols burst and new ones fall
in); 2, 4, 6, 8, 9 and 10 roll down (3 rows, 20 paylines). Symbols: 1-9 ordinary, 10 wild,
11 scatter (3+ give 10 free spins), 12 bonus (3+ open the bonus wheel). Machines 1 and 5, 3 and
7, 4 and 8, 9 and 10 share their mathematics; they differ only in their looks.

eval   What one window pays. --window lists the codes of each reel from top to bottom, reels
       separated by ';' (one code per row). --bet is the bet per line (default 1); --collect
       adds a symbol-collection mission for CODE. Prints one JSON line: "payout",
       "five_of_kind", "outcomes" (one per payline, best first: "payline" its number in the
       machine's list, "payout", "is_win", "codeline" as [type,code] cells, "lookline" 1 for the
       cells that count) and "wincombs" (window-wide wins: "code", "numb", "cells").
       Example: mzo-slot eval --machine 2 --window "10,1,2;10,3,4;10,5,6;10,7,8;10,9,1"
       (five wilds along the top line: 250 per line bet).

spin   Replays the game's own spins from a seed, one JSON line each, as the game's random
       generator would give them after the machine is set up. Roll-down machines:
       {"window":[[reel 0 top to bottom],...],"payout":P}; --specials places scatters and
       bonus symbols as a paid spin with specials does. Drop-down machines play the whole
       cascade: {"steps":[{"window":...,"payout":P},...],"payout":TOTAL}; specials are placed
       unless --type is 3 (a free spin). --type 1 normal, 2 auto, 3 free.
       Example: mzo-slot spin --machine 7 --seed 42 --count 3

par    The PAR sheet: what each machine returns, as the game plays it. A paid spin on a
       roll-down machine brings specials with chance 1/4 (levels 1-3), 1/5 (4-9) or 1/6
       (10-45); drop-down machines bring them on every paid spin (one band, "all levels").
       3+ scatters award 10 free spins at the same bet without specials; 3+ bonus symbols open
       the bonus wheel, which pays its final sum times the total bet (the player picks a button
       at random). Defaults: --spins 10000000, --threads all cores, --seed 1, --format text.
       One seed gives the same sheet whatever the thread count. --plot writes an SVG chart of
       the win distribution. Progress goes to standard error when it is a terminal.
       --chunks A:B --partial FILE plays only chunks A to B of the run (65536 spins each) and
       writes their raw sums to FILE, for runs spread over many machines; merge joins them.
       --target-rtp R --vary weights|pays --symbol S finds the weight of symbol S (or a factor
       on all pays of S) that brings the total RTP of levels 10-45 (with --line-rtp: the line
       RTP of a spin without specials) to R, and prints the machine file that does it.
       Example: mzo-slot par --machine 2 --spins 2000000 --plot m2.svg

       Figures (JSON keys; each is {"value","exact","ci95":[lo,hi]}; exact ones add
       "simulated":{"value","ci95"} and "within_ci"; amounts are per total bet):
         line_rtp_without_specials, line_rtp_with_specials   line pays of one spin
         free_spin_trigger_rate, bonus_trigger_rate          per spin with specials
         free_spin_series_value                              value of one 10-spin series
         bonus_wheel_expected_sum {left,right,random}        final wheel sum per button choice
         specials_chance {band}                              chance of specials per paid spin
         rtp {band}                                          total return, features included
         free_spins_per_paid_spin, bonus_games_per_paid_spin {band}
         hit_frequency, volatility, mega_win_rate, five_of_kind_rate {band}
         largest_win                                         in total bets
         win_distribution [{bin,from,to,rate{band}}]         win of a paid spin, total bets
         cascade_depth [{steps,or_more,rate{band}}]          drop-down machines
         combinations [{code,type,count,multiple,hits_per_spin{band},rtp_contribution{band},
                        rtp_share{band}}]
         exact_figures, exact_within_ci, combination_figures, combination_within_ci
       Bands: levels_1_3, levels_4_9, levels_10_45 (roll-down), all_levels (drop-down).
       "machines" lists every built-in machine the sheet holds for. With --machine all the
       JSON is {"machines":[...]}, one sheet per distinct mathematics.

merge  Joins the partial files of one run into its sheet, the same as one run over all chunks.
       Missing or overlapping chunk ranges are refused, naming them.
       Example: mzo-slot merge part-0.json part-1.json --format json

export Writes a built-in machine as a machine file (JSON), to edit and use with --config.
       Example: mzo-slot export --machine 4 > m4.json; mzo-slot par --config m4.json

Exit codes: 0 success, 1 failure (e.g. a file that cannot be written), 2 bad arguments or a
bad machine file.
)";
}

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  try {
    if (args.empty()) throw UsageError("no command given");
    // Help for the whole tool is answered here, before CLI11, whose own top-level help flag is
    // switched off below.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      write(out, usage_text());
      return 0;
    }
    CLI::App app{"mzo-slot: the machine designers' tool", "mzo-slot"};
    app.set_help_flag();
    app.require_subcommand(1, 1);
    // Declared before the options and kept until the command has run, because CLI11 writes the
    // option texts into them.
    EvalArgs ev;
    SpinArgs sp;
    ParArgs pa;
    MachineArgs ex;
    MergeArgs me;
    CLI::App* eval = app.add_subcommand("eval", "what one window pays");
    add_machine_options(eval, ev.m, false);
    CLI::Option* eval_window = eval->add_option("--window", ev.window, "codes per reel, top to bottom; reels separated by ';'")->type_name("CODES");
    eval->add_option("--bet", ev.bet, "bet per line (default 1)")->type_name("B");
    eval->add_option("--collect", ev.collect, "symbol code of a collection mission")->type_name("CODE");
    eval->footer("Example: mzo-slot eval --machine 2 --window \"10,1,2;10,3,4;10,5,6;10,7,8;10,9,1\"");
    CLI::App* spin = app.add_subcommand("spin", "replay the game's spins from a seed");
    add_machine_options(spin, sp.m, false);
    spin->add_option("--seed", sp.seed, "seed of the game's random generator")->type_name("S");
    spin->add_option("--count", sp.count, "number of spins")->type_name("K");
    spin->add_option("--type", sp.type, "1 normal, 2 auto, 3 free (default 1)")->type_name("1|2|3");
    spin->add_flag("--specials", sp.specials, "roll-down: place specials as a paid spin does");
    spin->add_option("--bet", sp.bet, "bet per line (default 1)")->type_name("B");
    spin->footer("Example: mzo-slot spin --machine 7 --seed 42 --count 3");
    CLI::App* par = app.add_subcommand("par", "the PAR sheet of a machine");
    add_machine_options(par, pa.m, true);
    par->add_option("--spins", pa.spins, "simulated paid spins (default 10000000)")->type_name("K");
    par->add_option("--threads", pa.threads, "threads (default: all cores)")->type_name("T");
    par->add_option("--seed", pa.seed, "seed of the run (default 1)")->type_name("S");
    CLI::Option* par_format = par->add_option("--format", pa.format, "text, json or csv (default text)")->type_name("text|json|csv");
    CLI::Option* par_plot = par->add_option("--plot", pa.plot, "SVG chart of the win distribution")->type_name("FILE.svg");
    par->add_option("--chunks", pa.chunks, "play chunks A:B of the run only (with --partial)")->type_name("A:B");
    par->add_option("--partial", pa.partial, "write the raw sums of the chunks to this file")->type_name("FILE");
    par->add_option("--target-rtp", pa.target_rtp, "tune the machine to this return (0.95 for 95 %)")->type_name("R");
    par->add_option("--vary", pa.vary, "what to tune: weights or pays")->type_name("weights|pays");
    par->add_option("--symbol", pa.symbol, "the symbol code whose weight or pays are tuned")->type_name("S");
    par->add_flag("--line-rtp", pa.line_rtp, "tune the line RTP without specials instead of the total RTP");
    par->footer("Example: mzo-slot par --machine 2 --spins 2000000 --plot m2.svg");
    CLI::App* merge = app.add_subcommand("merge", "join partial sums into the sheet");
    merge->add_option("files", me.files, "partial files written by par --partial")->type_name("FILE...");
    merge->add_option("--format", me.format, "text, json or csv (default text)")->type_name("text|json|csv");
    CLI::Option* merge_plot = merge->add_option("--plot", me.plot, "SVG chart of the win distribution")->type_name("FILE.svg");
    merge->footer("Example: mzo-slot merge part-0.json part-1.json --format json");
    CLI::App* exp = app.add_subcommand("export", "write a built-in machine as a machine file");
    // No --config here, so the parser refuses it as an unknown option; export writes built-in
    // machines.
    add_machine_options(exp, ex, false, false);
    exp->footer("Example: mzo-slot export --machine 4 > m4.json");
    for (CLI::App* sub : {eval, spin, par, merge, exp}) sub->set_help_flag("--help,-h", "the options of this command");

    // CLI11's parse on a vector takes the arguments from the back, so they are handed over in
    // reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      // CallForHelp is itself a ParseError, so it has to be caught before the general handler.
      for (CLI::App* sub : {eval, spin, par, merge, exp})
        if (sub->parsed()) {
          std::string help = sub->help();
          // The usage line is completed with the program's name. When the expected words are not
          // in the help, it goes out unchanged.
          const std::string usage = "Usage: " + sub->get_name();
          if (help.find(usage) != std::string::npos) help.replace(help.find(usage), usage.size(), "Usage: mzo-slot " + sub->get_name());
          write(out, help);
          return 0;
        }
      write(out, usage_text());
      return 0;
    } catch (const CLI::ParseError& e) {
      // Thrown again as UsageError, the message leaves through the outer handler with exit code 2.
      // When no subcommand was recognised, the first argument is the one to name.
      CLI::App* sub = nullptr;
      for (CLI::App* s : {eval, spin, par, merge, exp})
        if (s->parsed()) sub = s;
      if (!sub) throw UsageError("unknown command '" + args[0] + "'");
      throw UsageError(parse_message(e, *sub, args));
    }
    if (eval->parsed()) {
      ev.window_given = eval_window->count() > 0;
      return cmd_eval(ev, out);
    }
    if (spin->parsed()) return cmd_spin(sp, out);
    if (par->parsed()) {
      pa.format_given = par_format->count() > 0;
      return cmd_par(pa, par_plot->count() > 0, out, err);
    }
    if (merge->parsed()) return cmd_merge(me, merge_plot->count() > 0, out);
    if (exp->parsed()) return cmd_export(ex, out);
    throw UsageError("no command given");
  } catch (const UsageError& e) {
    // The order of the handlers matters: UsageError and Failure both derive from std::exception,
    // and behind the general handler a usage error would lose its hint and its exit code 2.
    std::fprintf(err, "mzo-slot: %s\nTry 'mzo-slot --help'.\n", e.what());
    return 2;
  } catch (const Failure& e) {
    std::fprintf(err, "mzo-slot: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(err, "mzo-slot: %s\n", e.what());
    return 1;
  }
}

}  // namespace slotmath
