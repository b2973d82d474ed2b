// mzo-missions: tools for the line of missions. "check [DIR]" validates the data files; "walk"
// plays the whole line over many seeds and reports the spins each mission takes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "missions/check.h"
#include "missions/machine_table.h"
#include "missions/task_manger.h"
#include "missions/walk.h"
#include "platform/log.h"
#include "platform/storage/settings_store.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "Usage: mzo-missions check [DIR] [--catalogue FOLDER] [--quiet]\n"
               "\n"
               "Checks DIR/tasks1.json ... DIR/tasks10.json and DIR/rewards.json (DIR: assets) against\n"
               "the rules of the line and the asset catalogue (default DIR/catalogue). Prints one line\n"
               "per fault. Exit status: 0 sound, 1 faults, 2 bad arguments.\n"
               "\n"
               "       mzo-missions walk [DIR] [--seeds N]\n"
               "\n"
               "Plays the whole line N times (seeds 1 ... N, default 100) through the counting contract\n"
               "and prints the spins each mission took: median, 90th percentile and maximum.\n");
  return 2;
}

// A file that cannot be opened reads as an empty text.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Picks the nearest rank from a sorted copy, so the caller's order is kept. For 100 values and p =
// 0.9 the position is 0.9 * 99 + 0.5 = 89.6, cut to 89, the 90th smallest; p = 1.0 gives the last.
// The list must not be empty, because size() - 1 would wrap round.
int percentile(std::vector<int> values, double p) {
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

int walk(int argc, char** argv) {
  std::string dir = "assets";
  long seeds = 100;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Without a value after it, --seeds fails both tests and ends in the usage text. A value that
    // is not a number becomes 0 through strtol and is refused below.
    if (arg == "--seeds" && i + 1 < argc) seeds = std::strtol(argv[++i], nullptr, 10);
    else if (!arg.empty() && arg[0] != '-') dir = arg;
    else return usage();
  }
  if (seeds < 1) return usage();
  engine::setLogSink([](const std::string&) {});
  // Every counted step flushes the store: keep it in memory-backed storage when there is one.
  std::error_code ec;
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
  // The process id keeps apart the folders of walks that run side by side.
  std::filesystem::path folder = base / ("mzo-missions-walk-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder, ec);
  std::map<int, std::vector<int>> spins;
  std::map<int, int> types;
  std::vector<int> totals;
  bool interactive = isatty(2);
  int failures = 0;
  for (long seed = 1; seed <= seeds; ++seed) {
    // Each seed starts on a fresh store, so no progress carries over from the walk before.
    auto store = std::make_unique<engine::SettingsStore>((folder / ("walk" + std::to_string(seed) + ".sqlite")).string());
    UserDefaultSQL::useStore(store.get());
    // walkLine plays what the TaskManger holds, so the task files go into the store first and
    // reload() comes after.
    for (int f = 1; f <= 10; ++f) store->setString(keys::tasksJson(f), readText(dir + "/" + keys::tasksJson(f)));
    TaskManger::getInstance()->reload();
    auto result = mzo::missions_walk::walkLine(seed);
    int total = 0;
    for (const auto& play : result.plays) {
      spins[play.mission].push_back(play.spins);
      types[play.mission] = play.type;
      // A reward mission counts one game, not a spin, so it stays out of the total.
      total += play.type == 5 ? 0 : play.spins;
    }
    totals.push_back(total);
    if (!result.failure.empty()) {
      ++failures;
      std::fprintf(stderr, "seed %ld: %s\n", seed, result.failure.c_str());
    }
    // The store was lent as a raw pointer, so it has to be taken back before reset() destroys it.
    UserDefaultSQL::useStore(nullptr);
    store.reset();
    if (interactive) std::fprintf(stderr, "\rwalk %ld/%ld", seed, seeds);
  }
  if (interactive) std::fprintf(stderr, "\n");
  std::filesystem::remove_all(folder, ec);
  std::printf("mission machine type  median  p90  max   (spins over %ld seeds)\n", seeds);
  // A mission has an entry only after at least one play, so percentile never gets an empty list
  // here; totals has one entry per seed, and seeds is at least 1.
  for (const auto& [mission, values] : spins)
    std::printf("%7d %7d %4d %7d %4d %4d\n", mission, missions::task2game(mission), types[mission],
                percentile(values, 0.5), percentile(values, 0.9), percentile(values, 1.0));
  std::printf("whole line: median %d spins, max %d\n", percentile(totals, 0.5), percentile(totals, 1.0));
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "walk") return walk(argc, argv);
  if (argc < 2 || std::string(argv[1]) != "check") return usage();
  std::string dir = "assets", catalogue;
  bool quiet = false, dirGiven = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // With no folder after it, --catalogue falls through to the usage text, and so does a second
    // DIR.
    if (arg == "--catalogue" && i + 1 < argc) catalogue = argv[++i];
    else if (arg == "--quiet") quiet = true;
    else if (!arg.empty() && arg[0] != '-' && !dirGiven) {
      dir = arg;
      dirGiven = true;
    } else {
      return usage();
    }
  }
  // The default hangs on DIR, which may come after other options, so it is settled only after the
  // loop.
  if (catalogue.empty()) catalogue = dir + "/catalogue";
  auto errors = mzo::missions_check::checkLine(dir, catalogue);
  // Faults are printed even with --quiet, which silences just the line for a sound result.
  for (const auto& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
  if (!errors.empty()) {
    std::fprintf(stderr, "mzo-missions: %zu fault(s) in the line of missions\n", errors.size());
    return 1;
  }
  if (!quiet) std::printf("mzo-missions: the line of missions in %s is sound\n", dir.c_str());
  return 0;
}
