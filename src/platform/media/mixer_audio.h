#pragma once
// The SDL2_mixer audio device (music and effects; mp3 among them).
#include <memory>

#include "platform/audio_engine.h"

namespace engine {

// Null when the audio device does not open (logged).
std::unique_ptr<AudioDevice> createMixerAudioDevice();

}  // namespace engine
