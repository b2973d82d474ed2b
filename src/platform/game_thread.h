#pragma once
// The one thread-safe way into the game thread. Worker threads (HTTP, downloads,
// the host bridge) post closures; the frame loop runs them at the start of each frame.
#include <cassert>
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

// The game thread is the first thread that asks (the one that builds the first scene or reads
// the first setting), or the one that last called bindGameThread (a host that restarts its
// render thread).
bool isGameThread();
void bindGameThread();

// At the entry points of the scene graph, the director, the scheduler and the settings store:
// touching them from another thread is a programmer error (post with runOnGameThread). Debug
// builds stop there; release builds do not check.
inline void assertGameThread() { assert(isGameThread() && "engine state used off the game thread"); }

}  // namespace engine
