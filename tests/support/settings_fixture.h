#pragma once
// A fresh settings store on disk in a fresh writable directory, wired into UserDefaultSQL (and
// so into Util and DataCenter) for as long as it lives.
#include <memory>

#include "data/user_default_sql.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "support/temp_dir.h"

namespace mzo::testing {

class ScopedSettings {
 public:
  ScopedSettings() {
    engine::FileUtils::shared().setWritablePath(dir_.str());
    engine::FileUtils::shared().setSearchPaths({});
    open();
  }
  ~ScopedSettings() {
    UserDefaultSQL::useStore(nullptr);
    engine::FileUtils::shared().setSearchPaths({});
  }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

  engine::SettingsStore& store() { return *store_; }
  TempDir& dir() { return dir_; }
  // Reopens the store from disk: what the next launch would see.
  void relaunch() {
    UserDefaultSQL::useStore(nullptr);
    store_.reset();
    open();
  }

 private:
  void open() {
    store_ = std::make_unique<engine::SettingsStore>(dir_.file("settings.sqlite"));
    UserDefaultSQL::useStore(store_.get());
  }
  TempDir dir_;
  std::unique_ptr<engine::SettingsStore> store_;
};

}  // namespace mzo::testing
