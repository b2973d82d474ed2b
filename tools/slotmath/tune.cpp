#include "tune.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "slot/evaluation.h"

namespace slotmath {
namespace {

constexpr long kMaxWeight = 10000;  // the pool shuffle costs the square of the total weight
constexpr long kMaxFactor = 100000;  // per cent

std::vector<int> ints(const std::string& s) { return zanvik::utils2::str_2_vint(s, ","); }

std::string join(const std::vector<int>& v) {
  std::string o;
  for (size_t i = 0; i < v.size(); ++i) o += (i ? "," : "") + std::to_string(v[i]);
  return o;
}

// Starts from the base each time, so the rounding of one trial never carries into the next. The
// search passes a null changed, since only the final configuration needs the description.
MachineConfig with_parameter(const MachineConfig& base, const TuneRequest& req, long p, std::string* changed) {
  MachineConfig c = base;
  if (req.vary == TuneRequest::Vary::weight) {
    const std::vector<int> codes = ints(c.codes);
    std::vector<int> w = ints(c.weights);
    // Codes and weights pair up by position; a code listed twice gets the new weight in both
    // places.
    for (size_t i = 0; i < codes.size() && i < w.size(); ++i)
      if (codes[i] == req.symbol) w[i] = static_cast<int>(p);
    c.weights = join(w);
    if (changed) *changed = "weights " + c.weights;
  } else {
    std::string pays;
    for (CombConfig& comb : c.line_combinations) {
      if (comb.code != req.symbol) continue;
      std::vector<int> m = ints(comb.multiples);
      // Halves round away from zero: a pay of 5 becomes 8 at 150 per cent but stays 5 at 109.
      // Neighbouring factors can give identical pays, so the figure moves in steps.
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
  std::string kernel;  // the path that simulated it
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
  ev.kernel = k->lanes() && k->family() == Family::roll_down ? "spins in lanes, AVX-512"
              : k->simd()                                    ? "wide path, AVX-512"
                                                             : "portable path";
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
  using Clock = std::chrono::steady_clock;
  const Clock::time_point search_start = Clock::now();
  auto value = [&](long p) {
    ++r.evaluations;
    const Evaluation ev = evaluate(with_parameter(base, req, p, nullptr), req, opt, search_spins);
    return ev.ok ? static_cast<double>(ev.figure.value) : NAN;
  };
  // A figure need not be monotone in a weight (a symbol first crowds out better pays, then pays
  // itself): walk from the machine's own value towards the target with doubling steps until the
  // figure crosses it, then bisect that bracket.
  const long p0 = r.original;
  const double v0 = value(p0);
  long a = p0, b = p0;
  double va = v0, vb = v0;
  if (v0 != req.target) {
    const bool up = req.target > v0;
    const double v_next = p0 < hi ? value(p0 + 1) : NAN;
    int dir = p0 >= hi ? -1 : (v_next > v0) == up ? 1 : -1;
    if (dir < 0 && p0 <= lo) dir = 1;
    r.bracketed = false;
    for (long step = 1;; step *= 2) {
      b = std::clamp(a + dir * step, lo, hi);
      vb = value(b);
      if ((vb - req.target) * (va - req.target) <= 0) {
        r.bracketed = true;
        break;
      }
      if (b == lo || b == hi) break;
      a = b;
      va = vb;
    }
    while (r.bracketed && std::labs(b - a) > 1) {
      const long m = a + (b - a) / 2;
      const double vm = value(m);
      if ((vm - req.target) * (va - req.target) > 0) {
        a = m;
        va = vm;
      } else {
        b = m;
        vb = vm;
      }
    }
  }
  r.parameter = std::fabs(va - req.target) <= std::fabs(vb - req.target) ? a : b;
  r.config = with_parameter(base, req, r.parameter, &r.changed);
  const Clock::time_point check_start = Clock::now();
  const Evaluation reached = evaluate(r.config, req, opt, opt.spins);
  r.reached = reached.figure;
  r.kernel = reached.kernel;
  r.search_spins = search_spins;
  r.check_spins = opt.spins;
  r.search_seconds = std::chrono::duration<double>(check_start - search_start).count();
  r.check_seconds = std::chrono::duration<double>(Clock::now() - check_start).count();
  r.figure_name = req.line_rtp ? "line RTP without specials"
                               : base.family == Family::roll_down ? "total RTP, levels 10-45" : "total RTP, all levels";
  return r;
}

Figure tune_figure(const MachineConfig& c, const TuneRequest& req, const SimOptions& opt) {
  const Evaluation probe = evaluate(c, req, opt, 0);
  return probe.ok && probe.figure.exact ? probe.figure : evaluate(c, req, opt, opt.spins).figure;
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
  if (r.search_spins > 0)
    std::snprintf(buf, sizeof buf, "Search: %d evaluations of %llu simulated spins each, %.2f s; ", r.evaluations,
                  static_cast<unsigned long long>(r.search_spins), r.search_seconds);
  else
    std::snprintf(buf, sizeof buf, "Search: %d evaluations of exact figures, %.2f s; ", r.evaluations, r.search_seconds);
  o += buf;
  std::snprintf(buf, sizeof buf, "check: %llu spins in %.2f s (%s)\n", static_cast<unsigned long long>(r.check_spins),
                r.check_seconds, r.kernel.c_str());
  o += buf;
  o += "Changed: " + r.changed + "\n";
  o += "Machine file:\n" + config_text(r.config);
  return o;
}

}  // namespace slotmath
