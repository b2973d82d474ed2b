#include "platform/game_thread.h"

#include <atomic>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "platform/log.h"

namespace engine {

namespace {
std::atomic<std::thread::id> gameThread{};
thread_local std::string threadSource;
// Belongs to one thread, so it needs no lock. Each task keeps the source name its thread had when
// it was posted, even if the name changes before the batch ends.
struct ThreadBatch {
  int depth = 0;
  std::vector<std::pair<std::string, std::function<void()>>> tasks;
};
thread_local ThreadBatch threadBatch;
}  // namespace

void setDeliverySource(std::string name) { threadSource = std::move(name); }
const std::string& deliverySource() { return threadSource; }

std::string nextDeliverySource(const std::string& kind) {
  static std::mutex mutex;
  static auto* counts = new std::map<std::string, int>();
  std::lock_guard lock(mutex);
  return kind + "#" + std::to_string(++(*counts)[kind]);
}

bool isGameThread() {
  std::thread::id me = std::this_thread::get_id(), owner{};
  // An empty id means no owner yet, so the first caller claims the role. When the exchange fails
  // it writes the present owner into owner, which the next line compares.
  if (gameThread.compare_exchange_strong(owner, me)) return true;
  return owner == me;
}

void bindGameThread() { gameThread.store(std::this_thread::get_id()); }

// Never destroyed: worker threads (HTTP, the host) may still post while the process exits.
GameThreadQueue& GameThreadQueue::shared() {
  static auto* queue = new GameThreadQueue();
  return *queue;
}

void GameThreadQueue::setHooks(DeliveryHooks hooks) {
  auto next = std::make_shared<const DeliveryHooks>(std::move(hooks));
  std::lock_guard lock(mutex_);
  hooks_ = std::move(next);
}

void GameThreadQueue::post(std::function<void()> task) {
  if (!task) return;
  if (!threadSource.empty()) {
    std::shared_ptr<const DeliveryHooks> hooks;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock but called outside it: the hook may itself post, and the shared
      // pointer keeps it alive if setHooks replaces it meanwhile.
      hooks = hooks_;
    }
    if (hooks && hooks->hold && hooks->hold(threadSource, task)) return;
  }
  if (threadBatch.depth > 0 && this == &shared()) {
    threadBatch.tasks.emplace_back(threadSource, std::move(task));
    return;
  }
  std::lock_guard lock(mutex_);
  tasks_.push_back(Task{threadSource, std::move(task)});
}

GameThreadQueue::Batch::Batch() { ++threadBatch.depth; }

GameThreadQueue::Batch::~Batch() {
  // Batches nest; only the outermost one delivers.
  if (--threadBatch.depth > 0) return;
  auto held = std::move(threadBatch.tasks);
  threadBatch.tasks.clear();
  std::vector<Task> tasks;
  tasks.reserve(held.size());
  for (auto& [source, fn] : held) tasks.push_back(Task{std::move(source), std::move(fn)});
  GameThreadQueue::shared().append(std::move(tasks));
}

void GameThreadQueue::append(std::vector<Task> tasks) {
  std::lock_guard lock(mutex_);
  for (auto& task : tasks) tasks_.push_back(std::move(task));
}

size_t GameThreadQueue::drain() {
  std::shared_ptr<const DeliveryHooks> hooks;
  {
    std::lock_guard lock(mutex_);
    hooks = hooks_;
  }
  if (hooks && hooks->beforeDrain) hooks->beforeDrain();
  std::vector<Task> batch;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return 0;
    batch.swap(tasks_);
  }
  if (hooks && hooks->onBatch) {
    std::vector<std::string> sources;
    sources.reserve(batch.size());
    for (const auto& task : batch) sources.push_back(task.source);
    hooks->onBatch(sources);
  }
  for (auto& task : batch) {
    // A task that throws must not take the frame loop, or the tasks after it, with it.
    try {
      task.fn();
    } catch (const std::exception& e) {
      noteCaughtError(std::string("game thread: a posted task failed: ") + e.what());
    } catch (...) {
      noteCaughtError("game thread: a posted task failed with an unknown exception");
    }
  }
  return batch.size();
}

size_t GameThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void runOnGameThread(std::function<void()> task) { GameThreadQueue::shared().post(std::move(task)); }

namespace {
std::atomic<size_t> caughtErrors{0};
std::mutex& lastErrorMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::string& lastError() {
  static auto* text = new std::string();
  return *text;
}
}  // namespace

void noteCaughtError(const std::string& what) {
  log("%s", what.c_str());
  {
    std::lock_guard lock(lastErrorMutex());
    lastError() = what;
  }
  ++caughtErrors;
}

size_t caughtErrorCount() { return caughtErrors.load(); }

std::string lastCaughtError() {
  std::lock_guard lock(lastErrorMutex());
  return lastError();
}

}  // namespace engine
