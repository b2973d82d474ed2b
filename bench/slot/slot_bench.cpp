// Spin throughput of the slot engine on catalogue machines, one core.
//   BM_Spin2     a roll-down spin as the view asks for it (whole result: window, 20 outcomes,
//                window-wide combinations); "specials" is the spin request's with_specials.
//   BM_SpinInc   a whole drop-down cascade (every step evaluated on 50 lines).
//   BM_Spin2Into the same spin into one result kept across spins (the engine reuses its storage).
//   BM_SpinIncInto the same cascade into one list of steps kept across spins.
//   BM_Prepare   configuring an engine for a machine, pool shuffle included.
// allocs_per_spin counts every operator new of the measured calls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "slot/evaluation.h"
#include "slot/machines.h"

namespace {
uint64_t g_allocations = 0;  // the benchmarks run on one thread
}  // namespace

// GCC takes malloc/free in a replaced operator new/delete pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void count_allocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_spin"] =
      benchmark::Counter(static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations()));
}

zanvik::engine make_engine(int game_id) {
  srand48(20261222);
  zanvik::engine e;
  zanvik::prepare_machine(e, game_id);
  return e;
}

void BM_Spin2(benchmark::State& state) {
  zanvik::engine e = make_engine(static_cast<int>(state.range(0)));
  zanvik::spin_conf conf;
  conf.bet = 5;
  conf.with_specials = state.range(1) != 0;
  int64_t paid = 0;
  const uint64_t before = g_allocations;
  for (auto _ : state) {
    zanvik::result r = e.spin2(conf);
    paid += r.payout;
    benchmark::DoNotOptimize(r);
  }
  count_allocations(state, before);
  benchmark::DoNotOptimize(paid);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Spin2)
    ->ArgNames({"game", "specials"})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({6, 1})
    ->Args({8, 1})
    ->Args({9, 1})
    ->Args({10, 1});

void BM_Spin2Into(benchmark::State& state) {
  zanvik::engine e = make_engine(static_cast<int>(state.range(0)));
  zanvik::spin_conf conf;
  conf.bet = 5;
  conf.with_specials = state.range(1) != 0;
  zanvik::result r;
  e.spin2(conf, r);  // the first spin sizes the storage
  int64_t paid = 0;
  const uint64_t before = g_allocations;
  for (auto _ : state) {
    e.spin2(conf, r);
    paid += r.payout;
    benchmark::DoNotOptimize(r);
  }
  count_allocations(state, before);
  benchmark::DoNotOptimize(paid);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Spin2Into)
    ->ArgNames({"game", "specials"})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({6, 1})
    ->Args({8, 1})
    ->Args({9, 1})
    ->Args({10, 1});

void BM_SpinInc(benchmark::State& state) {
  zanvik::engine e = make_engine(static_cast<int>(state.range(0)));
  int64_t steps = 0;
  const uint64_t before = g_allocations;
  for (auto _ : state) {
    std::vector<zanvik::result> r = e.spin_inc(2, 1);
    steps += static_cast<int64_t>(r.size());
    benchmark::DoNotOptimize(r);
  }
  count_allocations(state, before);
  state.counters["steps_per_spin"] =
      benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpinInc)->ArgName("game")->Arg(1)->Arg(3)->Arg(5)->Arg(7);

void BM_SpinIncInto(benchmark::State& state) {
  zanvik::engine e = make_engine(static_cast<int>(state.range(0)));
  std::vector<zanvik::result> r;
  for (int i = 0; i < 10000; ++i) e.spin_inc(2, 1, r);  // long cascades size the storage
  int64_t steps = 0;
  const uint64_t before = g_allocations;
  for (auto _ : state) {
    e.spin_inc(2, 1, r);
    steps += static_cast<int64_t>(r.size());
    benchmark::DoNotOptimize(r);
  }
  count_allocations(state, before);
  state.counters["steps_per_spin"] =
      benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpinIncInto)->ArgName("game")->Arg(1)->Arg(3)->Arg(5)->Arg(7);

void BM_Prepare(benchmark::State& state) {
  srand48(1);
  for (auto _ : state) {
    zanvik::engine e;
    zanvik::prepare_machine(e, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_Prepare)->ArgName("game")->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
