// Audio requests on the null device: names, ids, music state, missing sounds.
#include <SDL.h>
#include <SDL_mixer.h>

#include "media_fixture.h"
#include "support/requires.h"

namespace mzo::testing {
namespace {

using engine::NullAudioDevice;
using engine::SimpleAudioEngine;

// The audio engine is a singleton, so its state outlives a test. SetUp therefore puts in a null
// device each time and empties its record, so that call lists can be compared from the start.
class AudioTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    // A skip inside the base SetUp only returns from that function; without this check the rest
    // would still run.
    if (IsSkipped()) return;
    audio_->setDevice(nullptr);
    device_ = audio_->nullDevice();
    ASSERT_NE(device_, nullptr);
    device_->clearCalls();
  }
  SimpleAudioEngine* audio_ = SimpleAudioEngine::getInstance();
  NullAudioDevice* device_ = nullptr;
};

TEST_F(AudioTest, NamesWithoutExtensionPlayTheMp3AlongTheSearchPaths) {
  // The extension and the folder may each be left out, and all three spellings end at the same
  // file.
  for (const char* name : {"demo_click", "sfx/demo_click", "demo_click.mp3"}) {
    std::string path = audio_->resolve(name);
    EXPECT_NE(path.find("sfx/demo_click.mp3"), std::string::npos) << name << " → " << path;
  }
}

TEST_F(AudioTest, MusicStateFollowsTheCalls) {
  audio_->preloadBackgroundMusic("demo_music");
  EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
  audio_->playBackgroundMusic("demo_music", true);
  EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
  audio_->pauseBackgroundMusic();
  EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
  audio_->resumeBackgroundMusic();
  EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
  audio_->setBackgroundMusicVolume(0.25f);
  EXPECT_FLOAT_EQ(audio_->getBackgroundMusicVolume(), 0.25f);
  // Out of range on purpose: 7 becomes 1.0. The request still reaches the device, which is why
  // setMusicVolume appears twice in the list below.
  audio_->setBackgroundMusicVolume(7);
  EXPECT_FLOAT_EQ(audio_->getBackgroundMusicVolume(), 1.0f) << "clamped";
  audio_->stopBackgroundMusic();
  EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
  std::vector<std::string> calls;
  for (auto& c : device_->calls()) calls.push_back(c.what);
  // The order must match exactly. Asking for the state or the volume leaves no record, so only the
  // seven requests show up.
  EXPECT_EQ(calls, (std::vector<std::string>{"preloadMusic", "playMusic", "pauseMusic", "resumeMusic",
                                             "setMusicVolume", "setMusicVolume", "stopMusic"}));
  EXPECT_TRUE(device_->calls()[1].loop);
  EXPECT_NE(device_->calls()[1].path.find("demo_music.mp3"), std::string::npos);
}

TEST_F(AudioTest, EffectsGetDistinctIdsAndStop) {
  audio_->preloadEffect("demo_click");
  unsigned a = audio_->playEffect("demo_click");
  unsigned b = audio_->playEffect("demo_click", true);
  unsigned c = audio_->playEffect("sfx/demo_click", true);
  EXPECT_GT(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  // The first effect does not loop, and the null device counts only the looping ones as active.
  EXPECT_EQ(device_->activeEffects(), (std::set<unsigned>{b, c}));
  audio_->stopEffect(b);
  EXPECT_EQ(device_->activeEffects(), (std::set<unsigned>{c}));
  audio_->stopAllEffects();
  EXPECT_TRUE(device_->activeEffects().empty());
  audio_->unloadEffect("demo_click");
  EXPECT_EQ(device_->calls().back().what, "unloadEffect");
}

TEST_F(AudioTest, TheNullDeviceKeepsOnlyTheLatestRequests) {
  // An hour of headless auto spin plays thousands of effects; the record must not grow with them.
  const size_t plays = engine::NullAudioDevice::kMaxCalls * 3 + 7;
  unsigned last = 0;
  for (size_t i = 0; i < plays; ++i) last = audio_->playEffect("demo_click");
  const auto& calls = device_->calls();
  EXPECT_LE(calls.size(), engine::NullAudioDevice::kMaxCalls);
  // The lower bound leaves the device free to drop old calls in batches, as long as at least half
  // the limit remains.
  EXPECT_GE(calls.size(), engine::NullAudioDevice::kMaxCalls / 2);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().id, last);
  // Ids rise by one per play, so n records ending at last must begin at last - n + 1: three
  // records ending at 10 begin at 8. A gap or a wrong order at the ends would break this.
  EXPECT_EQ(calls.front().id, last - calls.size() + 1) << "the newest requests, in order";
}

TEST_F(AudioTest, MissingSoundIsSilentAndLoggedOnce) {
  LogCapture log;
  EXPECT_EQ(audio_->playEffect("no_such_sound"), 0u);
  EXPECT_EQ(audio_->playEffect("no_such_sound"), 0u);
  audio_->playBackgroundMusic("no_such_sound");
  EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
  EXPECT_TRUE(device_->calls().empty()) << "nothing reaches the device";
  // Three failed requests, two for an effect and one for music, share a single line, so a sound
  // missing from a busy screen cannot flood the log.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("no_such_sound.mp3"), std::string::npos);
  audio_->stopEffect(0);  // the id of a sound that never played is harmless
}

TEST_F(AudioTest, MixerOnTheDummyDriverPlaysAndStops) {
  auto mixer = engine::createMixerAudioDevice();
  MZO_REQUIRE(mixer, "no audio device here (SDL_AUDIODRIVER=dummy gives one)");
  audio_->setDevice(std::move(mixer));
  EXPECT_EQ(audio_->nullDevice(), nullptr);
  audio_->playBackgroundMusic("demo_music", true);
  EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
  audio_->pauseBackgroundMusic();
  EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
  audio_->stopBackgroundMusic();
  unsigned id = audio_->playEffect("demo_click", true);
  EXPECT_GT(id, 0u);
  audio_->stopEffect(id);
  audio_->unloadEffect("demo_click");
  audio_->setDevice(nullptr);
}

TEST_F(AudioTest, StoppingAnEndedEffectLeavesTheSoundNowOnItsChannel) {
  auto mixer = engine::createMixerAudioDevice();
  MZO_REQUIRE(mixer, "no audio device here (SDL_AUDIODRIVER=dummy gives one)");
  audio_->setDevice(std::move(mixer));
  unsigned first = audio_->playEffect("demo_click");
  ASSERT_GT(first, 0u);
  // The dummy driver plays in real time; the quarter-second click ends, freeing its channel.
  for (int i = 0; i < 200 && Mix_Playing(-1) > 0; ++i) SDL_Delay(10);
  ASSERT_EQ(Mix_Playing(-1), 0);
  unsigned second = audio_->playEffect("demo_click", true);
  ASSERT_GT(second, first);
  audio_->stopEffect(first);
  EXPECT_EQ(Mix_Playing(-1), 1) << "the looping click was stopped by the id of the ended one";
  audio_->stopEffect(second);
  EXPECT_EQ(Mix_Playing(-1), 0);
  audio_->setDevice(nullptr);
}

}  // namespace
}  // namespace mzo::testing
