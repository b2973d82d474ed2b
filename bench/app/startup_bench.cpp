// Wall time from starting the desktop program to the lobby running with its fade over, against
// the local backend: a returning player, and a new guest who taps the guest button at once.
// The Parts' fixed waits add up to 0.3 + 0.3 + 0.3 + 1.0 = 1.9 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* kWaitLobby = "{\"cmd\":\"wait\",\"scene\":\"lobby\",\"seconds\":20}\n";
const char* kTapGuest =
    "{\"cmd\":\"wait\",\"visible\":\"btn_loginguest\",\"seconds\":20}\n{\"cmd\":\"tap\",\"x\":520,\"y\":146}\n";

// Runs mzo on a script with MZO_HOME=home; true when every command answered ok.
bool runGame(const std::string& home, const std::string& script) {
  std::string file = home + "/script.jsonl";
  std::ofstream(file) << script << "{\"cmd\":\"quit\"}\n";
  std::string cmd = "MZO_HOME='" + home + "' SDL_AUDIODRIVER=dummy '" MZO_BENCH_MZO "' --headless --script '" + file +
                    "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string freshHome(const char* tag) {
  static int n = 0;
  auto dir = std::filesystem::temp_directory_path() / ("mzo-bench-" + std::string(tag) + std::to_string(++n) + "-" +
                                                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

void BM_StartToLobby_ReturningPlayer(benchmark::State& state) {
  std::string home = freshHome("returning");
  if (!runGame(home, std::string(kTapGuest) + kWaitLobby)) {
    state.SkipWithError("the first launch did not reach the lobby (is the local backend running?)");
    return;
  }
  for (auto _ : state) {
    if (!runGame(home, kWaitLobby)) {
      state.SkipWithError("did not reach the lobby");
      break;
    }
  }
  std::filesystem::remove_all(home);
}

void BM_StartToLobby_NewGuest(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string home = freshHome("guest");
    state.ResumeTiming();
    bool ok = runGame(home, std::string(kTapGuest) + kWaitLobby);
    state.PauseTiming();
    std::filesystem::remove_all(home);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("did not reach the lobby (is the local backend running?)");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_StartToLobby_ReturningPlayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StartToLobby_NewGuest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
