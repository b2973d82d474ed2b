#pragma once
// UtilData: the data half of the game's static helpers. Callers above the UI toolkit use the
// whole class, Util ("ui/util.h"), which adds the toolkit's buttons, dialogs and effects; code in
// this folder and below the toolkit calls this half directly. Defined across several files:
//   util_text.cpp      numbers, money and string helpers, the scrambler, JSON-to-settings
//   util_screen.cpp    design size and canvas offsets, artwork folders, stored search paths
//   util_counters.cpp  daily bonus, rating counter, launches, options, promotion
//   util_sound.cpp     sound wrappers (".mp3" appended)      util_download.cpp  downloads
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

namespace engine {
class AssetsManager;
struct AssetsEvent;
}  // namespace engine


class UtilData {
 public:
  UtilData() = delete;

  // ---- Numbers and text -------------------------------------------------------------
  static std::string int2Str(int64_t v);
  // The signed 64-bit number the text starts with ("%lld" rules); 0 when it holds none,
  // saturated at the 64-bit limits when it overflows.
  static int64_t atollEx(const std::string& text);
  static std::string formatMoney(int64_t v);
  static std::string formatMoney2(int64_t v, bool dollar = false);
  static std::vector<std::string> string2VecString(const std::string& text);
  static std::vector<int> string2VecInt(const std::string& text);
  static std::vector<float> string2VecFt(const std::string& text);
  static std::vector<int> string2symbols(const std::string& text);
  static std::string words2Newline(const std::string& text, int width);
  static int pieces(int64_t v);
  static std::string jiemi(const std::string& text);
  static std::string jiami(const std::string& text);
  static void parseJsonIntAndSave(const std::vector<std::string>& names, const Json::Value& object);
  // Copies each data file's whole text into the settings under its own name, flushing after each.
  static void parserDB2(const std::vector<std::string>& names);
  static std::string appstore2string();
  static std::string md5Hex(const void* data, size_t size);
  // MD5 of a file found along the search paths; "" when it cannot be read.
  static std::string md5OfFile(const std::string& name);

  // ---- Screen and resources ---------------------------------------------------------
  // The window (or phone screen) in pixels, kept by the engine's director.
  static void setFrameSize(float width, float height);
  static float frameWidth();
  static float frameHeight();
  static void setResolution();
  static float designWidth();
  static float designHeight();
  static float contentScaleFactor();
  static bool isSD();
  static void setResouces();
  static float offsetX();
  static float offsetY();
  static float scale();
  static float scaleX();
  static float scaleY();
  static void loadSearchPaths();
  static void addSearchPath(const std::string& folder);

  // ---- Launch ----------------------------------------------------------------------
  // kFIXED_WIDTH/HEIGHT, then setAllOnStart: seed the generator, resolution, artwork folders,
  // launch counter, stored search paths, rating counter, options.
  static void setAllOnStartEx(float width, float height);
  static void setAllOnStart();
  // A seed given from outside the game (the command line's --seed, the automation shell's
  // `seed`): the generator is seeded with it now, and every later start-up seeds with it instead
  // of the time, so a run given a seed draws the same whichever scene it starts. None: the time.
  static void setGivenSeed(std::optional<long> seed);
  static std::optional<long> givenSeed();

  // ---- Timed counters and options ---------------------------------------------------
  static int64_t getREALTIME1();  // wall clock, whole seconds since the epoch
  // The same clock under the name the timers and the picture cache use.
  static int64_t getREALTIME() { return getREALTIME1(); }
  static int32_t getMONOTIME();   // monotonic clock, whole seconds since boot
  // Tests replace the clocks; an empty function restores the system clock.
  static void setClocks(std::function<int64_t()> wall, std::function<int32_t()> monotonic);
  // This boot of the device (the kernel's boot id; "" where there is none): a monotonic stamp
  // is comparable with the monotonic clock only within the boot it was taken in.
  static std::string bootId();
  static void setBootId(std::function<std::string()> boot);
  static bool canCollectDailyBonus();
  static void collectDailyBonus();
  // The collection's stamps and the next day, without a flush: the credit's own flush carries them.
  static void stampDailyBonus();
  static bool canShowRateDialog();
  static void updateRateCounter();
  static void resetRateCounter();
  static void disableRateCounter();
  static int readReboots();
  static void updateReboots();
  static void saveReboots();
  static bool isNewbie();
  static bool getOpt(const std::string& name);
  static void setOpt(const std::string& name, bool on);
  static void setOptConf();
  static void getPromotionConfig(const std::string& base, const std::string& package);
  // Saves the members of a downloaded promotion configuration and fetches its picture when needed.
  static void applyPromotionConfig(const std::string& text, const std::string& package);
  static bool canShowPromotion();
  // "prom_img.jpg" is found and its MD5 equals the setting "prom_imgmd5".
  static bool promotionPictureIsCurrent();

  static int reboots;

  // ---- Downloads (util_download.cpp) ------------------------------------------------
  using DataCallback = std::function<void(bool ok, const std::vector<uint8_t>& bytes)>;
  using FileCallback = std::function<void(bool ok, const std::string& id)>;
  static void prepareDownloader();
  static void setDownDataCallback(const std::string& id, DataCallback callback);
  static void setDownFileCallback(const std::string& id, FileCallback callback);
  static void downData(const std::string& url, const std::string& id);
  static void downFile(const std::string& url, const std::string& id, const std::string& path);
  // The manifest-driven asset update into the writable folder. error() gets 0 (no local
  // manifest), 1 (manifest download or parse), 7 (an asset failed), 9 (the update failed
  // five times in a row; each earlier failure retries the failed assets) or 10 (unpacking).
  struct AssetsCallbacks {
    std::function<void()> success;
    std::function<void(int code)> error;
    std::function<void(float percent)> progress;
  };
  static std::shared_ptr<engine::AssetsManager> downAssets(const std::string& manifest, std::function<void()> success,
                                                           std::function<void(int)> error,
                                                           std::function<void(float)> progress);
  // What one updater event does (downAssets' listener).
  static void onAssetsEvent(engine::AssetsManager& updater, const engine::AssetsEvent& event,
                            const AssetsCallbacks& callbacks);
  static int assetsRetryCount();

  // ---- Sound (util_sound.cpp); names come without extension, ".mp3" is appended ------
  // The wrappers do not consult the options: music and sound are switched off by volume.
  static void playBackMusic(const std::string& name, bool loop = true);
  static void preloadBackMusic(const std::string& name);
  static void preloadEffect(const std::string& name);
  static unsigned playEffect(const std::string& name, bool loop = false);
  static void stopEffect(unsigned id);
  static void unloadEffect(const std::string& name);
  static void stopAllEffects();
  static void setBackMusicVolume(float volume);
  static void setEffectsVolume(float volume);
  static float backMusicVolume();
  static float effectsVolume();
  static void stopBackMusic();  // keeps the music loaded
  static void pauseBackMusic();
  static void resumeBackMusic();
  static bool isBackMusicPlaying();

};
