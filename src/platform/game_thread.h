#pragma once
// The one thread-safe way into the game thread. Worker threads (HTTP, downloads,
// the host bridge) post closures; the frame loop runs them at the start of each frame.
#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// What arrives from outside the game thread can be watched and held back: a recorder notes
// when each named delivery ran, a replayer holds live ones and lets recorded ones in instead.
// Worker threads name themselves (setDeliverySource) so that their posts can be told apart.
struct DeliveryHooks {
  // Game thread, at the start of every drain, before the posted tasks are taken.
  std::function<void()> beforeDrain;
  // Game thread, once the drain has taken its tasks and before any runs: the source of each
  // ("" for a thread without a name), in the order they will run.
  std::function<void(const std::vector<std::string>& sources)> onBatch;
  // The posting thread: true keeps the task away from the queue (the hook owns it now).
  std::function<bool(const std::string& source, std::function<void()>& task)> hold;
};

class GameThreadQueue {
 public:
  static GameThreadQueue& shared();

  // Any thread.
  void post(std::function<void()> task);
  // Game thread: runs everything posted before the call, in posting order, and returns
  // how many ran. Tasks posted while draining run at the next drain.
  size_t drain();
  size_t pending() const;

  // Installed before the game starts; empty hooks remove them.
  void setHooks(DeliveryHooks hooks);

  // Everything the current thread posts to the shared queue while a Batch lives reaches it at
  // once, so one drain runs all of it (a host message and the work its pre-callback posted).
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };

 private:
  struct Task {
    std::string source;
    std::function<void()> fn;
  };
  void append(std::vector<Task> tasks);

  mutable std::mutex mutex_;
  std::vector<Task> tasks_;
  std::shared_ptr<const DeliveryHooks> hooks_;
};

// Names the posts of the calling thread ("" for none): e.g. "http#1" for a client's worker.
void setDeliverySource(std::string name);
const std::string& deliverySource();
// A fresh name for a worker of this kind ("http#1", "http#2", …), numbered in the order the
// workers were made, which the game thread decides.
std::string nextDeliverySource(const std::string& kind);

// Shorthand for GameThreadQueue::shared().post(task).
void runOnGameThread(std::function<void()> task);

// Exceptions caught where they would otherwise vanish (a posted task, a shell command): each is
// logged and counted, so a run can tell that something threw. Any thread.
void noteCaughtError(const std::string& what);
size_t caughtErrorCount();
std::string lastCaughtError();  // "" before the first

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
