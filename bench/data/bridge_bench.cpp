// Bridge round trips through the desktop host: send on the game thread, the host answers on
// its own thread, the callback runs on the game thread.
#include <benchmark/benchmark.h>

#include <atomic>

#include "desktop/host/desktop_host.h"
#include "platform/game_thread.h"
#include "platform/storage/file_utils.h"
#include "services/dispather.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Times one request in flight at a time: the next send waits until the callback for the last one
// has run.
void BM_DesktopHostRoundTrip(benchmark::State& state) {
  mzo::testing::TempDir dir;
  mzo::testing::LogCapture quiet;
  DesktopHost::Options options;
  options.writableDir = dir.str();
  auto host = DesktopHost::install(options);
  int replies = 0;
  for (auto _ : state) {
    // The target is fixed before the send, so with 7 replies behind it the loop drains until the
    // eighth has arrived. The callback runs inside drain() on this thread, so a plain int is
    // enough.
    int target = replies + 1;
    Dispather::send("showCBVideo", Json::Value(), [&](const Json::Value&) { ++replies; });
    while (replies < target) engine::GameThreadQueue::shared().drain();
  }
  state.SetItemsProcessed(state.iterations());
  host->stop();
  Dispather::setHostChannel(nullptr);
  Dispather::clear();
}
// Wall time, because part of each trip is spent on the host's own thread.
BENCHMARK(BM_DesktopHostRoundTrip)->UseRealTime();

void BM_EnvelopeStyled(benchmark::State& state) {
  Json::Value params(Json::objectValue);
  params["chips"] = "123456789";
  params["gems"] = "42";
  params["tablename"] = "GameData";
  for (auto _ : state) benchmark::DoNotOptimize(Dispather::envelope("pf_save", params));
}
BENCHMARK(BM_EnvelopeStyled);

void BM_ReceiveEnvelope(benchmark::State& state) {
  mzo::testing::LogCapture quiet;
  Json::Value params(Json::objectValue);
  params["sku"] = "com.mzo.slots.cp001";
  // Built once outside the loop, so only the receiving is timed. Its name must match the one the
  // handler is set under.
  std::string text = Dispather::envelope("t_bench", params);
  Dispather::set("t_bench", [](const Json::Value&) {});
  for (auto _ : state) {
    Dispather::receiveEnvelope(text);
    // Draining is part of the timed work, so nothing queued by one envelope is left for the next.
    engine::GameThreadQueue::shared().drain();
  }
  Dispather::clear();
}
BENCHMARK(BM_ReceiveEnvelope);

}  // namespace
