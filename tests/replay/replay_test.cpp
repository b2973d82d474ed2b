// mzo --record / --replay end to end: the tour's two launches, and damaged or foreign records.
#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "support/temp_dir.h"

namespace {

using mzo::testing::TempDir;

// A closed port on loopback: nothing answers there.
constexpr const char* kDeadBackend = "http://127.0.0.1:9/parse";
constexpr const char* kDeadStatic = "http://127.0.0.1:9/";

// Falls back to the current directory, so without MZO_SOURCE_DIR the tests must be started from
// the source root for the tour scripts to be found.
std::string sourceDir() {
  const char* dir = std::getenv("MZO_SOURCE_DIR");
  return dir ? dir : ".";
}

std::string binary() {
  const char* build = std::getenv("MZO_BUILD_DIR");
  return std::string(build ? build : "build") + "/bin/mzo";
}

// What runMzo collects from one finished run. The default status of -1 also stands when no pipe
// could be made and nothing was started.
struct Outcome {
  int status = -1;  // exit status; -1 when it had to be killed
  std::string err;
};

// build/bin/mzo with `args` and extra environment; killed when it outlives `limit` (a hang).
Outcome runMzo(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env,
           std::chrono::seconds limit = std::chrono::seconds(900)) {
  int err[2];
  Outcome run;
  if (pipe(err) != 0) return run;
  // The program path goes in front because execv takes argv[0] as the file to run and does no PATH
  // search.
  args.insert(args.begin(), binary());
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    // Only stderr is captured. The program writes its verdicts there, while stdin and stdout go to
    // /dev/null.
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A seed inherited from the caller's shell would change the run. It is removed before `env` is
    // applied, so a test can still set one on purpose.
    unsetenv("MZO_SEED");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit ends the child without running the exit handlers and
    // buffers copied from the test process, and 127 shows up as the run's status.
    _exit(127);
  }
  // The parent has to give up its own write end, or read would never report end of file after the
  // child exits.
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    pollfd fd{err[0], POLLIN, 0};
    // The wait is cut into 200 ms slices so that the deadline below is also checked while the
    // child prints nothing. Reading as output arrives also keeps a talkative child from blocking
    // on a full pipe.
    if (poll(&fd, 1, 200) > 0) {
      ssize_t n = read(err[0], buffer, sizeof buffer);
      if (n <= 0) break;
      run.err.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(err[0]);
  int status = 0;
  // Reaps the child in both cases, after end of file and after the kill, so no zombie is left
  // behind.
  waitpid(pid, &status, 0);
  // A child that died from a signal, by the kill above or by a crash of its own, has no exit code
  // and is reported as -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Trailing newlines go first, so "a\nb\n" gives "b". Text without an inner newline comes back
// whole, and empty text stays empty.
std::string lastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

// A file that can't be opened reads as "". Callers rely on this: a missing key file never equals a
// real key, and the tour test rejects an empty final state before comparing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Ends each line with a newline, so a cut last line reaches the program as a complete line with
// broken JSON. An empty vector makes an empty file.
void writeLines(const std::string& path, const std::vector<std::string>& text) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& line : text) out << line << '\n';
}

// Parse errors are not reported to the caller. A test notices a bad line when the members it then
// looks up don't have the expected values.
Json::Value parse(const std::string& line) {
  Json::Value v;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(line);
  Json::parseFromStream(builder, in, &v, &errors);
  return v;
}

// The empty indentation keeps the value on one line, which the record needs because each of its
// lines is one JSON value.
std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, v);
}

// What a recording depends on: the program, the tour's command files and the generated art
// (picture sizes are in the tree, sound lengths in the timing; the art's cache file changes
// with any asset). A record made by another build may not match the game any more.
std::string recordingKey() {
  std::string key;
  std::error_code ec;
  const char* build = std::getenv("MZO_BUILD_DIR");
  for (const std::string& file : {binary(), sourceDir() + "/assets/tour/10_first_launch.jsonl",
                                  sourceDir() + "/assets/tour/20_second_launch.jsonl",
                                  std::string(build ? build : "build") + "/assets/.mzo-assets.cache"}) {
    auto size = std::filesystem::file_size(file, ec);
    auto time = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
    key += file + " " + std::to_string(size) + " " + std::to_string(time) + "\n";
  }
  return key;
}

// The tour's launches, recorded against the local backend once per build: every test process
// of this suite (ctest runs each case in its own) shares them under a lock.
class ReplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new TempDir();
    const char* build = std::getenv("MZO_BUILD_DIR");
    shared_ = std::string(build ? build : "build") + "/replay-tour";
    std::filesystem::create_directories(shared_);
    int lock = open((shared_ + "/lock").c_str(), O_RDWR | O_CREAT, 0644);
    // Blocks until the process that holds the lock is done. The first one records, and those that
    // waited then find a matching key and skip the work.
    if (lock >= 0) flock(lock, LOCK_EX);
    const std::string key = recordingKey();
    if (readFile(shared_ + "/key") != key) {
      std::error_code ec;
      // The key goes before anything else. If recording is interrupted, the next process finds no
      // key and starts over instead of using half a set.
      std::filesystem::remove(shared_ + "/key", ec);
      // The first launch must start without saved state. Both launches then use this folder in
      // turn, so their order in the loop matters: the second continues from what the first saved.
      std::filesystem::remove_all(shared_ + "/home", ec);
      for (const char* launch : {"10_first_launch", "20_second_launch"}) {
        const std::string name = shared_ + "/" + launch;
        Outcome run = runMzo({"--headless", "--seed", "20261225", "--script", sourceDir() + "/assets/tour/" + launch + ".jsonl",
                              "--record", name + ".rec", "--final", name + ".final"},
                             {{"MZO_HOME", shared_ + "/home"}, {"MZO_SCREENSHOTS", scratch_->file("shots")}});
        recorded_ += std::string(launch) + ": status " + std::to_string(run.status) + ", " + lastLine(run.err) + "\n";
        if (run.status != 0) failed_ = true;
      }
      // Written last and only when both launches ended with status 0, so a key on disk vouches for
      // complete recordings.
      if (!failed_) std::ofstream(shared_ + "/key") << key;
    }
    // Closing the descriptor releases the lock and lets the waiting processes go on.
    if (lock >= 0) close(lock);
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no case goes on to read
    // recordings that were not made.
    ASSERT_FALSE(failed_) << "recording the tour failed (is the backend running? scripts/backend start):\n" << recorded_;
  }
  // The shared recordings.
  static std::string recorded(const std::string& name) { return shared_ + "/" + name; }
  // This process's own files.
  static std::string path(const std::string& name) { return scratch_->file(name); }

  // A replay with the backend and the static host pointed at a closed port.
  static Outcome replay(const std::string& record, const std::string& final = "") {
    // The final state is written only on request; the damaged records are expected to be refused,
    // so their test passes no path for it.
    std::vector<std::string> args = {"--replay", record};
    if (!final.empty()) args.insert(args.end(), {"--final", final});
    return runMzo(args, {{"MZO_BACKEND_URL", kDeadBackend}, {"MZO_STATIC_URL", kDeadStatic},
                         {"MZO_HOME", path("must-stay-empty")}});
  }

  // The suite hooks are static, so what they prepare has to be static too. The derived fixtures
  // TourReplay and DamagedRecord use this same set.
  static TempDir* scratch_;
  static std::string shared_;
  static bool failed_;
  static std::string recorded_;
};

TempDir* ReplayTest::scratch_ = nullptr;
std::string ReplayTest::shared_;
bool ReplayTest::failed_ = false;
std::string ReplayTest::recorded_;

class TourReplay : public ReplayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TourReplay, EndsWithTheRecordedTreeLedgerAndMissions) {
  const std::string launch = GetParam();
  const std::string recordedFinal = readFile(recorded(launch + ".final"));
  // Two unreadable files would both read as "" and compare equal further down, so the recorded
  // side must have content first.
  ASSERT_FALSE(recordedFinal.empty());
  Outcome run = replay(recorded(launch + ".rec"), path(launch + ".replayed"));
  // Shows at most the last 2000 characters of the log: with 5000 characters the text starts at
  // 3000, and a shorter log is shown whole.
  EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
  EXPECT_EQ(readFile(path(launch + ".replayed")), recordedFinal);
  // The replay used a fresh folder of its own, not the one in the environment.
  EXPECT_FALSE(std::filesystem::exists(path("must-stay-empty") + "/settings.sqlite"));
  // What was compared is the real end of the tour: the ledger and the line where the run left them.
  const auto finals = lines(path(launch + ".replayed"));
  // The ledger and missions answers are taken from the second and third line, so the count is
  // checked before indexing.
  ASSERT_EQ(finals.size(), 3u);
  Json::Value ledger = parse(finals[1])["answer"], missions = parse(finals[2])["answer"];
  EXPECT_GT(ledger["chips"].asInt64(), 4000000) << finals[1];
  EXPECT_EQ(missions["current"]["key"].asString(), "t4") << finals[2];
}

INSTANTIATE_TEST_SUITE_P(Launches, TourReplay, ::testing::Values("10_first_launch", "20_second_launch"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           // Drops the number in front, so "10_first_launch" names the case
                           // "first_launch".
                           return std::string(param.param).substr(3);
                         });

// The second launch starts from the device state the first one left: its record holds it.
TEST_F(ReplayTest, SecondLaunchRecordHoldsTheStartSettings) {
  // The first line is the header. at(0) throws on an empty record, which gtest reports as a
  // failure instead of reading past the end.
  Json::Value header = parse(lines(recorded("20_second_launch.rec")).at(0));
  EXPECT_EQ(header["mzo_record"].asInt(), 1);
  EXPECT_EQ(header["launch"]["seed"].asString(), "20261225");
  bool hasUser = false;
  // An entry with the key alone is not enough: the player id must also have a value, since an
  // empty one would mean the first launch left no login behind.
  for (const auto& e : header["settings"]) hasUser = hasUser || (e["key"].asString() == "userid" && !e["value"].asString().empty());
  EXPECT_TRUE(hasUser) << "no player id among the recorded start settings";
}

struct Damage {
  const char* name;
  // Changes the first launch's record lines; the replay must refuse with a line matching `why`.
  std::function<void(std::vector<std::string>&)> apply;
  // A regular expression that may match anywhere in the verdict, so dots meant literally are
  // escaped in the cases.
  const char* why;
  // Cases that play a record to its end take the short second launch.
  const char* launch = "10_first_launch";
};

// Returns text.size() when no line holds `piece`. Callers must compare with the size before they
// index or erase.
size_t firstLine(const std::vector<std::string>& text, const std::string& piece) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i].find(piece) != std::string::npos) return i;
  return text.size();
}

class DamagedRecord : public ReplayTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedRecord, IsRefusedInOneLineNamingWhy) {
  std::vector<std::string> text = lines(recorded(std::string(GetParam().launch) + ".rec"));
  // The cases change fixed positions up to t[9], so the record has to be long enough for them to
  // exist.
  ASSERT_GT(text.size(), 20u);
  GetParam().apply(text);
  const std::string damaged = path(std::string("damaged_") + GetParam().name + ".rec");
  writeLines(damaged, text);
  Outcome run = replay(damaged);
  EXPECT_EQ(run.status, 1) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
  // One line says why (workers may still log after it).
  std::vector<std::string> verdicts;
  std::istringstream err(run.err);
  // rfind with position 0 tests for a prefix, so other log lines that merely mention a replay are
  // not counted.
  for (std::string line; std::getline(err, line);)
    if (line.rfind("mzo: replay: ", 0) == 0) verdicts.push_back(line);
  ASSERT_EQ(verdicts.size(), 1u) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
  EXPECT_TRUE(testing::internal::RE::PartialMatch(verdicts[0], testing::internal::RE(GetParam().why))) << verdicts[0];
}

std::vector<Damage> damages() {
  return {
      {"bad_json", [](auto& t) { t[4] = "{\"t\":\"frame\",\"dt\":"; }, "\\.rec:5: not valid JSON"},
      {"not_an_object", [](auto& t) { t[6] = "[1,2]"; }, ":7: not a JSON object"},
      {"wrong_version",
       [](auto& t) {
         // Only the version number changes. The header stays valid otherwise, so the refusal can't
         // come from anything else.
         Json::Value h = parse(t[0]);
         h["mzo_record"] = 7;
         t[0] = compact(h);
       },
       ":1: record version 7; this program reads version 1"},
      {"not_a_record", [](auto& t) { t[0] = "{\"hello\":1}"; }, ":1: not a record"},
      {"unknown_kind", [](auto& t) { t[9] = "{\"t\":\"teleport\"}"; }, ":10: unknown kind of line \"teleport\""},
      {"frame_without_step", [](auto& t) { t[3] = "{\"t\":\"frame\"}"; }, ":4: a \"frame\" line needs \"dt\""},
      {"truncated", [](auto& t) { t.resize(t.size() / 2); }, "truncated: the record ends without its closing"},
      {"cut_mid_line", [](auto& t) { t.back() = t.back().substr(0, t.back().size() / 2); }, "not valid JSON"},
      {"empty", [](auto& t) { t.clear(); }, "empty: no header line"},
      {"missing_reply",
       [](auto& t) {
         // Takes out the recorded login. The search uses the address the tour was recorded with,
         // while the expected message names port 9, because the replayed program asks under its
         // own configured address.
         size_t login = firstLine(t, "\"url\":\"http://127.0.0.1:1337/parse/users\"");
         if (login < t.size()) t.erase(t.begin() + static_cast<long>(login));
       },
       "asks for POST http://127\\.0\\.0\\.1:9/parse/users, which the record does not hold"},
      // Inside a spin that waits, the game runs its own frames: a record that says otherwise
      // does not match the game.
      {"other_time_step",
       [](auto& t) {
         size_t spin = firstLine(t, "\"cmd\":{\"cmd\":\"spin\"");
         // Looks for the first frame after the spin command. If there is none, the record stays
         // unchanged and the test fails, because the replay is then not refused.
         size_t frame = spin + 1;
         while (frame < t.size() && t[frame].find("\"t\":\"frame\"") == std::string::npos) ++frame;
         if (frame >= t.size()) return;
         Json::Value v = parse(t[frame]);
         v["dt"] = 0.5;
         t[frame] = compact(v);
       },
       "the game runs a frame of 0\\.0166.. s where the record has 0\\.5"},
      {"other_end",
       [](auto& t) {
         Json::Value stop = parse(t.back());
         // The tour ends with more than 4000000 chips, so 1 is sure to differ. The replay has to
         // play to its end before it can notice.
         stop["final"]["ledger"]["chips"] = 1;
         t.back() = compact(stop);
       },
       "the replay ends with another \"ledger\" answer than the recorded run", "20_second_launch"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecord, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& param) { return std::string(param.param.name); });

// The program found on PATH, or "".
std::string onPath(const std::string& program) {
  // Takes the first match in PATH order. An unset PATH gives no folders, and so "".
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs a command to its end (a helper program: xdotool), its output discarded.
int runTool(std::vector<std::string> args, const std::string& display) {
  // `args[0]` must be a full path, as onPath returns it, because execv doesn't search. There is no
  // time limit here: the call lasts as long as the tool runs.
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A session played in a real SDL window (on a virtual X display, driven by xdotool: mouse
// clicks, a drag, the Escape key, real frame times) replays headless to the same end.
TEST_F(ReplayTest, WindowSessionReplaysHeadless) {
  const std::string xvfb = onPath("Xvfb"), xdotool = onPath("xdotool");
  if (xvfb.empty() || xdotool.empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  int displayPipe[2];
  ASSERT_EQ(pipe(displayPipe), 0);
  pid_t server = fork();
  if (server == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    close(displayPipe[0]);
    std::string fd = std::to_string(displayPipe[1]);
    // With -displayfd the server picks a free display number itself and writes it to this
    // descriptor, so parallel runs don't collide. The write end must therefore stay open across
    // the exec.
    execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1600x900x24",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this, the read loop below would wait forever if the server died before writing its
  // number.
  close(displayPipe[1]);
  std::string number;
  char c;
  while (read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(displayPipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;

  const std::string record = path("window.rec"), final = path("window.final");
  // Under ThreadSanitizer: the CPU rasteriser's own threads are not ours to judge.
  const std::string suppressions = path("tsan.supp");
  std::ofstream(suppressions) << "race:swrast_dri.so\ncalled_from_lib:swrast_dri.so\n";
  const char* tsan = std::getenv("TSAN_OPTIONS");
  // Appends to the options already set, with a colon only when there are some: "a=1" becomes
  // "a=1:suppressions=...".
  const std::string tsanOptions = std::string(tsan ? tsan : "") + (tsan && *tsan ? ":" : "") + "suppressions=" + suppressions;
  pid_t game = fork();
  if (game == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // An inherited video driver setting could keep SDL from opening a window on the virtual
    // display.
    unsetenv("SDL_VIDEODRIVER");
    setenv("MZO_HOME", path("window-home").c_str(), 1);
    setenv("TSAN_OPTIONS", tsanOptions.c_str(), 1);
    std::string program = binary();
    execl(program.c_str(), program.c_str(), "--record", record.c_str(), "--final", final.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The window shows; the guest login sits at canvas (520, 146), (347, 623) in the 1280 × 720 window.
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    shown = runTool({xdotool, "search", "--sync", "--name", "mzo"}, display) == 0;
    if (!shown) usleep(100 * 1000);
  }
  // An EXPECT, so that the test goes on to stop and reap the game and the server even when no
  // window came up.
  EXPECT_TRUE(shown) << "no window";
  sleep(3);
  // %1 is the first window the search found, and the position is relative to it. The window is the
  // canvas scaled by 1.5 with y turned over: 520 / 1.5 is about 347, and 720 - 146 / 1.5 about
  // 623.
  runTool({xdotool, "search", "--name", "mzo", "mousemove", "--window", "%1", "347", "623", "click", "1"}, display);
  sleep(6);
  runTool({xdotool, "search", "--name", "mzo", "mousemove", "--window", "%1", "700", "400", "mousedown", "1",
           "mousemove", "--window", "%1", "500", "420", "mouseup", "1"}, display);
  sleep(1);
  runTool({xdotool, "search", "--name", "mzo", "key", "--window", "%1", "Escape"}, display);
  sleep(2);
  kill(game, SIGTERM);  // SDL hears it as the window closing
  int status = 0;
  waitpid(game, &status, 0);
  // The server is stopped only after the game has been reaped, so the game never loses its display
  // while it is still writing its record.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the windowed game did not end by itself";
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const auto text = lines(record);
  ASSERT_GT(text.size(), 10u);
  int touches = 0, keys = 0;
  std::set<std::string> steps;
  for (const auto& line : text) {
    Json::Value v = parse(line);
    touches += v["t"].asString() == "touch";
    keys += v["t"].asString() == "key";
    if (v["t"].asString() == "frame") steps.insert(compact(v["dt"]));
  }
  // The click and the drag each have a press and a release, which makes four touches even if no
  // movement is recorded.
  EXPECT_GE(touches, 4) << "the clicks and the drag are in the record";
  EXPECT_GE(keys, 1) << "Escape is in the record";
  EXPECT_GT(steps.size(), 3u) << "real frame times, not one fixed step";
  Outcome run = replay(record, path("window.replayed"));
  EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
  // The two final states must be equal byte for byte, although one comes from uneven real frame
  // times and the other from the replay.
  EXPECT_EQ(readFile(path("window.replayed")), readFile(final));
}

TEST_F(ReplayTest, MissingRecordIsRefused) {
  Outcome run = replay(path("no-such.rec"));
  // A record that can't be used ends with status 1, while the wrong combination of options in the
  // next test ends with 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("mzo: replay: " + path("no-such.rec") + ": cannot read the record"), std::string::npos) << run.err;
}

TEST_F(ReplayTest, ReplayTakesNoScriptOrSeed) {
  Outcome run = runMzo({"--replay", recorded("10_first_launch.rec"), "--seed", "3"}, {});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("takes its script, scene and seed from the record"), std::string::npos) << run.err;
}

}  // namespace
