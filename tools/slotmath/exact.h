#pragma once
// What follows from the machine's tables alone: per-line pay distributions (roll-down machines,
// where every cell of a line is drawn on its own) and the chances of the window-wide triggers.
// Every lrand48 value is taken as equally likely, so the small bias of each modulo is included.

#include <vector>

#include "kernel.h"

namespace slotmath {

struct ExactStratum {
  bool line_exact = false;
  long double line_rtp = 0;               // expected line pay per total bet
  std::vector<long double> comb_hits;     // expected winning lines per spin, per combination
  long double five_of_kind_line = 0;      // expected five-of-a-kind lines per spin
  bool triggers_exact = false;
  long double free_spin_trigger = 0;
  long double bonus_trigger = 0;
  long double both_trigger = 0;
};

struct ExactSheet {
  ExactStratum without_specials;  // free spins and, on roll-down machines, most paid spins
  ExactStratum with_specials;
};

ExactSheet exact_sheet(const Kernel& k);

}  // namespace slotmath
