#include "data/user_default_sql.h"

#include <atomic>

#include <cstdlib>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "platform/device.h"
#include "data/ledger_audit.h"
#include "platform/storage/settings_store.h"

namespace {
// Not owned: a store set here must outlive its use.
std::atomic<engine::SettingsStore*> g_store{nullptr};
}

namespace {

// One message box a session: the player learns why progress is not saved on the device, and
// that nothing is lost (the values stay pending and every flush tries again).
void tellThePlayer(const engine::SettingsStore& s, engine::SettingsStore::WriteFailure failure) {
  static std::atomic<bool> told{false};
  if (&s != &UserDefaultSQL::store() || told.exchange(true)) return;
  engine::Device::messageBox(failure == engine::SettingsStore::WriteFailure::Full
                                 ? "Your device is full: progress is kept until space is freed"
                                 : "This device cannot save the game: progress is kept online",
                             kAPP_NAME);
}

}  // namespace

UserDefaultSQL* UserDefaultSQL::getInstance() {
  static UserDefaultSQL* instance = [] {
    engine::SettingsStore::setWriteFailureObserver(&tellThePlayer);
    return new UserDefaultSQL();  // lives until the process ends
  }();
  return instance;
}

UserDefaultSQL::~UserDefaultSQL() = default;

engine::SettingsStore& UserDefaultSQL::store() {
  // Loaded once, so a swap on another thread cannot turn the pointer null between the test and the
  // dereference.
  engine::SettingsStore* s = g_store.load();
  return s ? *s : engine::SettingsStore::shared();
}

void UserDefaultSQL::useStore(engine::SettingsStore* s) { g_store.store(s); }

std::string UserDefaultSQL::getStringForKey(std::string key, std::string defaultValue) {
  return store().getString(key, defaultValue);
}
void UserDefaultSQL::setStringForKey(std::string key, std::string value) { store().setString(key, value); }
int32_t UserDefaultSQL::getIntegerForKey(std::string key, int32_t defaultValue) {
  return store().getInt(key, defaultValue);
}
void UserDefaultSQL::setIntegerForKey(std::string key, int32_t value) { store().setInt(key, value); }
bool UserDefaultSQL::getBoolForKey(std::string key, bool defaultValue) { return store().getBool(key, defaultValue); }
void UserDefaultSQL::setBoolForKey(std::string key, bool value) { store().setBool(key, value); }
void UserDefaultSQL::flush() {
  engine::SettingsStore& s = store();
  // What a relaunch after a kill will read, marked in the audit on both sides of the write.
  const std::string chips = s.getString(keys::chips, "");
  // Text without a leading number gives 0, so absent gems or experience count as 0.
  auto amount = [](const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); };
  const int64_t c = amount(chips), g = amount(s.getString(keys::gems, "")), x = amount(s.getString(keys::exp, ""));
  const bool saved = !chips.empty();  // nothing saved yet: a relaunch starts a new player
  if (saved) ledger::recordFlush(c, g, x, false);
  // The store's flush comes first in the condition so that it also runs when no balances are
  // saved. If it fails, the "begin" line stays without a completion.
  if (s.flush() && saved) ledger::recordFlush(c, g, x, true);
}
void UserDefaultSQL::close() {}
bool UserDefaultSQL::isTransferred() { return store().getInt(keys::transfers, 0) > 1; }
