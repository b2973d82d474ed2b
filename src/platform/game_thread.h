#pragma once
// The one thread-safe way into the game thread. Worker threads (HTTP, downloads,
// the host bridge) post closures; the frame loop runs them at the start of each frame.
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class GameThreadQueue {
 public:
  static GameThreadQueue& shared();

  // Any thread.
  void post(std::function<void()> task);
  // Game thread: runs everything posted before the call, in posting order, and returns
  // how many ran. Tasks posted while draining run at the next drain.
  size_t drain();
  size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

// Shorthand for GameThreadQueue::shared().post(task).
void runOnGameThread(std::function<void()> task);

}  // namespace engine
