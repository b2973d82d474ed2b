#pragma once
// What the music fade needs of the audio. The defaults go to Util's sound wrappers when the
// build has them; tests and hosts may install their own.
#include <functional>

namespace ui {

struct MusicControl {
  std::function<bool()> isPlaying;
  std::function<void(float)> setVolume;
  std::function<void()> stop;
};

MusicControl& musicControl();
// Back to the defaults.
void resetMusicControl();

}  // namespace ui
