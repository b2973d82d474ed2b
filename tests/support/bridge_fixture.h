#pragma once
// The bridge's tables emptied and the game-thread queue drained at the start and at the end,
// so no callback or posted reply crosses from one test into the next.
#include <cstddef>

#include "platform/game_thread.h"
#include "services/dispather.h"

namespace mzo::testing {

class ScopedBridge {
 public:
  ScopedBridge() { reset(); }
  ~ScopedBridge() { reset(); }
  ScopedBridge(const ScopedBridge&) = delete;
  ScopedBridge& operator=(const ScopedBridge&) = delete;

  // Runs what the host's threads posted to the game thread; returns how many ran.
  static size_t pump() { return engine::GameThreadQueue::shared().drain(); }

 private:
  static void reset() {
    pump();
    Dispather::clear();
  }
};

}  // namespace mzo::testing
