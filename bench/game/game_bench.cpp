// The whole game's figures, measured through the desktop program (a child per measurement, as a
// player runs it): every scene's frame headless and offscreen (median and p99 of the frames'
// wall time, the renderer done drawing), its resident memory, and launch → lobby with the fade
// over for a returning player against the local backend. Prints one table at the end.
//   build/bin/bench_game [--frames-headless N] [--frames-offscreen N] [--launches N]
//                        [--only SCENE] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <json/reader.h>
#include <json/value.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Defaults; main() overrides them from the command line before any benchmark is registered.
int g_framesHeadless = 1200, g_framesOffscreen = 300, g_launches = 5;
// Empty means every scene and the launch. A scene's name limits the run to that scene, and
// "launch" selects the launch benchmark.
std::string g_only;

// Negative numbers mean "not measured": BM_Frame tests the median for it, and cell() and mb()
// print a dash.
struct Figure {
  double median = -1, p99 = -1;
  long rssKiB = -1;
  std::string note;
};
// scene → mode (headless, offscreen) → figure
std::map<std::string, std::map<std::string, Figure>>& figures() {
  static std::map<std::string, std::map<std::string, Figure>> f;
  return f;
}
// The order of the table's rows. It is kept apart because the map in figures() sorts by name,
// which would put game10 before game2.
std::vector<std::string>& sceneOrder() {
  static std::vector<std::string> v;
  return v;
}
// One entry per timed launch that reached the lobby; while it is empty, printTable() leaves out
// the launch line.
std::vector<double> g_launchSeconds;

std::string freshHome(const std::string& tag) {
  static int n = 0;
  // The process id keeps two benchmark processes apart and the counter keeps the calls of one
  // process apart. Ids are reused, so a directory left by an earlier process is removed before
  // this one is made.
  auto dir = std::filesystem::temp_directory_path() /
             ("mzo-bench-game-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Text that isn't JSON gives a null value. It has no members, so the loop over the answers in
// BM_Frame passes it by.
Json::Value parse(const std::string& line) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value v;
  std::string errors;
  if (!reader->parse(line.data(), line.data() + line.size(), &v, &errors)) return Json::Value();
  return v;
}

// answers and at grow together, so at[i] is the arrival time of answers[i]. ok stays false if the
// child could not be started or didn't exit with 0.
struct Run {
  std::vector<Json::Value> answers;
  std::vector<double> at;  // seconds from the start to each answer
  bool ok = false;
};

// Runs mzo on the script; every answer with the wall time it arrived.
Run runGame(const std::string& home, const std::string& scene, bool offscreen, const std::vector<std::string>& script) {
  Run run;
  std::string file = home + "/script.jsonl";
  {
    // The inner block closes the stream, so the whole script is on disk before the child opens it.
    // Callers leave out the quit command, which is added to each script here.
    std::ofstream out(file);
    for (const auto& line : script) out << line << '\n';
    out << "{\"cmd\":\"quit\"}\n";
  }
  std::string cmd = "MZO_HOME='" + home + "' SDL_AUDIODRIVER=dummy ";
  if (offscreen) cmd += "SDL_VIDEODRIVER=offscreen ";
  cmd += "'" MZO_BENCH_MZO "' --headless ";
  if (offscreen) cmd += "--render ";
  cmd += "--scene '" + scene + "' --script '" + file + "' 2>/dev/null";
  // Taken before popen, so the start of the shell and of the process counts in every arrival time.
  auto start = std::chrono::steady_clock::now();
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return run;
  std::string line;
  char buffer[65536];
  // fgets returns at most 65535 characters at a time, so a longer answer arrives in pieces. They
  // are joined until the newline comes, and only then is the time taken: an answer of 70000
  // characters takes two reads but gets one entry. A last piece without a newline is dropped.
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    line += buffer;
    if (line.empty() || line.back() != '\n') continue;
    run.at.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    run.answers.push_back(parse(line));
    line.clear();
  }
  // pclose waits for the child to end and gives its exit status, so no child is left running when
  // the caller removes its home.
  run.ok = pclose(pipe) == 0;
  return run;
}

// What a scene does while its frames are timed: machines auto spin, the rest run as they open.
std::vector<std::string> setupFor(const std::string& scene) {
  // Matches "game" plus at most two characters: game7 gives id 7 and game10 gives id 10, pasted
  // into the command as a bare number. Longer names that begin with "game" get the plain setup
  // below. Chips and seed are the same in every run.
  if (scene.rfind("game", 0) == 0 && scene.size() <= 6) {
    std::string id = scene.substr(4);
    return {"{\"cmd\":\"game\",\"id\":" + id + ",\"chips\":1000000000,\"seed\":7}", "{\"cmd\":\"advance\",\"seconds\":3}",
            "{\"cmd\":\"spin\",\"press\":\"hold\"}"};
  }
  return {"{\"cmd\":\"advance\",\"seconds\":1}"};
}

// The time reported is the median frame the child measured itself, not the time of the loop body,
// which also holds the process start and the setup. This needs UseManualTime() where the benchmark
// is registered.
void BM_Frame(benchmark::State& state, const std::string& scene, bool offscreen) {
  const std::string mode = offscreen ? "offscreen" : "headless";
  const int frames = offscreen ? g_framesOffscreen : g_framesHeadless;
  for (auto _ : state) {
    std::string home = freshHome("frame");
    std::vector<std::string> script = setupFor(scene);
    script.push_back("{\"cmd\":\"frames\",\"count\":" + std::to_string(frames) + "}");
    script.push_back("{\"cmd\":\"counts\"}");
    Run run = runGame(home, scene, offscreen, script);
    std::filesystem::remove_all(home);
    Figure f;
    for (const auto& a : run.answers) {
      // Answers are told apart by the fields they carry, not by position, so setupFor() may return
      // any number of commands.
      if (a.isMember("p99_ms")) {
        f.median = a["median_ms"].asDouble();
        f.p99 = a["p99_ms"].asDouble();
      }
      if (a.isMember("rss_kib")) f.rssKiB = a["rss_kib"].asInt64();
    }
    // No answer carried frame figures. The figure is stored all the same, so resident memory still
    // shows in the table if it was reported.
    if (f.median < 0) {
      state.SkipWithError("no frame figures (does the scene open?)");
      figures()[scene][mode] = f;
      return;
    }
    if (!run.ok) f.note = "a command failed";
    // Takes seconds, while the figure is in milliseconds: a median of 8 ms is passed as 0.008.
    state.SetIterationTime(f.median / 1000.0);
    state.counters["median_ms"] = f.median;
    state.counters["p99_ms"] = f.p99;
    state.counters["rss_MB"] = static_cast<double>(f.rssKiB) / 1024.0;
    figures()[scene][mode] = f;
  }
}

const char* kWaitLobby = "{\"cmd\":\"wait\",\"scene\":\"lobby\",\"seconds\":30}";

// Returning player: the first launch logs in as a guest; each timed launch then reaches the
// lobby with its fade over (the wait answers when no transition runs).
void BM_LaunchToLobby(benchmark::State& state) {
  std::string home = freshHome("launch");
  // Not timed. It runs in the same home as the launches below, which therefore find the guest
  // already logged in.
  Run first = runGame(home, "launch", false,
                      {"{\"cmd\":\"wait\",\"visible\":\"btn_loginguest\",\"seconds\":30}", "{\"cmd\":\"tap\",\"x\":520,\"y\":146}",
                       kWaitLobby, "{\"cmd\":\"advance\",\"seconds\":2}"});
  if (!first.ok) {
    state.SkipWithError("the first launch did not reach the lobby (is the local backend running? scripts/backend start)");
    std::filesystem::remove_all(home);
    return;
  }
  for (auto _ : state) {
    // The wait must stay the first command: at[0] is read as the moment the lobby was reached. The
    // counts command and the shutdown come after it and so don't add to the time.
    Run run = runGame(home, "launch", false, {kWaitLobby, "{\"cmd\":\"counts\"}"});
    // The test for an empty list has to come before answers[0] is touched.
    if (!run.ok || run.at.empty() || !run.answers[0]["ok"].asBool()) {
      state.SkipWithError("a launch did not reach the lobby");
      break;
    }
    state.SetIterationTime(run.at[0]);
    g_launchSeconds.push_back(run.at[0]);
    // This key is never put into sceneOrder(), so it makes no row in the table; printTable() reads
    // it for the launch line. Each launch overwrites it, so the last one's memory is shown.
    if (run.answers.size() > 1) figures()["lobby (after launch)"]["headless"].rssKiB = run.answers[1]["rss_kib"].asInt64();
  }
  std::filesystem::remove_all(home);
}

// The scenes --help lists, demos left out.
std::vector<std::string> gameScenes() {
  // An empty list, when the program can't be run or prints no scene list, means that main()
  // registers no frame benchmarks.
  std::vector<std::string> out;
  FILE* pipe = popen("'" MZO_BENCH_MZO "' --help 2>/dev/null", "r");
  if (!pipe) return out;
  std::string text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  size_t at = text.find("Scenes: ");
  if (at == std::string::npos) return out;
  size_t end = text.find(".\n", at);
  // 8 is the length of "Scenes: ". From "Scenes: lobby, game2." and a newline this keeps "lobby,
  // game2". If the closing full stop isn't found, the count becomes huge and substr takes the rest
  // of the text.
  std::string list = text.substr(at + 8, end - at - 8);
  size_t pos = 0;
  while (pos <= list.size()) {
    // Names are split at a comma and a space, hence the step of 2. The last name has no comma
    // after it: it is taken to the end of the list and the loop then breaks.
    size_t comma = list.find(", ", pos);
    std::string name = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!name.empty() && name.rfind("ui_", 0) != 0 && name != "demo" && name != "media-demo") out.push_back(name);
    if (comma == std::string::npos) break;
    pos = comma + 2;
  }
  // Machines in their order, not the alphabet's (game10 after game9).
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    auto num = [](const std::string& s) { return s.rfind("game", 0) == 0 && s.size() <= 6 ? std::atoi(s.c_str() + 4) : 0; };
    if (num(a) && num(b)) return num(a) < num(b);
    return false;
  });
  return out;
}

std::string cell(double v) {
  if (v < 0) return "—";
  char b[32];
  std::snprintf(b, sizeof b, v < 1 ? "%.3f" : "%.2f", v);
  return b;
}
// Rounds to whole units of 1024 KiB: 262144 gives 256.
std::string mb(long kib) {
  if (kib < 0) return "—";
  char b[32];
  std::snprintf(b, sizeof b, "%.0f", static_cast<double>(kib) / 1024.0);
  return b;
}

void printTable() {
  double load[3] = {0, 0, 0};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    // Unless all three numbers are read, all are set back to 0, so the heading never mixes read
    // and unread values.
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = 0;
    std::fclose(f);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the CPUs this process may run on, which can be fewer than the machine has; 0 if the
  // call fails.
  int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  std::printf("\nFrames (ms of wall time per frame, %d headless / %d offscreen frames; machines auto spinning),\n"
              "resident memory (MB) at the end; %d CPUs, load average %.2f %.2f %.2f\n\n",
              g_framesHeadless, g_framesOffscreen, cpus, load[0], load[1], load[2]);
  std::printf("| scene | headless median | headless p99 | offscreen median | offscreen p99 | RSS headless | RSS offscreen |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  for (const auto& scene : sceneOrder()) {
    // Looking up a scene or mode that was never measured adds a default Figure, so its cells print
    // as dashes, for instance when a benchmark flag filtered it out.
    auto& m = figures()[scene];
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", scene.c_str(), cell(m["headless"].median).c_str(),
                cell(m["headless"].p99).c_str(), cell(m["offscreen"].median).c_str(), cell(m["offscreen"].p99).c_str(),
                mb(m["headless"].rssKiB).c_str(), mb(m["offscreen"].rssKiB).c_str());
  }
  if (!g_launchSeconds.empty()) {
    // Sorts a copy, leaving the launches in the order they ran. The median is s[size / 2]: the
    // third of five, or the upper of the middle two when the number is even.
    std::vector<double> s = g_launchSeconds;
    std::sort(s.begin(), s.end());
    std::printf("\nLaunch → lobby, fade over, returning player, local backend: median %.2f s, min %.2f s, max %.2f s "
                "(%zu launches; the fixed waits are 1.9 s, the budget 2.9 s); lobby RSS %s MB\n",
                s[s.size() / 2], s.front(), s.back(), s.size(), mb(figures()["lobby (after launch)"]["headless"].rssKiB).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Collects what is left for Google Benchmark, with the program's name first as in argv.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](int& into) {
      // Steps over the value as well, so it isn't passed on. Text that isn't a number reads as 0
      // and is raised to 1; a flag at the very end keeps the default.
      if (i + 1 < argc) into = std::max(1, std::atoi(argv[++i]));
    };
    if (a == "--frames-headless") next(g_framesHeadless);
    else if (a == "--frames-offscreen") next(g_framesOffscreen);
    else if (a == "--launches") next(g_launches);
    else if (a == "--only" && i + 1 < argc) g_only = argv[++i];
    else rest.push_back(argv[i]);
  }
  // Registration has to follow the parsing above, because --only and --launches are used here.
  for (const auto& scene : gameScenes()) {
    if (!g_only.empty() && scene != g_only) continue;
    sceneOrder().push_back(scene);
    for (bool offscreen : {false, true}) {
      // The lambda runs only after these loops are over, so it holds its own copies of scene and
      // offscreen. One iteration is enough: it is a whole child process whose median already
      // covers hundreds of frames by default.
      benchmark::RegisterBenchmark(("BM_Frame/" + scene + (offscreen ? "/offscreen" : "/headless")).c_str(),
                                   [scene, offscreen](benchmark::State& s) { BM_Frame(s, scene, offscreen); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  if (g_only.empty() || g_only == "launch")
    benchmark::RegisterBenchmark("BM_LaunchToLobby/returning", BM_LaunchToLobby)
        ->Iterations(g_launches)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes after the benchmarks have run, since they fill in the figures.
  printTable();
  return 0;
}
