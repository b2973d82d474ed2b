#include "ui/music_control.h"

#include "ui/util.h"

namespace ui {

namespace {

// Util's sound wrappers arrive with the audio backend; until then the music never plays.
template <class U = Util>
bool musicPlaying() {
  if constexpr (requires { U::isBackMusicPlaying(); }) return U::isBackMusicPlaying();
  else return false;
}

template <class U = Util>
void stopMusic() {
  if constexpr (requires { U::stopBackMusic(); }) U::stopBackMusic();
}

MusicControl defaults() {
  return {[] { return musicPlaying(); }, [](float v) { UtilUi::setBackMusicVolume(v); }, [] { stopMusic(); }};
}

}  // namespace

MusicControl& musicControl() {
  static MusicControl control = defaults();
  return control;
}

void resetMusicControl() { musicControl() = defaults(); }

}  // namespace ui
