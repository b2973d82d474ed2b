#include "platform/game_thread.h"

#include <utility>

namespace engine {

GameThreadQueue& GameThreadQueue::shared() {
  static GameThreadQueue queue;
  return queue;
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
  for (auto& task : batch) task();
  return batch.size();
}

size_t GameThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void runOnGameThread(std::function<void()> task) { GameThreadQueue::shared().post(std::move(task)); }

}  // namespace engine
