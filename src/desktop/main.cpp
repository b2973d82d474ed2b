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

#include "demos/automation.h"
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
#include "app/automation.h"
#include "minigames/automation.h"

namespace {

std::string writablePathDescription() {
  if (const char* home = std::getenv("MZO_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/mzo";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/mzo";
  return "(unknown: HOME is not set)";
}

void printHelp() {
  std::string sceneList;
  for (const auto& name : engine::automationSceneNames()) sceneList += (sceneList.empty() ? "" : ", ") + name;
  std::printf(
      "Usage: mzo --headless --script FILE|- [--scene NAME]\n"
      "\n"
      "Runs the game engine without a window and reads one JSON command per line from FILE\n"
      "(or standard input for -). Each command is answered with one JSON line on standard\n"
      "output: {\"ok\":true,...} or {\"ok\":false,\"error\":\"...\",\"line\":N}.\n"
      "\n"
      "Commands (coordinates are canvas points of the 1920x1080 game area, y up):\n");
  const char* commands[][2] = {
      {"{\"cmd\":\"advance\",\"seconds\":S}", "run S seconds in frames of 1/60 s"},
      {"{\"cmd\":\"tap\",\"x\":X,\"y\":Y}", "a touch that begins and ends at (X, Y)"},
      {"{\"cmd\":\"touch\",\"phase\":P,\"x\":X,\"y\":Y}", "P: began, moved, ended or cancelled"},
      {"", "(tap and touch take an optional finger \"id\", default 0)"},
      {"{\"cmd\":\"key\",\"code\":C}", "press and release key C (6 is the back key)"},
      {"{\"cmd\":\"tree\"}", "the running scene as JSON (\"name\":N for one subtree)"},
      {"{\"cmd\":\"commands\"}", "every command this build knows"},
      {"{\"cmd\":\"quit\"}", "stop reading and exit"},
  };
  for (auto& c : commands) std::printf("  %-38s %s\n", c[0], c[1]);
  std::printf(
      "Subsystems add more commands (settings, set, flush, host, screenshot, ...).\n"
      "\n"
      "Options:\n"
      "  --headless        no window: the automation shell (without it: the window, when built)\n"
      "  --render          with --headless: draw offscreen through SDL2 (for screenshots)\n"
      "  --script FILE     the command file, - for standard input\n"
      "  --scene NAME      the scene to start on (default: launch, the game's start-up; see below)\n"
      "  --backend URL     the backend (Parse Server) address instead of the build's\n"
      "  --static URL      the static host of the remote configuration instead of the build's\n"
      "  --seed N          the random seed instead of the time\n"
      "  --help            this text\n"
      "\n"
      "Scenes: %s.\n"
      "\n"
      "Writable directory: $MZO_HOME when set, else $XDG_DATA_HOME/mzo, else\n"
      "~/.local/share/mzo (here: %s).\n"
      "\n"
      "Exit status: 0 when every command succeeded, 1 when a line failed or was not a valid\n"
      "command, 2 for bad arguments.\n",
      sceneList.c_str(), writablePathDescription().c_str());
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
  app::registerAutomation();
  panels::registerAutomation();
  minigames::registerAutomation();
  // Pending settings become durable when the game goes to the background or ends.
  engine::Director::getInstance()->addAppEventListener([](engine::AppEvent event) {
    if (event != engine::AppEvent::CameToForeground) engine::SettingsStore::flushAll();
  });
  bool headless = false, render = false;
  std::string script, sceneName = "launch";  // without --scene the game starts as on the phone
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printHelp();
      return 0;
    } else if (arg == "--headless") {
      headless = true;
    } else if (arg == "--script" && i + 1 < argc) {
      script = argv[++i];
    } else if (arg == "--render") {
      render = true;
    } else if (arg == "--scene" && i + 1 < argc) {
      sceneName = argv[++i];
    } else if (app::isLaunchOption(arg) && i + 1 < argc) {
      if (!app::setLaunchOption(arg, argv[i + 1])) return 2;
      ++i;
    } else {
      std::fprintf(stderr, "mzo: unknown or incomplete argument '%s' (see --help)\n", arg.c_str());
      return 2;
    }
  }
  if (!headless) {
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
