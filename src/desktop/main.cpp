// mzo: the desktop program. --headless runs the engine with no window under the automation
// shell (one JSON command per line on the script or standard input).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>

#include <CLI/CLI.hpp>
#include <json/writer.h>

#include "demos/automation.h"
#include "desktop/display.h"
#include "desktop/host/automation.h"
#include "desktop/host/desktop_host.h"
#include "platform/automation/shell.h"
#include "platform/backends/headless/headless_renderer.h"
#include "platform/storage/folder_lock.h"
#include "platform/backends/sdl/window.h"
#include "platform/director.h"
#include "platform/game_thread.h"
#include "platform/media/media.h"
#include "platform/scene.h"
#include "platform/storage/settings_store.h"
#include "dialogs/automation.h"
#include "panels/automation.h"
#include "missions/automation.h"
#include "play/automation.h"
#include "ui/automation.h"
#include "reels/automation.h"
#include "lobby/automation.h"
#include "app/automation.h"
#include "app/app_delegate.h"
#include "minigames/automation.h"
#include "tour/automation.h"
#include "replay/replay.h"
#include "platform/storage/file_utils.h"
#include "services/dispather.h"
#include "services/host_channel.h"

namespace {

std::string& replayHomePath() {
  static auto* path = new std::string();
  return *path;
}

// At exit, after the settings store has written its last values there.
void removeReplayHome() {
  std::error_code ec;
  if (!replayHomePath().empty()) std::filesystem::remove_all(replayHomePath(), ec);
}

std::string writablePathDescription() {
  if (const char* home = std::getenv("MZO_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/mzo";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/mzo";
  return "(unknown: HOME is not set)";
}

// The part of --help that CLI11 does not write: the shell's commands and the scenes.
std::string helpFooter() {
  std::string text =
      "With --headless the engine runs without a window and reads one JSON command per line from\n"
      "the script (- for standard input). Each command is answered with one JSON line on standard\n"
      "output: {\"ok\":true,...} or {\"ok\":false,\"error\":\"...\",\"line\":N}; everything else goes to\n"
      "standard error.\n\nCommands (coordinates are canvas points of the 1920x1080 game area, y up):\n";
  const char* commands[][2] = {
      {"{\"cmd\":\"advance\",\"seconds\":S}", "run S seconds in frames of 1/60 s"},
      {"{\"cmd\":\"tap\",\"x\":X,\"y\":Y}", "a touch that begins and ends at (X, Y)"},
      {"{\"cmd\":\"touch\",\"phase\":P,\"x\":X,\"y\":Y}", "P: began, moved, ended or cancelled"},
      {"", "(tap and touch take an optional finger \"id\", default 0)"},
      {"{\"cmd\":\"key\",\"code\":C}", "press and release key C (6 is the back key)"},
      {"{\"cmd\":\"tree\"}", "the running scene as JSON (\"name\":N for one subtree)"},
      {"{\"cmd\":\"counts\"}", "live nodes, textures, listeners, timers, actions; resident KiB"},
      {"", "(with \"timers\", \"pictures\", \"detached\": true: timers' keys, cached"},
      {"", " textures' names, live nodes outside the running scene by class);"},
      {"", "\"errors\": exceptions caught so far (commands, posted tasks)"},
      {"{\"cmd\":\"frames\",\"count\":N}", "run N frames, answer their wall time (median, p99)"},
      {"{\"cmd\":\"scene\",\"name\":N}", "switch to the registered scene N"},
      {"{\"cmd\":\"commands\"}", "every command this build knows"},
      {"{\"cmd\":\"quit\"}", "stop reading and exit"},
  };
  char line[160];
  for (auto& c : commands) {
    std::snprintf(line, sizeof line, "  %-38s %s\n", c[0], c[1]);
    text += line;
  }
  std::string scenes, more;
  for (const auto& name : engine::automationSceneNames()) scenes += (scenes.empty() ? "" : ", ") + name;
  for (const auto& name : engine::automationCommandNames()) more += (more.empty() ? "" : ", ") + name;
  text += "All commands of this build: " + more + ".\n\nScenes: " + scenes + ".\n\n";
  text += "Screenshots with a relative path go to $MZO_SCREENSHOTS, else build/screenshots/.\n";
  text += "Writable directory: $MZO_HOME when set, else $XDG_DATA_HOME/mzo, else ~/.local/share/mzo\n(here: " +
          writablePathDescription() + ").\n\n";
  text += "Environment: MZO_HOME (the writable directory), MZO_SCREENSHOTS (where screenshots go),\n"
          "MZO_BACKEND_URL, MZO_STATIC_URL and MZO_SEED (as --backend, --static and --seed; the options win;\n"
          "eval \"$(scripts/backend env)\" sets the first two), MZO_AUDIT=FILE (every change of coins, gems and\n"
          "experience as one JSON line with its reason), MZO_ASSETS (the asset folder), SDL_VIDEODRIVER and\n"
          "SDL_AUDIODRIVER (SDL's own: offscreen, dummy).\n\n";
  text += "Record and replay: --record FILE (with the window or --headless) writes the seed, the settings and\n"
          "files of the writable directory at start and every input with its frame (touches, keys, time steps,\n"
          "the shell's commands, host messages, network replies, clocks) as JSON lines. --replay FILE plays it\n"
          "back headless in a fresh temporary writable directory, answering the host and the network from the\n"
          "record (no backend needed); it exits 1 with one line when the record is damaged, asks for something\n"
          "the record does not hold, or ends with another tree, ledger or missions answer than the recorded run.\n"
          "--final FILE writes those three answers (one JSON line each) at the end of a run or a replay.\n\n";
  text += "Exit status: 0 when every command succeeded, 1 when a line failed or was not a valid\n"
          "command, 2 for bad arguments or no display for the window.";
  return text;
}

// A replay speaks to no host: what the host said is in the record.
class SilentHost : public HostChannel {
 public:
  void deliver(const std::string&) override {}
};

bool writeFinal(const std::string& path, const Json::Value& answers) {
  if (path.empty()) return true;
  std::ofstream out(path, std::ios::trunc);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  for (const char* part : {"tree", "ledger", "missions"}) {
    Json::Value line(Json::objectValue);
    line["final"] = part;
    line["answer"] = answers[part];
    out << Json::writeString(writer, line) << '\n';
  }
  if (!out) std::fprintf(stderr, "mzo: cannot write the final answers to '%s'\n", path.c_str());
  return static_cast<bool>(out);
}

// build/bin/mzo → build/screenshots, whatever the working directory.
std::string screenshotFolder(const char* argv0) {
  if (const char* env = std::getenv("MZO_SCREENSHOTS"); env && *env) return env;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  return (exe.parent_path().parent_path() / "screenshots").string();
}

}  // namespace

int main(int argc, char** argv) {
  // Each target adds its own commands and scenes.
  engine::sdl::registerAutomationCommands();
  ui::registerAutomation();
  desktop::registerAutomation();
  missions::registerAutomation();
  demos::registerAutomation();
  play::registerAutomation();
  dialogs::registerAutomation();
  reels::registerAutomation();
  lobby::registerAutomation();
  app::registerAutomation();
  panels::registerAutomation();
  minigames::registerAutomation();
  tour::registerAutomation();
  // Pending settings become durable when the game goes to the background or ends.
  engine::Director::getInstance()->addAppEventListener([](engine::AppEvent event) {
    if (event != engine::AppEvent::CameToForeground) engine::SettingsStore::flushAll();
  });
  bool headless = false, render = false;
  std::string script, sceneName = "launch";  // without --scene the game starts as on the phone
  std::string backendUrl, staticUrl, seed, recordPath, replayPath, finalPath;
  CLI::App cli{"mzo: the game on the desktop, in a window or headless under the automation shell.", "mzo"};
  cli.add_flag("--headless", headless, "no window: the automation shell reads --script");
  cli.add_flag("--render", render, "with --headless: draw offscreen through SDL2 (for screenshots)");
  cli.add_option("--script", script, "the command file, - for standard input (needs --headless)");
  cli.add_option("--scene", sceneName, "the scene to start on (default: launch, the game's start-up; see below)");
  cli.add_option("--backend", backendUrl, "the backend (Parse Server) address instead of the build's");
  cli.add_option("--static", staticUrl, "the static host of the remote configuration instead of the build's");
  cli.add_option("--seed", seed, "the random seed instead of the time");
  auto* recordOption = cli.add_option("--record", recordPath, "write every input of this run to FILE (see below)");
  auto* replayOption = cli.add_option("--replay", replayPath, "play a record back headless, without host or network");
  cli.add_option("--final", finalPath, "write the final tree, ledger and missions answers to FILE");
  replayOption->excludes(recordOption);
  cli.footer(helpFooter());
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "mzo: %s (see --help)\n", e.what());
    return 2;
  }
  replay::RecordPtr record;
  std::filesystem::path replayHome;
  if (!replayPath.empty()) {
    if (!script.empty() || render || sceneName != "launch" || !seed.empty()) {
      std::fprintf(stderr, "mzo: --replay takes its script, scene and seed from the record (see --help)\n");
      return 2;
    }
    std::string why;
    record = replay::loadRecord(replayPath, why);
    if (!record) {
      std::fprintf(stderr, "mzo: replay: %s\n", why.c_str());
      return 1;
    }
    // Never the player's own folder: a replay starts from the recorded device state.
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "mzo-replay-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
      std::fprintf(stderr, "mzo: replay: cannot make a temporary writable directory\n");
      return 1;
    }
    replayHome = pattern;
    replayHomePath() = pattern;
    std::atexit(removeReplayHome);
    setenv("MZO_HOME", pattern.c_str(), 1);
    engine::FileUtils::shared().setWritablePath(pattern);
    const Json::Value& launch = replay::launchOf(*record);
    sceneName = launch["scene"].isString() ? launch["scene"].asString() : "launch";
    seed = launch["seed"].isString() ? launch["seed"].asString() : "";
    for (const auto& [member, value, variable] : {std::tuple{"backend", &backendUrl, "MZO_BACKEND_URL"},
                                                  {"static", &staticUrl, "MZO_STATIC_URL"}}) {
      // Given addresses are used as they are (the record matches requests by path); else the recorded ones.
      const char* env = std::getenv(variable);
      if (value->empty() && !(env && *env) && launch[member].isString()) *value = launch[member].asString();
    }
    headless = true;
  }
  if (!recordPath.empty() && seed.empty() && !std::getenv("MZO_SEED")) {
    // A replay needs the seed, so a recorded run always has one.
    seed = std::to_string(static_cast<long>(std::time(nullptr)));
  }
  for (const auto& [name, value, variable] : {std::tuple{"--backend", &backendUrl, "MZO_BACKEND_URL"},
                                              {"--static", &staticUrl, "MZO_STATIC_URL"}, {"--seed", &seed, "MZO_SEED"}}) {
    if (const char* env = std::getenv(variable); value->empty() && env && *env) *value = env;
    if (!value->empty() && !app::setLaunchOption(name, *value)) return 2;
  }
  if (!headless && !script.empty()) {
    std::fprintf(stderr, "mzo: --script needs --headless (the window takes no script; see --help)\n");
    return 2;
  }
  if (!headless && render) {
    std::fprintf(stderr, "mzo: --render needs --headless (see --help)\n");
    return 2;
  }
  // Two copies on one folder would both pay the daily bonus and overwrite each other's saves.
  static engine::FolderLock folderLock;
  std::string lockProblem;
  if (folderLock.acquire(engine::FileUtils::shared().getWritablePath(), lockProblem) ==
      engine::FolderLock::Result::InUse) {
    if (!headless) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "mzo", "The game is already running.", nullptr);
    std::fprintf(stderr, "mzo: %s\n", lockProblem.c_str());
    return 1;
  }
  if (!lockProblem.empty()) std::fprintf(stderr, "mzo: %s; starting without the lock\n", lockProblem.c_str());
  engine::setAutomationOutputFolder(screenshotFolder(argv[0]));
  if (!recordPath.empty()) {
    Json::Value launch(Json::objectValue);
    launch["seed"] = seed;
    launch["scene"] = sceneName;
    launch["backend"] = backendUrl;
    launch["static"] = staticUrl;
    std::string why;
    if (!replay::startRecording(recordPath, launch, why)) {
      std::fprintf(stderr, "mzo: record: %s\n", why.c_str());
      return 2;
    }
  }
  if (record) {
    std::string why;
    if (engine::SettingsStore::shared().path().rfind(replayHome.string(), 0) != 0 || !replay::restoreStart(*record, why)) {
      std::fprintf(stderr, "mzo: replay: %s\n", why.empty() ? "the settings store opened before the replay's folder was set" : why.c_str());
      return 1;
    }
  }
  // The end of a run, whichever way it comes (the end of the script, the window closing, the
  // game quitting on its own): the record's closing line, the replay's verdict, --final.
  bool finished = false;
  auto finishRun = [&](int status) {
    if (finished) return status;
    finished = true;
    // The shell and the game-thread queue answer past what they catch; the run still says so.
    if (size_t errors = engine::caughtErrorCount())
      std::fprintf(stderr, "mzo: %zu caught errors in this run; the last: %s\n", errors, engine::lastCaughtError().c_str());
    if (record) {
      std::string why;
      int verdict = replay::concludeReplay(*record, why);
      if (verdict != 0) std::fprintf(stderr, "mzo: replay: %s\n", why.c_str());
      if (!writeFinal(finalPath, replay::replayFinal(*record))) verdict = 1;
      return verdict;
    }
    Json::Value answers = !recordPath.empty() ? replay::stopRecording()
                          : finalPath.empty() ? Json::Value()
                                              : replay::finalAnswers();
    if (!writeFinal(finalPath, answers)) return 1;
    return status;
  };
  app::setExitHandler([&](int status) {
    int code = finishRun(status);
    app::setExitHandler(nullptr);
    app::exitGame(code);
  });
  // The final answers are taken as the game ends, while its scene still runs.
  engine::Director::getInstance()->addAppEventListener([](engine::AppEvent event) {
    if (event == engine::AppEvent::Ending) replay::takeFinal();
  });
  if (!headless) {
    if (std::string problem = desktop::displayProblem(); !problem.empty()) {
      std::fprintf(stderr, "mzo: %s; run with --headless --script FILE (see --help)\n", problem.c_str());
      return 2;
    }
    auto windowHost = DesktopHost::install();
    engine::sdl::WindowOptions window;
    window.assetRoot = engine::media::defaultAssetRoot(argv[0]);
    int windowStatus = engine::sdl::runWindow(window, [&] {
      replay::noteFrameSize();
      return engine::createAutomationScene(sceneName);
    });
    windowStatus = finishRun(windowStatus);
    windowHost->stop();
    return windowStatus;
  }
  if (script.empty() && !record) {
    std::fprintf(stderr, "mzo: --headless needs --script FILE or --script - (see --help)\n");
    return 2;
  }

  std::ifstream file;
  std::istream* in = &std::cin;
  if (!record && script != "-") {
    std::error_code ec;
    // A directory opens as a stream that simply reads nothing: refuse it like a missing file.
    if (!std::filesystem::is_directory(script, ec)) file.open(script);
    if (!file.is_open()) {
      std::fprintf(stderr, "mzo: cannot read script '%s'\n", script.c_str());
      return 2;
    }
    in = &file;
  }

  engine::media::MediaOptions media;
  media.headless = true;
  media.assetRoot = engine::media::defaultAssetRoot(argv[0]);
  engine::media::install(media);
  auto host = DesktopHost::install();
  if (record) {
    Dispather::setHostChannel(std::make_shared<SilentHost>());
    replay::beginReplay(record);
  }
  engine::Director* director = engine::Director::getInstance();
  engine::HeadlessRenderer renderer;
  director->setRenderer(&renderer);
  // --render draws offscreen through SDL2 so that screenshots have pixels.
  std::unique_ptr<engine::sdl::SdlRenderer> offscreen;
  if (render) offscreen = engine::sdl::createOffscreenRenderer();
  if (offscreen) director->setRenderer(offscreen.get());
  else if (render) std::fprintf(stderr, "mzo: no offscreen renderer; running without pixels\n");
  director->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::ShowAll);
  if (float width = 0, height = 0; record && replay::startFrameSize(*record, width, height)) director->setFrameSize(width, height);
  replay::noteFrameSize();
  engine::Scene* scene = engine::createAutomationScene(sceneName);
  if (!scene) {
    std::fprintf(stderr, "mzo: no scene '%s' (unknown, or it could not be made; see --help)\n", sceneName.c_str());
    return 2;
  }
  director->runWithScene(scene);
  int status = 0;
  if (record) {
    std::string ignored;
    replay::playReplay(*record, ignored);
  } else {
    director->mainLoop(0);
    engine::AutomationShell shell;
    status = shell.run(*in, std::cout);
  }
  status = finishRun(status);
  director->end();
  director->mainLoop(0);
  director->setRenderer(nullptr);
  host->stop();
  record.reset();
  return status;
}
