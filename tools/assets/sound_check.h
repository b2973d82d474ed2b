#pragma once
// Measures a generated sound as the game hears it: decoded by SDL2_mixer (the game's decoder),
// its length, sample peak and integrated loudness (ITU-R BS.1770: K-weighting, 400 ms blocks,
// absolute and relative gates).
#include <string>
#include <vector>

#include "assets/catalogue.h"

namespace mzo::assets {

struct SoundStats {
  bool ok = false;
  std::string error;
  double seconds = 0;
  double peakDb = -200;
  double lufs = -200;
  int rate = 0;
  std::vector<float> samples;  // mono, -1 ... 1
};

// Opens the mixer once (the dummy audio driver when none is chosen). Call it before starting
// threads: choosing the driver sets the environment, which programs started meanwhile read.
bool openSoundDecoder(std::string& error);
// Opens the mixer (as above) on first use.
SoundStats measureSound(const std::string& mp3Path);
double loudness(const std::vector<float>& samples, int rate);
// "music", "voice" or "effect": the loudness class of a sound line.
std::string soundClass(const Entry& e);
// Loudness targets per class (LUFS).
double loudnessTarget(const std::string& soundClass);

}  // namespace mzo::assets
