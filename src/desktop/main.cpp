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

#include "platform/automation/demo_scene.h"
#include "platform/automation/shell.h"
#include "platform/backends/headless/headless_renderer.h"
#include "platform/director.h"
#include "platform/scene.h"
#include "platform/storage/settings_store.h"

// The desktop host shell joins when it is part of the build (it answers the bridge and adds
// the settings and host commands to the shell).
// The media layer (real pictures and fonts behind the registries, the null audio device) joins
// likewise; headless runs then load sizes from the game's files.
#if __has_include("platform/media/media.h")
#include "platform/media/demo_scene.h"
#include "platform/media/media.h"
#define MZO_HAS_MEDIA 1
#endif
// The SDL2 window and offscreen renderer: MZO_HAS_SDL is defined by the build when the
// program links mzo::engine_sdl.
#ifdef MZO_HAS_SDL
#include "platform/backends/sdl/window.h"
#endif
#if __has_include("ui/demo_scene.h")
#include "ui/demo_scene.h"
#define MZO_HAS_UI 1
#endif
#if __has_include("app/automation.h")
#include "app/automation.h"
#define MZO_HAS_APP 1
#endif
#if __has_include("desktop/host/desktop_host.h")
#include "desktop/host/desktop_host.h"
#define MZO_HAS_DESKTOP_HOST 1
#endif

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
  engine::registerAutomationScene("demo", [] { return engine::createDemoScene(); });
#ifdef MZO_HAS_MEDIA
  engine::media::registerDemoScene();
#endif
#ifdef MZO_HAS_UI
  ui::registerToolkitDemoScenes();
#endif
  // Pending settings become durable when the game goes to the background or ends.
  engine::Director::getInstance()->addAppEventListener([](engine::AppEvent event) {
    if (event != engine::AppEvent::CameToForeground) engine::SettingsStore::flushAll();
  });
#ifdef MZO_HAS_APP
  app::registerAutomation();
#endif
  bool headless = false, render = false;
  std::string script, sceneName = "demo";
#ifdef MZO_HAS_APP
  sceneName = "launch";  // without --scene the game starts as on the phone
#endif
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
#ifdef MZO_HAS_APP
    } else if (app::isLaunchOption(arg) && i + 1 < argc) {
      if (!app::setLaunchOption(arg, argv[i + 1])) return 2;
      ++i;
#endif
    } else {
      std::fprintf(stderr, "mzo: unknown or incomplete argument '%s' (see --help)\n", arg.c_str());
      return 2;
    }
  }
  if (!headless) {
#ifdef MZO_HAS_SDL
#ifdef MZO_HAS_DESKTOP_HOST
    auto windowHost = DesktopHost::install();
#endif
    engine::sdl::registerAutomationCommands();
    engine::sdl::WindowOptions window;
#ifdef MZO_HAS_MEDIA
    window.assetRoot = engine::media::defaultAssetRoot(argv[0]);
#endif
    int windowStatus = engine::sdl::runWindow(window, [&] { return engine::createAutomationScene(sceneName); });
#ifdef MZO_HAS_DESKTOP_HOST
    windowHost->stop();
#endif
    return windowStatus;
#else
    std::fprintf(stderr, "mzo: this build has no window; run with --headless --script FILE (see --help)\n");
    return 2;
#endif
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

#ifdef MZO_HAS_MEDIA
  engine::media::MediaOptions media;
  media.headless = true;
  media.assetRoot = engine::media::defaultAssetRoot(argv[0]);
  engine::media::install(media);
#endif
#ifdef MZO_HAS_DESKTOP_HOST
  auto host = DesktopHost::install();
#endif
  engine::Director* director = engine::Director::getInstance();
  engine::HeadlessRenderer renderer;
  director->setRenderer(&renderer);
#ifdef MZO_HAS_SDL
  engine::sdl::registerAutomationCommands();
  // --render draws offscreen through SDL2 so that screenshots have pixels.
  std::unique_ptr<engine::sdl::SdlRenderer> offscreen;
  if (render) offscreen = engine::sdl::createOffscreenRenderer();
  if (offscreen) director->setRenderer(offscreen.get());
  else if (render) std::fprintf(stderr, "mzo: no offscreen renderer; running without pixels\n");
#else
  if (render) std::fprintf(stderr, "mzo: --render needs the SDL2 backend; running without pixels\n");
#endif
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
#ifdef MZO_HAS_DESKTOP_HOST
  host->stop();
#endif
  return status;
}
