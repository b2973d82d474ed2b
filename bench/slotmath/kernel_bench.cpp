// Kernel throughput per core (roll-down base spins, drop-down spins with their cascades), the
// engine for comparison, and the whole PAR simulation over 1 to 15 threads.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <optional>

#include "kernel.h"
#include "par.h"
#include "slot/evaluation.h"
#include "slot/machines.h"

namespace {

slotmath::Kernel make_kernel(int machine) {
  srand48(1);
  zanvik::engine e;
  zanvik::prepare_machine(e, machine);
  const auto family = zanvik::find_machine(machine)->style == zanvik::kStyleDropDown ? slotmath::Family::drop_down
                                                                                      : slotmath::Family::roll_down;
  return *slotmath::Kernel::compile(e, family);
}

void BM_KernelRollDownBase(benchmark::State& state) {
  const slotmath::Kernel k = make_kernel(2);
  slotmath::Rand48 rng(7);
  int64_t pay = 0;
  for (auto _ : state) pay += k.spin_roll(rng, false).pay;
  benchmark::DoNotOptimize(pay);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelRollDownBase);

void BM_KernelRollDownWithSpecials(benchmark::State& state) {
  const slotmath::Kernel k = make_kernel(2);
  slotmath::Rand48 rng(7);
  int64_t pay = 0;
  for (auto _ : state) pay += k.spin_roll(rng, true).pay;
  benchmark::DoNotOptimize(pay);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelRollDownWithSpecials);

void BM_KernelDropDown(benchmark::State& state) {
  const slotmath::Kernel k = make_kernel(1);
  slotmath::Rand48 rng(7);
  int64_t pay = 0;
  for (auto _ : state) pay += k.spin_drop(rng, 1).pay;
  benchmark::DoNotOptimize(pay);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelDropDown);

void BM_EngineRollDown(benchmark::State& state) {
  srand48(1);
  zanvik::engine e;
  zanvik::prepare_machine(e, 2);
  zanvik::spin_conf conf;
  conf.bet = 1;
  int64_t pay = 0;
  for (auto _ : state) pay += e.spin2(conf).payout;
  benchmark::DoNotOptimize(pay);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineRollDown);

void BM_EngineDropDown(benchmark::State& state) {
  srand48(1);
  zanvik::engine e;
  zanvik::prepare_machine(e, 1);
  int64_t pay = 0;
  for (auto _ : state)
    for (const auto& r : e.spin_inc(1, 1)) pay += r.payout;
  benchmark::DoNotOptimize(pay);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineDropDown);

// The PAR simulation (paid spins with features and statistics) over a thread count.
void BM_ParSimulation(benchmark::State& state) {
  const int machine = static_cast<int>(state.range(0));
  const slotmath::Kernel k = make_kernel(machine);
  slotmath::SimOptions opt;
  opt.threads = static_cast<int>(state.range(1));
  opt.spins = static_cast<uint64_t>(opt.threads) * 16 * slotmath::kChunkSpins;
  for (auto _ : state) {
    slotmath::SimAcc acc = slotmath::simulate(k, opt);
    benchmark::DoNotOptimize(acc.strata[0].spins);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(opt.spins));
}
BENCHMARK(BM_ParSimulation)
    ->ArgsProduct({{2, 1}, {1, 2, 4, 8, 15}})
    ->ArgNames({"machine", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
