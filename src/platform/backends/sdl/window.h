#pragma once
// The desktop window loop, offscreen rendering for automation runs, and the automation
// commands of this backend.
#include <functional>
#include <memory>
#include <string>

#include "platform/backends/sdl/sdl_renderer.h"

namespace engine {
class Scene;
}

namespace engine::sdl {

struct WindowOptions {
  std::string title = "mzo";
  int width = 1280, height = 720;  // first window size; the design is 1920 × 1080, shown all
  bool vsync = true;
  std::string assetRoot;  // passed to the media layer ("" keeps the current search set-up)
  bool audio = true;
  // Stop after this many frames (0: until the window closes or the director ends).
  unsigned maxFrames = 0;
};

// Opens the window, installs the media layer, runs `firstScene()` and loops: events (mouse →
// touch 0, Escape → the back key, resize, minimise → background), Director::mainLoop, present.
// Returns the process exit status (0, or 1 when the window cannot open).
int runWindow(const WindowOptions& options, const std::function<Scene*()>& firstScene);

// A hidden OpenGL (offscreen driver) renderer of the given frame size for `--headless
// --render`; null (logged) when it cannot start. Sets the director's frame size.
std::unique_ptr<SdlRenderer> createOffscreenRenderer(int width = 1920, int height = 1080);

// {"cmd":"screenshot","path":P}: writes the last frame as PNG (parent folders made);
// refused when the running renderer cannot capture.
void registerAutomationCommands();

// One SDL event into the engine (exposed for tests): returns false on quit.
bool handleEvent(const SDL_Event& event, SdlRenderer* renderer);

}  // namespace engine::sdl
