/*
 * Plays music and effects by name through a replaceable device. SimpleAudioEngine turns a name
 * into a file path, limits volumes and gains to 0 to 1, and passes the call on. The null device
 * records calls and makes no sound; the mixer device loads files once, keeps them by path and
 * plays them on SDL2_mixer channels. Effects are addressed by ids that the device hands out, and
 * the engine returns 0 when a name has no file.
 */
#include "platform/media/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/log.h"
#include "platform/storage/file_utils.h"

namespace engine {

// --- null device ---

bool NullAudioDevice::preloadMusic(const std::string& path) {
  calls_.push_back({"preloadMusic", path});
  return true;
}
bool NullAudioDevice::playMusic(const std::string& path, bool loop) {
  calls_.push_back({"playMusic", path, loop});
  music_ = path;
  musicPlaying_ = true;
  return true;
}
void NullAudioDevice::pauseMusic() {
  calls_.push_back({"pauseMusic", music_});
  musicPlaying_ = false;
}
void NullAudioDevice::resumeMusic() {
  calls_.push_back({"resumeMusic", music_});
  // Resuming with no music chosen, or after stopMusic cleared it, does not count as playing.
  musicPlaying_ = !music_.empty();
}
void NullAudioDevice::stopMusic() {
  // Recorded before music_ is cleared, so the call log shows which track was stopped.
  calls_.push_back({"stopMusic", music_});
  musicPlaying_ = false;
  music_.clear();
}
void NullAudioDevice::setMusicVolume(float volume) { calls_.push_back({"setMusicVolume", "", false, 0, volume}); }
bool NullAudioDevice::preloadEffect(const std::string& path) {
  calls_.push_back({"preloadEffect", path});
  return true;
}
unsigned NullAudioDevice::playEffect(const std::string& path, bool loop, float gain) {
  unsigned id = nextId_++;
  calls_.push_back({"playEffect", path, loop, id, gain});
  // Only looping effects are tracked as active; a one-shot needs no stop and would otherwise stay
  // in the set.
  if (loop) active_.insert(id);
  return id;
}
void NullAudioDevice::stopEffect(unsigned id) {
  calls_.push_back({"stopEffect", "", false, id});
  active_.erase(id);
}
void NullAudioDevice::stopAllEffects() {
  calls_.push_back({"stopAllEffects", ""});
  active_.clear();
}
void NullAudioDevice::unloadEffect(const std::string& path) { calls_.push_back({"unloadEffect", path}); }
void NullAudioDevice::setEffectsVolume(float volume) { calls_.push_back({"setEffectsVolume", "", false, 0, volume}); }

// --- SDL2_mixer ---

namespace {

class MixerAudioDevice : public AudioDevice {
 public:
  // Shuts down in reverse order of setup. Playback stops before the sounds are freed, and they are
  // freed while the mixer is still open.
  ~MixerAudioDevice() override {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [path, m] : music_) Mix_FreeMusic(m);
    for (auto& [path, c] : chunks_) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const char* name() const override { return "sdl2_mixer"; }

  Mix_Music* music(const std::string& path) {
    auto it = music_.find(path);
    if (it != music_.end()) return it->second;
    Mix_Music* m = Mix_LoadMUS(path.c_str());
    if (!m) log("Audio: music \"%s\" does not load (%s)", path.c_str(), Mix_GetError());
    // A failed load is stored as null too, so the file is neither read nor logged again on later
    // calls.
    music_[path] = m;
    return m;
  }
  Mix_Chunk* chunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) log("Audio: effect \"%s\" does not load (%s)", path.c_str(), Mix_GetError());
    // Failures are kept as null here as well, but unloadEffect drops the entry, after which the
    // file can be tried again.
    chunks_[path] = c;
    return c;
  }

  bool preloadMusic(const std::string& path) override { return music(path) != nullptr; }
  bool playMusic(const std::string& path, bool loop) override {
    Mix_Music* m = music(path);
    if (!m) return false;
    Mix_VolumeMusic(static_cast<int>(std::lround(musicVolume_ * MIX_MAX_VOLUME)));
    // Mix_PlayMusic counts plays, so 1 means once, whereas Mix_PlayChannel in playEffect counts
    // repeats, so 0 means once. For both, -1 loops without end.
    return Mix_PlayMusic(m, loop ? -1 : 1) == 0;
  }
  void pauseMusic() override { Mix_PauseMusic(); }
  void resumeMusic() override { Mix_ResumeMusic(); }
  void stopMusic() override { Mix_HaltMusic(); }
  // SDL_mixer still reports paused music as playing, hence the second test.
  bool isMusicPlaying() const override { return Mix_PlayingMusic() && !Mix_PausedMusic(); }
  void setMusicVolume(float volume) override {
    musicVolume_ = volume;
    Mix_VolumeMusic(static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
  }
  bool preloadEffect(const std::string& path) override { return chunk(path) != nullptr; }
  unsigned playEffect(const std::string& path, bool loop, float gain) override {
    Mix_Chunk* c = chunk(path);
    if (!c) return 0;
    int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) {
      // Every channel busy: take more rather than drop the sound.
      Mix_AllocateChannels(Mix_AllocateChannels(-1) + 8);
      channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
      if (channel < 0) return 0;
    }
    // A channel keeps the volume of the sound it played before, so it is set on each start. With
    // MIX_MAX_VOLUME at 128, an effects volume of 0.5 and a gain of 0.5 give 32.
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(effectsVolume_ * gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    unsigned id = nextId_++;
    playing_[id] = {channel, c};
    // A channel may be reused by the same sound: only its latest id may stop it.
    channelIds_[channel] = id;
    // Nothing removes an entry when its sound simply ends, so finished ones are swept out once the
    // table passes 256. It can stay larger while that many sounds are really playing.
    if (playing_.size() > 256) prune();
    return id;
  }
  // The sound may have ended long ago and its channel gone to another. The channel is halted only
  // if this id was the last to start on it, it is still playing and it holds the same chunk;
  // otherwise just the entry goes.
  void stopEffect(unsigned id) override {
    auto it = playing_.find(id);
    if (it == playing_.end()) return;
    auto owner = channelIds_.find(it->second.channel);
    if (owner != channelIds_.end() && owner->second == id && Mix_Playing(it->second.channel) &&
        Mix_GetChunk(it->second.channel) == it->second.chunk)
      Mix_HaltChannel(it->second.channel);
    playing_.erase(it);
  }
  void stopAllEffects() override {
    Mix_HaltChannel(-1);
    // channelIds_ may keep its old entries, because stopEffect looks in playing_ first and returns
    // when the id is gone.
    playing_.clear();
  }
  void unloadEffect(const std::string& path) override {
    auto it = chunks_.find(path);
    if (it == chunks_.end()) return;
    // Channels still using the chunk are halted before it is freed.
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
      if (Mix_GetChunk(ch) == it->second && Mix_Playing(ch)) Mix_HaltChannel(ch);
    // Entries for this chunk go too: a later chunk could be loaded at the same address and make an
    // old id look valid.
    for (auto p = playing_.begin(); p != playing_.end();) p = p->second.chunk == it->second ? playing_.erase(p) : std::next(p);
    if (it->second) Mix_FreeChunk(it->second);
    chunks_.erase(it);
  }
  void setEffectsVolume(float volume) override {
    effectsVolume_ = volume;
    Mix_Volume(-1, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
  }
  void pauseAll() override {
    Mix_Pause(-1);
    Mix_PauseMusic();
  }
  void resumeAll() override {
    Mix_Resume(-1);
    Mix_ResumeMusic();
  }

 private:
  // Drops entries whose channel has passed to a newer id, has finished or holds another chunk. A
  // paused channel still counts as playing in SDL_mixer, so its entry stays.
  void prune() {
    for (auto p = playing_.begin(); p != playing_.end();) {
      auto owner = channelIds_.find(p->second.channel);
      bool current = owner != channelIds_.end() && owner->second == p->first;
      p = !current || !Mix_Playing(p->second.channel) || Mix_GetChunk(p->second.channel) != p->second.chunk
              ? playing_.erase(p)
              : std::next(p);
    }
  }
  struct Playing {
    int channel;
    Mix_Chunk* chunk;
  };
  std::unordered_map<std::string, Mix_Music*> music_;
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  std::unordered_map<unsigned, Playing> playing_;
  std::unordered_map<int, unsigned> channelIds_;  // channel → the id that last started on it
  unsigned nextId_ = 1;
  float musicVolume_ = 1, effectsVolume_ = 1;
};

}  // namespace

// Returns null when audio cannot be opened, which setDevice accepts and replaces with the null
// device. Each failure undoes the steps before it by hand, since no MixerAudioDevice exists yet
// whose destructor would do so.
std::unique_ptr<AudioDevice> createMixerAudioDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log("Audio: no audio device (%s); sounds are silent", SDL_GetError());
    return nullptr;
  }
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log("Audio: the mixer does not open (%s); sounds are silent", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(24);
  return std::make_unique<MixerAudioDevice>();
}

// --- engine ---

SimpleAudioEngine::SimpleAudioEngine() : device_(std::make_unique<NullAudioDevice>()) {}

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
  static SimpleAudioEngine* engine = new SimpleAudioEngine();
  return engine;
}

// A new device starts with its own volumes, so the engine's stored ones are applied to it. Effect
// ids from the old device must not be used afterwards: the new one numbers its own and may reuse
// the same values.
void SimpleAudioEngine::setDevice(std::unique_ptr<AudioDevice> device) {
  device_.reset();
  device_ = device ? std::move(device) : std::make_unique<NullAudioDevice>();
  device_->setMusicVolume(musicVolume_);
  device_->setEffectsVolume(effectsVolume_);
  resolved_.clear();
  missing_.clear();
}

NullAudioDevice* SimpleAudioEngine::nullDevice() { return dynamic_cast<NullAudioDevice*>(device_.get()); }

std::string SimpleAudioEngine::resolve(const std::string& name) {
  auto it = resolved_.find(name);
  if (it != resolved_.end()) return it->second;
  std::string file = name;
  size_t slash = file.find_last_of('/');
  // The search for a dot starts at the last slash, so a dot in a folder name does not pass for an
  // extension: "ui.v2/click" becomes "ui.v2/click.mp3", while "click.wav" stays as it is.
  if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".mp3";
  std::string path = name.empty() ? std::string() : FileUtils::shared().fullPathForFilename(file);
  // Misses are looked up again next time (a download may bring the file) but logged once.
  if (path.empty()) {
    if (missing_.insert(name).second) log("Audio: no sound \"%s\" along the search paths; it stays silent", file.c_str());
  } else {
    // Hits are kept until the device changes, so a file that later appears earlier in the search
    // paths is not picked up before then.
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
  // Tested for finiteness first because clamp lets NaN through. NaN and both infinities become
  // full volume.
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
  // 0 is what playEffect returns when nothing started, so callers can pass its result here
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
