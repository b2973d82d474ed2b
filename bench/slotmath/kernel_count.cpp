// A fixed amount of kernel work for instruction counting under callgrind (no timing):
//   valgrind --tool=callgrind --branch-sim=yes build/bin/kernel_count base 1000000
// Run it with 0 spins too and subtract: the difference over the spins is the cost of one spin.
// valgrind does not run 512-bit vector code, so under it the kernel takes its portable path.

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel.h"
#include "par.h"
#include "slot/evaluation.h"
#include "slot/machines.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kernel_count base|specials|drop|par SPINS\n");
    return 2;
  }
  const std::string mode = argv[1];
  const long spins = std::atol(argv[2]);
  const int machine = mode == "drop" ? 1 : 2;
  srand48(1);
  zanvik::engine e;
  zanvik::prepare_machine(e, machine);
  const auto k = slotmath::Kernel::compile(e, mode == "drop" ? slotmath::Family::drop_down : slotmath::Family::roll_down);
  slotmath::Rand48 rng(7);
  int64_t pay = 0;
  const bool drop = mode == "drop", specials = mode == "specials";
  if (mode == "par") {  // the whole PAR simulation of machine 2 on one thread
    slotmath::SimOptions opt;
    opt.spins = static_cast<uint64_t>(spins);
    opt.threads = 1;
    if (spins > 0) pay = static_cast<int64_t>(slotmath::simulate(*k, opt).strata[0].spins);
  } else {
    slotmath::NoObserver obs;
    auto sum = [&](uint64_t, const slotmath::SpinResult& r) { pay += r.pay; };
    const uint64_t n = static_cast<uint64_t>(spins);
    if (drop) k->drop_run(rng, n, [](uint64_t) { return 1; }, obs, sum);
    else k->roll_run(rng, n, [&](uint64_t) { return specials; }, obs, sum);
  }
  std::printf("%lld\n", static_cast<long long>(pay));
  return 0;
}
