/*
 * Plays music and effects by bare name, passing each call on to the engine's single audio object.
 * Functions that take a name add the extension first, so callers must leave it out.
 */
#include "data/util.h"
#include "platform/audio_engine.h"

namespace {

engine::SimpleAudioEngine& audio() { return *engine::SimpleAudioEngine::getInstance(); }
// Turns "click" into "click.mp3"; a name that already ends in ".mp3" would get it twice.
std::string withExtension(const std::string& name) { return name + ".mp3"; }

}  // namespace

void UtilData::playBackMusic(const std::string& name, bool loop) { audio().playBackgroundMusic(withExtension(name), loop); }
void UtilData::preloadBackMusic(const std::string& name) { audio().preloadBackgroundMusic(withExtension(name)); }
void UtilData::preloadEffect(const std::string& name) { audio().preloadEffect(withExtension(name)); }
// Keep the returned id to end this one sound with stopEffect; unloadEffect takes the name instead.
unsigned UtilData::playEffect(const std::string& name, bool loop) {
  return audio().playEffect(withExtension(name), loop, 1.0f, 0.0f, 1.0f);
}
void UtilData::stopEffect(unsigned id) { audio().stopEffect(id); }
void UtilData::unloadEffect(const std::string& name) { audio().unloadEffect(withExtension(name)); }
void UtilData::stopAllEffects() { audio().stopAllEffects(); }
// Music and effects have separate volumes, so changing one leaves the other setting alone.
void UtilData::setBackMusicVolume(float volume) { audio().setBackgroundMusicVolume(volume); }
void UtilData::setEffectsVolume(float volume) { audio().setEffectsVolume(volume); }
float UtilData::backMusicVolume() { return audio().getBackgroundMusicVolume(); }
float UtilData::effectsVolume() { return audio().getEffectsVolume(); }
void UtilData::stopBackMusic() { audio().stopBackgroundMusic(false); }
void UtilData::pauseBackMusic() { audio().pauseBackgroundMusic(); }
void UtilData::resumeBackMusic() { audio().resumeBackgroundMusic(); }
bool UtilData::isBackMusicPlaying() { return audio().isBackgroundMusicPlaying(); }
