#include <atomic>

#include "data/util.h"

// The requested volumes are kept here so an option applied before the audio device opens
// still takes effect when it does.
namespace {
std::atomic<float> g_musicVolume{1.0f};
std::atomic<float> g_effectsVolume{1.0f};
}  // namespace

void Util::setBackMusicVolume(float volume) { g_musicVolume = volume; }
void Util::setEffectsVolume(float volume) { g_effectsVolume = volume; }
float Util::backMusicVolume() { return g_musicVolume; }
float Util::effectsVolume() { return g_effectsVolume; }
