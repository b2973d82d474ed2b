/*
 * Swaps in a log sink that stores each line instead of passing it on, and puts the earlier sink
 * back on destruction. Nested captures must therefore end in reverse order, as scopes do.
 */
#pragma once
// Silences the engine log for a scope and keeps the lines for assertions.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"

namespace mzo::testing {

class LogCapture {
 public:
  LogCapture() {
    previous_ = engine::setLogSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { engine::setLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    // The fragment must lie within a single line; text split over two lines is not found.
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  engine::LogSink previous_;
};

}  // namespace mzo::testing
