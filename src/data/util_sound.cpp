#include "data/util.h"
#include "platform/media/audio.h"

namespace {

engine::SimpleAudioEngine& audio() { return *engine::SimpleAudioEngine::getInstance(); }
std::string withExtension(const std::string& name) { return name + ".mp3"; }

}  // namespace

void Util::playBackMusic(const std::string& name, bool loop) { audio().playBackgroundMusic(withExtension(name), loop); }
void Util::preloadBackMusic(const std::string& name) { audio().preloadBackgroundMusic(withExtension(name)); }
void Util::preloadEffect(const std::string& name) { audio().preloadEffect(withExtension(name)); }
unsigned Util::playEffect(const std::string& name, bool loop) {
  return audio().playEffect(withExtension(name), loop, 1.0f, 0.0f, 1.0f);
}
void Util::stopEffect(unsigned id) { audio().stopEffect(id); }
void Util::unloadEffect(const std::string& name) { audio().unloadEffect(withExtension(name)); }
void Util::stopAllEffects() { audio().stopAllEffects(); }
void Util::setBackMusicVolume(float volume) { audio().setBackgroundMusicVolume(volume); }
void Util::setEffectsVolume(float volume) { audio().setEffectsVolume(volume); }
float Util::backMusicVolume() { return audio().getBackgroundMusicVolume(); }
float Util::effectsVolume() { return audio().getEffectsVolume(); }
void Util::stopBackMusic() { audio().stopBackgroundMusic(false); }
void Util::pauseBackMusic() { audio().pauseBackgroundMusic(); }
void Util::resumeBackMusic() { audio().resumeBackgroundMusic(); }
bool Util::isBackMusicPlaying() { return audio().isBackgroundMusicPlaying(); }
