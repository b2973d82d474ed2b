// The kill loop: build/bin/mzo plays the first-launch tour as a new player and is killed
// (SIGKILL) at a random moment of it; the next three launches are each killed at a random
// moment of their start-up or play; a last one checks and saves once. Before every relaunch the settings
// file must pass SQLite's integrity check and hold the balances of the audit's last flush
// marker; every relaunch must load exactly those, each purchase order credited once; after one
// save the player's cloud row equals the device. Needs the local backend.
//   MZO_KILL_LOOP_KILLS (default 100; 12 in sanitizer builds), MZO_KILL_LOOP_JOBS (players at
//   once), MZO_KILL_LOOP_SEED.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "config/build_settings.h"
#include "services/dispather.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

#ifndef MZO_KILL_LOOP_DEFAULT_KILLS
#define MZO_KILL_LOOP_DEFAULT_KILLS 100
#endif
#ifndef MZO_KILL_LOOP_DEFAULT_JOBS
#define MZO_KILL_LOOP_DEFAULT_JOBS 10
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mzo::testing::GameProcess;
using mzo::testing::TempDir;

// The whole text must be a positive decimal number: "12x", "0" and "-3" all give the fallback, as
// an unset or empty variable does.
long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 ? value : fallback;
}

// Without MZO_SOURCE_DIR the parent of the working directory is taken, so the test then has to run
// from a directory directly below the sources.
std::string sourceDir() {
  const char* s = std::getenv("MZO_SOURCE_DIR");
  return s ? s : "..";
}

// A missing file gives an empty list. Blank lines are dropped, so an index counts only lines with
// content. A last line without its newline is still returned, which is how a half-written audit
// line reaches readAudit.
std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  return lines;
}

// ---- what a tour line does, for spreading the kills -------------------------------------------

// The kind of moment a line of the tour plays; lines that only wait, look or photograph belong
// to the moment before them.
std::string kindOf(const std::string& line, const std::string& previous) {
  // These are plain substring searches in the raw JSON text, so a pattern such as "cmd":"spin"
  // matches only when it is written without spaces. The first matching test wins, so their order
  // decides for a line that fits several.
  auto has = [&](const char* piece) { return line.find(piece) != std::string::npos; };
  if (has("btn_loginguest")) return "login";
  if (has("\"sandbox\",\"buy\"") || has("btn_buynow")) return "purchase";
  if (has("\"booster\"")) return "booster (gems)";
  if (has("\"ad\"") || has("btn_store_video") || has("img_db1") || has("slot_bonus_area")) return "credit";
  if (has("btn_quit")) return "quit (cloud save)";
  if (has("\"cmd\":\"spin\"") || has("\"freeSpinsLeft\":0")) return "spin";
  if (has("chest") || has("reward-game") || has("\"minigame\"") || has("\"name\":\"left\"")) return "mini-game";
  if (has("\"scene\":\"lobby\"") || has("\"cmd\":\"game\"") || has("\"cmd\":\"key\"") || has("current_card") ||
      has("\"cmd\":\"panel\"") || has("\"cmd\":\"dialog\"") || has("btn_close_big"))
    return "scene change";
  // A line that matches nothing inherits the kind before it. A wait after a spin is therefore
  // still "spin", and lines before the first match are "start-up".
  return previous.empty() ? "start-up" : previous;
}

// ---- the audit -----------------------------------------------------------------------------

struct AuditLine {
  bool flush = false;  // a flush marker, written or begun
  bool begun = false;  // begun: the store was about to write these balances
  std::string reason, currency;
  // Signed: positive for a gain, negative for a cost such as the stake of a bet.
  int64_t amount = 0;
  // Lets checkBeforeRelaunch tell whether play moved on after a change or the kill came within the
  // same frame.
  uint64_t frame = 0;
  int64_t chips = 0, gems = 0, xp = 0;  // a flush marker's balances
};

// One entry for each line that parses to an object. Absent fields read as null and become 0 or an
// empty string, so a change has zero balances and a flush marker an empty reason.
std::vector<AuditLine> readAudit(const std::string& path) {
  std::vector<AuditLine> out;
  for (const auto& text : readLines(path)) {
    Json::Value v = Dispather::parse(text);
    if (!v.isObject()) continue;  // a line cut by the kill
    AuditLine a;
    // The field has three forms: the string "begin" for a flush begun, true for one written, and
    // absent for a balance change. A begun line also sets flush, so that it is never taken for a
    // change.
    a.begun = v["flush"].isString() && v["flush"].asString() == "begin";
    a.flush = a.begun || (v["flush"].isBool() && v["flush"].asBool());
    a.reason = v["reason"].asString();
    a.currency = v["currency"].asString();
    a.amount = v["amount"].asInt64();
    a.frame = v["frame"].asUInt64();
    a.chips = v["chips"].asInt64();
    a.gems = v["gems"].asInt64();
    a.xp = v["xp"].asInt64();
    out.push_back(a);
  }
  return out;
}

// Index of the last written flush marker, or -1.
long lastMarker(const std::vector<AuditLine>& audit) {
  // The index is signed so that an empty audit starts at -1 and skips the loop.
  for (long i = static_cast<long>(audit.size()) - 1; i >= 0; --i)
    if (audit[static_cast<size_t>(i)].flush && !audit[static_cast<size_t>(i)].begun) return i;
  return -1;
}
// Index of a flush begun after the last written one (the kill came during its write), or -1.
long begunAfter(const std::vector<AuditLine>& audit, long marker) {
  for (long i = static_cast<long>(audit.size()) - 1; i > marker; --i)
    if (audit[static_cast<size_t>(i)].begun) return i;
  return -1;
}

// Lines with the reason "load" are left out, so balances brought in at start-up do not count as
// earned.
bool isCredit(const AuditLine& a) { return !a.flush && a.amount > 0 && a.reason != "load"; }

struct Balances {
  int64_t chips = 0, gems = 0, xp = 0;
  bool operator==(const Balances&) const = default;
  std::string text() const {
    return std::to_string(chips) + " chips, " + std::to_string(gems) + " gems, " + std::to_string(xp) + " xp";
  }
};

// ---- the settings file, read from a copy so the game's own open stays the first -------------

struct Stored {
  // Stays true when there is no settings file at all, since a kill can come before the game has
  // created one.
  bool clean = true;
  std::string why;
  std::map<std::string, std::string> values;
  // Empty when no chips value is stored, which means that no balances have been written yet. Once
  // chips is there, a missing gems or exp counts as 0. The xp balance is stored under the key
  // "exp".
  std::optional<Balances> balances() const {
    auto chips = values.find("chips");
    if (chips == values.end() || chips->second.empty()) return std::nullopt;
    auto number = [&](const char* key) {
      auto it = values.find(key);
      return it == values.end() ? 0 : std::strtoll(it->second.c_str(), nullptr, 10);
    };
    return Balances{number("chips"), number("gems"), number("exp")};
  }
  std::string get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
};

// Call this only while no game runs on the home directory, because the files are copied one after
// another and a writer could change them in between.
Stored inspectStore(const fs::path& home) {
  Stored s;
  const fs::path file = home / "settings.sqlite";
  if (!fs::exists(file)) return s;
  const fs::path copy = home / "inspect";
  std::error_code ec;
  // The copy of an earlier check has to go first: a leftover -wal file next to a newer database
  // would not belong to it.
  fs::remove_all(copy, ec);
  fs::create_directories(copy, ec);
  // After a SIGKILL, committed transactions may still be only in the -wal file. Copying the main
  // file alone would show older balances and report a loss that did not happen.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path from = file.string() + suffix;
    if (fs::exists(from)) fs::copy_file(from, copy / ("settings.sqlite" + std::string(suffix)), ec);
  }
  sqlite3* db = nullptr;
  // Read-write access lets SQLite recover the write-ahead log inside the copy. Without the create
  // flag, a copy that failed is an error here and not a new, empty database.
  if (sqlite3_open_v2((copy / "settings.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    s.clean = false;
    // SQLite usually hands back a handle even when opening fails. It carries the message and still
    // has to be closed; closing a null handle does nothing.
    s.why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return s;
  }
  sqlite3_stmt* st = nullptr;
  std::string verdict = "no answer";
  // A sound database answers with the single row "ok"; otherwise the first row describes a problem
  // and becomes the reason. If the statement cannot run, the verdict stays "no answer", which also
  // counts as not clean.
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  if (verdict != "ok") {
    s.clean = false;
    s.why = "integrity check: " + verdict;
  }
  // The values are read even after a failed integrity check, but the first failure keeps its
  // reason: an error here is recorded only if the store was clean so far.
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* key = sqlite3_column_text(st, 0);
      const unsigned char* value = sqlite3_column_text(st, 1);
      if (key && value) s.values[reinterpret_cast<const char*>(key)] = reinterpret_cast<const char*>(value);
    }
  } else if (s.clean) {
    s.clean = false;
    s.why = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return s;
}

// ---- the player's cloud row, read as the game reads it: its own session ------------------------

size_t collect(char* data, size_t size, size_t count, void* out) {
  // curl may deliver the body in several pieces, so each is appended. Returning anything but the
  // full byte count would make curl abort the transfer.
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Gives a row only when the query finds exactly one. No row, two rows for the same user, a reply
// without a results array and a failed transfer all return nullopt.
std::optional<Json::Value> cloudRow(const std::string& userid, const std::string& session) {
  std::ifstream in(sourceDir() + "/assets/plugins.json");
  std::stringstream plugins;
  plugins << in.rdbuf();
  const std::string appId = Dispather::parse(plugins.str())["parse"]["pid"].asString();
  const char* base = std::getenv("MZO_BACKEND_URL");
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  // The JSON filter contains quotes and braces, so it is percent-encoded for the query string.
  // Length 0 tells curl to measure the text itself.
  char* where = curl_easy_escape(curl, ("{\"userid\":\"" + userid + "\"}").c_str(), 0);
  const std::string url = std::string(base && *base ? base : MZO_BACKEND_URL) + "/classes/GameData?where=" + where;
  curl_free(where);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("X-Parse-Application-Id: " + appId).c_str());
  headers = curl_slist_append(headers, ("X-Parse-Session-Token: " + session).c_str());
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  // Several players run on threads of this process, and curl's timeouts must not use signals
  // there.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) return std::nullopt;
  Json::Value reply = Dispather::parse(body);
  if (!reply["results"].isArray() || reply["results"].size() != 1) return std::nullopt;
  return reply["results"][0];
}

// Accepts an amount stored either as a decimal string or as a number, so both forms compare equal
// to the device's integers.
int64_t amountOf(const Json::Value& v) {
  return v.isString() ? std::strtoll(v.asString().c_str(), nullptr, 10) : v.asInt64();
}

// ---- one player ----------------------------------------------------------------------------

struct Figures {
  int kills = 0, relaunches = 0, checks = 0, creditsChecked = 0, lost = 0, doubled = 0;
  int inFlight = 0, killsInFlush = 0, killsAtFlushBegin = 0, spinsVoided = 0, spinsKept = 0, cloudPending = 0, cloudConverged = 0, purchasesChecked = 0;
  std::map<std::string, int> kinds;
  std::vector<std::string> faults;

  void add(const Figures& o) {
    kills += o.kills;
    relaunches += o.relaunches;
    checks += o.checks;
    creditsChecked += o.creditsChecked;
    lost += o.lost;
    doubled += o.doubled;
    inFlight += o.inFlight;
    killsInFlush += o.killsInFlush;
    spinsVoided += o.spinsVoided;
    spinsKept += o.spinsKept;
    killsAtFlushBegin += o.killsAtFlushBegin;
    cloudPending += o.cloudPending;
    cloudConverged += o.cloudConverged;
    purchasesChecked += o.purchasesChecked;
    for (const auto& [k, n] : o.kinds) kinds[k] += n;
    faults.insert(faults.end(), o.faults.begin(), o.faults.end());
  }
};

struct Tour {
  // lines, kinds and seconds run in parallel: the same index means the same tour line in all
  // three.
  std::vector<std::string> lines;
  std::vector<std::string> kinds;
  std::vector<double> seconds;  // each line's wall time in an unkilled run
  size_t playable = 0;          // the lines up to the one that quits
  std::vector<std::pair<std::string, size_t>> reasons;  // of the unkilled run's changes, with their counts
};

// One kill in the tour, the rest in relaunches (cheap next to replaying the tour up to a moment).
constexpr int kKillsPerPlayer = 4;

class Player {
 public:
  // The generator is seeded from the player's seed, so the same seed draws the same choices again,
  // though process timing still varies. The tour is held by reference and must outlive the player.
  Player(int index, long seed, const Tour& tour) : index_(index), seed_(seed), tour_(tour), rng_(static_cast<uint32_t>(seed)) {}

  // Even players are killed at a moment of the tour chosen by its kind; odd ones right after a
  // chosen line of the audit appears (a change or a flush), where a save is under way.
  Figures run(const std::string& tourKind) {
    if (index_ % 2 == 0) {
      killDuringTour(tourKind);
    } else {
      killAfterAuditLine();
    }
    // With the tour kill this makes 1 + 3 = 4 kills. A store that does not open clean skips its
    // relaunch and kill, so the total then falls short.
    for (int k = 1; k < kKillsPerPlayer; ++k)
      if (checkBeforeRelaunch()) killDuringRelaunch();
    if (checkBeforeRelaunch()) lastLaunch();
    return figures_;
  }

 private:
  std::unique_ptr<GameProcess> launch() {
    // Counted first, so that audit.N, log.N and the faults reported for launch N share a number.
    // The home directory stays the same, which is how the settings carry over from one launch to
    // the next.
    ++launches_;
    GameProcess::Options options;
    options.env = {{"MZO_AUDIT", audit(launches_)}, {"MZO_SCREENSHOTS", home_.file("shots")}};
    options.stderrPath = home_.file("log." + std::to_string(launches_));
    return std::make_unique<GameProcess>(home_.str(), std::vector<std::string>{"--seed", std::to_string(seed_)},
                                         options);
  }
  std::string audit(int launch) const { return home_.file("audit." + std::to_string(launch)); }
  // Records the fault and lets the player go on. The test turns it into a failure once all threads
  // have joined, and the seed in the text allows the run to be repeated.
  void fault(const std::string& what) {
    figures_.faults.push_back("player " + std::to_string(index_) + " (seed " + std::to_string(seed_) + "), launch " +
                              std::to_string(launches_) + ": " + what);
  }

  // Sends one line and waits for its answer until `deadline`; false when the deadline came first.
  static bool exchange(GameProcess& game, const std::string& line, Clock::time_point deadline, Json::Value& answer) {
    // A line that cannot be sent also returns false, for instance because the game has already
    // ended.
    if (!game.post(line)) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is clamped at 0, so a deadline already past polls once and never passes a
    // negative timeout.
    std::string text;
    if (!game.answer(text, static_cast<int>(std::max<int64_t>(left, 0)))) return false;
    answer = Dispather::parse(text);
    return true;
  }
  // For steps that are not raced against a kill: no answer within a minute is a fault, and the
  // caller gets a null value to go on with.
  Json::Value ask(GameProcess& game, const std::string& line) {
    Json::Value answer;
    if (!exchange(game, line, Clock::now() + std::chrono::seconds(60), answer)) fault("no answer to " + line);
    return answer;
  }

  void kill(GameProcess& game, const std::string& kind) {
    game.kill();
    ++figures_.kills;
    ++figures_.kinds[kind];
  }

  void killDuringTour(const std::string& kind) {
    std::vector<size_t> candidates;
    for (size_t i = 1; i < tour_.playable; ++i)
      if (tour_.kinds[i] == kind) candidates.push_back(i);
    if (candidates.empty()) candidates.push_back(1);
    const size_t at = candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng_)];
    auto game = launch();
    // The lines before the chosen one are played to their answers, so the kill meets the state
    // that the tour had at that point.
    for (size_t i = 0; i < at; ++i) {
      Json::Value answer;
      if (!exchange(*game, tour_.lines[i], Clock::now() + std::chrono::seconds(60), answer)) {
        fault("no answer to tour line " + std::to_string(i + 1));
        break;
      }
    }
    // The kill lands while the line plays: somewhere in its frames, its saves, its replies.
    game->post(tour_.lines[at]);
    // The chosen line is posted without waiting for its answer. If it took 0.4 s in the unkilled
    // run, the kill comes between 0 and 0.4 s later; the floor of 2 ms keeps a window for lines
    // measured at almost nothing.
    const double span = std::max(tour_.seconds[at], 0.002);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::uniform_real_distribution<double>(0, span)(rng_)));
    kill(*game, "tour: " + kind);
  }

  // The reasons of the unkilled run's changes take turns; the kill comes right at one change of
  // that reason or one or two audit lines later (for a saved change: its flush begun, written).
  void killAfterAuditLine() {
    const auto& [reason, occurrences] = tour_.reasons[static_cast<size_t>(index_ / 2) % tour_.reasons.size()];
    const size_t occurrence = std::uniform_int_distribution<size_t>(1, occurrences)(rng_);
    const size_t offset = std::uniform_int_distribution<size_t>(0, 2)(rng_);
    auto game = launch();
    const pid_t pid = game->pid();
    std::atomic<bool> over{false};
    std::thread feeder([&] {
      for (size_t i = 0; i < tour_.playable; ++i) {
        std::string answer;
        if (!game->post(tour_.lines[i]) || !game->answer(answer, 60000)) break;
      }
      over = true;
    });
    std::string seen, last;
    size_t found = 0, after = 0;
    bool killed = false;
    int fd = -1;
    while (!killed && !over) {
      if (fd < 0) fd = ::open(audit(launches_).c_str(), O_RDONLY | O_CLOEXEC);
      char chunk[4096];
      for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) seen.append(chunk, static_cast<size_t>(n));
      for (size_t end; !killed && (end = seen.find('\n')) != std::string::npos; seen.erase(0, end + 1)) {
        last = seen.substr(0, end);
        if (found < occurrence) {
          found += Dispather::parse(last)["reason"].asString() == reason;
        } else {
          ++after;
        }
        if (found == occurrence && after == offset) {
          ::kill(pid, SIGKILL);
          killed = true;
          // Right at a flush's "begin" marker: the kill lands inside that flush's write.
          if (Dispather::parse(last)["flush"].asString() == "begin") ++figures_.killsAtFlushBegin;
        }
      }
      if (!killed) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (fd >= 0) ::close(fd);
    feeder.join();
    static const char* const moments[] = {"at", "one audit line after", "two audit lines after"};
    kill(*game, killed ? "tour: " + std::string(moments[offset]) + " a " + reason + " change" : "tour: after its end");
  }

  // One deadline, drawn from the first 5 seconds after launch, covers start-up, the balance check
  // and play. Whatever step it interrupts gives the kill its label.
  void killDuringRelaunch() {
    static const char* const play[] = {
        R"({"cmd":"game","id":1,"seed":7})",
        R"({"cmd":"advance","seconds":6})",
        R"({"cmd":"wait","visible":"btn_addbet","seconds":5})",
        R"({"cmd":"spin","press":"normal","wait":true})",
        R"({"cmd":"spin","press":"normal","wait":true})",
        R"({"cmd":"credit","chips":1000,"gems":1})",
        R"({"cmd":"spin","press":"normal","wait":true})",
        R"({"cmd":"key","code":6})",
        R"({"cmd":"wait","scene":"lobby","seconds":10})",
        R"({"cmd":"open","scene":"chest-game"})",
        R"({"cmd":"advance","seconds":2})",
        R"({"cmd":"tap","x":960,"y":330})",
        R"({"cmd":"advance","seconds":6})",
    };
    // Read before the launch, while no process writes to the file.
    const Stored before = inspectStore(home_.path());
    auto game = launch();
    const auto deadline = Clock::now() + std::chrono::duration<double>(std::uniform_real_distribution<double>(0, 5)(rng_));
    auto deadlineAt = std::chrono::time_point_cast<Clock::duration>(deadline);
    // The check can also fail before the deadline, for example when the lobby is not reached.
    // Sleeping until the deadline keeps the kill at its drawn moment either way.
    if (!relaunchCheck(*game, before, deadlineAt)) {
      std::this_thread::sleep_until(deadlineAt);
      kill(*game, "relaunch: start-up, login, cloud read");
      return;
    }
    std::string kind = "play";
    for (const char* line : play) {
      kind = kindOf(line, kind);
      Json::Value answer;
      if (!exchange(*game, line, deadlineAt, answer)) {
        kill(*game, "relaunch: " + kind);
        return;
      }
    }
    // Reached when the whole script finished early; the game is then killed while it sits idle.
    std::this_thread::sleep_until(deadlineAt);
    kill(*game, "relaunch: idle after play");
  }

  // Start-up to the lobby, then the ledger against the last flushed balances. False when the
  // deadline came first (the check is then left to the next launch).
  bool relaunchCheck(GameProcess& game, const Stored& before, Clock::time_point deadline) {
    Json::Value answer;
    if (before.get("userid").empty()) {
      if (!exchange(game, R"({"cmd":"wait","visible":"btn_loginguest","seconds":20})", deadline, answer)) return false;
      if (!exchange(game, R"({"cmd":"press","name":"btn_loginguest"})", deadline, answer)) return false;
    }
    if (!exchange(game, R"({"cmd":"wait","scene":"lobby","seconds":20})", deadline, answer)) return false;
    if (!answer["ok"].asBool()) {
      fault("the relaunch did not reach the lobby: " + answer.toStyledString());
      return false;
    }
    if (!exchange(game, R"({"cmd":"ledger"})", deadline, answer)) return false;
    ++figures_.relaunches;
    ++figures_.checks;
    if (!answer["loaded"].asBool()) fault("the ledger is not loaded in the lobby");
    const Balances loaded{answer["chips"].asInt64(), answer["gems"].asInt64(), answer["xp"].asInt64()};
    Balances expected = expected_.value_or(Balances{20000, 10, 0});
    // A spin or chest killed before its win was shown left the decided win beside the debit; the load pays it.
    const Json::Value pending = Dispather::parse(before.get("pending_win"));
    if (pending.isObject() && pending["userid"].asString() == before.get("userid")) {
      expected.chips += std::strtoll(pending["chips"].asString().c_str(), nullptr, 10);
      expected.gems += std::strtoll(pending["gems"].asString().c_str(), nullptr, 10);
      ++figures_.spinsKept;
    }
    // An order that awaited the backend's answer at the kill is credited by the relaunch, once,
    // when the answer comes (it may come after this check).
    const Balances withPending = plus(expected, pendingOrders(before));
    if (loaded == withPending) expected = withPending;
    compare(loaded, expected, "the relaunch loaded");
    // Once-a-day prizes: offered again exactly when their credit was not saved.
    if (!exchange(game, R"({"cmd":"advance","seconds":1})", deadline, answer)) return false;
    if (!exchange(game, R"({"cmd":"lobby"})", deadline, answer)) return false;
    checkOnce("daily bonus", answer["popups"][0].asBool());
    checkOnce("slot bonus", answer["slotBonusReady"].asBool());
    return true;
  }

  // Counts the credits of one reason that reached the file, over the killed launches so far. A
  // launch whose marker is -1 adds nothing, and the running launch is not in landed_ yet, so its
  // own new credits do not disturb the result.
  size_t savedCredits(const std::string& reason) {
    size_t saved = 0;
    for (const auto& [n, marker] : landed_) {
      const std::vector<AuditLine> lines = readAudit(audit(n));
      for (long i = 0; i < marker; ++i) saved += lines[static_cast<size_t>(i)].reason == reason;
    }
    return saved;
  }

  // Saved and offered would pay twice; neither saved nor offered means the prize is gone. The
  // other two combinations are consistent.
  void checkOnce(const std::string& reason, bool offered) {
    const size_t saved = savedCredits(reason);
    if (saved > 0 && offered) {
      ++figures_.doubled;
      fault("the " + reason + " is offered again though its credit was saved");
    } else if (saved == 0 && !offered) {
      ++figures_.lost;
      fault("the " + reason + " is no longer offered, yet no credit of it was saved");
    }
  }

  // The first mission is finished on disk exactly when its reward was saved.
  void checkFirstMission(const Stored& stored) {
    // A remaining account of 0 marks the mission as finished. A missing or unreadable record
    // counts as not finished, which is right for a player who has saved nothing yet.
    const Json::Value record = Dispather::parse(stored.get("t0"));
    const bool finished = record.isObject() && record["account"].isIntegral() && record["account"].asInt64() == 0;
    const size_t saved = savedCredits("mission reward");
    if (finished && saved == 0) {
      ++figures_.lost;
      fault("the first mission is finished on disk without its reward");
    } else if (!finished && saved > 0) {
      ++figures_.doubled;
      fault("the first mission's reward is saved but the mission is not finished: it would pay again");
    }
  }

  // What the orders of "purchase_pending" credit: the ledger's products.
  static Balances pendingOrders(const Stored& stored) {
    static const std::map<std::string, std::pair<int64_t, int64_t>> products = {
        {".cp001", {33000, 0}},   {".cp002", {60000, 0}},   {".cp003", {140000, 0}}, {".cp004", {450000, 0}},
        {".cp005", {1250000, 0}}, {".cp006", {4000000, 0}}, {".bt001", {0, 20}},     {".bt002", {0, 55}},
        {".bt003", {0, 110}},     {".bt004", {0, 325}},     {".bt005", {0, 700}},    {".bt006", {0, 1500}},
        {".ss001", {100000, 0}}};
    Balances sum;
    const Json::Value pending = Dispather::parse(stored.get("purchase_pending"));
    if (!pending.isArray()) return sum;
    for (const auto& o : pending) {
      const std::string sku = o["sku"].asString(), package = MZO_APP_PACKAGE;
      if (sku.rfind(package, 0) != 0) continue;
      auto it = products.find(sku.substr(package.size()));
      if (it == products.end()) continue;
      sum.chips += it->second.first;
      sum.gems += it->second.second;
    }
    return sum;
  }
  static Balances plus(Balances a, const Balances& b) {
    a.chips += b.chips;
    a.gems += b.gems;
    return a;
  }

  void compare(const Balances& seen, const Balances& expected, const std::string& what) {
    if (seen == expected) return;
    // The two directions are tested separately: more chips but fewer gems than expected counts as
    // both doubled and lost.
    const bool less = seen.chips < expected.chips || seen.gems < expected.gems || seen.xp < expected.xp;
    const bool more = seen.chips > expected.chips || seen.gems > expected.gems || seen.xp > expected.xp;
    if (less) ++figures_.lost;
    if (more) ++figures_.doubled;
    fault(what + " " + seen.text() + ", the last flush marker holds " + expected.text());
  }

  // After a kill: the file opens clean and holds the last marker's balances; the killed launch's
  // changes after that marker were in flight at the kill, not left unsaved while play went on.
  bool checkBeforeRelaunch() {
    // Works on the launch just killed, whose number is still launches_, so it has to run before
    // the next launch().
    const Stored stored = inspectStore(home_.path());
    if (!stored.clean) {
      fault("the settings file does not open clean after the kill: " + stored.why);
      return false;
    }
    const std::vector<AuditLine> killed = readAudit(audit(launches_));
    std::optional<Balances> onDisk = stored.balances();
    long marker = lastMarker(killed);
    // A kill during a flush leaves either side of it; the file tells which.
    if (long begun = begunAfter(killed, marker); begun >= 0) {
      const AuditLine& b = killed[static_cast<size_t>(begun)];
      if (onDisk && *onDisk == Balances{b.chips, b.gems, b.xp}) {
        marker = begun;
        ++figures_.killsInFlush;
      }
    }
    // Set before checkOrders and checkFirstMission, because both take from here which audit lines
    // count as saved.
    landed_[launches_] = marker;
    // A launch that landed no marker leaves expected_ as it was: the file must still hold the
    // balances of an earlier launch.
    if (marker >= 0) {
      const AuditLine& m = killed[static_cast<size_t>(marker)];
      expected_ = Balances{m.chips, m.gems, m.xp};
    }
    for (long i = 0; i < marker; ++i)
      if (isCredit(killed[static_cast<size_t>(i)])) ++figures_.creditsChecked;
    for (size_t i = static_cast<size_t>(marker + 1); i < killed.size(); ++i) {
      const AuditLine& a = killed[i];
      // A stake taken after the landed marker is undone with the rest of its spin, so it is
      // counted but is no fault.
      if (a.reason == "bet" && a.amount < 0) ++figures_.spinsVoided;
      if (!isCredit(a) || a.reason == "bet") continue;
      // Only a change in a later frame proves that play continued. After a credit in frame 120,
      // another change in frame 120 leaves it in flight, while one in frame 121 makes it a lost
      // credit.
      bool playWentOn = false;
      for (size_t j = i + 1; j < killed.size(); ++j)
        playWentOn = playWentOn || (!killed[j].flush && killed[j].frame > a.frame);
      if (playWentOn) {
        ++figures_.lost;
        fault("a " + a.reason + " credit of " + std::to_string(a.amount) + " " + a.currency + " (frame " +
              std::to_string(a.frame) + ") was never flushed though play went on");
      } else {
        ++figures_.inFlight;
      }
    }
    // With neither an expected balance nor a stored one there is nothing to compare: the player
    // was killed before the first save.
    if (expected_ && !onDisk) {
      ++figures_.lost;
      fault("the settings file lost the balances " + expected_->text());
    } else if (!expected_ && onDisk) {
      fault("the settings file holds " + onDisk->text() + " with no flush marker");
    } else if (expected_ && onDisk) {
      compare(*onDisk, *expected_, "the settings file holds");
    }
    if (!stored.get("unsynced_userid").empty()) ++figures_.cloudPending;
    checkOrders(stored);
    checkFirstMission(stored);
    return true;
  }

  // Every purchase credit that reached the file went with its order id, once.
  void checkOrders(const Stored& stored) {
    Json::Value ids = Dispather::parse(stored.get("purchase_orders"));
    std::set<std::string> distinct;
    if (ids.isArray())
      for (const auto& id : ids) distinct.insert(id.asString());
    if (ids.isArray() && distinct.size() != ids.size()) {
      ++figures_.doubled;
      fault("an order id is stored twice: " + stored.get("purchase_orders"));
    }
    size_t flushedPurchases = 0;
    for (int n = 1; n <= launches_; ++n) {
      const std::vector<AuditLine> lines = readAudit(audit(n));
      // The landed marker is preferred, since it may be a begun flush that lastMarker would pass
      // over.
      const long marker = landed_.count(n) ? landed_[n] : lastMarker(lines);
      for (long i = 0; i < marker; ++i) flushedPurchases += lines[static_cast<size_t>(i)].reason == "purchase";
    }
    // Each check adds the purchases of all earlier launches again, so this total counts
    // verifications and not separate purchases.
    figures_.purchasesChecked += static_cast<int>(flushedPurchases);
    // More credits than orders means that an order paid twice; fewer means that an order was noted
    // as paid without its credit being saved.
    if (flushedPurchases > distinct.size()) {
      ++figures_.doubled;
      fault(std::to_string(flushedPurchases) + " purchase credits saved for " + std::to_string(distinct.size()) +
            " order(s)");
    } else if (flushedPurchases < distinct.size()) {
      ++figures_.lost;
      fault(std::to_string(distinct.size()) + " orders stored as credited, " + std::to_string(flushedPurchases) +
            " purchase credits saved");
    }
  }

  // The check, then one save through the game's own path: the cloud row must equal the device.
  void lastLaunch() {
    const Stored before = inspectStore(home_.path());
    auto game = launch();
    if (!relaunchCheck(*game, before, Clock::now() + std::chrono::seconds(60))) return;
    // The extra chip gives the game something new to save, and the answer holds the device
    // balances that the cloud row is compared with.
    Json::Value credited = ask(*game, R"({"cmd":"credit","chips":1})");
    bool confirmed = false;
    std::map<std::string, std::string> settings;
    // Up to 200 rounds of 0.05 s of game time and 50 ms of waiting, about 10 s of each. The game
    // clears unsynced_userid once the save is confirmed.
    for (int round = 0; round < 200 && !confirmed; ++round) {
      ask(*game, R"({"cmd":"advance","seconds":0.05})");
      settings = game->settings();
      confirmed = settings["unsynced_userid"].empty();
      if (!confirmed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!confirmed) {
      fault("the save after the relaunch was not confirmed by the backend");
      return;
    }
    // Queried only after the confirmation; before it the row could still hold the older balances.
    std::optional<Json::Value> row = cloudRow(settings["userid"], settings["sessionToken"]);
    if (!row) {
      fault("no cloud row for the player");
      return;
    }
    const int64_t chips = amountOf((*row)["chips"]), gems = amountOf((*row)["gems"]);
    if (chips != credited["chips"].asInt64() || gems != credited["gems"].asInt64()) {
      fault("after one save the cloud row holds " + std::to_string(chips) + " chips, " + std::to_string(gems) +
            " gems; the device " + credited["chips"].asString() + ", " + credited["gems"].asString());
    } else {
      ++figures_.cloudConverged;
    }
    game->send(R"({"cmd":"quit"})");
  }

  int index_;
  long seed_;
  const Tour& tour_;
  std::mt19937 rng_;
  TempDir home_;
  int launches_ = 0;
  // Balances of the last marker found on disk, carried from launch to launch; empty until the
  // first one lands.
  std::optional<Balances> expected_;
  std::map<int, long> landed_;  // per killed launch: its audit's marker the file holds
  Figures figures_;
};

// The tour once without a kill: each line's wall time bounds where its kill may land.
Tour measureTour(long seed) {
  Tour tour;
  tour.lines = readLines(sourceDir() + "/assets/tour/10_first_launch.jsonl");
  std::string previous;
  for (const auto& line : tour.lines) {
    tour.kinds.push_back(previous = kindOf(line, previous));
    // Taken after the push, so the quitting line is included: if it is the 40th, playable is 40
    // and index 39 can still be chosen for a kill.
    if (!tour.playable && line.find("btn_quit") != std::string::npos) tour.playable = tour.kinds.size();
  }
  if (!tour.playable) tour.playable = tour.lines.size();
  TempDir home;
  GameProcess::Options options;
  options.env = {{"MZO_SCREENSHOTS", home.file("shots")}, {"MZO_AUDIT", home.file("audit")}};
  GameProcess game(home.str(), {"--seed", std::to_string(seed)}, options);
  for (const auto& line : tour.lines) {
    const auto start = Clock::now();
    std::string answer;
    bool answered = game.post(line) && game.answer(answer, 60000);
    // Recorded before the break, so the line that ends the game also gets its time.
    tour.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!answered) break;  // the last line quits
    EXPECT_NE(answer.find("\"ok\":true"), std::string::npos) << "the unkilled tour fails at " << line << ": " << answer;
  }
  // Lines that were not played get 0 s, which keeps seconds as long as lines so that both share an
  // index.
  tour.seconds.resize(tour.lines.size(), 0.0);
  game.kill();
  // Counts start at 1 for a reason that occurs at all, so killAfterAuditLine always has an
  // occurrence to draw. The map's sorted order keeps the turns of the reasons the same between
  // runs.
  std::map<std::string, size_t> counts;
  for (const auto& line : readAudit(home.file("audit")))
    if (!line.flush && line.reason != "load") ++counts[line.reason];
  tour.reasons.assign(counts.begin(), counts.end());
  return tour;
}

TEST(KillLoop, NothingLostNothingDoubledAcrossKillsAnywhere) {
  signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const long kills = envNumber("MZO_KILL_LOOP_KILLS", MZO_KILL_LOOP_DEFAULT_KILLS);
  const long jobs = envNumber("MZO_KILL_LOOP_JOBS", MZO_KILL_LOOP_DEFAULT_JOBS);
  const long seed = envNumber("MZO_KILL_LOOP_SEED", 20261225);
  const auto start = Clock::now();
  const Tour tour = measureTour(seed);
  ASSERT_GT(tour.lines.size(), 10u) << "no tour in " << sourceDir();
  ASSERT_FALSE(tour.reasons.empty()) << "the unkilled tour changed no balance";
  std::vector<std::string> kinds;
  for (size_t i = 1; i < tour.playable; ++i)
    if (std::find(kinds.begin(), kinds.end(), tour.kinds[i]) == kinds.end()) kinds.push_back(tour.kinds[i]);

  const long players = (kills + kKillsPerPlayer - 1) / kKillsPerPlayer;
  std::atomic<long> next{0};
  std::mutex mutex;
  Figures total;
  std::vector<std::thread> workers;
  for (long w = 0; w < std::min(jobs, players); ++w) {
    workers.emplace_back([&] {
      for (long p; (p = next++) < players;) {
        Player player(static_cast<int>(p), seed + p, tour);
        Figures f = player.run(kinds[static_cast<size_t>(p / 2) % kinds.size()]);
        std::lock_guard<std::mutex> lock(mutex);
        total.add(f);
      }
    });
  }
  for (auto& t : workers) t.join();
  curl_global_cleanup();

  std::string stops;
  for (const auto& [kind, n] : total.kinds) stops += (stops.empty() ? "" : ", ") + kind + " " + std::to_string(n);
  std::printf(
      "kill loop: %d kills, %d relaunches checked, %d credits checked, %d purchase credits checked, %d lost, %d "
      "doubled; %d changes in flight at a kill, %d kills during a flush (%d right at its begin marker), %d spins voided by a kill, %d killed spins whose decided win the relaunch paid, %d kills with a cloud save unconfirmed, "
      "%d cloud rows equal to the device after one save; %ld players, %.0f s\n  stops hit: %s\n",
      total.kills, total.checks, total.creditsChecked, total.purchasesChecked, total.lost, total.doubled, total.inFlight,
      total.killsInFlush, total.killsAtFlushBegin, total.spinsVoided, total.spinsKept, total.cloudPending, total.cloudConverged, players,
      std::chrono::duration<double>(Clock::now() - start).count(), stops.c_str());
  for (const auto& f : total.faults) ADD_FAILURE() << f;
  EXPECT_GE(total.kills, kills);
  EXPECT_EQ(total.lost, 0);
  EXPECT_EQ(total.doubled, 0);
  EXPECT_EQ(total.cloudConverged, players) << "every player's cloud row converges within one save";
  if (players / 2 >= static_cast<long>(kinds.size())) {
    for (const auto& kind : kinds) EXPECT_GT(total.kinds["tour: " + kind], 0) << "no kill during " << kind;
  }
}

}  // namespace
