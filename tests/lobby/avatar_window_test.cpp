// The avatar chosen by a click in a real SDL window: build/bin/mzo on a virtual X display,
// driven by xdotool, its settings file read as the game flushes it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "ui/util.h"
#include "platform/storage/settings_store.h"
#include "support/requires.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"

// Last: Xlib's macros (None, Bool, Status, True …) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False

namespace mzo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string binary() {
  const char* build = std::getenv("MZO_BUILD_DIR");
  return std::string(build ? build : "build") + "/bin/mzo";
}

// Runs a helper program (xdotool) to its end; its standard output is returned.
std::string runTool(std::vector<std::string> args, const std::string& display, int* status = nullptr) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(out[1], STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    close(out[0]);
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return text;
}

// Polls until `done` holds or the time is up.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// One setting as the game last flushed it ("" when absent), read without disturbing the game.
std::string flushedSetting(const std::string& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?", -1, &row, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(row, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(row) == SQLITE_ROW && sqlite3_column_text(row, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    }
    sqlite3_finalize(row);
  }
  sqlite3_close(db);
  return value;
}

// The pixels of a rectangle of a window, as the X server shows them.
class WindowPixels {
 public:
  WindowPixels(const std::string& display, unsigned long window) : window_(window) {
    display_ = XOpenDisplay(display.c_str());
  }
  ~WindowPixels() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  std::vector<unsigned long> grab(int x, int y, int w, int h) {
    std::vector<unsigned long> out;
    int rx = 0, ry = 0;
    Window child = 0;
    Window root = DefaultRootWindow(display_);
    if (!XTranslateCoordinates(display_, window_, root, x, y, &rx, &ry, &child)) return out;
    XImage* image = XGetImage(display_, root, rx, ry, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) out.push_back(XGetPixel(image, i, j));
    XDestroyImage(image);
    return out;
  }

 private:
  Display* display_ = nullptr;
  Window window_;
};

// Canvas points (1920 × 1080, y up) to the 1280 × 720 window's pixels (y down).
int wx(float x) { return static_cast<int>(x * 2 / 3); }
int wy(float y) { return static_cast<int>((1080 - y) * 2 / 3); }

class AvatarWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    if (game_ > 0) {
      kill(game_, SIGKILL);
      waitpid(game_, nullptr, 0);
    }
    if (errFd_ >= 0) close(errFd_);
  }
  // Reads what the game has written to its standard error so far.
  const std::string& gameLog() {
    char buffer[4096];
    for (;;) {
      pollfd fd{errFd_, POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0) break;
      ssize_t n = read(errFd_, buffer, sizeof buffer);
      if (n <= 0) break;
      log_.append(buffer, static_cast<size_t>(n));
    }
    return log_;
  }

  TempDir dir_;
  VirtualDisplay displayServer_;
  pid_t game_ = -1;
  int errFd_ = -1;
  std::string log_;
};

TEST_F(AvatarWindow, AClickOnAnAvatarInTheStripMakesItTheAvatar) {
  const std::string xvfb = onPath("Xvfb"), xdotool = onPath("xdotool");
  MZO_REQUIRE(!xvfb.empty() && !xdotool.empty(), "needs Xvfb and xdotool");

  // A returning player with nothing due on entry, so the lobby opens on no pop-up.
  const std::string home = dir_.file("home");
  std::filesystem::create_directories(home);
  const std::string settingsFile = home + "/settings.sqlite";
  {
    engine::SettingsStore store(settingsFile);
    UserDefaultSQL::useStore(&store);
    Util::collectDailyBonus();
    store.setInt(keys::bigsalerate, 0);
    store.setInt(keys::missionad, 0);
    store.setString(keys::lcavatar, "avatars/avata3.png");
    ASSERT_TRUE(store.flush());
    UserDefaultSQL::useStore(nullptr);
  }

  ASSERT_FALSE(displayServer_.name().empty()) << "Xvfb did not start";
  const std::string display = displayServer_.name();

  int err[2];
  ASSERT_EQ(pipe(err), 0);
  game_ = fork();
  if (game_ == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("MZO_HOME", home.c_str(), 1);
    // Under ThreadSanitizer: the CPU rasteriser's own threads are not ours to judge.
    const std::string suppressions = dir_.file("tsan.supp");
    { std::ofstream(suppressions) << "race:swrast_dri.so\ncalled_from_lib:swrast_dri.so\n"; }
    const char* tsan = std::getenv("TSAN_OPTIONS");
    setenv("TSAN_OPTIONS", (std::string(tsan ? tsan : "") + (tsan && *tsan ? ":" : "") + "suppressions=" + suppressions).c_str(), 1);
    std::string program = binary();
    execl(program.c_str(), program.c_str(), "--scene", "lobby", "--backend", "http://127.0.0.1:9/parse", "--static",
          "http://127.0.0.1:9/", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  errFd_ = err[0];

  std::string window;
  bool ended = false;
  ASSERT_TRUE(waitFor(
      [&] {
        int status = 0;
        if (waitpid(game_, &status, WNOHANG) == game_) {
          game_ = -1;
          return ended = true;
        }
        std::string found = runTool({xdotool, "search", "--name", "^mzo$"}, display, &status);
        if (status != 0 || found.empty()) return false;
        window = found.substr(0, found.find('\n'));
        return true;
      },
      60s) && !ended)
      << (ended ? "the game ended before its window showed (" + binary() + ")" : "no window") << "; it said:\n"
      << gameLog();
  WindowPixels screen(display, std::stoul(window));
  ASSERT_TRUE(screen.ok());
  auto click = [&](float x, float y) {
    runTool({xdotool, "mousemove", "--window", window, std::to_string(wx(x)), std::to_string(wy(y)), "click", "1"},
            display);
  };
  // Where avatar 5 sits once the strip is open: the list's items are 140 wide, 20 apart, after
  // a spacer of 1, in a panel whose lower left corner is at (202, 866).
  const float avatarX = 202 + 1 + 20 + 5 * 160 + 70, avatarY = 866 + 82.7f;
  auto spot = [&] { return screen.grab(wx(avatarX) - 20, wy(avatarY) - 20, 40, 40); };
  // The spot stands still for a second (an animation changes it every frame it draws).
  auto stillAt = [&](std::vector<unsigned long>& shown, const std::function<bool(const std::vector<unsigned long>&)>& wanted) {
    auto since = Clock::now();
    return waitFor(
        [&] {
          auto now = spot();
          if (now.empty() || now != shown || !wanted(now)) {
            shown = now;
            since = Clock::now();
            return false;
          }
          return Clock::now() - since >= 1000ms;
        },
        30s);
  };
  // The lobby is built (it checks the daily bonus then) and drawn still at that spot.
  auto settled = [&](std::vector<unsigned long>& last) { return stillAt(last, [](const auto&) { return true; }); };
  ASSERT_TRUE(waitFor([&] { return gameLog().find(">>> dailyBonusDay") != std::string::npos; }, 60s)) << gameLog();
  std::vector<unsigned long> lobby;
  ASSERT_TRUE(settled(lobby)) << "the lobby never stood still";

  // The title bar's avatar opens the strip; it has opened when the spot has changed and stands
  // still. (Its right half: in a window's frame the coin button's wide press area, drawn above
  // the avatar, reaches over its left half.)
  click(1012, 1000);
  std::vector<unsigned long> strip;
  ASSERT_TRUE(stillAt(strip, [&](const auto& now) { return now != lobby; })) << "the strip did not open";

  click(avatarX, avatarY);
  EXPECT_TRUE(waitFor([&] { return flushedSetting(settingsFile, keys::lcavatar) == "avatars/avata5.png"; }, 20s))
      << "\"lcavatar\" is " << flushedSetting(settingsFile, keys::lcavatar);

  kill(game_, SIGTERM);  // SDL hears it as the window closing
  int status = 0;
  waitpid(game_, &status, 0);
  game_ = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "the windowed game did not end by itself";
  EXPECT_EQ(WEXITSTATUS(status), 0) << gameLog();
}

}  // namespace
}  // namespace mzo::testing
