/*
 * Runs the game in a desktop window and, for automation, renders without one. Each pass of the
 * loop drains SDL's event queue into the director's event dispatcher, then runs one director frame
 * with the measured time step, which also draws through the attached renderer. Mouse positions and
 * resizes both go through the renderer's drawable size, so touches and the viewport agree on the
 * same pixels. The director holds the renderer as a raw pointer, so set-up attaches it before the
 * first scene is made and shutdown detaches it before it is destroyed.
 */
#include "platform/backends/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <json/value.h>

#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/log.h"
#include "platform/audio_engine.h"
#include "platform/device.h"
#include "platform/media/media.h"
#include "platform/media/texture_store.h"
#include "platform/scene.h"

namespace engine::sdl {

namespace {
// True between a dispatched Began and its Ended or Cancelled. The press, motion, release and leave
// cases all test it, so a touch never begins twice and never ends without having begun.
bool mouseDown = false;

// SDL reports the mouse in window units, while the director's frame is in drawable pixels, and the
// two differ on high-density displays. With a 1280x720 window and a 2560x1440 drawable, (640, 180)
// becomes (1280, 360), which is (960, 810) in a 1920x1080 design with y up. Without a renderer the
// position is taken as frame pixels already.
Vec2 toDesign(SdlRenderer* renderer, int windowX, int windowY) {
  float x = static_cast<float>(windowX), y = static_cast<float>(windowY);
  if (renderer && renderer->window()) {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(renderer->window(), &ww, &wh);
    renderer->drawableSize(dw, dh);
    if (ww > 0 && wh > 0) x *= static_cast<float>(dw) / ww, y *= static_cast<float>(dh) / wh;
  }
  return Director::getInstance()->convertFrameToDesign({x, y});
}

void syncFrameSize(SdlRenderer* renderer) {
  int w = 0, h = 0;
  renderer->drawableSize(w, h);
  // A size of zero is skipped, so the director keeps its last usable frame size.
  if (w > 0 && h > 0) Director::getInstance()->setFrameSize(static_cast<float>(w), static_cast<float>(h));
}
}  // namespace

// The renderer may be null: touches then go unscaled and size changes are ignored.
bool handleEvent(const SDL_Event& e, SdlRenderer* renderer) {
  Director* director = Director::getInstance();
  EventDispatcher* events = director->getEventDispatcher();
  switch (e.type) {
    case SDL_QUIT: return false;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT && !mouseDown) {
        mouseDown = true;
        events->dispatchTouch(EventTouch::Phase::Began, 0, toDesign(renderer, e.button.x, e.button.y));
      }
      break;
    case SDL_MOUSEMOTION:
      if (mouseDown) events->dispatchTouch(EventTouch::Phase::Moved, 0, toDesign(renderer, e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
        mouseDown = false;
        events->dispatchTouch(EventTouch::Phase::Ended, 0, toDesign(renderer, e.button.x, e.button.y));
      }
      break;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
        // Auto-repeat is filtered out, so holding the key gives one press and one release.
        if (!e.key.repeat) events->dispatchKey(kKeyBack, true);
      }
      break;
    case SDL_KEYUP:
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) events->dispatchKey(kKeyBack, false);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          if (renderer) syncFrameSize(renderer);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          // Testing the animation state makes repeated minimise events harmless: listeners are
          // told once and the audio is paused once.
          if (director->isAnimating()) {
            director->applicationDidEnterBackground();
            director->stopAnimation();
            SimpleAudioEngine::getInstance()->pauseAll();
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
          // SDL also sends this when a maximised window returns to normal size. The director is
          // still animating then, so no foreground notice goes out.
          if (!director->isAnimating()) {
            director->applicationWillEnterForeground();
            director->startAnimation();
            SimpleAudioEngine::getInstance()->resumeAll();
          }
          break;
        case SDL_WINDOWEVENT_LEAVE:
          // A release outside the window may never arrive, so the touch is cancelled here. The
          // event has no position of its own, and the visible origin stands in for it.
          if (mouseDown) {
            mouseDown = false;
            events->dispatchTouch(EventTouch::Phase::Cancelled, 0, director->getVisibleOrigin());
          }
          break;
        default: break;
      }
      break;
    default: break;
  }
  return true;
}

int runWindow(const WindowOptions& options, const std::function<Scene*()>& firstScene) {
  RendererOptions ro;
  ro.title = options.title;
  ro.width = options.width;
  ro.height = options.height;
  ro.vsync = options.vsync;
  auto renderer = SdlRenderer::create(ro);
  if (!renderer) {
    log("mzo: the window cannot open; run with --headless for the automation shell");
    return 1;
  }
  log("SDL: window \"%s\" on %s (%s)", options.title.c_str(), SDL_GetCurrentVideoDriver(), renderer->driverName().c_str());
  media::MediaOptions mo;
  mo.headless = false;
  mo.audio = options.audio;
  mo.assetRoot = options.assetRoot;
  Device::setMessageBoxPresenter([](const Device::MessageBox& box) {
    // SDL returns 0 on success, hence the comparison. The parent is the window of the current GL
    // context, or none when there is no such context.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, box.title.c_str(), box.message.c_str(),
                                    SDL_GL_GetCurrentWindow()) == 0;
  });
  Device::setKeepScreenOnHandler([](bool on) {
    // The handler may be called when SDL video is not running, and it then does nothing.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  });
  media::install(mo);
  Device::setKeepScreenOn(true);

  Director* director = Director::getInstance();
  director->setDesignResolutionSize(1920, 1080, ResolutionPolicy::ShowAll);
  // The frame size and the renderer are both set before firstScene() runs, so a scene that lays
  // itself out while being built sees the real viewport.
  syncFrameSize(renderer.get());
  director->setRenderer(renderer.get());
  if (Scene* scene = firstScene ? firstScene() : nullptr) director->runWithScene(scene);
  else log("mzo: no first scene");

  Uint64 last = SDL_GetPerformanceCounter();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  unsigned frames = 0;
  bool running = true;
  while (running && !director->isEnded()) {
    SDL_Event e;
    // The queue is emptied even after a quit event, and the frame below still runs once before the
    // loop condition stops it.
    while (SDL_PollEvent(&e))
      if (!handleEvent(e, renderer.get())) running = false;
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - last) / freq;
    // Updated on paused passes too, so time spent minimised does not pile up into the first step
    // after the return.
    last = now;
    if (director->isAnimating()) {
      // One slow frame moves the game by 0.1 s at most: a 2 s stall still gives a step of 0.1.
      director->mainLoop(static_cast<float>(std::min(dt, 0.1)));
    } else {
      SDL_Delay(50);
      // Paused passes skip the frame count, so maxFrames counts only frames that really ran.
      continue;
    }
    if (options.maxFrames && ++frames >= options.maxFrames) break;
    if (!options.vsync) {
      double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
      // The cast drops the fraction of a millisecond: with 10.7 ms left the delay asked for is 10.
      if (spent < Director::kFrameSeconds) SDL_Delay(static_cast<Uint32>((Director::kFrameSeconds - spent) * 1000));
    }
  }
  // end() only queues the change. The extra frame with a zero step applies it, so the scenes are
  // cleaned up while the renderer and the audio device are still attached.
  if (!director->isEnded()) {
    director->end();
    director->mainLoop(0);
  }
  director->setRenderer(nullptr);
  SimpleAudioEngine::getInstance()->setDevice(nullptr);
  Device::setMessageBoxPresenter(nullptr);
  Device::setKeepScreenOnHandler(nullptr);
  renderer.reset();
  return 0;
}

std::unique_ptr<SdlRenderer> createOffscreenRenderer(int width, int height) {
  RendererOptions ro;
  ro.offscreen = true;
  ro.width = width;
  ro.height = height;
  ro.resizable = false;
  auto renderer = SdlRenderer::create(ro);
  if (!renderer) return nullptr;
  // The director gets the requested size, not a drawable size. The renderer itself is not attached
  // here: the caller owns it and has to pass it to setRenderer.
  Director::getInstance()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
  return renderer;
}

void registerAutomationCommands() {
  registerAutomationCommand("screenshot", [](const Json::Value& c) {
    Json::Value answer;
    if (!c["path"].isString() || c["path"].asString().empty()) {
      answer["ok"] = false;
      answer["error"] = "\"path\" must be a file name";
      return answer;
    }
    std::string path = automationOutputPath(c["path"].asString());
    Renderer* renderer = Director::getInstance()->getRenderer();
    // The cast gives null both for no renderer and for one of another kind, so one refusal covers
    // both.
    auto* sdl = dynamic_cast<SdlRenderer*>(renderer);
    if (!sdl) {
      answer["ok"] = false;
      answer["error"] = "this run draws nothing; start it with --render to take screenshots";
      return answer;
    }
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The error code overload does not throw. A folder that cannot be made shows up as a failed
    // capture below.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!sdl->capture(path)) {
      answer["ok"] = false;
      answer["error"] = "cannot write \"" + path + "\"";
      return answer;
    }
    answer["path"] = path;
    int w = 0, h = 0;
    // The size reported is that of the texture the frame was drawn into, not of any window.
    SDL_QueryTexture(sdl->frameTarget(), nullptr, nullptr, &w, &h);
    answer["width"] = w;
    answer["height"] = h;
    return answer;
  });
}

}  // namespace engine::sdl
