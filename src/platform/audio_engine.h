#pragma once
// Background music and sound effects. Names are given as the game writes them: without an
// extension they mean the ".mp3" file ("sfx/button" → "sfx/button.mp3"), found along the
// search paths. A name that resolves to no file is logged once and stays silent.
//
// The engine plays through an AudioDevice: SDL2_mixer on the desktop (media/mixer_audio.h),
// the null device in headless runs (and whenever the mixer cannot open), which records
// every request.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual const char* name() const = 0;
  // Paths are resolved files.
  virtual bool preloadMusic(const std::string& path) = 0;
  virtual bool playMusic(const std::string& path, bool loop) = 0;
  virtual void pauseMusic() = 0;
  virtual void resumeMusic() = 0;
  virtual void stopMusic() = 0;
  virtual bool isMusicPlaying() const = 0;
  virtual void setMusicVolume(float volume) = 0;  // 0…1
  virtual bool preloadEffect(const std::string& path) = 0;
  // A new id (> 0), or 0 when the effect cannot play.
  virtual unsigned playEffect(const std::string& path, bool loop, float gain) = 0;
  virtual void stopEffect(unsigned id) = 0;
  virtual void stopAllEffects() = 0;
  virtual void unloadEffect(const std::string& path) = 0;
  virtual void setEffectsVolume(float volume) = 0;
  virtual void pauseAll() {}
  virtual void resumeAll() {}
};

// Plays nothing; remembers what it was asked (tests read calls()), the latest kMaxCalls
// requests at most.
class NullAudioDevice : public AudioDevice {
 public:
  struct Call {
    std::string what;  // "preloadMusic", "playMusic", "playEffect", …
    std::string path;
    bool loop = false;
    unsigned id = 0;
    float value = 0;
  };
  static constexpr size_t kMaxCalls = 4096;
  const char* name() const override { return "null"; }
  bool preloadMusic(const std::string& path) override;
  bool playMusic(const std::string& path, bool loop) override;
  void pauseMusic() override;
  void resumeMusic() override;
  void stopMusic() override;
  bool isMusicPlaying() const override { return musicPlaying_; }
  void setMusicVolume(float volume) override;
  bool preloadEffect(const std::string& path) override;
  unsigned playEffect(const std::string& path, bool loop, float gain) override;
  void stopEffect(unsigned id) override;
  void stopAllEffects() override;
  void unloadEffect(const std::string& path) override;
  void setEffectsVolume(float volume) override;

  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  const std::string& currentMusic() const { return music_; }
  // Ids of effects started and not stopped (looped ones, mostly).
  const std::set<unsigned>& activeEffects() const { return active_; }

 private:
  void record(Call call);

  std::vector<Call> calls_;
  std::string music_;
  bool musicPlaying_ = false;
  std::set<unsigned> active_;
  unsigned nextId_ = 1;
};

class SimpleAudioEngine {
 public:
  static SimpleAudioEngine* getInstance();

  // Null restores the null device. The previous device is closed.
  void setDevice(std::unique_ptr<AudioDevice> device);
  AudioDevice& device() { return *device_; }
  // The null device when that is the one in use, else null.
  NullAudioDevice* nullDevice();

  void preloadBackgroundMusic(const std::string& name);
  void playBackgroundMusic(const std::string& name, bool loop = true);
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  void stopBackgroundMusic(bool releaseData = false);
  bool isBackgroundMusicPlaying() const;
  float getBackgroundMusicVolume() const { return musicVolume_; }
  void setBackgroundMusicVolume(float volume);

  void preloadEffect(const std::string& name);
  // The effect's id, 0 when it cannot play (missing file: logged once).
  unsigned playEffect(const std::string& name, bool loop = false, float pitch = 1, float pan = 0, float gain = 1);
  void stopEffect(unsigned id);
  void stopAllEffects();
  void unloadEffect(const std::string& name);
  float getEffectsVolume() const { return effectsVolume_; }
  void setEffectsVolume(float volume);
  // Background and foreground.
  void pauseAll();
  void resumeAll();

  // The file a sound name stands for ("" when none; logged once per name).
  std::string resolve(const std::string& name);

 private:
  SimpleAudioEngine();
  std::unique_ptr<AudioDevice> device_;
  std::map<std::string, std::string> resolved_;
  std::set<std::string> missing_;
  float musicVolume_ = 1, effectsVolume_ = 1;
};

}  // namespace engine
