#pragma once
// Helpers shared by the slotmath tests: a machine set up as the game does it, and the state of
// the process-wide lrand48 generator at that moment.

#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "kernel.h"
#include "slot/evaluation.h"
#include "slot/machines.h"

namespace slotmath::testing {

// The current state of lrand48, read through seed48 and put back unchanged.
inline uint64_t libc_rand48_state() {
  unsigned short probe[3] = {0, 0, 0};
  unsigned short* old = seed48(probe);
  unsigned short saved[3] = {old[0], old[1], old[2]};
  seed48(saved);
  return uint64_t{saved[0]} | uint64_t{saved[1]} << 16 | uint64_t{saved[2]} << 32;
}

inline Family family_of(int machine) {
  return zanvik::find_machine(machine)->style == zanvik::kStyleDropDown ? Family::drop_down : Family::roll_down;
}

struct Prepared {
  zanvik::engine engine;
  Kernel kernel;
  uint64_t state_after_setup;  // lrand48 state once the pools are shuffled
};

inline Prepared prepare(int machine, long seed) {
  srand48(seed);
  zanvik::engine e;
  zanvik::prepare_machine(e, machine);
  const uint64_t state = libc_rand48_state();
  std::string why;
  std::optional<Kernel> k = Kernel::compile(e, family_of(machine), &why);
  if (!k) throw std::runtime_error("machine " + std::to_string(machine) + ": " + why);
  return Prepared{std::move(e), std::move(*k), state};
}

}  // namespace slotmath::testing
