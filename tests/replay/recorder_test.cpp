// mzo --record end to end: what the tour's records hold, and a session played in a real window
// (recorded as it goes) that replays headless to the same end.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "replay/replay_fixture.h"
#include "support/requires.h"

namespace replay_test {
namespace {

using Clock = std::chrono::steady_clock;

// The tour's launches ran to their end against the backend, each leaving its record and its
// final answers (the other cases of the suite wait for this one under CTest).
TEST_F(ReplayTest, TourLaunchesAreRecorded) {
  for (const char* launch : {"10_first_launch", "20_second_launch"}) {
    const auto text = lines(recorded(std::string(launch) + ".rec"));
    ASSERT_GT(text.size(), 2u) << launch;
    EXPECT_EQ(parse(text.front())["mzo_record"].asInt(), 1) << launch;
    EXPECT_EQ(parse(text.back())["t"].asString(), "stop") << launch;
    EXPECT_EQ(lines(recorded(std::string(launch) + ".final")).size(), 3u) << launch;
  }
}

// The second launch starts from the device state the first one left: its record holds it.
TEST_F(ReplayTest, SecondLaunchRecordHoldsTheStartSettings) {
  Json::Value header = parse(lines(recorded("20_second_launch.rec")).at(0));
  EXPECT_EQ(header["mzo_record"].asInt(), 1);
  EXPECT_EQ(header["launch"]["seed"].asString(), "20261225");
  bool hasUser = false;
  for (const auto& e : header["settings"]) hasUser = hasUser || (e["key"].asString() == "userid" && !e["value"].asString().empty());
  EXPECT_TRUE(hasUser) << "no player id among the recorded start settings";
}

// A record holds the device id and the account's rows: its owner's alone, and the backend's
// session token is only ever its stand-in.
TEST_F(ReplayTest, RecordIsItsOwnersAloneWithoutTheSessionToken) {
  for (const char* launch : {"10_first_launch.rec", "20_second_launch.rec"}) {
    struct stat info {};
    ASSERT_EQ(stat(recorded(launch).c_str(), &info), 0) << launch;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << launch;
  }
  const std::string text = readFile(recorded("20_second_launch.rec"));
  int tokens = 0;
  for (size_t at = text.find("sessionToken"); at != std::string::npos; at = text.find("sessionToken", at + 1)) ++tokens;
  int standIns = 0;
  for (size_t at = text.find("r:recorded-session"); at != std::string::npos; at = text.find("r:recorded-session", at + 1))
    ++standIns;
  EXPECT_GT(standIns, 0) << "the signed-in player's start settings hold a session token";
  EXPECT_EQ(standIns, tokens) << "every session token in the record is the stand-in";
}

// The program found on PATH, or "".
std::string onPath(const std::string& program) {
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

// Follows a record as the running game writes it (each line reaches the file at once).
class RecordWatch {
 public:
  RecordWatch(std::string path, pid_t game) : path_(std::move(path)), game_(game) {}

  // Waits until a line written since the last match satisfies `wanted`; false when the game
  // ends first or `limit` passes (the bound only fails a test, it never paces one).
  bool waitFor(const std::function<bool(const Json::Value&)>& wanted, std::chrono::seconds limit = std::chrono::seconds(180)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      while (next_ < seen_.size()) {
        if (wanted(seen_[next_++])) return true;
      }
      if (!readMore() && (gameEnded() || Clock::now() > deadline)) return false;
      if (next_ >= seen_.size()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Waits until the game has run `seconds` of frames since the last match: time as the game
  // counts it, whatever the machine's speed.
  bool waitForFrames(double seconds, std::chrono::seconds limit = std::chrono::seconds(180)) {
    double ran = 0;
    return waitFor(
        [&](const Json::Value& v) {
          if (v["t"] == "frame") ran += v["dt"].asDouble() * (v.isMember("count") ? v["count"].asDouble() : 1.0);
          return ran >= seconds;
        },
        limit);
  }
  bool gameEnded() {
    if (ended_) return true;
    int status = 0;
    if (waitpid(game_, &status, WNOHANG) == game_) {
      ended_ = true;
      status_ = status;
    }
    return ended_;
  }
  int status() const { return status_; }

 private:
  // Takes the whole lines written since the last read.
  bool readMore() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t end = chunk.rfind('\n');
    if (end == std::string::npos) return false;
    std::istringstream text(chunk.substr(0, end + 1));
    for (std::string line; std::getline(text, line);) seen_.push_back(parse(line));
    offset_ += end + 1;
    return true;
  }

  std::string path_;
  pid_t game_;
  size_t offset_ = 0;
  std::vector<Json::Value> seen_;
  size_t next_ = 0;
  bool ended_ = false;
  int status_ = 0;
};

// The lobby's fade-in (LoadingLobby hands over with a fade of one second).
constexpr double kLobbyFade = 1.0;

bool isNet(const Json::Value& v, const char* method, const std::string& piece) {
  return v["t"] == "net" && v["method"] == method && v["url"].asString().find(piece) != std::string::npos;
}

// A session played in a real SDL window (on a virtual X display, driven by xdotool: mouse
// clicks, a drag, the Escape key, real frame times) replays headless to the same end. Each
// action waits for the game to be where it acts, as the record it writes shows.
TEST_F(ReplayTest, WindowSessionReplaysHeadless) {
  const std::string xvfb = onPath("Xvfb"), xdotool = onPath("xdotool");
  MZO_REQUIRE(!xvfb.empty() && !xdotool.empty(), "needs Xvfb and xdotool");
  int displayPipe[2];
  ASSERT_EQ(pipe(displayPipe), 0);
  pid_t server = fork();
  if (server == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    close(displayPipe[0]);
    std::string fd = std::to_string(displayPipe[1]);
    execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1600x900x24",
          static_cast<char*>(nullptr));
    _exit(127);
  }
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
  const std::string tsanOptions = std::string(tsan ? tsan : "") + (tsan && *tsan ? ":" : "") + "suppressions=" + suppressions;
  pid_t game = fork();
  if (game == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("MZO_HOME", path("window-home").c_str(), 1);
    setenv("TSAN_OPTIONS", tsanOptions.c_str(), 1);
    std::string program = binary();
    execl(program.c_str(), program.c_str(), "--record", record.c_str(), "--final", final.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  RecordWatch watch(record, game);
  auto window = [&](std::vector<std::string> action) {
    action.insert(action.begin(), {xdotool, "search", "--name", "mzo"});
    return runTool(action, display);
  };
  auto stopAll = [&] {
    if (!watch.gameEnded()) {
      kill(game, SIGKILL);
      waitpid(game, nullptr, 0);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  };

  // The window shows.
  const auto shownBy = Clock::now() + std::chrono::seconds(180);
  bool shown = false;
  while (!shown && !watch.gameEnded() && Clock::now() < shownBy) {
    shown = window({}) == 0;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!shown) stopAll();
  ASSERT_TRUE(shown) << "no window";
  // The guest login sits at canvas (520, 146), (347, 623) in the 1280 × 720 window. It shows
  // once the launch has its configuration and the player's state: a click before that meets
  // nothing, so the click is made again until the login request has its reply (which comes
  // before the next screen can take a click).
  bool loggedIn = false;
  for (int click = 0; click < 90 && !loggedIn && !watch.gameEnded(); ++click) {
    window({"mousemove", "--window", "%1", "347", "623", "click", "1"});
    loggedIn = watch.waitFor([](const Json::Value& v) { return isNet(v, "POST", "/parse/users"); }, std::chrono::seconds(2));
  }
  // The lobby, as it is made, asks for the players' pictures of its map and title bar; it
  // fades in over a second of its frames, and takes touches and keys from then on.
  const bool lobby = loggedIn && watch.waitFor([](const Json::Value& v) { return isNet(v, "GET", "/picture?type=normal"); }) &&
                     watch.waitForFrames(kLobbyFade + 0.25);
  if (lobby) {
    window({"mousemove", "--window", "%1", "700", "400", "mousedown", "1", "mousemove", "--window", "%1", "500", "420",
            "mouseup", "1"});
  }
  const bool dragged = lobby && watch.waitFor([](const Json::Value& v) { return v["t"] == "touch" && v["phase"] == "moved"; }) &&
                       watch.waitFor([](const Json::Value& v) { return v["t"] == "touch" && v["phase"] == "ended"; });
  if (dragged) window({"key", "--window", "%1", "Escape"});
  const bool escaped = dragged && watch.waitFor([](const Json::Value& v) { return v["t"] == "key" && v["down"] == false; });
  // The quit dialog that Escape opens prepares its advertising: the host's answers follow.
  const bool dialog = escaped && watch.waitFor([](const Json::Value& v) { return v["t"] == "host"; });
  if (!dialog) stopAll();
  ASSERT_TRUE(loggedIn) << "the guest login sent no request";
  ASSERT_TRUE(lobby) << "the lobby did not open after the login";
  ASSERT_TRUE(dragged) << "the drag did not reach the game";
  ASSERT_TRUE(escaped) << "Escape did not reach the game";
  ASSERT_TRUE(dialog) << "Escape in the lobby opened no quit dialog";
  kill(game, SIGTERM);  // SDL hears it as the window closing
  int status = 0;
  waitpid(game, &status, 0);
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
  EXPECT_GE(touches, 4) << "the clicks and the drag are in the record";
  EXPECT_GE(keys, 1) << "Escape is in the record";
  EXPECT_GT(steps.size(), 3u) << "real frame times, not one fixed step";
  Outcome run = replay(record, path("window.replayed"));
  EXPECT_EQ(run.status, 0) << tail(run.err);
  EXPECT_EQ(readFile(path("window.replayed")), readFile(final));
  EXPECT_EQ(leftInTemp(), "");
}

}  // namespace
}  // namespace replay_test
