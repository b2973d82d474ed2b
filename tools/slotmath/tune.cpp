#include "tune.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>

#include "slot/evaluation.h"

namespace slotmath {
namespace {

constexpr long kMaxWeight = 100000;
constexpr long kMaxFactor = 100000;  // per cent

std::vector<int> ints(const std::string& s) { return zanvik::utils2::str_2_vint(s, ","); }

std::string join(const std::vector<int>& v) {
  std::string o;
  for (size_t i = 0; i < v.size(); ++i) o += (i ? "," : "") + std::to_string(v[i]);
  return o;
}

MachineConfig with_parameter(const MachineConfig& base, const TuneRequest& req, long p, std::string* changed) {
  MachineConfig c = base;
  if (req.vary == TuneRequest::Vary::weight) {
    const std::vector<int> codes = ints(c.codes);
    std::vector<int> w = ints(c.weights);
    for (size_t i = 0; i < codes.size() && i < w.size(); ++i)
      if (codes[i] == req.symbol) w[i] = static_cast<int>(p);
    c.weights = join(w);
    if (changed) *changed = "weights " + c.weights;
  } else {
    std::string pays;
    for (CombConfig& comb : c.line_combinations) {
      if (comb.code != req.symbol) continue;
      std::vector<int> m = ints(comb.multiples);
      for (int& v : m) v = static_cast<int>(std::llround(static_cast<long double>(v) * p / 100.0L));
      comb.multiples = join(m);
      pays += (pays.empty() ? "" : "; ") + std::string("counts ") + comb.counts + " pay " + comb.multiples;
    }
    if (changed) *changed = "pays of symbol " + std::to_string(req.symbol) + ": " + pays;
  }
  return c;
}

struct Evaluation {
  Figure figure;
  bool ok = false;
};

// The figure for one parameter value. With `spins` = 0 only exact figures are computed.
Evaluation evaluate(const MachineConfig& c, const TuneRequest& req, const SimOptions& base_opt, uint64_t spins) {
  srand48(static_cast<long>(base_opt.seed));
  zanvik::engine e;
  configure(e, c);
  std::optional<Kernel> k = Kernel::compile(e, c.family);
  Evaluation ev;
  if (!k) return ev;
  SimOptions opt = base_opt;
  opt.spins = spins;
  opt.progress = false;
  SimAcc acc;
  acc.init(k->combs().size());
  if (spins > 0) acc = simulate(*k, opt);
  const MachineSheet s = build_sheet(c.machine, *k, acc, opt);
  const int band = c.family == Family::roll_down ? 2 : 0;
  ev.figure = req.line_rtp ? s.line_rtp_without_specials : s.bands[band].rtp;
  ev.ok = true;
  return ev;
}

}  // namespace

std::optional<TuneResult> tune_machine(const MachineConfig& base, const TuneRequest& req, const SimOptions& opt,
                                       std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<TuneResult> {
    if (error) *error = why;
    return std::nullopt;
  };
  TuneResult r;
  long lo = 0, hi = 0;
  if (req.vary == TuneRequest::Vary::weight) {
    const std::vector<int> codes = ints(base.codes), w = ints(base.weights);
    size_t i = 0;
    while (i < codes.size() && codes[i] != req.symbol) ++i;
    if (i == codes.size() || i >= w.size()) return fail("--symbol " + std::to_string(req.symbol) + ": the machine has no such symbol");
    r.original = w[i];
    hi = kMaxWeight;
  } else {
    bool any = false;
    for (const CombConfig& c : base.line_combinations) any |= c.code == req.symbol;
    if (!any) return fail("--symbol " + std::to_string(req.symbol) + ": the machine has no line pays for it");
    r.original = 100;
    hi = kMaxFactor;
  }
  // Exact figures when the machine has them: then the search costs no simulation.
  const Evaluation probe = evaluate(base, req, opt, 0);
  if (!probe.ok) return fail("the machine cannot be simulated");
  const bool exact = probe.figure.exact;
  const uint64_t search_spins = exact ? 0 : opt.spins;
  auto value = [&](long p) {
    const Evaluation ev = evaluate(with_parameter(base, req, p, nullptr), req, opt, search_spins);
    return ev.ok ? static_cast<double>(ev.figure.value) : NAN;
  };
  // Bisection on a monotone figure: its direction from the ends of the range.
  double vlo = value(lo), vhi = value(hi);
  const bool rising = vhi >= vlo;
  r.bracketed = rising ? (vlo <= req.target && req.target <= vhi) : (vhi <= req.target && req.target <= vlo);
  while (hi - lo > 1) {
    const long mid = lo + (hi - lo) / 2;
    const double v = value(mid);
    if ((v < req.target) == rising) {
      lo = mid;
      vlo = v;
    } else {
      hi = mid;
      vhi = v;
    }
  }
  r.parameter = std::fabs(vlo - req.target) <= std::fabs(vhi - req.target) ? lo : hi;
  r.config = with_parameter(base, req, r.parameter, &r.changed);
  r.reached = evaluate(r.config, req, opt, opt.spins).figure;
  r.figure_name = req.line_rtp ? "line RTP without specials"
                               : base.family == Family::roll_down ? "total RTP, levels 10-45" : "total RTP, all levels";
  return r;
}

std::string tune_text(const TuneResult& r, const TuneRequest& req) {
  char buf[512];
  std::string o;
  const char* what = req.vary == TuneRequest::Vary::weight ? "weight" : "pay factor (per cent)";
  std::snprintf(buf, sizeof buf, "Tuned %s of symbol %d: %ld (was %ld)\n", what, req.symbol, r.parameter, r.original);
  o += buf;
  if (!r.bracketed) o += "No value in range reaches the target; this is the closest.\n";
  std::snprintf(buf, sizeof buf, "%s: %.9Lf%s, target %.9f; simulated %.9Lf [%.9Lf, %.9Lf]\n", r.figure_name.c_str(),
                r.reached.value, r.reached.exact ? " exact" : "", req.target, r.reached.sim, r.reached.sim_lo,
                r.reached.sim_hi);
  o += buf;
  o += "Changed: " + r.changed + "\n";
  o += "Machine file:\n" + config_text(r.config);
  return o;
}

}  // namespace slotmath
