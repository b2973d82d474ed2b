#include "platform/game_thread.h"

#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "platform/log.h"

namespace engine {

namespace {
std::atomic<std::thread::id> gameThread{};
}  // namespace

bool isGameThread() {
  std::thread::id me = std::this_thread::get_id(), owner{};
  if (gameThread.compare_exchange_strong(owner, me)) return true;
  return owner == me;
}

void bindGameThread() { gameThread.store(std::this_thread::get_id()); }

// Never destroyed: worker threads (HTTP, the host) may still post while the process exits.
GameThreadQueue& GameThreadQueue::shared() {
  static auto* queue = new GameThreadQueue();
  return *queue;
}

void GameThreadQueue::post(std::function<void()> task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

size_t GameThreadQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return 0;
    batch.swap(tasks_);
  }
  for (auto& task : batch) {
    // A task that throws must not take the frame loop, or the tasks after it, with it.
    try {
      task();
    } catch (const std::exception& e) {
      log("game thread: a posted task failed: %s", e.what());
    } catch (...) {
      log("game thread: a posted task failed with an unknown exception");
    }
  }
  return batch.size();
}

size_t GameThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void runOnGameThread(std::function<void()> task) { GameThreadQueue::shared().post(std::move(task)); }

}  // namespace engine
