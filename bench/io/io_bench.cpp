// Settings store flushes and reads, and sequential HTTP requests on one loopback connection.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "platform/net/http_client.h"
#include "platform/storage/settings_store.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the caller's samples in place and picks by index without interpolating: of 1000 samples,
// p50 is index 500 and p99 is index 990. With no samples there is nothing to index, so no counters
// are set.
void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * static_cast<double>(micros.size())))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = micros.back();
}

// What the ledger's save does: four changed values, one flush.
void BM_SettingsFlushFourChangedKeys(benchmark::State& state) {
  mzo::testing::TempDir dir;
  engine::SettingsStore store(dir.file("settings.sqlite"));
  // The store already holds 200 values of 64 characters when timing starts, and they are flushed
  // first so that the first timed flush doesn't carry them.
  for (int i = 0; i < 200; ++i) store.setString("filler" + std::to_string(i), std::string(64, 'f'));
  store.flush();
  std::vector<double> micros;
  int64_t n = 0;
  for (auto _ : state) {
    ++n;
    auto start = Clock::now();
    // n grows each time, so all four values differ from the ones stored before: chips goes
    // 1000001, 1000002 and so on. Constant values would no longer measure changed keys.
    store.setString("chips", std::to_string(1000000 + n));
    store.setString("exp", std::to_string(5000 + n));
    store.setString("time", std::to_string(1700000000 + n));
    store.setString("gems", std::to_string(n));
    if (!store.flush()) state.SkipWithError("flush failed");
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  reportPercentiles(state, micros);
}
// Two seconds at least, to gather enough samples for a steady p99.
BENCHMARK(BM_SettingsFlushFourChangedKeys)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_SettingsTenThousandReads(benchmark::State& state) {
  mzo::testing::TempDir dir;
  engine::SettingsStore store(dir.file("settings.sqlite"));
  std::vector<std::string> keys;
  for (int i = 0; i < 100; ++i) {
    keys.push_back("key" + std::to_string(i));
    switch (i % 4) {
      case 0: store.setBool(keys.back(), true); break;
      case 1: store.setInt(keys.back(), i); break;
      case 2: store.setFloat(keys.back(), static_cast<float>(i) / 3.0f); break;
      default: store.setString(keys.back(), "value " + std::to_string(i)); break;
    }
  }
  store.flush();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < 10000; ++i) {
      // The type asked for must be the type stored. This holds because 100 is a multiple of 4: i =
      // 237 reads key37, and both 237 and 37 leave 1, an int. With another number of keys the two
      // switches would drift apart.
      const std::string& key = keys[static_cast<size_t>(i % 100)];
      switch (i % 4) {
        case 0: sum += store.getBool(key, false); break;
        case 1: sum += store.getInt(key, 0); break;
        case 2: sum += static_cast<int64_t>(store.getFloat(key, 0.0f)); break;
        default: sum += static_cast<int64_t>(store.getString(key, "").size()); break;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SettingsTenThousandReads)->Unit(benchmark::kMicrosecond);

// Each request is sent when the previous answer reached the game thread.
void BM_HttpThousandSequentialGets(benchmark::State& state) {
  mzo::testing::LogCapture quiet;
  mzo::testing::HttpTestServer server;
  engine::HttpClient client;
  const std::string url = server.url("/ping");
  std::vector<double> micros;
  for (auto _ : state) {
    int done = 0;
    bool failed = false;
    Clock::time_point sent;
    // Starts the chain and is called again from each callback until the thousandth answer. It and
    // the callback capture locals by reference, which holds because the loop below doesn't leave
    // before done reaches 1000.
    std::function<void()> next = [&] {
      engine::HttpRequest request;
      request.url = url;
      sent = Clock::now();
      client.send(request, [&](const engine::HttpResponse& r) {
        // Must come before next(), which overwrites sent. One variable is enough, as only one
        // request is under way.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        failed |= !r.succeed;
        if (++done < 1000) next();
      });
    };
    next();
    // Callbacks run inside drain() on this thread, so it has to keep draining. When nothing was
    // queued it yields, giving the client's and the server's threads a chance to run.
    while (done < 1000)
      if (engine::GameThreadQueue::shared().drain() == 0) std::this_thread::yield();
    if (failed) state.SkipWithError("a request failed");
  }
  // Each connection has its own client port, so the number of distinct ports is the number of
  // connections: 1 if a single one was reused throughout.
  std::set<int> connections;
  for (const auto& hit : server.hits()) connections.insert(hit.remotePort);
  state.counters["connections"] = static_cast<double>(connections.size());
  reportPercentiles(state, micros);
}
BENCHMARK(BM_HttpThousandSequentialGets)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
