#pragma once
// What a kill at this moment would leave of the settings: the file's committed rows, read through
// a second connection while the game's own store stays open. Call it from a ledger flush sink
// (data/ledger_audit.h) to see the disk on both sides of each flush of the balances.
#include <string>

#include "platform/storage/settings_store.h"

namespace mzo::testing {

inline std::string committedSetting(const std::string& path, const std::string& key) {
  engine::SettingsStore committed(path);
  return committed.getString(key, "");
}

}  // namespace mzo::testing
