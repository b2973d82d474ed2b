// mzo: the desktop program. --headless runs the engine with no window under the automation
// shell (one JSON command per line on the script or standard input).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>

#include <CLI/CLI.hpp>

#include "demos/automation.h"
#include "desktop/display.h"
#include "desktop/host/automation.h"
#include "desktop/host/desktop_host.h"
#include "platform/automation/shell.h"
#include "platform/backends/headless/headless_renderer.h"
#include "platform/backends/sdl/window.h"
#include "platform/director.h"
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
#include "minigames/automation.h"
#include "tour/automation.h"

namespace {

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
      {"", " textures' names, live nodes outside the running scene by class)"},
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
  text += "Exit status: 0 when every command succeeded, 1 when a line failed or was not a valid\n"
          "command, 2 for bad arguments or no display for the window.";
  return text;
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
  std::string backendUrl, staticUrl, seed;
  CLI::App cli{"mzo: the game on the desktop, in a window or headless under the automation shell.", "mzo"};
  cli.add_flag("--headless", headless, "no window: the automation shell reads --script");
  cli.add_flag("--render", render, "with --headless: draw offscreen through SDL2 (for screenshots)");
  cli.add_option("--script", script, "the command file, - for standard input (needs --headless)");
  cli.add_option("--scene", sceneName, "the scene to start on (default: launch, the game's start-up; see below)");
  cli.add_option("--backend", backendUrl, "the backend (Parse Server) address instead of the build's");
  cli.add_option("--static", staticUrl, "the static host of the remote configuration instead of the build's");
  cli.add_option("--seed", seed, "the random seed instead of the time");
  cli.footer(helpFooter());
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "mzo: %s (see --help)\n", e.what());
    return 2;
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
  engine::setAutomationOutputFolder(screenshotFolder(argv[0]));
  if (!headless) {
    if (std::string problem = desktop::displayProblem(); !problem.empty()) {
      std::fprintf(stderr, "mzo: %s; run with --headless --script FILE (see --help)\n", problem.c_str());
      return 2;
    }
    auto windowHost = DesktopHost::install();
    engine::sdl::WindowOptions window;
    window.assetRoot = engine::media::defaultAssetRoot(argv[0]);
    int windowStatus = engine::sdl::runWindow(window, [&] { return engine::createAutomationScene(sceneName); });
    windowHost->stop();
    return windowStatus;
  }
  if (script.empty()) {
    std::fprintf(stderr, "mzo: --headless needs --script FILE or --script - (see --help)\n");
    return 2;
  }

  std::ifstream file;
  std::istream* in = &std::cin;
  if (script != "-") {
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
  engine::Director* director = engine::Director::getInstance();
  engine::HeadlessRenderer renderer;
  director->setRenderer(&renderer);
  // --render draws offscreen through SDL2 so that screenshots have pixels.
  std::unique_ptr<engine::sdl::SdlRenderer> offscreen;
  if (render) offscreen = engine::sdl::createOffscreenRenderer();
  if (offscreen) director->setRenderer(offscreen.get());
  else if (render) std::fprintf(stderr, "mzo: no offscreen renderer; running without pixels\n");
  director->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::ShowAll);
  engine::Scene* scene = engine::createAutomationScene(sceneName);
  if (!scene) {
    std::fprintf(stderr, "mzo: no scene '%s' (unknown, or it could not be made; see --help)\n", sceneName.c_str());
    return 2;
  }
  director->runWithScene(scene);
  director->mainLoop(0);

  engine::AutomationShell shell;
  int status = shell.run(*in, std::cout);
  director->end();
  director->mainLoop(0);
  director->setRenderer(nullptr);
  host->stop();
  return status;
}
