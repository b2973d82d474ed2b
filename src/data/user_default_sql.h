#pragma once
// The settings facade used by the ledger, the missions, the daily bonus and start-up.
// It forwards to the engine's settings store unchanged: no cache, no prefix, no conversion.
#include <cstdint>
#include <string>

namespace engine {
class SettingsStore;
}

class UserDefaultSQL {
 public:
  static UserDefaultSQL* getInstance();
  virtual ~UserDefaultSQL();

  std::string getStringForKey(std::string key, std::string defaultValue);
  void setStringForKey(std::string key, std::string value);
  int32_t getIntegerForKey(std::string key, int32_t defaultValue);
  void setIntegerForKey(std::string key, int32_t value);
  bool getBoolForKey(std::string key, bool defaultValue);
  void setBoolForKey(std::string key, bool value);
  void flush();
  void close();
  bool isTransferred();

  // The store behind both doors: engine::SettingsStore::shared() unless a test swapped it.
  static engine::SettingsStore& store();
  // Points both UserDefaultSQL and Util at another store (nullptr: back to the shared one).
  static void useStore(engine::SettingsStore* store);

 private:
  UserDefaultSQL() = default;
};
