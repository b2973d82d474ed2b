// Kernel throughput per core (roll-down base spins, spins with specials, drop-down spins with
// their cascades; wide and portable paths), the engine for comparison, and the whole PAR
// simulation over 1 to 15 threads.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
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

// Kernel runs of 4096 spins: the shape and tables are looked up once per run, as in the PAR
// simulation. Argument 1 takes the wide path where the processor has it, 0 the portable one.
constexpr uint64_t kRun = 4096;

struct PaySum {
  int64_t pay = 0;
  void operator()(uint64_t, const slotmath::SpinResult& r) { pay += r.pay; }
};

// On the heap, as the simulation keeps it: a kernel in the benchmark's frame can share the 4 KB
// page offsets of the spin loop's window, which makes the figures depend on the frame's layout.
std::unique_ptr<const slotmath::Kernel> make_kernel_on(int machine, benchmark::State& state) {
  slotmath::Kernel k = make_kernel(machine);
  k.use_simd(state.range(0) != 0);
  state.SetLabel(k.simd() ? "wide" : "portable");
  return std::make_unique<const slotmath::Kernel>(std::move(k));
}

void BM_KernelRollDownBase(benchmark::State& state) {
  const auto kernel = make_kernel_on(2, state);
  const slotmath::Kernel& k = *kernel;
  slotmath::Rand48 rng(7);
  slotmath::NoObserver obs;
  PaySum sum;
  for (auto _ : state) k.roll_run(rng, kRun, [](uint64_t) { return false; }, obs, sum);
  benchmark::DoNotOptimize(sum.pay);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRun));
}
BENCHMARK(BM_KernelRollDownBase)->Arg(1)->Arg(0);

void BM_KernelRollDownWithSpecials(benchmark::State& state) {
  const auto kernel = make_kernel_on(2, state);
  const slotmath::Kernel& k = *kernel;
  slotmath::Rand48 rng(7);
  slotmath::NoObserver obs;
  PaySum sum;
  for (auto _ : state) k.roll_run(rng, kRun, [](uint64_t) { return true; }, obs, sum);
  benchmark::DoNotOptimize(sum.pay);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRun));
}
BENCHMARK(BM_KernelRollDownWithSpecials)->Arg(1)->Arg(0);

void BM_KernelDropDown(benchmark::State& state) {
  const auto kernel = make_kernel_on(1, state);
  const slotmath::Kernel& k = *kernel;
  slotmath::Rand48 rng(7);
  slotmath::NoObserver obs;
  PaySum sum;
  for (auto _ : state) k.drop_run(rng, kRun, [](uint64_t) { return 1; }, obs, sum);
  benchmark::DoNotOptimize(sum.pay);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRun));
}
BENCHMARK(BM_KernelDropDown)->Arg(1)->Arg(0);

// One spin per call, as the tests and the free spins of the simulation call it.
void BM_KernelRollDownSingle(benchmark::State& state) {
  const auto kernel = make_kernel_on(2, state);
  const slotmath::Kernel& k = *kernel;
  slotmath::Rand48 rng(7);
  int64_t pay = 0;
  for (auto _ : state) pay += k.spin_roll(rng, false).pay;
  benchmark::DoNotOptimize(pay);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelRollDownSingle)->Arg(1)->Arg(0);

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
