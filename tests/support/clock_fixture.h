#pragma once
// A settable wall clock (and a fixed monotonic one) behind Util's clocks while it lives.
#include <cstdint>
#include <memory>

#include "data/util.h"

namespace mzo::testing {

class ScopedClock {
 public:
  explicit ScopedClock(int64_t start = 1'700'000'000, int32_t monotonic = 1000) : now_(std::make_shared<int64_t>(start)) {
    auto now = now_;
    UtilData::setClocks([now] { return *now; }, [monotonic] { return monotonic; });
  }
  ~ScopedClock() { UtilData::setClocks({}, {}); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  int64_t now() const { return *now_; }
  void set(int64_t t) { *now_ = t; }

 private:
  std::shared_ptr<int64_t> now_;
};

}  // namespace mzo::testing
