#pragma once
// A fresh settings store on disk and a fresh writable directory for each test, wired into
// UserDefaultSQL (and so into Util and DataCenter). The bridge's tables are emptied too.
#include <memory>

#include <gtest/gtest.h>

#include "data/user_default_sql.h"
#include "platform/game_thread.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace mzo::testing {

class DataSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::GameThreadQueue::shared().drain();
    store_ = std::make_unique<engine::SettingsStore>(dir_.file("settings.sqlite"));
    UserDefaultSQL::useStore(store_.get());
    engine::FileUtils::shared().setWritablePath(dir_.str());
    engine::FileUtils::shared().setSearchPaths({});
    Dispather::clear();
  }
  void TearDown() override {
    engine::GameThreadQueue::shared().drain();
    Dispather::clear();
    UserDefaultSQL::useStore(nullptr);
  }

  engine::SettingsStore& store() { return *store_; }
  // Reopens the store from disk: what the next launch would see.
  void relaunch() {
    UserDefaultSQL::useStore(nullptr);
    store_.reset();
    store_ = std::make_unique<engine::SettingsStore>(dir_.file("settings.sqlite"));
    UserDefaultSQL::useStore(store_.get());
  }
  size_t pump() { return engine::GameThreadQueue::shared().drain(); }

  TempDir dir_;
  LogCapture log_;
  std::unique_ptr<engine::SettingsStore> store_;
};

}  // namespace mzo::testing
