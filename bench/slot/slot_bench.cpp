// Spin throughput of the slot engine on catalogue machines, one core.
//   BM_Spin2     a roll-down spin as the view asks for it (whole result: window, 20 outcomes,
//                window-wide combinations); "specials" is the spin request's with_specials.
//   BM_SpinInc   a whole drop-down cascade (every step evaluated on 50 lines).
//   BM_Prepare   configuring an engine for a machine, pool shuffle included.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "slot/evaluation.h"
#include "slot/machines.h"

namespace {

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
  for (auto _ : state) {
    zanvik::result r = e.spin2(conf);
    paid += r.payout;
    benchmark::DoNotOptimize(r);
  }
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

void BM_SpinInc(benchmark::State& state) {
  zanvik::engine e = make_engine(static_cast<int>(state.range(0)));
  int64_t steps = 0;
  for (auto _ : state) {
    std::vector<zanvik::result> r = e.spin_inc(2, 1);
    steps += static_cast<int64_t>(r.size());
    benchmark::DoNotOptimize(r);
  }
  state.counters["steps_per_spin"] =
      benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpinInc)->ArgName("game")->Arg(1)->Arg(3)->Arg(5)->Arg(7);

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
