#pragma once
// Internal to the media layer and the SDL backend: between SDL surfaces and the engine's
// Pixels. Nothing of the game includes it.
#include "platform/media/pixels.h"

struct SDL_Surface;

namespace engine::media::detail {

// Any surface in the engine's byte order (the surface stays the caller's); false when
// SDL cannot convert it.
bool pixelsFromSurface(SDL_Surface* surface, Pixels& out);
// A surface over the pixels' memory (no copy; valid while they are); null on failure.
SDL_Surface* surfaceOver(const Pixels& pixels);

}  // namespace engine::media::detail
