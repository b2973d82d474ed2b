#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include <json/reader.h>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/log.h"
#include "platform/device.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"

int UtilData::reboots = 0;

namespace {

struct Clocks {
  std::mutex mutex;
  std::function<int64_t()> wall;
  std::function<int32_t()> monotonic;
  std::function<std::string()> boot;
};

// Stored beside "dailyBonusTime2": the boot its monotonic stamp belongs to.
constexpr const char* kDailyBonusBoot = "dailyBonusBoot";

std::string kernelBootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

Clocks& clocks() {
  static Clocks c;
  return c;
}

engine::SettingsStore& store() { return UserDefaultSQL::store(); }

constexpr int64_t kDay = 86400;

// Tells a real "0" from text such as "abc", as both convert to 0. strtoll leaves end at the start
// when it converts nothing.
bool holdsNumber(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  std::strtoll(s, &end, 10);
  return end != s;
}

}  // namespace

int64_t UtilData::getREALTIME1() {
  std::function<int64_t()> wall;
  {
    // The clock is copied under the lock but called after its release, so a replacement that
    // itself calls setClocks does not deadlock.
    std::lock_guard lock(clocks().mutex);
    wall = clocks().wall;
  }
  if (wall) return wall();
  return static_cast<int64_t>(engine::Device::wallClockSeconds());
}

int32_t UtilData::getMONOTIME() {
  std::function<int32_t()> monotonic;
  {
    std::lock_guard lock(clocks().mutex);
    monotonic = clocks().monotonic;
  }
  if (monotonic) return monotonic();
  return static_cast<int32_t>(engine::Device::monotonicSeconds());
}

void UtilData::setClocks(std::function<int64_t()> wall, std::function<int32_t()> monotonic) {
  std::lock_guard lock(clocks().mutex);
  clocks().wall = std::move(wall);
  clocks().monotonic = std::move(monotonic);
}

std::string UtilData::bootId() {
  std::function<std::string()> boot;
  {
    std::lock_guard lock(clocks().mutex);
    boot = clocks().boot;
  }
  if (boot) return boot();
  static const std::string id = kernelBootId();
  return id;
}

void UtilData::setBootId(std::function<std::string()> boot) {
  std::lock_guard lock(clocks().mutex);
  clocks().boot = std::move(boot);
}

bool UtilData::canCollectDailyBonus() {
  std::string t1 = store().getString(keys::dailyBonusTime1, "");
  std::string t2 = store().getString(keys::dailyBonusTime2, "");
  int day = store().getInt(keys::dailyBonusDay, 0);
  engine::log(">>> dailyBonusDay:%d, time1:%s, timer2:%s", day, t1.c_str(), t2.c_str());
  if (t1.empty()) {
    store().setInt(keys::dailyBonusDay, 0);
    store().flush();
    return true;
  }
  // Stamps are outside input: one near the 64-bit limits must not overflow the difference.
  auto elapsed = [](int64_t now, int64_t then) {
    int64_t d = 0;
    if (__builtin_sub_overflow(now, then, &d)) d = then < 0 ? INT64_MAX : INT64_MIN;
    return d;
  };
  int64_t interval1 = elapsed(getREALTIME1(), atollEx(t1));
  // A monotonic stamp that holds no number cannot be compared; the wall clock decides then.
  bool t2Valid = holdsNumber(t2);
  if (!t2Valid) engine::log("dailyBonusTime2 \"%.40s\" holds no number; the wall clock decides", t2.c_str());
  int64_t interval2 = t2Valid ? elapsed(getMONOTIME(), atollEx(t2)) : 0;
  // After a device restart the monotonic clock starts again and the wall clock decides. No time
  // on the monotonic clock of the boot that took the stamp is no time at all, whatever the wall
  // clock says (it may have been set forward).
  const std::string boot = bootId();
  const bool sameBoot = t2Valid && interval2 == 0 && !boot.empty() && store().getString(kDailyBonusBoot, "") == boot;
  int64_t interval = interval2 > 0 || sameBoot ? interval2 : (interval1 >= 0 ? interval1 : 0);
  engine::log(">>> interval1:%lld, interval2:%lld, interval:%lld", static_cast<long long>(interval1),
              static_cast<long long>(interval2), static_cast<long long>(interval));
  if (interval >= kDay && interval < 2 * kDay) return true;
  if (interval >= 2 * kDay) {
    store().setInt(keys::dailyBonusDay, 0);
    store().flush();
    return true;
  }
  return false;
}

void UtilData::collectDailyBonus() {
  store().setString(keys::dailyBonusTime1, int2Str(getREALTIME1()));
  store().setString(keys::dailyBonusTime2, int2Str(getMONOTIME()));
  store().setString(kDailyBonusBoot, bootId());
  store().flush();
  int day = store().getInt(keys::dailyBonusDay, 0);
  store().setInt(keys::dailyBonusDay, ((day % 7) + 7 + 1) % 7);
}

void UtilData::stampDailyBonus() {
  store().setString(keys::dailyBonusTime1, int2Str(getREALTIME1()));
  store().setString(keys::dailyBonusTime2, int2Str(getMONOTIME()));
  store().setString(kDailyBonusBoot, bootId());
  int day = store().getInt(keys::dailyBonusDay, 0);
  store().setInt(keys::dailyBonusDay, ((day % 7) + 7 + 1) % 7);
}

bool UtilData::canShowRateDialog() {
  return store().getInt(keys::rateCounter, 0) >= 6 && !store().getBool(keys::rateBool, false);
}

void UtilData::updateRateCounter() {
  int counter = store().getInt(keys::rateCounter, 0);
  // The counter stops at 7, after which calls no longer write to the store.
  if (counter > 6 || store().getBool(keys::rateBool, false)) return;
  store().setInt(keys::rateCounter, counter + 1);
  store().flush();
}

// Leaves the disabling flag alone, so a dialog switched off stays off.
void UtilData::resetRateCounter() {
  store().setInt(keys::rateCounter, 0);
  store().flush();
}

void UtilData::disableRateCounter() {
  store().setBool(keys::rateBool, true);
  store().flush();
}

int UtilData::readReboots() {
  reboots = store().getInt(keys::reboots, 0);
  return reboots;
}

void UtilData::updateReboots() {
  // Saturates at 2, which is enough to tell the first launch (1) from later ones.
  if (reboots <= 1) {
    reboots += 1;
    saveReboots();
  }
}

void UtilData::saveReboots() {
  store().setInt(keys::reboots, reboots);
  store().flush();
}

bool UtilData::isNewbie() { return reboots == 1; }

// An option that was never stored counts as on.
bool UtilData::getOpt(const std::string& name) { return store().getBool(name, true); }

void UtilData::setOpt(const std::string& name, bool on) {
  store().setBool(name, on);
  store().flush();
  // Music and sound take effect at once through the volume; other names are only stored.
  if (name == keys::musicOn) {
    UtilData::setBackMusicVolume(on ? 1.0f : 0.0f);
  } else if (name == keys::soundOn) {
    UtilData::setEffectsVolume(on ? 1.0f : 0.0f);
  }
}

// Writing each option back with its own value applies the stored volumes and makes the defaults
// explicit in the store.
void UtilData::setOptConf() {
  for (const char* name : {keys::musicOn, keys::soundOn, keys::notifyOn}) setOpt(name, getOpt(name));
}

