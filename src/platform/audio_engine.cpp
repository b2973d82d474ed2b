/*
 * Turns the sound names the game uses into files and passes requests on to whichever AudioDevice
 * is installed. A request that carries a name goes through resolve() first and ends there when no
 * file is found, so a device is handed resolved paths. Both volumes are also kept in the engine,
 * because the device can be swapped at run time and the new one has to start at the same levels.
 * The null device keeps a current track and a set of looping effects, which lets it answer
 * consistently while nothing sounds.
 */
#include "platform/audio_engine.h"


#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/log.h"
#include "platform/storage/file_utils.h"

namespace engine {

// --- null device ---

void NullAudioDevice::record(Call call) {
  // A headless game plays for hours: the oldest half goes once the record is full.
  if (calls_.size() >= kMaxCalls) calls_.erase(calls_.begin(), calls_.begin() + kMaxCalls / 2);
  // At 4096 entries the oldest 2048 go and this call becomes entry 2049, so shifting the rest is
  // paid once per 2048 calls.
  calls_.push_back(std::move(call));
}

bool NullAudioDevice::preloadMusic(const std::string& path) {
  record({"preloadMusic", path});
  return true;
}
bool NullAudioDevice::playMusic(const std::string& path, bool loop) {
  record({"playMusic", path, loop});
  music_ = path;
  musicPlaying_ = true;
  return true;
}
void NullAudioDevice::pauseMusic() {
  record({"pauseMusic", music_});
  musicPlaying_ = false;
}
void NullAudioDevice::resumeMusic() {
  record({"resumeMusic", music_});
  // stopMusic() clears music_, so a resume after a stop reports nothing playing, while a resume
  // after a pause does.
  musicPlaying_ = !music_.empty();
}
void NullAudioDevice::stopMusic() {
  // Recorded before music_ is cleared, so the entry still names the stopped track.
  record({"stopMusic", music_});
  musicPlaying_ = false;
  music_.clear();
}
void NullAudioDevice::setMusicVolume(float volume) { record({"setMusicVolume", "", false, 0, volume}); }
bool NullAudioDevice::preloadEffect(const std::string& path) {
  record({"preloadEffect", path});
  return true;
}
unsigned NullAudioDevice::playEffect(const std::string& path, bool loop, float gain) {
  unsigned id = nextId_++;
  record({"playEffect", path, loop, id, gain});
  // Nothing here signals the end of a sound, so a one-shot id would linger in the set; only loops
  // are kept.
  if (loop) active_.insert(id);
  return id;
}
void NullAudioDevice::stopEffect(unsigned id) {
  record({"stopEffect", "", false, id});
  active_.erase(id);
}
void NullAudioDevice::stopAllEffects() {
  record({"stopAllEffects", ""});
  active_.clear();
}
void NullAudioDevice::unloadEffect(const std::string& path) { record({"unloadEffect", path}); }
void NullAudioDevice::setEffectsVolume(float volume) { record({"setEffectsVolume", "", false, 0, volume}); }

// --- SDL2_mixer ---

// --- engine ---

SimpleAudioEngine::SimpleAudioEngine() : device_(std::make_unique<NullAudioDevice>()) {}

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
  // Built on first use and never deleted, so code that runs during exit can still reach it.
  static SimpleAudioEngine* engine = new SimpleAudioEngine();
  return engine;
}

void SimpleAudioEngine::setDevice(std::unique_ptr<AudioDevice> device) {
  device_.reset();
  device_ = device ? std::move(device) : std::make_unique<NullAudioDevice>();
  device_->setMusicVolume(musicVolume_);
  device_->setEffectsVolume(effectsVolume_);
  // Names are looked up afresh under the new device, and one still missing is logged once more.
  resolved_.clear();
  missing_.clear();
}

NullAudioDevice* SimpleAudioEngine::nullDevice() { return dynamic_cast<NullAudioDevice*>(device_.get()); }

std::string SimpleAudioEngine::resolve(const std::string& name) {
  auto it = resolved_.find(name);
  if (it != resolved_.end()) return it->second;
  std::string file = name;
  size_t slash = file.find_last_of('/');
  // The dot is sought from the last slash on, so one in a folder name is no extension:
  // "v1.2/click" becomes "v1.2/click.mp3".
  if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".mp3";
  // An empty name has become ".mp3" by now, so the lookup is skipped for it.
  std::string path = name.empty() ? std::string() : FileUtils::shared().fullPathForFilename(file);
  // Misses are looked up again next time (a download may bring the file) but logged once.
  if (path.empty()) {
    if (missing_.insert(name).second) log("Audio: no sound \"%s\" along the search paths; it stays silent", file.c_str());
  } else {
    resolved_[name] = path;
  }
  return path;
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& name) {
  std::string path = resolve(name);
  if (!path.empty()) device_->preloadMusic(path);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& name, bool loop) {
  std::string path = resolve(name);
  if (path.empty()) return;
  device_->playMusic(path, loop);
}

void SimpleAudioEngine::pauseBackgroundMusic() { device_->pauseMusic(); }
void SimpleAudioEngine::resumeBackgroundMusic() { device_->resumeMusic(); }
void SimpleAudioEngine::stopBackgroundMusic(bool) { device_->stopMusic(); }
bool SimpleAudioEngine::isBackgroundMusicPlaying() const { return device_->isMusicPlaying(); }

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
  // NaN would pass through clamp unchanged, so non-finite values are caught first and mean full
  // volume; 1.7 becomes 1 and -0.2 becomes 0.
  musicVolume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
  device_->setMusicVolume(musicVolume_);
}

void SimpleAudioEngine::preloadEffect(const std::string& name) {
  std::string path = resolve(name);
  if (!path.empty()) device_->preloadEffect(path);
}

unsigned SimpleAudioEngine::playEffect(const std::string& name, bool loop, float pitch, float pan, float gain) {
  std::string path = resolve(name);
  if (path.empty()) return 0;
  return device_->playEffect(path, loop, std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 1.0f);
}

void SimpleAudioEngine::stopEffect(unsigned id) {
  // playEffect() returns 0 for a sound that could not play, so callers may hand that result back
  // unchecked.
  if (id) device_->stopEffect(id);
}
void SimpleAudioEngine::stopAllEffects() { device_->stopAllEffects(); }

void SimpleAudioEngine::unloadEffect(const std::string& name) {
  std::string path = resolve(name);
  if (!path.empty()) device_->unloadEffect(path);
}

void SimpleAudioEngine::setEffectsVolume(float volume) {
  effectsVolume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
  device_->setEffectsVolume(effectsVolume_);
}

void SimpleAudioEngine::pauseAll() { device_->pauseAll(); }
void SimpleAudioEngine::resumeAll() { device_->resumeAll(); }

}  // namespace engine
