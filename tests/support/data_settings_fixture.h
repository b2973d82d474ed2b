#pragma once
// Data tests: a fresh settings store and writable directory (ScopedSettings) and an empty
// bridge (ScopedBridge) for each test.
#include <gtest/gtest.h>

#include "support/bridge_fixture.h"
#include "support/log_capture.h"
#include "support/settings_fixture.h"
#include "support/temp_dir.h"

namespace mzo::testing {

class DataSettingsTest : public ::testing::Test {
 protected:
  engine::SettingsStore& store() { return settings_.store(); }
  void relaunch() { settings_.relaunch(); }
  static size_t pump() { return ScopedBridge::pump(); }

  ScopedSettings settings_;
  ScopedBridge bridge_;  // after the store: its last drain still finds the test's store
  TempDir& dir_ = settings_.dir();
  LogCapture log_;
};

}  // namespace mzo::testing
