/*
 * Plays music and effects through SDL2_mixer behind the AudioDevice interface. The factory brings
 * up SDL audio and the mixer before it creates the device, whose destructor takes both down again.
 * Files are loaded on first use and kept by path. Each started effect gets an id, and two maps tie
 * ids to channels so that an old id cannot stop a newer sound.
 */
#include "platform/media/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/log.h"

namespace engine {

namespace {

class MixerAudioDevice : public AudioDevice {
 public:
  ~MixerAudioDevice() override {
    // Playback stops first, then the sounds are freed, and only then is the mixer closed; freeing
    // needs the mixer still open.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [path, m] : music_) Mix_FreeMusic(m);
    for (auto& [path, c] : chunks_) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const char* name() const override { return "sdl2_mixer"; }

  // A failed load is cached as null too, so a bad path is logged once and not tried again.
  Mix_Music* music(const std::string& path) {
    auto it = music_.find(path);
    if (it != music_.end()) return it->second;
    Mix_Music* m = Mix_LoadMUS(path.c_str());
    if (!m) log("Audio: music \"%s\" does not load (%s)", path.c_str(), Mix_GetError());
    music_[path] = m;
    return m;
  }
  // Caches failures as music() does; unloadEffect() drops the entry, after which the path is tried
  // afresh.
  Mix_Chunk* chunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) log("Audio: effect \"%s\" does not load (%s)", path.c_str(), Mix_GetError());
    chunks_[path] = c;
    return c;
  }

  bool preloadMusic(const std::string& path) override { return music(path) != nullptr; }
  bool playMusic(const std::string& path, bool loop) override {
    Mix_Music* m = music(path);
    if (!m) return false;
    Mix_VolumeMusic(static_cast<int>(std::lround(musicVolume_ * MIX_MAX_VOLUME)));
    // Mix_PlayMusic counts plays, so 1 means once, while Mix_PlayChannel in playEffect() counts
    // repeats, so 0 means once there.
    return Mix_PlayMusic(m, loop ? -1 : 1) == 0;
  }
  void pauseMusic() override { Mix_PauseMusic(); }
  void resumeMusic() override { Mix_ResumeMusic(); }
  void stopMusic() override { Mix_HaltMusic(); }
  bool isMusicPlaying() const override { return Mix_PlayingMusic() && !Mix_PausedMusic(); }
  void setMusicVolume(float volume) override {
    musicVolume_ = volume;
    Mix_VolumeMusic(static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
  }
  bool preloadEffect(const std::string& path) override { return chunk(path) != nullptr; }
  // Returns an id for stopEffect(), or 0 when nothing plays; ids start at 1 to keep 0 free.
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
    // The channel is known only once the sound has started, so its volume follows. Effects volume
    // 0.5 with gain 0.5 gives 0.25 × 128 = 32.
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(effectsVolume_ * gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    unsigned id = nextId_++;
    playing_[id] = {channel, c};
    // A channel may be reused by the same sound: only its latest id may stop it.
    channelIds_[channel] = id;
    // Sounds that end by themselves leave their entries behind, so the map is swept once it passes
    // 256.
    if (playing_.size() > 256) prune();
    return id;
  }
  // Halts the channel only if this id started on it last and its chunk still plays there. If id 1
  // ended on channel 3 and id 7 now plays there, stopping 1 merely drops its entry.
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
    playing_.clear();
  }
  void unloadEffect(const std::string& path) override {
    auto it = chunks_.find(path);
    if (it == chunks_.end()) return;
    // Passing -1 only asks for the channel count. Channels are halted and their entries erased
    // before the chunk is freed, since a later chunk could get the same address and be mistaken
    // for this one.
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
      if (Mix_GetChunk(ch) == it->second && Mix_Playing(ch)) Mix_HaltChannel(ch);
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
  // Drops the entries on which stopEffect() could no longer act, using the same three tests.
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

std::unique_ptr<AudioDevice> createMixerAudioDevice() {
  // Each failure undoes the steps that had succeeded before it; after success that duty passes to
  // the device's destructor.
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
  // Room for 24 effects at once; playEffect() adds 8 whenever all are busy.
  Mix_AllocateChannels(24);
  return std::make_unique<MixerAudioDevice>();
}

}  // namespace engine
