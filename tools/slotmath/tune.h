#pragma once
// Tuning one parameter of a machine (a symbol's weight, or a factor on its pays) until its RTP
// reaches a target: exact figures where the machine has them, seeded simulation otherwise.

#include <cstdint>
#include <optional>
#include <string>

#include "config.h"
#include "par.h"

namespace slotmath {

struct TuneRequest {
  enum class Vary { weight, pays };
  double target = 0;
  Vary vary = Vary::weight;
  int symbol = 0;
  bool line_rtp = false;  // the line RTP of a spin without specials instead of the total RTP
};

struct TuneResult {
  MachineConfig config;       // the machine with the parameter changed
  long parameter = 0;         // the weight, or the pay factor in percent
  long original = 0;          // its value before
  std::string changed;        // the changed configuration string (weights or pays)
  Figure reached;             // the tuned figure, its interval from a simulation of opt.spins
  std::string figure_name;
  bool bracketed = true;      // false when no value in range reaches the target
  // What the search cost: figures computed (exact, or simulated over search_spins each), the
  // wall time of the search and of the final simulation, and the kernel path that played them.
  int evaluations = 0;
  uint64_t search_spins = 0, check_spins = 0;
  double search_seconds = 0, check_seconds = 0;
  std::string kernel;
};

// nullopt with a reason when the symbol is not on the machine or has no pays to vary.
std::optional<TuneResult> tune_machine(const MachineConfig& base, const TuneRequest& req, const SimOptions& opt,
                                       std::string* error);
// The figure a tuning looks at, for one machine (exact when it can be; simulated over opt.spins).
Figure tune_figure(const MachineConfig& c, const TuneRequest& req, const SimOptions& opt);
std::string tune_text(const TuneResult& r, const TuneRequest& req);

}  // namespace slotmath
