#include "desktop/display.h"

#include <SDL.h>

#include <cstdlib>

namespace desktop {

std::string displayProblem() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  std::string forced = driver ? driver : "";
  if (forced == "offscreen" || forced == "dummy")
    return "SDL_VIDEODRIVER=" + forced + " shows no window";
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool named = (x11 && *x11) || (wayland && *wayland);
  if (!named && forced.empty()) return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  // Probe (and later open) only the kind of display that is named; probing Wayland with no
  // session prints its own complaint.
  if (forced.empty() && !(x11 && *x11 && wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && *x11 ? "x11" : "wayland");
  std::string which = x11 && *x11 ? std::string("display ") + x11 : wayland && *wayland ? std::string("display ") + wayland : "a display";
  if (SDL_VideoInit(nullptr) != 0) {
    std::string why = SDL_GetError();
    return "cannot open " + which + (why.empty() ? "" : " (" + why + ")");
  }
  // When no real display answers, SDL falls back to its offscreen driver: a window nobody sees.
  const char* chosen = SDL_GetCurrentVideoDriver();
  std::string used = chosen ? chosen : "";
  SDL_VideoQuit();
  if (used == "offscreen" || used == "dummy") return "cannot open " + which;
  return "";
}

}  // namespace desktop
