#include <gtest/gtest.h>

#include <cmath>

#include "config.h"
#include "slot/model.h"
#include "tune.h"

namespace slotmath {
namespace {

struct TuneCase {
  const char* name;
  int machine;
  TuneRequest::Vary vary;
  int symbol;
  bool line_rtp;
  double step;      // how far from the built-in figure the target lies
  uint64_t spins;   // simulated spins per evaluation where no exact figure exists
};

void PrintTo(const TuneCase& c, std::ostream* os) { *os << c.name; }

class Tuning : public ::testing::TestWithParam<TuneCase> {};

// Tunes a built-in machine to a chosen RTP, then the tuned machine back to the built-in RTP.
TEST_P(Tuning, ToAChosenRtpAndBack) {
  const TuneCase c = GetParam();
  const MachineConfig base = builtin_config(c.machine);
  TuneRequest req;
  req.vary = c.vary;
  req.symbol = c.symbol;
  req.line_rtp = c.line_rtp;
  SimOptions opt;
  opt.spins = c.spins;
  opt.threads = 2;
  const double origin = static_cast<double>(tune_figure(base, req, opt).value);
  ASSERT_GT(origin, 0);

  req.target = origin + c.step;
  std::string why;
  const std::optional<TuneResult> there = tune_machine(base, req, opt, &why);
  ASSERT_TRUE(there) << why;
  EXPECT_TRUE(there->bracketed);
  EXPECT_NE(there->parameter, there->original);
  // The search reports its cost: exact figures simulate nothing, the others opt.spins each.
  EXPECT_GE(there->evaluations, 3);
  EXPECT_EQ(there->search_spins, base.family == Family::roll_down ? 0u : c.spins);
  EXPECT_NE(tune_text(*there, req).find("Search: " + std::to_string(there->evaluations) + " evaluations"), std::string::npos);
  const double reached = static_cast<double>(there->reached.value);
  // The closest a whole-numbered parameter gets: no neighbour comes closer.
  for (long p : {there->parameter - 1, there->parameter + 1}) {
    TuneRequest at = req;
    MachineConfig neighbour = there->config;
    if (c.vary == TuneRequest::Vary::weight) {
      std::vector<int> codes = zanvik::utils2::str_2_vint(neighbour.codes, ","), w = zanvik::utils2::str_2_vint(neighbour.weights, ",");
      std::string list;
      for (size_t i = 0; i < w.size(); ++i) list += (i ? "," : "") + std::to_string(codes[i] == c.symbol ? static_cast<int>(p) : w[i]);
      neighbour.weights = list;
      EXPECT_GE(std::fabs(static_cast<double>(tune_figure(neighbour, at, opt).value) - req.target), std::fabs(reached - req.target) - 1e-12) << p;
    }
  }
  EXPECT_LT(std::fabs(reached - req.target), std::fabs(c.step) / 4);

  req.target = origin;
  const std::optional<TuneResult> back = tune_machine(there->config, req, opt, &why);
  ASSERT_TRUE(back) << why;
  if (c.vary == TuneRequest::Vary::weight) {
    EXPECT_EQ(back->parameter, there->original);
    EXPECT_TRUE(same_mathematics(back->config, base));
    EXPECT_NEAR(static_cast<double>(back->reached.value), origin, 1e-12);
  } else {
    // Pays are whole numbers: back within the step one per-cent of the factor makes.
    EXPECT_LT(std::fabs(static_cast<double>(back->reached.value) - origin), std::fabs(c.step) / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, Tuning,
    ::testing::Values(TuneCase{"Game2_total_rtp_by_weight_of_9", 2, TuneRequest::Vary::weight, 9, false, 0.05, 20000},
                      TuneCase{"Game6_line_rtp_by_weight_of_1", 6, TuneRequest::Vary::weight, 1, true, 0.03, 20000},
                      TuneCase{"Game4_total_rtp_by_pays_of_7", 4, TuneRequest::Vary::pays, 7, false, 0.1, 20000},
                      TuneCase{"Game3_simulated_rtp_by_pays_of_1", 3, TuneRequest::Vary::pays, 1, false, 0.2, 30000}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace slotmath
